#include "text/DesignFonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPointer>

#include <algorithm>
#include <mutex>
#include <optional>

namespace {

// Families that fontconfig's aliases leave to its generic default (or to a
// poor match), with the installed families that come closest in look, tried
// in order. Families fontconfig aliases well (Arial, Helvetica, Times, Times
// New Roman, Courier, Courier New, Palatino, Zapf Chancery, ...) are left to it.
const QList<std::pair<QString, QStringList>>& standIns()
{
    static const QList<std::pair<QString, QStringList>> table = {
        {QStringLiteral("Helvetica Neue"), {QStringLiteral("Nimbus Sans"), QStringLiteral("Liberation Sans")}},
        {QStringLiteral("Hoefler Text"), {QStringLiteral("P052"), QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")}},
        {QStringLiteral("American Typewriter"),
         {QStringLiteral("Nimbus Mono PS"), QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")}},
        {QStringLiteral("Georgia"), {QStringLiteral("DejaVu Serif"), QStringLiteral("Liberation Serif")}},
        {QStringLiteral("Verdana"), {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")}},
        {QStringLiteral("New Century Schlbk"), {QStringLiteral("C059")}},
    };
    return table;
}

bool isSystemFontName(const QString& name)
{
    // The platform's private system font names begin with a dot.
    return name.startsWith(QLatin1Char('.'));
}

// "TimesNewRomanPSMT" -> "Times New Roman": the vendor suffixes of PostScript
// names dropped, words split where a lower-case letter meets an upper-case one.
QString spelledAsFamily(QString name)
{
    if (name.contains(QLatin1Char(' ')))
        return name;
    for (const QLatin1String suffix : {QLatin1String("PSMT"), QLatin1String("MT"), QLatin1String("PS")}) {
        if (name.size() > suffix.size() + 1 && name.endsWith(suffix)) {
            name.chop(suffix.size());
            break;
        }
    }
    QString spelled;
    spelled.reserve(name.size() + 4);
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (i > 0 && name.at(i).isUpper() && name.at(i - 1).isLower())
            spelled += QLatin1Char(' ');
        spelled += name.at(i);
    }
    return spelled;
}

QString withoutFoundry(QString family)
{
    // QFontInfo names a family as "Nimbus Sans [urw]" when several foundries have it.
    const qsizetype bracket = family.indexOf(QLatin1String(" ["));
    if (bracket > 0)
        family.truncate(bracket);
    return family;
}

QString lookedUpFamily(const QString& name)
{
    if (isSystemFontName(name))
        return QStringLiteral("Helvetica");
    if (QFontDatabase::hasFamily(name))
        return name;
    return spelledAsFamily(name);
}

// What each design name resolved to. Asking fontconfig whether a family is
// installed costs far more than laying out the text that names it, and every
// run of every text asks it on each layout; the answer only changes when the
// fonts do (user fonts registered, application fonts added or removed), and
// the font database says so then. Names come from designs, so the number of
// entries is bounded by the fonts the open designs name; it is dropped
// whole on every change.
class FamilyCache {
public:
    std::optional<QString> find(const QString& name)
    {
        std::lock_guard lock(m_mutex);
        if (!watch())
            return std::nullopt;
        const auto it = m_families.constFind(name);
        if (it == m_families.cend())
            return std::nullopt;
        return *it;
    }

    quint64 generation()
    {
        std::lock_guard lock(m_mutex);
        watch();
        return m_generation;
    }

    // An answer found under `generation` is kept only if the fonts did not
    // change while it was being looked up.
    void insert(const QString& name, const QString& family, quint64 generation)
    {
        std::lock_guard lock(m_mutex);
        if (generation != m_generation || !m_watched)
            return;
        if (m_families.size() >= maximumEntries)
            m_families.clear();
        m_families.insert(name, family);
    }

    void drop()
    {
        std::lock_guard lock(m_mutex);
        ++m_generation;
        m_families.clear();
    }

private:
    // A bound far above the fonts of any design, against names without end.
    static constexpr qsizetype maximumEntries = 4096;

    // Without a GUI application there is no font database to hear from, so
    // nothing is kept; a new application starts the cache afresh.
    bool watch()
    {
        auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        if (!app) {
            m_watched.clear();
            m_families.clear();
            return false;
        }
        if (m_watched == app)
            return true;
        m_families.clear();
        ++m_generation;
        m_watched = app;
        // Direct, with no receiver to queue on: the drop happens inside the
        // registering call (on the main thread, a few fonts at a time), so a
        // look-up that follows it, on any thread (pages are drawn on
        // workers), never gets a family found before the change.
        QObject::connect(app, &QGuiApplication::fontDatabaseChanged, [this] { drop(); });
        return true;
    }

    std::mutex m_mutex;
    QPointer<QGuiApplication> m_watched;
    QHash<QString, QString> m_families;
    quint64 m_generation = 0;
};

FamilyCache& familyCache()
{
    static FamilyCache cache;
    return cache;
}

// The family a design's text is drawn with, its foundry named when two
// foundries install it: the application registers its fallback fonts beside
// the system's own copies of those families (Nimbus Sans, Liberation), whose
// letters measure a little differently, and which of the two the font system
// picks depends on what was drawn before the fonts arrived. A window that
// drew a page while its fonts were still being registered would wrap a text
// otherwise than `qmrf-tool`, which registers them first. The foundry with
// the most styles is named (bold and italic are then its own, not made up),
// an installed one before one of the application's files.
QString withOneFoundry(const QString& family)
{
    // Kept beside the design names, under keys no name has.
    const QString key = QChar(1) + family;
    FamilyCache& cache = familyCache();
    if (std::optional<QString> found = cache.find(key))
        return *found;
    const quint64 generation = cache.generation();
    const QString drawn = withoutFoundry(QFontInfo(QFont(family)).family());
    QStringList foundries;
    const QString prefix = drawn + QStringLiteral(" [");
    for (const QString& installed : QFontDatabase::families()) {
        if (installed.startsWith(prefix) && installed.endsWith(QLatin1Char(']')))
            foundries.append(installed);
    }
    QString chosen = family;
    if (foundries.size() > 1) {
        // A file registered by the application names no foundry ("UKWN"):
        // the installed foundry, which has the family's other styles, goes first.
        const auto unnamed = [](const QString& foundry) { return foundry.endsWith(QLatin1String("[UKWN]")); };
        std::sort(foundries.begin(), foundries.end(), [&](const QString& a, const QString& b) {
            const qsizetype stylesA = QFontDatabase::styles(a).size();
            const qsizetype stylesB = QFontDatabase::styles(b).size();
            if (stylesA != stylesB)
                return stylesA > stylesB;
            if (unnamed(a) != unnamed(b))
                return !unnamed(a);
            return a < b;
        });
        chosen = foundries.first();
    }
    cache.insert(key, chosen, generation);
    return chosen;
}

} // namespace

namespace DesignFonts {

void installStandIns()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (const auto& [family, candidates] : standIns())
            QFont::insertSubstitutions(family, candidates);
    });
}

QString familyForDesignName(const QString& name)
{
    if (name.isEmpty())
        return {};
    FamilyCache& cache = familyCache();
    if (std::optional<QString> family = cache.find(name))
        return *family;
    const quint64 generation = cache.generation();
    QString family = lookedUpFamily(name);
    cache.insert(name, family, generation);
    return family;
}

quint64 fontsGeneration()
{
    return familyCache().generation();
}

QFont font(const RichText::Attributes& a, double pointSize, const QString& fallbackFamily)
{
    installStandIns();
    QString family = familyForDesignName(!a.family.isEmpty() ? a.family : a.fontName);
    if (family.isEmpty())
        family = fallbackFamily;
    QFont f(withOneFoundry(family));
    f.setPointSizeF(pointSize > 0 ? pointSize : 12.0);
    f.setBold(a.bold);
    f.setItalic(a.italic);
    // Outlines as designed: the text is scaled onto canvases of any resolution.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QFont font(const RichText::Attributes& a)
{
    return font(a, a.size);
}

QFont plainTextFont()
{
    return font(RichText::Attributes{}, 12.0);
}

QFont bodyFont()
{
    RichText::Attributes a;
    a.fontName = QString::fromLatin1(RichText::systemFontName);
    return font(a, 13.0);
}

QPaintDevice* pointSpaceDevice()
{
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        // 72 dots per inch: qRound(2835 * 0.0254) = 72.
        image.setDotsPerMeterX(2835);
        image.setDotsPerMeterY(2835);
        return image;
    }();
    return &device;
}

QString resolvedFamily(const QString& family)
{
    installStandIns();
    return withoutFoundry(QFontInfo(QFont(familyForDesignName(family))).family());
}

bool hasStandIn(const QString& family)
{
    installStandIns();
    if (family.isEmpty())
        return false;
    if (QFontDatabase::hasFamily(family))
        return true;
    for (const QString& substitute : QFont::substitutes(family)) {
        if (QFontDatabase::hasFamily(substitute))
            return true;
    }
    // fontconfig's last resort for a name it does not know.
    static const QString lastResort =
        withoutFoundry(QFontInfo(QFont(QStringLiteral("Quillory No Such Family"))).family());
    return resolvedFamily(family) != lastResort;
}

} // namespace DesignFonts
