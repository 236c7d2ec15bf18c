/*
 * Turns one site or a set of sites into a read-out of pivot and size in layout units, in inches or
 * centimetres and in canvas points. computeStats is the entry for a selection: it looks the ids up
 * in the document and passes on to makeSiteStats or makeGroupSiteStats. Both fill in the
 * layout-unit values first and then call convert, which derives the other two sets from them. The
 * text methods of the model just format what is stored there, so they need a converted model to
 * show more than zeros and blanks.
 */
#include "editor/SiteStats.h"

#include "canvas/PageGeometry.h"
#include "canvas/SiteGeometry.h"
#include "document/SiteLookup.h"
#include "text/TextSitePainter.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using Site = SiteStats::Site;

QString oneDecimal(double value)
{
    return QString::asprintf("%.1f", value);
}

// Fills the user-unit and screen values of `stats` from its layout-unit pivot
// and size.
void convert(SiteStatsModel& stats, const QMRFFile& document, const QString& measurements, QSizeF canvasSize)
{
    // The spelling must match exactly, capital included; any other string, an empty one too, reads
    // out in inches.
    const bool centimetres = measurements == QLatin1String("Centimiters");
    stats.unit = centimetres ? QStringLiteral("cm") : QStringLiteral("in");
    const double factor = centimetres ? 2.54 : 1.0;
    const auto& card = document.zedocument.greetingCard;
    const double layoutInch = card.layoutInch;
    // With 100 layout units to the inch, 250 units become 2.50 in or 6.35 cm. A document whose
    // layoutInch is zero or negative reads 0.00 instead of dividing by it.
    auto local = [&](double v) { return QString::asprintf("%.2f", layoutInch > 0 ? v / layoutInch * factor : 0.0); };
    stats.pivotLocalX = local(stats.pivotDocX);
    stats.pivotLocalY = local(stats.pivotDocY);
    stats.sizeLocalLength = local(stats.sizeDocLength);
    stats.sizeLocalBreadth = local(stats.sizeDocBreadth);

    // The first panel's scale, whatever panel the sites are on.
    if (!card.panels.isEmpty() && card.panels.first().layoutWidth > 0) {
        // The two axes scale separately: on a canvas 500 wide, a panel 1000 layout units wide
        // gives sx = 0.5, so a pivot at X 400 lands at 200 whatever the height does.
        const double sx = canvasSize.width() / card.panels.first().layoutWidth;
        const double sy = canvasSize.height() / card.panels.first().layoutHeight;
        stats.pivotOsX = stats.pivotDocX * sx;
        stats.pivotOsY = stats.pivotDocY * sy;
        stats.sizeOsLength = stats.sizeDocLength * sx;
        stats.sizeOsBreadth = stats.sizeDocBreadth * sy;
    } else {
        stats.pivotOsX = stats.pivotOsY = stats.sizeOsLength = stats.sizeOsBreadth = 0;
    }
}

} // namespace

QString SiteStatsModel::pivotDocText() const
{
    return QStringLiteral("Pivot: X ") + oneDecimal(pivotDocX) + QStringLiteral(", Y ") + oneDecimal(pivotDocY)
           + QStringLiteral(" (QMRF)");
}

QString SiteStatsModel::pivotLocalText() const
{
    // The unit follows the number without a space here ("X 4.00in"), unlike in the short texts of
    // the bottom bar.
    return QStringLiteral("X ") + pivotLocalX + unit + QStringLiteral(", Y ") + pivotLocalY + unit
           + QStringLiteral(" (Doc)");
}

QString SiteStatsModel::pivotScreenText() const
{
    return QStringLiteral("X ") + oneDecimal(pivotOsX) + QStringLiteral(", Y ") + oneDecimal(pivotOsY)
           + QStringLiteral(" (Screen)");
}

QString SiteStatsModel::sizeDocText() const
{
    return QStringLiteral("Size: W ") + oneDecimal(sizeDocLength) + QStringLiteral(", H ") + oneDecimal(sizeDocBreadth)
           + QStringLiteral(" (QMRF)");
}

QString SiteStatsModel::sizeLocalText() const
{
    return QStringLiteral("W ") + sizeLocalLength + unit + QStringLiteral(", H ") + sizeLocalBreadth + unit
           + QStringLiteral(" (Doc)");
}

