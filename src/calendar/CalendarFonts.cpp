#include "calendar/CalendarFonts.h"

#include <QFontDatabase>
#include <QHash>
#include <QMutex>
#include <QPaintDevice>
#include <QStringList>

#include <cmath>

namespace {

struct Substitute {
    QStringList families; // the first installed one is taken
    QFont::Weight weight = QFont::Normal;
    bool italic = false;
};

// Free families close in shape to the ones the calendar designs name.
const QHash<QString, Substitute>& substitutes()
{
    static const QHash<QString, Substitute> table{
        {QStringLiteral("helveticaneue"), {{QStringLiteral("Nimbus Sans"), QStringLiteral("Liberation Sans")}}},
        {QStringLiteral("helvetica"), {{QStringLiteral("Nimbus Sans"), QStringLiteral("Liberation Sans")}}},
        {QStringLiteral("garamond"), {{QStringLiteral("P052"), QStringLiteral("Nimbus Roman"), QStringLiteral("Liberation Serif")}}},
        {QStringLiteral("symphony"), {{QStringLiteral("Z003"), QStringLiteral("DejaVu Serif")}, QFont::Normal, true}},
        {QStringLiteral("futura"), {{QStringLiteral("URW Gothic"), QStringLiteral("DejaVu Sans")}}},
        {QStringLiteral("wackyactionbtn"), {{QStringLiteral("URW Gothic"), QStringLiteral("DejaVu Sans")}, QFont::Bold}},
        {QStringLiteral("humanst531bt"), {{QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")}}},
        // The fonts that come with the calendar templates.
        {QStringLiteral("quilloryharvestscript"), {{QStringLiteral("Z003"), QStringLiteral("DejaVu Serif")}, QFont::Normal, true}},
        {QStringLiteral("quilloryharbourserif"), {{QStringLiteral("C059"), QStringLiteral("Liberation Serif")}, QFont::Bold}},
        {QStringLiteral("quillorymeadowhand"), {{QStringLiteral("URW Bookman"), QStringLiteral("DejaVu Serif")}, QFont::Normal, true}},
        {QStringLiteral("quillorycarnival"), {{QStringLiteral("URW Gothic"), QStringLiteral("DejaVu Sans")}, QFont::Bold}},
        {QStringLiteral("quilloryorchard"), {{QStringLiteral("P052"), QStringLiteral("Liberation Serif")}, QFont::Bold}},
        {QStringLiteral("quilloryorchardcaps"), {{QStringLiteral("URW Bookman"), QStringLiteral("Liberation Serif")}}},
    };
    return table;
}

// Names compare in any letter case and with or without their spaces
// ("HelveticaNeue", "Helvetica Neue").
QString key(const QString& name)
{
    QString k = name.toLower();
    k.remove(QLatin1Char(' '));
    return k;
}

// Installed families by key; read again only when fonts were added.
QString installedFamily(const QString& name)
{
    static QMutex mutex;
    static QHash<QString, QString> byLowerName;
    static qsizetype knownCount = -1;
    const QMutexLocker lock(&mutex);
    const QStringList families = QFontDatabase::families();
    if (families.size() != knownCount) {
        byLowerName.clear();
        for (const QString& family : families)
            byLowerName.insert(key(family), family);
        knownCount = families.size();
    }
    return byLowerName.value(key(name));
}

struct ParsedName {
    QString family;
    QFont::Weight weight = QFont::Normal;
    bool italic = false;
};

// "HelveticaNeue-LightItalic" -> "Helvetica Neue", light, italic.
ParsedName parsePostScriptName(const QString& name)
{
    ParsedName parsed;
    const qsizetype dash = name.indexOf(QLatin1Char('-'));
    parsed.family = dash > 0 ? name.left(dash) : name;
    const QString style = dash > 0 ? name.mid(dash + 1).toLower() : QString();
    static const QList<std::pair<QLatin1String, QFont::Weight>> weights{
        {QLatin1String("ultralight"), QFont::ExtraLight}, {QLatin1String("thin"), QFont::Thin},
        {QLatin1String("light"), QFont::Light},           {QLatin1String("medium"), QFont::Medium},
        {QLatin1String("semibold"), QFont::DemiBold},     {QLatin1String("demi"), QFont::DemiBold},
        {QLatin1String("bold"), QFont::Bold},             {QLatin1String("heavy"), QFont::Black},
        {QLatin1String("black"), QFont::Black},
    };
    for (const auto& [word, weight] : weights) {
        if (style.contains(word)) {
            parsed.weight = weight;
            break;
        }
    }
    parsed.italic = style.contains(QLatin1String("italic")) || style.contains(QLatin1String("oblique"));
    return parsed;
}

} // namespace

namespace CalendarFonts {

QFont fontForName(const QString& fontName)
{
    QFont font;
    if (const QString family = installedFamily(fontName); !family.isEmpty()) {
        font.setFamilies({family});
        return font;
    }
    const ParsedName parsed = parsePostScriptName(fontName);
    font.setWeight(parsed.weight);
    font.setItalic(parsed.italic);
    if (const QString family = installedFamily(parsed.family); !family.isEmpty()) {
        font.setFamilies({family});
        return font;
    }
    const auto substitute = substitutes().constFind(key(parsed.family));
    if (substitute != substitutes().constEnd()) {
        for (const QString& candidate : substitute->families) {
            if (const QString family = installedFamily(candidate); !family.isEmpty()) {
                font.setFamilies({family});
                if (parsed.weight == QFont::Normal)
                    font.setWeight(substitute->weight);
                font.setItalic(parsed.italic || substitute->italic);
                return font;
            }
        }
    }
    // fontconfig picks something that has glyphs.
    font.setFamilies({parsed.family});
    return font;
}

QString installedName(const QString& fontName)
{
    const QString family = installedFamily(fontName);
    return family.isEmpty() ? fontName : family;
}

QFont font(const QString& fontName, double size, const QPaintDevice* device)
{
    QFont result = fontForName(fontName);
    const int dpi = device ? device->logicalDpiY() : 72;
    const double points = size * 72.0 / (dpi > 0 ? dpi : 72);
    result.setPointSizeF(std::isfinite(points) && points > 0 ? points : 0.01);
    // Unhinted outlines scale linearly, so a grid measures the same at every resolution.
    result.setHintingPreference(QFont::PreferNoHinting);
    return result;
}

} // namespace CalendarFonts
