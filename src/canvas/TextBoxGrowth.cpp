#include "canvas/TextBoxGrowth.h"

#include "canvas/PageGeometry.h"
#include "text/CurvedText.h"
#include "text/TextFormatting.h"
#include "text/TextSitePainter.h"

#include "text/DesignFonts.h"

#include <QFontMetricsF>
#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

namespace TextBoxGrowth {

namespace {

// How far a turned box's corners may measure past the page's edge on the
// rounding of their sines and cosines alone: such a box still fits the page.
constexpr double cornerRounding = 1e-6;

// The largest of [low, high] for which `fits` holds, `fits(low)` being true,
// to within `precision`.
double largestFitting(double low, double high, double precision, const std::function<bool(double)>& fits)
{
    if (fits(high))
        return high;
    for (int i = 0; i < 60 && high - low > precision; ++i) {
        const double middle = (low + high) / 2;
        (fits(middle) ? low : high) = middle;
    }
    return low;
}

} // namespace

double neededWidth(const RichText& text, const SiteGeometry& geometry)
{
    return TextFormatting::requiredSize(text).width() * geometry.page().pointScale;
}

double neededHeight(const RichText& text, const SiteGeometry& geometry, double width)
{
    const PageGeometry& page = geometry.page();
    if (!(page.pointScale > 0))
        return 0.0;
    // The lines as the painters wrap them in the box: a line that wraps
    // takes the height of a line more. Lines past the page's foot are never
    // laid out: the box stops there whatever they hold.
    const double pageHeight = page.canvasSize.height();
    const double limit = pageHeight > 0 ? pageHeight / page.pointScale : std::numeric_limits<double>::infinity();
    const double points = straightTextHeight(text, width / page.pointScale, limit);
    if (points > limit)
        return pageHeight;
    const double height = points * page.pointScale;
    return pageHeight > 0 ? std::min(height, pageHeight) : height;
}

QRectF boundsOnPage(const SiteGeometry& geometry, QSizeF size)
{
    RenderingContainer container = geometry.container();
    container.size = size;
    return container.canvasBounds(size);
}

QPointF shiftOntoPage(const SiteGeometry& geometry, QSizeF size)
{
    const QSizeF page = geometry.page().canvasSize;
    const QRectF bounds = boundsOnPage(geometry, size);
    const auto along = [](double low, double high, double pageExtent) {
        // A box grown to the page's full extent measures it only to the
        // rounding of its corners at either edge: it comes onto the page all
        // the same, as it fits the page when it grows.
        if (!(pageExtent > 0) || high - low > pageExtent + 2 * cornerRounding)
            return 0.0;
        if (high > pageExtent)
            return pageExtent - high;
        if (low < 0)
            return -low;
        return 0.0;
    };
    return {along(bounds.left(), bounds.right(), page.width()), along(bounds.top(), bounds.bottom(), page.height())};
}

Grown grown(const SiteGeometry& standing, const RichText& text, Wider wider)
{
    const QSizeF box = standing.effectiveSize();
    // A box partly off its page comes onto it first, and grows from there.
    const QPointF onto = shiftOntoPage(standing, box);
    SiteGeometry geometry = standing;
    geometry.interactivePosition = standing.effectiveCentre() + onto;
    const QSizeF page = geometry.page().canvasSize;
    const double needed = wider == Wider::no ? box.width() : neededWidth(text, geometry);
    const auto heightAt = [&](double width) { return std::max(box.height(), neededHeight(text, geometry, width)); };
    if (!(page.width() > 0 && page.height() > 0) || !std::isfinite(needed)) {
        const double width = std::max(box.width(), std::isfinite(needed) ? needed : 0.0);
        return {QSizeF(width, heightAt(width)), onto};
    }
    // Sizes are found to a hundredth of a point: each try at a width lays
    // the text out again.
    const double precision = 0.01 * geometry.page().pointScale;
    const QRectF onPage(QPointF(0, 0), page);
    // Slack for the rounding of a turned box's corners.
    const QRectF withSlack = onPage.adjusted(-cornerRounding, -cornerRounding, cornerRounding, cornerRounding);
    const auto staysOnPage = [&](QSizeF size) { return withSlack.contains(boundsOnPage(geometry, size)); };
    const auto fitsPage = [&](QSizeF size) {
        const QRectF bounds = boundsOnPage(geometry, size);
        return bounds.width() <= withSlack.width() && bounds.height() <= withSlack.height();
    };

    // The box grows about its centre up to the width its text needs, and
    // stops where it would leave the page: the text wraps there.
    double width = box.width();
    if (needed > width && staysOnPage(QSizeF(width, box.height()))) {
        const RenderingContainer container = geometry.container();
        if (container.skewFactor == 0 && container.stretchX == 1) {
            // Turned only, about its centre: the box's half extents are
            // (w |cos| + h |sin|) / 2 across and (w |sin| + h |cos|) / 2 down.
            const double c = std::abs(std::cos(container.rotation));
            const double s = std::abs(std::sin(container.rotation));
            const QPointF centre = geometry.effectiveCentre();
            const double across = 2 * std::min(centre.x(), page.width() - centre.x());
            const double down = 2 * std::min(centre.y(), page.height() - centre.y());
            double widest = needed;
            if (c > 1e-12)
                widest = std::min(widest, (across - box.height() * s) / c);
            if (s > 1e-12)
                widest = std::min(widest, (down - box.height() * c) / s);
            width = std::max(width, widest);
        } else {
            width = largestFitting(width, needed, 1e-9 * page.width(), [&](double w) {
                return onPage.contains(boundsOnPage(geometry, QSizeF(w, box.height())));
            });
        }
    }
    double height = heightAt(width);

    // A box larger than its page (resized, or turned, past it) narrows to
    // lie within the page, its text wrapping in the narrower box; where its
    // own height is more than the page leaves it, that height gives way down
    // to its lines'; and where even its lines are more than the page holds
    // at any width, the box takes the most of them the page holds.
    if (!fitsPage(QSizeF(width, height))) {
        // Below ten points a box's lines no longer wrap.
        const double narrowest = std::min(width, 12.0 * geometry.page().pointScale);
        const auto linesAt = [&](double w) { return neededHeight(text, geometry, w); };
        // The widest width at which the box fits the page with the height
        // `heightFor` gives it, looked for from the widest down: a box
        // narrower than that holds more lines, and may fit no longer.
        const auto narrowed = [&](const std::function<double(double)>& heightFor) -> std::optional<double> {
            const auto fits = [&](double w) { return fitsPage(QSizeF(w, heightFor(w))); };
            double tooWide = width;
            if (fits(tooWide))
                return tooWide;
            for (double w = width * 0.9; w > narrowest; w *= 0.9) {
                if (fits(w))
                    return largestFitting(w, tooWide, precision, fits);
                tooWide = w;
            }
            if (fits(narrowest))
                return largestFitting(narrowest, tooWide, precision, fits);
            return std::nullopt;
        };
        // Its own height may be more than the page leaves it at any width.
        const bool heightFits = fitsPage(QSizeF(narrowest, box.height()));
        if (const std::optional<double> w = heightFits ? narrowed(heightAt) : std::nullopt) {
            width = *w;
            height = heightAt(width);
        } else if (const std::optional<double> w = narrowed(linesAt)) {
            width = *w;
            const double lines = linesAt(width);
            height = largestFitting(lines, std::max(lines, box.height()), precision,
                                    [&](double h) { return fitsPage(QSizeF(width, h)); });
        } else {
            // The most the page holds of its lines: as many whole lines as
            // the tallest box that fits holds, in a box as wide as fits at
            // that height, then as tall as fits at that width. A box turned
            // all but a quarter, made as tall as fits first, would be left a
            // sliver wide by the hair its width adds across the page.
            const double tallest = largestFitting(0.0, linesAt(width), precision,
                                                  [&](double h) { return fitsPage(QSizeF(narrowest, h)); });
            const double scale = geometry.page().pointScale;
            const double whole = wholeLinesHeight(text, narrowest / scale, tallest / scale) * scale;
            height = whole > 0 ? whole : tallest;
            width = largestFitting(narrowest, width, precision, [&](double w) { return fitsPage(QSizeF(w, height)); });
            height = largestFitting(height, tallest, precision, [&](double h) { return fitsPage(QSizeF(width, h)); });
        }
    }
    const QSizeF size(width, height);
    return {size, onto + shiftOntoPage(geometry, size)};
}

double leastWidth(const RichText& text)
{
    // Each letter of each run measured once, however often the run repeats it.
    double widest = 0.0;
    const QString plain = text.plainText();
    for (const RichText::Run& run : text.runs()) {
        const int from = std::clamp(run.start, 0, int(plain.size()));
        const int to = std::clamp(run.start + run.length, from, int(plain.size()));
        if (to <= from)
            continue;
        const RichText::Attributes& a = run.attributes;
        const QFont font = !a.fontName.isEmpty() || !a.family.isEmpty() ? DesignFonts::font(a) : DesignFonts::bodyFont();
        const QFontMetricsF metrics(font, DesignFonts::pointSpaceDevice());
        const QString piece = plain.mid(from, to - from);
        QSet<QString> measured;
        QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, piece);
        qsizetype start = 0;
        for (qsizetype end = letters.toNextBoundary(); end != -1; end = letters.toNextBoundary()) {
            const QString letter = piece.mid(start, end - start);
            start = end;
            if (letter.isEmpty() || letter.at(0).isSpace() || measured.contains(letter))
                continue;
            measured.insert(letter);
            widest = std::max(widest, std::max(metrics.horizontalAdvance(letter), metrics.boundingRect(letter).right()));
        }
    }
    // A hair over the ten points at which lines begin to wrap.
    return std::max(widest, 10.0) + 0.5;
}