QString SiteStatsModel::sizeScreenText() const
{
    return QStringLiteral("W ") + oneDecimal(sizeOsLength) + QStringLiteral(", H ") + oneDecimal(sizeOsBreadth)
           + QStringLiteral(" (Screen)");
}

QStringList SiteStatsModel::valueTexts() const
{
    return {pivotDocText(), pivotLocalText(), pivotScreenText(), sizeDocText(), sizeLocalText(), sizeScreenText()};
}

QString SiteStatsModel::pivotShortText() const
{
    const QString u = QLatin1Char(' ') + unit;
    return QStringLiteral("Pivot X ") + pivotLocalX + u + QStringLiteral(", Y ") + pivotLocalY + u;
}

QString SiteStatsModel::sizeShortText() const
{
    const QString u = QLatin1Char(' ') + unit;
    return QStringLiteral("Size W ") + sizeLocalLength + u + QStringLiteral(", H ") + sizeLocalBreadth + u;
}

QString SiteStatsModel::toolTipText() const
{
    return (QStringList{name} + valueTexts()).join(QLatin1Char('\n'));
}

namespace {

// How much of a text site's text its box shows, measured as the canvas and
// the pages draw it; none for other sites, or a site on no page.
std::optional<TextFit> textFitOnItsPage(const SiteStats::Site& site, const QMRFFile& document)
{
    // The id is needed to find the site's page below, so a text site without one gets no line
    // count.
    if (site.siteType() != SiteStats::Site::SiteType::text || !site.keyedData || !site.siteUUID)
        return std::nullopt;
    const std::optional<SiteLocation> location = locateSite(*site.siteUUID, document);
    const auto& card = document.zedocument.greetingCard;
    // The index comes from a lookup, so its range is checked before it is used on the panels.
    if (!location || location->panelIndex < 0 || location->panelIndex >= card.panels.size())
        return std::nullopt;
    const std::optional<PageGeometry> page = PageGeometry::of(card.panels[location->panelIndex], card.layoutInch, 72.0);
    // Written as a negated comparison so that a NaN scale is turned away along with zero and
    // negative ones; the division at the end depends on it.
    if (!page || !(page->pointScale > 0))
        return std::nullopt;
    const SiteGeometry geometry = SiteGeometry::initial(site, *page, SiteGeometry::isLegacyLayout(card));
    const QRectF box = geometry.container().contentBox(geometry.effectiveSize());
    // The content box is measured on the scaled page; dividing by pointScale takes that scale out
    // again before the text is fitted to it.
    return textSiteFit(site, box.size() / page->pointScale);
}

} // namespace

QString SiteStats::kindName(const Site& site)
{
    switch (site.siteType()) {
    case Site::SiteType::graphic:
        return QStringLiteral("Graphic");
    case Site::SiteType::text:
        return QStringLiteral("Text");
    case Site::SiteType::shape:
        return QStringLiteral("Shape");
    case Site::SiteType::frame:
        return QStringLiteral("Frame");
    case Site::SiteType::group:
        return QStringLiteral("Group");
    // There is no default label, so a compiler that checks enum switches can point out a newly
    // added kind. Until it has a case of its own, such a kind falls out of the switch and reads
    // "Unknown".
    case Site::SiteType::unknown:
        break;
    }
    return QStringLiteral("Unknown");
}

SiteStatsModel SiteStats::makeSiteStats(const Site& site, const QMRFFile& document, const QString& measurements,
                                        QSizeF canvasSize)
{
    SiteStatsModel stats;
    // A fresh id for every read-out: two read-outs of the same unchanged site differ in it, so it
    // can't serve to recognise the site or to compare read-outs.
    stats.id = QUuid::createUuid();
    stats.name = kindName(site);
    // Text that overflows its box says so in the name, for example "Text (3 of 5 lines shown)".
    // Without a fit, or when the fit holds no more than is shown, the plain kind name stays.
    if (const std::optional<TextFit> fit = textFitOnItsPage(site, document); fit && fit->holdsMore())
        stats.name += QStringLiteral(" (%1 of %2 lines shown)").arg(fit->shownLines).arg(fit->lines);
    stats.pivotDocX = site.placement.pivot.x;
    stats.pivotDocY = site.placement.pivot.y;
    stats.sizeDocLength = site.placement.length;
    stats.sizeDocBreadth = site.placement.breadth;
    convert(stats, document, measurements, canvasSize);
    return stats;
}

