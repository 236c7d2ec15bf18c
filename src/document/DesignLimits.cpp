/*
 * Measures a document's pages, texts and sites against fixed limits and words what breaks them as
 * phrases that fit inside a longer message. The checks stop at the first problem, so a phrase
 * names one fault even when there are several. Site checks run from impossibleSiteReason through
 * textRefusal to unstorableTextReason, which can also be asked alone about storage limits.
 * leaveOutImpossibleSites is the one function here that changes the document: it removes the sites
 * refused by that chain and returns a note built from their phrases.
 */
#include "document/DesignLimits.h"

#include <QList>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <utility>

namespace DesignLimits {

namespace {

using Site = QMRFFile::GreetingCard::Panel::Site;

bool allFinite(std::initializer_list<double> values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// For colours held as four plain components. The range test is negated as a whole because a NaN
// fails both comparisons: 1.0 passes, while 1.2 and NaN are refused.
template <typename Colour>
bool isColour(const Colour& c)
{
    for (double v : {c.redComponent, c.greenComponent, c.blueComponent, c.alphaComponent}) {
        if (!(v >= 0.0 && v <= 1.0))
            return false;
    }
    return true;
}

// An absent colour passes, since it is a choice a text may make; a colour that is present must be
// valid and have finite components.
bool isColour(const std::optional<QColor>& colour)
{
    if (!colour)
        return true;
    if (!colour->isValid())
        return false;
    float r = 0, g = 0, b = 0, a = 0;
    colour->getRgbF(&r, &g, &b, &a);
    return allFinite({r, g, b, a});
}

// Equal for equal formattings, different for different ones.
QString styleKey(const RichText::Attributes& a)
{
    // Keeps all 16 bits of each channel, so colours that differ only below 8-bit precision get
    // different keys. An absent colour gives "-", which no unsigned hex number can equal.
    const auto colour = [](const std::optional<QColor>& c) {
        return c ? QString::number(quint64(c->rgba64()), 16) : QStringLiteral("-");
    };
    // Seventeen significant digits tell any two different doubles apart. The separator keeps
    // neighbouring fields from running together: "ab" and "c" would otherwise read the same as "a"
    // and "bc".
    return QStringList{a.fontName, a.family, QString::number(a.size, 'g', 17), QString::number(int(a.bold)),
                       QString::number(int(a.italic)), QString::number(a.underline), QString::number(a.strikethrough),
                       colour(a.foreground), colour(a.background),
                       a.kern ? QString::number(*a.kern, 'g', 17) : QStringLiteral("-"),
                       a.alignment ? QString::number(int(*a.alignment)) : QStringLiteral("-")}
        .join(QChar(0x1f));
}

// The number as the messages write it: as short as it reads exactly enough.
QString number(double value)
{
    // Six significant digits: 12.5 gives "12.5", and 0.1 + 0.2 gives "0.3".
    return QString::number(value, 'g', 6);
}

// The kind of a site as the user knows it, singular and plural.
std::pair<const char*, const char*> kindWords(qint64 type)
{
    switch (type) {
    case qint64(Site::SiteType::text):
        return {"text", "texts"};
    case qint64(Site::SiteType::graphic):
        return {"picture", "pictures"};
    case qint64(Site::SiteType::shape):
        return {"shape", "shapes"};
    case qint64(Site::SiteType::frame):
        return {"photo frame", "photo frames"};
    case qint64(Site::SiteType::group):
        return {"group", "groups"};
    // Also reached on purpose with -1, the last entry of the order table in
    // leaveOutImpossibleSites.
    default:
        return {"object of an unknown kind", "objects of an unknown kind"};
    }
}

} // namespace

SideRange pageSideRange(double layoutInch)
{
    // Both ends are in inches. maximumSiteExtent is in layout units and has to be divided: at 72
    // units to the inch, 720 units are 10 inches. layoutInch must be above 0.
    return {minimumPageInches, maximumSiteExtent / layoutInch};
}

std::optional<QString> impossiblePagesReason(const QMRFFile::Pages& pages)
{
    // Comes before the range test because a NaN compares false with both limits there and would
    // pass as a good resolution.
    if (!(std::isfinite(pages.dpi) && pages.dpi > 0))
        return QStringLiteral("its resolution (DPI %1) is not above 0").arg(pages.dpi);
    if (pages.dpi < minimumDpi || pages.dpi > maximumDpi)
        return QStringLiteral("its resolution (DPI %1) is not between %2 and %3")
            .arg(pages.dpi)
            .arg(minimumDpi)
            .arg(maximumDpi);
    // Past this and the next test the scale is finite and above 0, which the divisions by it in
    // the loop below rely on.
    if (!(std::isfinite(pages.layoutInch) && pages.layoutInch > 0))
        return QStringLiteral("its layout scale (LayoutInch %1) is not above 0").arg(pages.layoutInch);
    if (pages.layoutInch < minimumLayoutInch || pages.layoutInch > maximumLayoutInch)
        return QStringLiteral("its layout scale (LayoutInch %1) is not between %2 and %3")
            .arg(pages.layoutInch)
            .arg(minimumLayoutInch)
            .arg(maximumLayoutInch);
    for (qsizetype i = 0; i < pages.sizes.size(); ++i) {
        const QMRFFile::Pages::Size& page = pages.sizes[i];
        // Rules out NaN and infinity first, so the size comparisons that follow can be written
        // plainly.
        const bool sane = std::isfinite(page.width) && std::isfinite(page.height) && page.width > 0 && page.height > 0;
        if (!sane)
            return QStringLiteral("page %1 is %2 by %3 layout units: a page's sides must be above 0")
                .arg(i + 1)
                .arg(page.width)
                .arg(page.height);
        // Compared in layout units, the unit of the limit; only the message converts to inches.
        if (page.width > maximumSiteExtent || page.height > maximumSiteExtent)
            return QStringLiteral("page %1 is %2 by %3 inches, larger than any page can be")
                .arg(i + 1)
                .arg(page.width / pages.layoutInch)
                .arg(page.height / pages.layoutInch);
        // A hair of slack: a side entered as the least one, in centimetres, is it.
        const double shortest = minimumPageInches * (1 - 1e-9);
        if (page.width / pages.layoutInch < shortest || page.height / pages.layoutInch < shortest)
            return QStringLiteral("page %1 is %2 by %3 inches, smaller than any page can be (%4 inches a side at the least)")
                .arg(i + 1)
                .arg(page.width / pages.layoutInch)
                .arg(page.height / pages.layoutInch)
                .arg(minimumPageInches);
    }
    return std::nullopt;
}

std::optional<QString> impossiblePagesReason(const QMRFFile& document)
{
    return impossiblePagesReason(document.pages());
}

// Looks only at how much a text holds, not at whether its values make sense; textRefusal adds
// that. The cheap counts come first, so the costly comparison of formattings runs on a bounded
// number of runs.
std::optional<QString> unstorableTextReason(const RichText& text)
{
    if (text.plainText().size() > maximumTextLength)
        return QStringLiteral("text is %1 characters long, more than the %2 a text can hold")
            .arg(text.plainText().size())
            .arg(maximumTextLength);
    const QList<RichText::Run>& runs = text.runs();
    // The message counts changes between runs, hence one less on both sides: 5 runs change the
    // formatting 4 times.
    if (runs.size() > maximumTextRuns)
        return QStringLiteral("text changes its formatting %1 times, more than the %2 a text can hold")
            .arg(runs.size() - 1)
            .arg(maximumTextRuns - 1);
    // Distinct formattings are few in any text a user made; counted only
    // when there are enough runs for them to matter.
    if (runs.size() > maximumTextStyles) {
        // Fewer runs than the limit cannot exceed it, so this is built only for long lists of
        // runs. Leaving at the first formatting too many keeps it at no more than
        // maximumTextStyles + 1 keys.
        QSet<QString> distinct;
        for (const RichText::Run& run : runs) {
            distinct.insert(styleKey(run.attributes));
            if (distinct.size() > maximumTextStyles)
                return QStringLiteral("text has more than %1 different formattings, more than a text can hold")
                    .arg(maximumTextStyles);
        }
    }
    return std::nullopt;
}

std::optional<QString> textRefusal(const RichText& text)
{
    if (std::optional<QString> unstorable = unstorableTextReason(text))
        return unstorable;
    for (const RichText::Run& run : text.runs()) {
        const RichText::Attributes& a = run.attributes;
        // Negated as a whole so that a NaN size is refused too.
        if (!(a.size >= minimumFontSize && a.size <= maximumFontSize))
            return QStringLiteral("font size (%1 pt) is not between %2 and %3 pt")
                .arg(number(a.size), number(minimumFontSize), number(maximumFontSize));
        // Spacing may be negative, to draw letters together, so its magnitude is limited; an
        // absent value passes.
        if (a.kern && !(std::isfinite(*a.kern) && std::abs(*a.kern) <= maximumFontSize))
            return QStringLiteral("letter spacing (%1 pt) is not a number of points a text can have").arg(number(*a.kern));
        if (!isColour(a.foreground) || !isColour(a.background))
            return QStringLiteral("text colour is not a colour");
    }
    return std::nullopt;
}

// An empty string means the site can stay. The phrases are completed by "its" or "their" in the
// note of leaveOutImpossibleSites, and sites are grouped there by equal phrases, so wording
// decides the grouping.
QString impossibleSiteReason(const Site& site)
{
    const auto& p = site.placement;
    for (double v : {p.length, p.breadth, p.pivot.x, p.pivot.y}) {
        if (!(std::isfinite(v) && std::abs(v) <= maximumSiteExtent))
            return QStringLiteral("position or size is not a number or lies beyond any page");
    }
    // Only the two sizes are held to this: a pivot may be negative, and a size of exactly 0 is
    // accepted.
    if (p.length < 0 || p.breadth < 0)
        return QStringLiteral("width or height is below 0");
    if (!(std::isfinite(p.baselineAngle) && std::abs(p.baselineAngle) <= maximumTurn && std::isfinite(p.skew)
          && std::abs(p.skew) <= maximumSkew && std::isfinite(p.angleRange) && std::abs(p.angleRange) <= maximumTurn))
        return QStringLiteral("turn or slant is not a number or is larger than any angle");
    const auto& c = site.crop;
    // A site without a photo placement passes. With one, all four numbers must be finite and the
    // scale above 0.
    const bool photoUsable = !site.photoPlacement
                             || (allFinite({site.photoPlacement->delta.x, site.photoPlacement->delta.y,
                                            site.photoPlacement->scale, site.photoPlacement->rotate})
                                 && site.photoPlacement->scale > 0);
    if (!allFinite({c.left, c.right, c.top, c.bottom}) || !photoUsable)
        return QStringLiteral("crop or photo placement is not a number");
    if (site.outlineThickness && !(std::isfinite(*site.outlineThickness) && *site.outlineThickness >= 0
                                   && *site.outlineThickness <= maximumSiteExtent))
        return QStringLiteral("outline thickness is not a number of points an outline can have");
    if ((site.fillColor && !isColour(*site.fillColor)) || (site.outlineColor && !isColour(*site.outlineColor)))
        return QStringLiteral("colour has a component that is not a number between 0 and 1");
    // Checked whenever a text is present, whatever the site's type says.
    if (site.keyedData) {
        if (std::optional<QString> refusal = textRefusal(*site.keyedData))
            return *refusal;
    }
    return {};
}

// Changes the document in place and returns the sentences for the user, or an empty string when
// nothing was removed.
QString leaveOutImpossibleSites(QMRFFile& document)
{
    // Counted by kind in a fixed order, so the note reads the same each time;
    // reasons in the order they were first met.
    static constexpr qint64 order[] = {qint64(Site::SiteType::text), qint64(Site::SiteType::graphic),
                                       qint64(Site::SiteType::shape), qint64(Site::SiteType::frame),
                                       qint64(Site::SiteType::group), -1};
    // One distinct phrase and the sites refused for it. Each slot of counts belongs to the kind at
    // the same index in order, and total is their sum.
    struct Reason {
        QString words;
        int counts[std::size(order)] = {};
        int total = 0;
    };
    QList<Reason> reasons;
    int total = 0;
    for (auto& panel : document.zedocument.greetingCard.panels) {
        const qsizetype before = panel.sites.size();
        // The predicate also keeps the tally, so the counts are right only because it is asked
        // once for each site.
        panel.sites.removeIf([&](const Site& site) {
            const QString words = impossibleSiteReason(site);
            if (words.isEmpty())
                return false;
            auto reason = std::find_if(reasons.begin(), reasons.end(), [&](const Reason& r) { return r.words == words; });
            if (reason == reasons.end()) {
                reasons.append(Reason{words});
                // Appending can move the list's storage, so the iterator is taken again.
                reason = reasons.end() - 1;
            }
            // The search stops before the last entry, so an unlisted type yields the position of
            // that entry: text counts in slot 0, an unknown kind in slot 5.
            const auto* kind = std::find(std::begin(order), std::end(order) - 1, site.type);
            ++reason->counts[kind - std::begin(order)];
            ++reason->total;
            return true;
        });
        total += int(before - panel.sites.size());
    }
    if (total == 0)
        return {};
    QStringList sentences;
    for (const Reason& reason : std::as_const(reasons)) {
        QStringList parts;
        for (std::size_t i = 0; i < std::size(order); ++i) {
            if (reason.counts[i] == 0)
                continue;
            const auto [one, many] = kindWords(order[i]);
            parts << QStringLiteral("%1 %2").arg(reason.counts[i]).arg(QLatin1String(reason.counts[i] == 1 ? one : many));
        }
        // There is at least one part, because a reason is created only together with its first
        // counted site. Taking the last one off allows "2 texts, 1 picture and 1 group".
        QString list = parts.takeLast();
        if (!parts.isEmpty())
            list = parts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + list;
        // Gives, for example, "1 shape was left out: its width or height is below 0."
        sentences << QStringLiteral("%1 %2 left out: %3 %4.")
                         .arg(list, QLatin1String(reason.total == 1 ? "was" : "were"),
                              QLatin1String(reason.total == 1 ? "its" : "their"), reason.words);
    }
    // Agrees with the total over all reasons: two sentences about one site each still end in
    // "them".
    sentences << QStringLiteral("Saving the document will leave %1 out.").arg(QLatin1String(total == 1 ? "it" : "them"));
    return sentences.join(QLatin1Char(' '));
}

} // namespace DesignLimits