QSizeF arcBoxThatReads(const RichText& text, const SiteGeometry& geometry, bool downward, double storedAngleRange)
{
    const PageGeometry& page = geometry.page();
    QSizeF box = geometry.effectiveSize();
    // A hair more than the arc's own measure: the box goes through the
    // document's units and back, and must still hold it.
    const double slack = 0.01 * page.pointScale;
    for (int i = 0; i < 4; ++i) {
        TextSiteLayout layout;
        const double radius = CurvedText::siteRadius(box.width() / page.scaleX, page.scaleX);
        const QRectF drawn = arcTextBounds(text, QRectF(QPointF(0, 0), box), downward, radius, storedAngleRange,
                                           page.pointScale, &layout);
        const std::optional<TextSiteLayout::ArcPlan>& plan = layout.arcPlan();
        if (!plan || drawn.isEmpty() || !(plan->scale > 0) || plan->scale >= 0.999)
            break;
        const QSizeF needed =
            (drawn.size() / plan->scale + QSizeF(slack, slack)).expandedTo(box).boundedTo(page.canvasSize);
        if (needed == box)
            break;
        box = needed;
    }
    return box;
}

QMRFFile::GreetingCard::Panel::Site::Placement arcPlacementThatReads(
    const QMRFFile& document, int panelIndex, int siteIndex, QMRFFile::GreetingCard::Panel::Site::Placement placement)
{
    using Site = QMRFFile::GreetingCard::Panel::Site;
    using ArcType = Site::Placement::ArcType;
    const auto& card = document.zedocument.greetingCard;
    if (panelIndex < 0 || panelIndex >= card.panels.size() || siteIndex < 0
        || siteIndex >= card.panels[panelIndex].sites.size())
        return placement;
    Site site = card.panels[panelIndex].sites[siteIndex];
    const std::optional<ArcType> arc = Site::Placement::arcTypeFromRawValue(placement.type);
    if (site.siteType() != Site::SiteType::text || !site.keyedData || site.keyedData->isEmpty()
        || !(arc == ArcType::arcUp || arc == ArcType::arcDown))
        return placement;
    const std::optional<PageGeometry> page = PageGeometry::of(card.panels[panelIndex], card.layoutInch, 72.0);
    if (!page)
        return placement;
    site.placement = placement;
    const SiteGeometry geometry = SiteGeometry::initial(site, *page, SiteGeometry::isLegacyLayout(card));
    const QSizeF size = arcBoxThatReads(*site.keyedData, geometry, arc == ArcType::arcDown, placement.angleRange);
    if (!(size.width() > geometry.effectiveWidth() + 1e-9 * page->canvasSize.width()
          || size.height() > geometry.effectiveHeight() + 1e-9 * page->canvasSize.height()))
        return placement;
    const QPointF shift = shiftOntoPage(geometry, size);
    Site::Placement grown = placement;
    grown.length = size.width() / page->scaleX;
    grown.breadth = size.height() / page->scaleY;
    grown.pivot.x += shift.x() / page->scaleX;
    grown.pivot.y += shift.y() / page->scaleY;
    if (std::isfinite(grown.length) && std::isfinite(grown.breadth) && std::isfinite(grown.pivot.x)
        && std::isfinite(grown.pivot.y) && grown.length > 0 && grown.breadth > 0)
        return grown;
    return placement;
}