std::optional<SiteStatsModel> SiteStats::makeGroupSiteStats(const QList<const Site*>& sites, const QMRFFile& document,
                                                            const QString& measurements, QSizeF canvasSize,
                                                            bool grouped)
{
    if (sites.isEmpty())
        return std::nullopt;
    constexpr double inf = std::numeric_limits<double>::infinity();
    // The limits start inside out, so the first corner sets all four. This needs at least one
    // site, as an empty list would leave infinities behind; hence the early return above.
    double minX = inf, minY = inf, maxX = -inf, maxY = -inf;
    for (const Site* site : sites) {
        const auto& p = site->placement;
        // The angle is in radians. Each corner is turned about the pivot and then moved to it. A
        // site 40 long and 20 broad, turned by a quarter, has corners 10 to either side and 20
        // above and below its pivot, so its box is 20 wide and 40 high.
        const double c = std::cos(p.baselineAngle);
        const double s = std::sin(p.baselineAngle);
        const double hl = p.length / 2;
        const double hb = p.breadth / 2;
        const double corners[4][2] = {{-hl, -hb}, {hl, -hb}, {hl, hb}, {-hl, hb}};
        for (const auto& corner : corners) {
            const double x = p.pivot.x + corner[0] * c - corner[1] * s;
            const double y = p.pivot.y + corner[0] * s + corner[1] * c;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    SiteStatsModel stats;
    stats.id = QUuid::createUuid();
    stats.name = (grouped ? QStringLiteral("Group (%1 items)") : QStringLiteral("Selection (%1 items)")).arg(sites.size());
    stats.sizeDocLength = maxX - minX;
    stats.sizeDocBreadth = maxY - minY;
    // The pivot is the middle of the box, not the average of the sites' pivots: a box from X 10 to
    // X 50 has length 40 and pivot 30, however the sites are spread inside it.
    stats.pivotDocX = minX + stats.sizeDocLength * 0.5;
    stats.pivotDocY = minY + stats.sizeDocBreadth * 0.5;
    convert(stats, document, measurements, canvasSize);
    return stats;
}

// The pointer leads into the document's own list, so use it before the document is changed or goes
// away. Sites without a siteUUID are passed over, and null means that no site has the id.
const Site* SiteStats::findSite(const QString& id, const QMRFFile& document)
{
    for (const auto& panel : document.zedocument.greetingCard.panels) {
        for (const Site& site : panel.sites) {
            if (site.siteUUID && *site.siteUUID == id)
                return &site;
        }
    }
    return nullptr;
}

std::optional<SiteStatsModel> SiteStats::computeStats(const QMRFFile* document, const QSet<QString>& selectedSiteIDs,
                                                      const QString& measurements, QSizeF canvasSize, bool grouped)
{
    if (!document || selectedSiteIDs.isEmpty())
        return std::nullopt;
    // A single id that isn't found falls through to the walk below, which finds nothing either,
    // and the empty list then gives no read-out.
    if (selectedSiteIDs.size() == 1) {
        if (const Site* site = findSite(*selectedSiteIDs.begin(), *document))
            return makeSiteStats(*site, *document, measurements, canvasSize);
    }
    // One walk of the document for many ids; the first site with an id wins,
    // as findSite answers.
    QHash<QString, const Site*> byID;
    // Both loops go by reference because the addresses of the sites are kept; a copy would leave
    // the hash pointing at a dead loop variable.
    for (const auto& panel : document->zedocument.greetingCard.panels) {
        for (const Site& site : panel.sites) {
            if (site.siteUUID && selectedSiteIDs.contains(*site.siteUUID) && !byID.contains(*site.siteUUID))
                byID.insert(*site.siteUUID, &site);
        }
    }
    QList<const Site*> found;
    // Ids without a site are dropped and don't count in the name: of two selected ids with one
    // found, the result is a group or selection of 1 items, not that site's own read-out. The set
    // has no fixed order, which doesn't matter to the box.
    for (const QString& id : selectedSiteIDs) {
        if (const Site* site = byID.value(id))
            found.append(site);
    }
    return makeGroupSiteStats(found, *document, measurements, canvasSize, grouped);
}
