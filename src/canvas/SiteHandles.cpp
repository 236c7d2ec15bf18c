/*
 * Turns a selection into frames of handles and places the handles on them. prepareRenderInfo()
 * matches the selected ids with the reported transforms and gives either one upright box around a
 * group or one record for each site found. A record's transform then goes through frameContainer()
 * and position() to give a handle's point on the page in pagePosition(). documentTransform() gets
 * such a transform from the document alone, by way of SiteGeometry. Nothing is kept between calls.
 */
#include "canvas/SiteHandles.h"

#include "canvas/PageGeometry.h"
#include "canvas/SiteGeometry.h"
#include "document/SiteLookup.h"
#include "platform/DiagnosticLog.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>

namespace SiteHandles {

namespace {

struct Named {
    HandleType type;
    const char* name;
};

// The order must follow the HandleType enum, because name() uses the enum's value as an index
// here. A new handle needs its entry at the same place in both, or names shift.
constexpr std::array<Named, 11> names{{
    {HandleType::topLeft, "topLeft"},
    {HandleType::topMiddle, "topMiddle"},
    {HandleType::topRight, "topRight"},
    {HandleType::middleLeft, "middleLeft"},
    {HandleType::middleRight, "middleRight"},
    {HandleType::bottomLeft, "bottomLeft"},
    {HandleType::bottomMiddle, "bottomMiddle"},
    {HandleType::bottomRight, "bottomRight"},
    {HandleType::rotation, "rotation"},
    {HandleType::skew, "skew"},
    {HandleType::center, "center"},
}};

// The first transform reported for each id: a selection of every site of a
// large page looks each one up.
QHash<QString, const SiteTransformData*> transformsByID(const QList<SiteTransformData>& transforms)
{
    // The values point into the caller's list, which must outlive this hash and stay unchanged
    // while it is in use.
    QHash<QString, const SiteTransformData*> byID;
    byID.reserve(transforms.size());
    for (const SiteTransformData& t : transforms) {
        if (!byID.contains(t.id))
            byID.insert(t.id, &t);
    }
    return byID;
}

} // namespace

QString name(HandleType type)
{
    return QString::fromLatin1(names[std::size_t(type)].name);
}

std::optional<HandleType> handleNamed(const QString& name)
{
    // The match is exact, case included; an unknown name gives no handle.
    for (const Named& n : names) {
        if (name == QLatin1String(n.name))
            return n.type;
    }
    return std::nullopt;
}

bool isResizeHandle(HandleType type)
{
    return type != HandleType::rotation && type != HandleType::skew && type != HandleType::center;
}

QPointF resizeDirection(HandleType type)
{
    switch (type) {
    case HandleType::topLeft: return {-1, -1};
    case HandleType::topMiddle: return {0, -1};
    case HandleType::topRight: return {1, -1};
    case HandleType::middleLeft: return {-1, 0};
    case HandleType::middleRight: return {1, 0};
    case HandleType::bottomLeft: return {-1, 1};
    case HandleType::bottomMiddle: return {0, 1};
    case HandleType::bottomRight: return {1, 1};
    // The rotation, skew and centre handles pull no side.
    default: return {0, 0};
    }
}

QPointF position(HandleType type, QSizeF frame, double knob)
{
    const double w = frame.width();
    const double h = frame.height();
    switch (type) {
    case HandleType::rotation: return {w + knob, h / 2};
    case HandleType::skew: return {w, -knob};
    case HandleType::center: return {w / 2, h / 2};
    default: {
        // Maps -1, 0 and +1 to the start, middle and end of each axis. In a frame of 200 x 100,
        // bottomMiddle has direction (0, 1) and lies at (100, 100).
        const QPointF d = resizeDirection(type);
        return {(d.x() + 1) / 2 * w, (d.y() + 1) / 2 * h};
    }
    }
}

QColor colour(HandleType type)
{
    // The desktop's standard named colours.
    switch (type) {
    case HandleType::rotation: return QColor(255, 149, 0);
    case HandleType::skew: return QColor(52, 199, 89);
    case HandleType::center: return QColor(175, 82, 222);
    default: return QColor(0, 122, 255);
    }
}

CursorSymbol cursorSymbol(HandleType type)
{
    switch (type) {
    case HandleType::rotation: return CursorSymbol::rotate;
    case HandleType::skew: return CursorSymbol::skew;
    default: return CursorSymbol::none;
    }
}

QList<RenderInfo> prepareRenderInfo(const QMRFFile* document, const QStringList& ids, bool isGroup,
                                    const QList<SiteTransformData>& transforms, RenderDetail detail,
                                    const QHash<QString, SiteLocation>& shownAt)
{
    QList<RenderInfo> records;
    if (!document || ids.isEmpty())
        return records;
    if (isGroup) {
        constexpr double greatest = std::numeric_limits<double>::max();
        // The bounds start inside out, so the first real number compared with each one replaces
        // it.
        double minX = greatest, minY = greatest, maxX = -greatest, maxY = -greatest;
        bool reported = false;
        // A NaN never replaces a bound: each comparison below is false for it.
        auto lower = [](double& bound, double v) { if (v < bound) bound = v; };
        auto raise = [](double& bound, double v) { if (v > bound) bound = v; };
        const QHash<QString, const SiteTransformData*> reportedTransforms = transformsByID(transforms);
        for (const QString& id : ids) {
            const SiteTransformData* t = reportedTransforms.value(id);
            if (!t)
                continue;
            reported = true;
            const double cx = t->position.x(), cy = t->position.y();
            const double w = t->size.width(), h = t->size.height();
            // A member's rotation and skew do not enter its box. Members of 40 x 20 at (100, 100)
            // and 60 x 40 at (200, 150) span x 80 to 230 and y 90 to 170, giving a group of 150 x
            // 80 centred at (155, 130).
            lower(minX, cx - w / 2);
            lower(minY, cy - h / 2);
            raise(maxX, cx + w / 2);
            raise(maxY, cy + h / 2);
        }
        // No member on this page (or none reported): the starting bounds
        // would give an infinite frame, so there is no frame at all.
        const double width = maxX - minX;
        const double height = maxY - minY;
        // Width and height are tested besides the bounds, since the difference of two finite
        // bounds can still overflow. Negative extents, which negative member sizes can cause, give
        // no frame either.
        if (!reported || !std::isfinite(minX + minY + maxX + maxY) || !std::isfinite(width) || !std::isfinite(height)
            || width < 0 || height < 0)
            return records;
        RenderInfo group;
        // The site, card, canvas size and index fields stay empty for a group, so a reader must
        // look at isGroup or test them first.
        group.id = groupID;
        group.isGroup = true;
        group.transform = {groupID, QPointF((minX + maxX) / 2, (minY + maxY) / 2), QSizeF(width, height), 0.0, 0.0};
        group.zIndex = zIndexOfGroup;
        records.append(group);
        return records;
    }
    const auto& card = document->zedocument.greetingCard;
    const QHash<QString, const SiteTransformData*> reportedTransforms = transformsByID(transforms);
    // Where the caller shows them, as long as the document has each there:
    // a document of hundreds of thousands of sites is looked through only
    // for an id shown nowhere or elsewhere.
    const auto shownThere = [&](const QString& id) {
        const auto at = shownAt.constFind(id);
        return at != shownAt.cend() && siteStandsAt(*document, *at, id);
    };
    // One id that fails the check sends the whole selection to the search; the two sources are
    // never mixed.
    const bool allShown = std::all_of(ids.cbegin(), ids.cend(), shownThere);
    const QHash<QString, SiteLocation> found = allShown ? QHash<QString, SiteLocation>() : siteLocations(*document);
    const QHash<QString, SiteLocation>& sites = allShown ? shownAt : found;
    records.reserve(ids.size());
    for (int k = 0; k < ids.size(); ++k) {
        const QString& id = ids[k];
        const auto at = sites.constFind(id);
        const SiteTransformData* t = reportedTransforms.value(id);
        if (at == sites.cend() || !t) {
            DiagnosticLog::line(QStringLiteral("[prepareSiteHandlesRenderInfo] Site or Transform not found for siteID: ")
                                + id);
            continue;
        }
        const auto& panel = card.panels[at->panelIndex];
        RenderInfo record;
        record.id = id;
        // Copies the site and the whole card into each record, which is why drawing leaves them
        // out.
        if (detail == RenderDetail::forDrag) {
            record.site = panel.sites[at->siteIndex];
            record.greetingCard = card;
        }
        record.canvasSize = QSizeF(panel.layoutWidth, panel.layoutHeight);
        record.panelIndex = at->panelIndex;
        record.siteIndex = at->siteIndex;
        record.transform = *t;
        // k counts skipped ids too, so a frame's z follows its place in the selection: if the
        // second of three ids has no site, the others get 1000 and 1002.
        record.zIndex = zIndexOfSites + k;
        records.append(std::move(record));
    }
    return records;
}

std::optional<double> canvasScale(const QMRFFile::GreetingCard& card)
{
    const std::optional<double> s = PageGeometry::canvasPointsPerLayoutUnit(card);
    // Written as a negated comparison so that NaN is refused along with zero and negative scales;
    // infinity needs its own test.
    if (!s || !(*s > 0) || !std::isfinite(*s))
        return std::nullopt;
    return s;
}

std::optional<SiteTransformData> documentTransform(const QMRFFile& document, const QString& siteID)
{
    const std::optional<SiteLocation> at = locateSite(siteID, document);
    const auto& card = document.zedocument.greetingCard;
    const std::optional<double> s = canvasScale(card);
    // Both must be known before the lines below index the panels and use the scale.
    if (!at || !s)
        return std::nullopt;
    // The page at zoom 1: a canvas point per scene unit.
    const auto page = PageGeometry::of(card.panels[at->panelIndex], card.layoutInch, *s * card.layoutInch);
    if (!page)
        return std::nullopt;
    const Site& site = card.panels[at->panelIndex].sites[at->siteIndex];
    // Reading the effective box rather than the live fields gives a site stored without a size its
    // default extent, so its frame does not collapse to nothing.
    const SiteGeometry g = SiteGeometry::initial(site, *page, SiteGeometry::isLegacyLayout(card));
    return SiteTransformData{siteID, g.effectiveCentre(), g.effectiveSize(), g.interactiveRotation,
                             g.interactiveSkewFactor};
}

RenderingContainer frameContainer(const SiteTransformData& transform)
{
    // The stretch is not set here, because a SiteTransformData supplies none to this function.
    RenderingContainer container;
    container.centre = transform.position;
    container.size = transform.size;
    container.rotation = transform.rotation;
    container.skewFactor = transform.skewFactor;
    return container;
}

QPointF pagePosition(const SiteTransformData& transform, HandleType type)
{
    const RenderingContainer container = frameContainer(transform);
    // The handle is placed in the upright frame first and then mapped, so the knob's offset turns
    // and shears along with the frame.
    return container.toCanvas().map(position(type, container.frameSize()));
}

} // namespace SiteHandles
