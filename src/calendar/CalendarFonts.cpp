#include "calendar/CalendarFonts.h"

#include "text/DesignFonts.h"

#include <QFontDatabase>
#include <QHash>
#include <QMutex>
#include <QPaintDevice>
#include <QStringList>

#include <cmath>
#include <mutex>

namespace {

// Stand-ins for the families the calendar templates name that fontconfig
// only knows by class, in the manner of the design fonts' own stand-ins:
// free families close in shape, the first installed one drawing.
const QList<std::pair<QString, QStringList>>& calendarStandIns()
{
    static const QList<std::pair<QString, QStringList>> table{
        {QStringLiteral("Garamond"), {QStringLiteral("P052"), QStringLiteral("Nimbus Roman"), QStringLiteral("Liberation Serif")}},
        {QStringLiteral("Symphony"), {QStringLiteral("Z003"), QStringLiteral("DejaVu Serif")}},
        {QStringLiteral("Futura"), {QStringLiteral("URW Gothic"), QStringLiteral("DejaVu Sans")}},
        {QStringLiteral("Wacky Action BTN"), {QStringLiteral("URW Gothic"), QStringLiteral("DejaVu Sans")}},
        {QStringLiteral("Humanst531 BT"), {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")}},
        // The fonts that come with the calendar templates.
        {QStringLiteral("Quillory Harvest Script"), {QStringLiteral("Z003"), QStringLiteral("DejaVu Serif")}},
        {QStringLiteral("Quillory Harbour Serif"), {QStringLiteral("C059"), QStringLiteral("Liberation Serif")}},
        {QStringLiteral("Quillory Meadow Hand"), {QStringLiteral("URW Bookman"), QStringLiteral("DejaVu Serif")}},
        {QStringLiteral("Quillory Carnival"), {QStringLiteral("URW Gothic"), QStringLiteral("DejaVu Sans")}},
        {QStringLiteral("Quillory Orchard"), {QStringLiteral("P052"), QStringLiteral("Liberation Serif")}},
        {QStringLiteral("Quillory Orchard Caps"), {QStringLiteral("URW Bookman"), QStringLiteral("Liberation Serif")}},
    };
    return table;
}

void installCalendarStandIns()
{
    DesignFonts::installStandIns();
    static std::once_flag once;
    std::call_once(once, [] {
        for (const auto& [family, candidates] : calendarStandIns())
            QFont::insertSubstitutions(family, candidates);
    });
}

// Names compare in any letter case and with or without their spaces.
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
    static QHash<QString, QString> byKey;
    static qsizetype knownCount = -1;
    const QMutexLocker lock(&mutex);
    const QStringList families = QFontDatabase::families();
    if (families.size() != knownCount) {
        byKey.clear();
        for (const QString& family : families)
            byKey.insert(key(family), family);
        knownCount = families.size();
    }
    return byKey.value(key(name));
}

struct ParsedName {
    QString family;
    QFont::Weight weight = QFont::Normal;
    bool italic = false;
};

// "HelveticaNeue-LightItalic" -> "HelveticaNeue", light, italic.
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
    installCalendarStandIns();
    QFont font;
    if (const QString family = installedFamily(fontName); !family.isEmpty()) {
        font.setFamilies({family});
        return font;
    }
    // The family as the designs' fonts spell it; the font system draws it, or
    // its stand-in, or fontconfig's choice for it.
    const ParsedName parsed = parsePostScriptName(fontName);
    const QString installed = installedFamily(parsed.family);
    font.setFamilies({installed.isEmpty() ? DesignFonts::familyForDesignName(parsed.family) : installed});
    font.setWeight(parsed.weight);
    font.setItalic(parsed.italic);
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