QPointF moveKeepingTextOnPage(const QMRFFile& document, int panelIndex, int siteIndex, QPointF moved)
{
    using Site = QMRFFile::GreetingCard::Panel::Site;
    const auto& card = document.zedocument.greetingCard;
    if (panelIndex < 0 || panelIndex >= card.panels.size() || siteIndex < 0
        || siteIndex >= card.panels[panelIndex].sites.size())
        return moved;
    Site site = card.panels[panelIndex].sites[siteIndex];
    if (site.siteType() != Site::SiteType::text)
        return moved;
    const std::optional<PageGeometry> page = PageGeometry::of(card.panels[panelIndex], card.layoutInch, 72.0);
    if (!page || !(page->scaleY > 0))
        return moved;
    // The box's top as turned about its centre, far off the page too.
    const Site::Placement& p = site.placement;
    const double width = p.length * page->scaleX;
    const double height = p.breadth * page->scaleY;
    const double angle = std::isfinite(p.baselineAngle) ? p.baselineAngle : 0.0;
    const double centre = page->canvasSize.height() / 2 + (p.pivot.y + moved.y()) * page->scaleY;
    const double top = centre - 0.5 * (std::abs(width * std::sin(angle)) + std::abs(height * std::cos(angle)));
    if (std::isfinite(top) && top < 0)
        moved.ry() -= top / page->scaleY;
    return moved;
}

} // namespace TextBoxGrowth
