/*
 * Prepares family names for a font box: raw database names become a sorted list without repeats,
 * and a design's font name becomes the family to display, with DesignFonts deciding on
 * substitutes.
 */
#include "text/FontFamilies.h"

#include "text/DesignFonts.h"

#include <algorithm>

QStringList FontFamilies::offered(const QStringList& families)
{
    QStringList list;
    list.reserve(families.size());
    for (const QString& family : families) {
        const qsizetype bracket = family.indexOf(QLatin1String(" ["));
        // "Nimbus Sans [urw]" has its bracket at 11 and becomes "Nimbus Sans"; a bracket at 0 cuts
        // nothing.
        const QString plain = bracket > 0 && family.endsWith(QLatin1Char(']')) ? family.left(bracket) : family;
        if (!plain.isEmpty())
            list.append(plain);
    }
    std::sort(list.begin(), list.end(),
              [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseSensitive) < 0; });
    // unique drops only adjacent repeats, so the sort must come first.
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
}

QString FontFamilies::shown(const QString& designName)
{
    QString family = DesignFonts::familyForDesignName(designName);
    if (family.isEmpty())
        family = QStringLiteral("Helvetica");
    return DesignFonts::hasStandIn(family) ? family : DesignFonts::resolvedFamily(family);
}
