/*
 * Follows one pointer on a selection handle and turns it into live previews and, at the release,
 * one edit through the file handler. A press only stores the frame; the first move beyond the
 * minimum distance takes a snapshot of the starting geometry. Each later move works out the
 * preview from that snapshot and the whole distance since the press, so rounding does not pile up;
 * only a rotation adds up small steps. A release makes one last change, commits, and then clears,
 * in that order, since the commit reads the state that clearing wipes. Canvas lengths are divided
 * by the canvas scale to become layout units.
 */
#include "canvas/HandleGestures.h"

#include "canvas/PageGeometry.h"
#include "canvas/SiteGeometry.h"
#include "canvas/TextBoxGrowth.h"
#include "document/SiteLookup.h"
#include "editing/EditUndo.h"
#include "editing/QMRFFileHandler.h"
#include "editing/SiteSelectionManager.h"

#include <QLineF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using Placement = QMRFFile::GreetingCard::Panel::Site::Placement;

constexpr double degreesPerRadian = 57.29577951308232;
constexpr double radiansPerDegree = 0.017453292519943295;
// Smallest sizes a drag leaves, in canvas points.
constexpr double siteMinimum = 10.0;
// Applied to the group's live size, from which its scale factors are worked out, so it bounds the
// commit as well as the preview.
constexpr double groupMinimum = 20.0;
// Skew per canvas point dragged to the right.
constexpr double skewPerPoint = 0.01;
// A turn that never went further than this (degrees) is no turn.
constexpr double rotationThreshold = 0.01;

// Without its translation the transform maps distances rather than points: a drag of (10, 0) is
// turned and sheared but not shifted by the frame's place.
QTransform linearPart(const QTransform& t)
{
    return QTransform(t.m11(), t.m12(), t.m21(), t.m22(), 0, 0);
}

bool finite(QPointF p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// One NaN or infinity, as a division by a zero canvas scale gives, is enough to fail the whole
// placement.
bool finite(const Placement& p)
{
    return std::isfinite(p.length) && std::isfinite(p.breadth) && std::isfinite(p.pivot.x) && std::isfinite(p.pivot.y)
           && std::isfinite(p.baselineAngle) && std::isfinite(p.skew);
}

// A QSet has no dependable order; sorting makes a group's edits run in the same order each time.
QStringList sortedIDs(const QSet<QString>& ids)
{
    QStringList list(ids.begin(), ids.end());
    list.sort();
    return list;
}

} // namespace

HandleGestures::HandleGestures(std::shared_ptr<EditorWrapper> wrapper, UndoStackLookup undoStack)
    : m_wrapper(std::move(wrapper)), m_undoStack(std::move(undoStack))
{
}

// Ending a live group preview here still calls the preview callback, so whatever that callback
// uses must outlive this object.
HandleGestures::~HandleGestures()
{
    // A preview never outlives its gesture.
    if (m_press)
        cancel();
}

// Looked up anew at each commit rather than kept, so the stack may change between gestures. Null
// when no lookup was given.
QUndoStack* HandleGestures::undoStack() const
{
    return m_undoStack ? m_undoStack() : nullptr;
}

// An empty feedback ends the site's preview; clear() relies on this.
void HandleGestures::preview(const QString& siteID, const std::optional<TransformFeedback>& feedback)
{
    if (m_wrapper)
        m_wrapper->setLiveTransform(siteID, feedback);
}

void HandleGestures::press(const SiteHandles::RenderInfo& record, HandleType handle, QPointF pagePos,
                           GroupAnchor anchor)
{
    if (m_press)
        cancel();
    // The press keeps its own record, so a frame rebuilt in the middle of the drag does not change
    // the geometry the drag started from.
    m_press = Press{record, handle, pagePos, false, anchor};
}

void HandleGestures::move(QPointF pagePos)
{
    if (!m_press)
        return;
    // The distance is tested only until it is first reached. After that, a pointer brought back
    // near the press still updates the preview.
    if (!m_press->dragging) {
        // The distance is read in page space too; a NaN never starts a drag.
        if (!(QLineF(m_press->start, pagePos).length() >= SiteHandles::minimumDragDistance))
            return;
        // begin() runs once per drag. The change that follows carries the whole distance from the
        // press, not just the part beyond the threshold.
        m_press->dragging = true;
        begin();
    }
    change(pagePos);
}

// The minimum distance is not tested here: a press that no move turned into a drag commits
// nothing, wherever the pointer is let go.
bool HandleGestures::release(QPointF pagePos)
{
    if (!m_press)
        return false;
    bool changed = false;
    if (m_press->dragging) {
        // siteEnd() commits the live values, not the position, so they must first be brought up to
        // the release point.
        change(pagePos);
        changed = end(pagePos);
    }
    clear();
    return changed;
}

void HandleGestures::cancel()
{
    clear();
}

void HandleGestures::begin()
{
    if (m_press->record.isGroup)
        groupBegin();
    else
        siteBegin();
}

void HandleGestures::change(QPointF pagePos)
{
    // Measured from the press each time, never from the previous move, so skipped pointer events
    // lose nothing.
    const QPointF translation = pagePos - m_press->start;
    if (m_press->record.isGroup)
        groupChange(translation);
    else
        siteChange(translation, pagePos);
    if (m_previewChanged)
        m_previewChanged();
}

bool HandleGestures::end(QPointF pagePos)
{
    return m_press->record.isGroup ? groupEnd(pagePos - m_press->start) : siteEnd();
}

void HandleGestures::clear()
{
    if (m_press && m_wrapper) {
        if (!m_press->record.isGroup) {
            preview(m_press->record.id, std::nullopt);
        } else {
            // The members noted at the start and those selected now can differ if the selection
            // changed during the drag. Both are cleared, or a site that left the selection would
            // keep its preview.
            for (auto it = m_group.skews.cbegin(); it != m_group.skews.cend(); ++it)
                preview(it.key(), std::nullopt);
            for (const QString& id : m_wrapper->selectionManager().selectedSiteIDs())
                preview(id, std::nullopt);
        }
    }
    // Read before the reset wipes it. The callback runs after the reset, so a listener already
    // finds no press and no group preview.
    const bool hadGroupPreview = m_group.liveSize || m_group.liveSkew;
    m_press.reset();
    m_site = SiteDrag{};
    m_group = GroupDrag{};
    if (hadGroupPreview && m_previewChanged)
        m_previewChanged();
}

// --- One site -------------------------------------------------------------------

void HandleGestures::siteBegin()
{
    m_site = SiteDrag{};
    m_site.start = m_press->record.transform;
    if (m_press->handle == HandleType::rotation) {
        const RenderingContainer frame = SiteHandles::frameContainer(m_site.start);
        const QSizeF size = frame.frameSize();
        const QPointF centre = frame.toCanvas().map(QPointF(size.width() / 2, size.height() / 2));
        // The angle of the press itself, so the first step also counts the turn made before the
        // drag threshold was reached.
        m_site.previousAngle = std::atan2(m_press->start.y() - centre.y(), m_press->start.x() - centre.x());
    }
}

namespace {

// A straight text resized narrower wraps into more lines: its box grows to
// hold them, within its page and on it, as it grows while the text is typed.
// An arc text's box keeps a size at which it reads.
void growTextToItsLines(const QMRFFile& document, const SiteLocation& at,
                        QMRFFile::GreetingCard::Panel::Site::Placement& placement)
{
    using Site = QMRFFile::GreetingCard::Panel::Site;
    using ArcType = Site::Placement::ArcType;
    const auto& card = document.zedocument.greetingCard;
    // A copy: the asked placement is tried on it below, and the document stays as it is.
    Site site = card.panels[at.panelIndex].sites[at.siteIndex];
    if (site.siteType() != Site::SiteType::text || !site.keyedData || site.keyedData->isEmpty())
        return;
    const std::optional<PageGeometry> page = PageGeometry::of(card.panels[at.panelIndex], card.layoutInch, 72.0);
    if (!page)
        return;
    site.placement = placement;
    const SiteGeometry geometry = SiteGeometry::initial(site, *page, SiteGeometry::isLegacyLayout(card));
    const std::optional<ArcType> arc = Site::Placement::arcTypeFromRawValue(site.placement.type);
    if (arc == ArcType::arcUp || arc == ArcType::arcDown) {
        // An arc text takes the helper's placement whole; the line-growing steps below are for
        // straight text only.
        placement = TextBoxGrowth::arcPlacementThatReads(document, at.panelIndex, at.siteIndex, placement);
        return;
    }
    const TextBoxGrowth::Grown grown = TextBoxGrowth::grown(geometry, *site.keyedData, TextBoxGrowth::Wider::no);
    // Only a real gain in height counts. The margin, a billionth of the page's height, keeps
    // rounding from moving a box that already fits. The negated test also turns away a NaN height.
    if (!(grown.size.height() > geometry.effectiveHeight() + 1e-9 * page->canvasSize.height()))
        return;
    Site::Placement taller = placement;
    // The grown box is in page points and goes back to layout units through the page's scales. The
    // pivot takes the shift too, since growing may move the box to keep it on its page.
    taller.length = grown.size.width() / page->scaleX;
    taller.breadth = grown.size.height() / page->scaleY;
    taller.pivot.x += grown.shift.x() / page->scaleX;
    taller.pivot.y += grown.shift.y() / page->scaleY;
    // A box that is not finite or has no size is dropped, leaving the caller's placement as it
    // was.
    if (std::isfinite(taller.length) && std::isfinite(taller.breadth) && std::isfinite(taller.pivot.x)
        && std::isfinite(taller.pivot.y) && taller.length > 0 && taller.breadth > 0)
        placement = taller;
}

} // namespace

double HandleGestures::leastTextWidth(const QString& id) const
{
    // A straight text is narrowed no further than its widest letter: in a
    // narrower box it could not wrap, and would run out of its box.
    QMRFFileHandler* handler = m_wrapper ? m_wrapper->fileHandler() : nullptr;
    // Zero sets no floor of its own: siteChange() takes the largest of its candidates, so the
    // general minimum then decides.
    if (!handler || !handler->qmrfFile())
        return 0.0;
    const QMRFFile& document = *handler->qmrfFile();
    const std::optional<SiteLocation> at = locateSite(id, document);
    const std::optional<double> scale = SiteHandles::canvasScale(document.zedocument.greetingCard);
    if (!at || !scale)
        return 0.0;
    const auto& site = document.zedocument.greetingCard.panels[at->panelIndex].sites[at->siteIndex];
    using ArcType = QMRFFile::GreetingCard::Panel::Site::Placement::ArcType;
    const std::optional<ArcType> arc = QMRFFile::GreetingCard::Panel::Site::Placement::arcTypeFromRawValue(site.placement.type);
    if (site.siteType() != QMRFFile::GreetingCard::Panel::Site::SiteType::text || !site.keyedData
        || site.keyedData->isEmpty() || arc == ArcType::arcUp || arc == ArcType::arcDown)
        return 0.0;
    // Canvas units per point of the page as the handles measure it.
    const double perPoint = *scale * document.zedocument.greetingCard.layoutInch / 72.0;
    // With a scale of 0.5 and 288 layout units to the inch, a point is 0.5 × 288 / 72 = 2 canvas
    // units, so a letter 30 points wide needs a box of 60.
    const double least = TextBoxGrowth::leastWidth(*site.keyedData) * perPoint;
    return std::isfinite(least) ? least : 0.0;
}

void HandleGestures::siteChange(QPointF translation, QPointF pagePos)
{
    const SiteTransformData& start = m_site.start;
    const QString& id = m_press->record.id;
    const RenderingContainer frame = SiteHandles::frameContainer(start);
    switch (m_press->handle) {
    case HandleType::rotation: {
        // The pointer's angle about the site's drawn centre, on the page.
        const QSizeF size = frame.frameSize();
        const QPointF centre = frame.toCanvas().map(QPointF(size.width() / 2, size.height() / 2));
        const double angle = std::atan2(pagePos.y() - centre.y(), pagePos.x() - centre.x());
        double step = angle - m_site.previousAngle;
        // atan2 jumps by a full turn where its range ends. From 170° to −170° the raw step is
        // −340°; adding 360° gives the 20° really turned. Without this the site would spin back
        // almost all the way round.
        if (step * degreesPerRadian > 180)
            step -= 360 * radiansPerDegree;
        else if (step * degreesPerRadian < -180)
            step += 360 * radiansPerDegree;
        m_site.cumulativeRotation += step;
        m_site.previousAngle = angle;
        if (!std::isfinite(m_site.cumulativeRotation)) {
            // The controller refuses it: nothing is committed.
            m_site.liveRotation = m_site.cumulativeRotation;
            return;
        }
        // Until the turn first passes the threshold no live rotation is set, and siteEnd() then
        // has nothing to commit.
        if (!(std::abs(m_site.cumulativeRotation * degreesPerRadian) > rotationThreshold))
            return;
        double r = start.rotation + m_site.cumulativeRotation;
        // Beyond a full turn only the remainder is kept, with its sign: 370° becomes 10° and −400°
        // becomes −40°.
        if (std::abs(r * degreesPerRadian) > 360)
            r = std::fmod(r * degreesPerRadian, 360.0) * radiansPerDegree;
        m_site.liveRotation = r;
        TransformFeedback feedback;
        feedback.rotation = r;
        preview(id, feedback);
        return;
    }
    case HandleType::skew: {
        // Dragging right lowers the skew: from 0.2, a move of 50 points gives 0.2 − 50 × 0.01 =
        // −0.3.
        m_site.liveSkew = start.skewFactor - translation.x() * skewPerPoint;
        TransformFeedback feedback;
        feedback.skewFactor = m_site.liveSkew;
        preview(id, feedback);
        return;
    }
    case HandleType::center: {
        m_site.livePosition = start.position + translation;
        TransformFeedback feedback;
        feedback.position = m_site.livePosition;
        preview(id, feedback);
        return;
    }
    default:
        break;
    }
    // Resize: the pointer's move on the page in the frame's own axes, so the
    // dragged side follows it and the opposite side or corner stays put on
    // the page, however the site is turned and sheared.
    const QTransform toPage = linearPart(frame.localTransform());
    // The same frame with its turn taken out, which leaves the shear to be accounted for by itself
    // when the centre is placed.
    RenderingContainer unturned = frame;
    unturned.rotation = 0;
    const QTransform shear = linearPart(unturned.localTransform());
    bool invertible = false;
    const QTransform toFrame = toPage.inverted(&invertible);
    // A frame flattened to a line or a point has no way back from page to frame; the preview stays
    // as it last was.
    if (!invertible)
        return;
    const double factor = RenderingContainer::sizeFactor(start.skewFactor);
    // The frame is drawn larger than the stored size by this factor, so a distance on the page is
    // divided by it before it is added to that size.
    const QPointF local = toFrame.map(translation) / factor;
    const QPointF direction = SiteHandles::resizeDirection(m_press->handle);
    const double w0 = start.size.width();
    const double h0 = start.size.height();
    // The direction's sign decides whether a move widens or narrows: at −1, a width of 100 and a
    // local move of −30 give 130. The centre below is worked out from the limited width, so once a
    // minimum is reached the box stops instead of sliding along with the pointer.
    const double w = std::max({w0 + direction.x() * local.x(), siteMinimum, leastTextWidth(id)});
    const double h = std::max(h0 + direction.y() * local.y(), siteMinimum);
    // Half the change of the drawn frame: the frame's centre moves by it
    // along the pulled axes, and the shear about the frame's corner by its part.
    const QPointF half((w - w0) * factor / 2, (h - h0) * factor / 2);
    // For an upright, unsheared frame with a factor of 1, pulling the right side from 100 to 140
    // makes half 20. The centre moves 20 to the right, and the left edge stays where it was: 20 −
    // 70 = −50 from the old centre, as before.
    const QPointF centre = start.position - (shear.map(half) - half)
                           + toPage.map(QPointF(direction.x() * half.x(), direction.y() * half.y()));
    // The size asked for, before any growth. siteEnd() grows the text itself from this value, so
    // storing the grown size here would feed the growth back into the next step.
    m_site.liveSize = QSizeF(w, h);
    m_site.livePosition = centre;
    TransformFeedback feedback;
    feedback.position = centre;
    feedback.size = m_site.liveSize;
    // A text shows, while it is dragged, the box it gets at the release:
    // grown to the lines it wraps into, on its page.
    if (QMRFFileHandler* handler = m_wrapper ? m_wrapper->fileHandler() : nullptr; handler && handler->qmrfFile()) {
        const QMRFFile& document = *handler->qmrfFile();
        const std::optional<SiteLocation> at = locateSite(id, document);
        const std::optional<double> scale = SiteHandles::canvasScale(document.zedocument.greetingCard);
        if (at && scale && *scale > 0) {
            const Placement stored = document.zedocument.greetingCard.panels[at->panelIndex].sites[at->siteIndex].placement;
            Placement placement = stored;
            placement.pivot.x += (centre.x() - start.position.x()) / *scale;
            placement.pivot.y += (centre.y() - start.position.y()) / *scale;
            placement.length = w / *scale;
            placement.breadth = h / *scale;
            // Done here as at the release, so the text is measured with the stretch it will be
            // committed with.
            if (m_press->handle == HandleType::middleLeft || m_press->handle == HandleType::middleRight)
                placement.stretch = 1;
            if (finite(placement)) {
                // Kept to tell the growth's own shift from the drag's: only the difference between
                // the two pivots is added to the centre.
                const Placement asked = placement;
                growTextToItsLines(document, *at, placement);
                feedback.size = QSizeF(placement.length * *scale, placement.breadth * *scale);
                feedback.position = centre + QPointF((placement.pivot.x - asked.pivot.x) * *scale,
                                                     (placement.pivot.y - asked.pivot.y) * *scale);
            }
        }
    }
    preview(id, feedback);
}


bool HandleGestures::siteEnd()
{
    QMRFFileHandler* handler = m_wrapper ? m_wrapper->fileHandler() : nullptr;
    const SiteHandles::RenderInfo& record = m_press->record;
    if (!handler || !handler->qmrfFile())
        return false;
    const QString& id = record.id;
    switch (m_press->handle) {
    case HandleType::rotation:
        // Without a live value the test stops before the controller is called, and the release
        // reports no change.
        return m_site.liveRotation && handler->rotateSite(id, *m_site.liveRotation, undoStack());
    case HandleType::skew:
        return m_site.liveSkew && handler->skewSite(id, *m_site.liveSkew, undoStack());
    default:
        break;
    }
    // Move and resize commit a whole placement, in layout units.
    const QMRFFile& document = *handler->qmrfFile();
    // Looked up again at the release, as the site may have left the document during the drag.
    const std::optional<SiteLocation> at = locateSite(id, document);
    const std::optional<double> scale = SiteHandles::canvasScale(document.zedocument.greetingCard);
    if (!at || !scale)
        return false;
    if (m_press->handle == HandleType::center && !m_site.livePosition)
        return false;
    // Starts from the stored placement and adds the drag's shift to it, so fields the drag does
    // not touch keep their values.
    Placement placement = document.zedocument.greetingCard.panels[at->panelIndex].sites[at->siteIndex].placement;
    const QPointF shift = m_site.livePosition ? *m_site.livePosition - m_site.start.position : QPointF();
    if (!finite(shift))
        return false;
    // The centre's dot moves the site at its size: a move, named as one.
    if (m_press->handle == HandleType::center) {
        const QPointF moved = TextBoxGrowth::moveKeepingTextOnPage(document, at->panelIndex, at->siteIndex, shift / *scale);
        return handler->moveSite(id, moved.x(), moved.y(), undoStack());
    }
    placement.pivot.x += shift.x() / *scale;
    placement.pivot.y += shift.y() / *scale;
    if (m_press->handle != HandleType::center) {
        if (m_site.liveSize) {
            placement.length = m_site.liveSize->width() / *scale;
            placement.breadth = m_site.liveSize->height() / *scale;
        }
        if (m_press->handle == HandleType::middleLeft || m_press->handle == HandleType::middleRight)
            placement.stretch = 1;
    }
    if (!finite(placement))
        return false;
    // Grown before the commit, so the resize and the added lines reach the document in a single
    // call.
    growTextToItsLines(document, *at, placement);
    return handler->resizeSite(id, placement, undoStack());
}

// --- A group ----------------------------------------------------------------------

void HandleGestures::groupBegin()
{
    m_group = GroupDrag{};
    QMRFFileHandler* handler = m_wrapper ? m_wrapper->fileHandler() : nullptr;
    // Points into the handler's own document and is used only within this function; groupEnd()
    // fetches it afresh.
    const QMRFFile* document = handler && handler->qmrfFile() ? &*handler->qmrfFile() : nullptr;
    const QSet<QString> members = m_wrapper ? m_wrapper->selectionManager().selectedSiteIDs() : QSet<QString>();
    const auto placementOf = [document](const QString& id) -> std::optional<Placement> {
        const std::optional<SiteLocation> at = document ? locateSite(id, *document) : std::nullopt;
        if (!at)
            return std::nullopt;
        return document->zedocument.greetingCard.panels[at->panelIndex].sites[at->siteIndex].placement;
    };
    const SiteTransformData& frame = m_press->record.transform;
    if (SiteHandles::isResizeHandle(m_press->handle)) {
        // Having a start size marks the drag as a resize, as having a start skew marks it as a
        // skew. Other handles set neither, and a group dragged by them does not change.
        m_group.startSize = frame.size;
        QPointF sum;
        // Starting from infinity lets the first member set all four sides. A pivot at 50 with a
        // length of 40 gives 30 on the left and 70 on the right.
        constexpr double far = std::numeric_limits<double>::infinity();
        double left = far, top = far, right = -far, bottom = -far;
        for (const QString& id : members) {
            if (const auto placement = placementOf(id)) {
                m_group.placements.insert(id, *placement);
                sum += QPointF(placement->pivot.x, placement->pivot.y);
                // The frame is the members' unturned boxes together.
                const double halfLength = std::abs(placement->length) / 2;
                const double halfBreadth = std::abs(placement->breadth) / 2;
                left = std::min(left, placement->pivot.x - halfLength);
                top = std::min(top, placement->pivot.y - halfBreadth);
                right = std::max(right, placement->pivot.x + halfLength);
                bottom = std::max(bottom, placement->pivot.y + halfBreadth);
            }
        }
        // With no member found in the document the anchor stays unset, and groupEnd() then resizes
        // nothing.
        if (!m_group.placements.isEmpty() && m_press->anchor == GroupAnchor::topLeft) {
            m_group.anchorModel = QPointF(left, top);
            m_group.modelSize = QSizeF(right - left, bottom - top);
        } else if (!m_group.placements.isEmpty()) {
            // The mean of the pivots, not the middle of the box: pivots at 10, 20 and 60 hold
            // still at 30.
            m_group.anchorModel = sum / double(m_group.placements.size());
        }
    } else if (m_press->handle == HandleType::skew) {
        m_group.startSkew = frame.skewFactor;
        for (const QString& id : members) {
            if (const auto placement = placementOf(id))
                m_group.skews.insert(id, placement->skew);
        }
    }
}

void HandleGestures::groupChange(QPointF translation)
{
    if (m_group.startSize) {
        const QPointF direction = SiteHandles::resizeDirection(m_press->handle);
        // The move is used along the page's axes as it is, without the way back through turn and
        // shear that a single site takes.
        const double w = m_group.startSize->width() + direction.x() * translation.x();
        const double h = m_group.startSize->height() + direction.y() * translation.y();
        // Only the frame previews a resize; the members wait for the release.
        m_group.liveSize = QSizeF(std::max(w, groupMinimum), std::max(h, groupMinimum));
    } else if (m_group.startSkew) {
        const double d = translation.x() * skewPerPoint;
        m_group.liveSkew = *m_group.startSkew - d;
        // Each member previews at its own skew less the drag: what the release commits.
        for (const QString& id : m_wrapper->selectionManager().selectedSiteIDs()) {
            TransformFeedback feedback;
            // A member selected after the drag began has no noted skew and counts from 0, as in
            // groupEnd().
            feedback.skewFactor = m_group.skews.value(id, 0.0) - d;
            preview(id, feedback);
        }
    }
}

bool HandleGestures::groupEnd(QPointF translation)
{
    QMRFFileHandler* handler = m_wrapper ? m_wrapper->fileHandler() : nullptr;
    if (!handler || !handler->qmrfFile())
        return false;
    if (m_group.startSize && m_group.liveSize && m_group.anchorModel) {
        // A side of no length scales by nothing rather than by infinity.
        const auto factorOf = [](double live, double start) {
            const double f = live / start;
            return start > 0 && std::isfinite(f) ? f : 1.0;
        };
        double fx = factorOf(m_group.liveSize->width(), m_group.startSize->width());
        double fy = factorOf(m_group.liveSize->height(), m_group.startSize->height());
        const std::optional<double> scale = SiteHandles::canvasScale(handler->qmrfFile()->zedocument.greetingCard);
        if (m_group.modelSize && scale) {
            const QSizeF grown = (*m_group.liveSize - *m_group.startSize) / *scale;
            // Scales the members' box in the document by the growth in layout units. If that box
            // is 220 wide, and the drawn frame went from 100 to 110 at a scale of 0.5, the growth
            // is 20 and the factor 240 / 220, even though the frame alone would say 1.1.
            fx = factorOf(m_group.modelSize->width() + grown.width(), m_group.modelSize->width());
            fy = factorOf(m_group.modelSize->height() + grown.height(), m_group.modelSize->height());
        }
        // A side handle changes one axis only. The group minimum may still have raised the other:
        // a group 10 high has a live height of 20, and without this it would double.
        if (m_press->handle == HandleType::middleLeft || m_press->handle == HandleType::middleRight)
            fy = 1;
        if (m_press->handle == HandleType::topMiddle || m_press->handle == HandleType::bottomMiddle)
            fx = 1;
        const QPointF c = *m_group.anchorModel;
        QList<QPair<QString, Placement>> changed;
        // Runs over the members noted at the start, whose starting placements are scaled, so the
        // result does not depend on the selection having stayed the same.
        for (const QString& id : sortedIDs(QSet<QString>(m_group.placements.keyBegin(), m_group.placements.keyEnd()))) {
            Placement p = m_group.placements.value(id);
            p.length *= fx;
            p.breadth *= fy;
            // Distances from the anchor scale with the sizes: with the anchor at 30 and a factor
            // of 1.5, a pivot at 50 moves to 60, while one at 30 stays.
            p.pivot.x = c.x() + (p.pivot.x - c.x()) * fx;
            p.pivot.y = c.y() + (p.pivot.y - c.y()) * fy;
            // One member the controller would refuse: the group changes not at all.
            if (!finite(p))
                return false;
            // Collected first and committed only after the loop, so a refusal cannot leave the
            // group half resized.
            changed.append({id, p});
        }
        bool done = false;
        // Opened before the first edit and held until the function returns, so that all the
        // members' edits fall into one undo step.
        EditUndo::Group step(undoStack(), QStringLiteral("Resize Object"));
        // The |= calls the controller for each member; a short-circuiting || would stop at the
        // first success.
        for (const auto& [id, placement] : changed)
            done |= handler->resizeSite(id, placement, undoStack());
        return done;
    }
    if (m_group.startSkew) {
        const double d = translation.x() * skewPerPoint;
        QList<QPair<QString, double>> changed;
        const QMRFFile& document = *handler->qmrfFile();
        // The same members and the same sum as the last preview in groupChange(), so what was
        // shown is what is committed.
        for (const QString& id : sortedIDs(m_wrapper->selectionManager().selectedSiteIDs())) {
            const double skew = m_group.skews.value(id, 0.0) - d;
            if (!std::isfinite(skew))
                return false;
            // An id still selected but gone from the document is passed over rather than failing
            // the whole group.
            if (locateSite(id, document))
                changed.append({id, skew});
        }
        // Left before the undo group is opened, so that no step is begun with nothing in it.
        if (changed.isEmpty())
            return false;
        bool done = false;
        EditUndo::Group step(undoStack(), QStringLiteral("Skew Object"));
        for (const auto& [id, skew] : changed)
            done |= handler->skewSite(id, skew, undoStack());
        return done;
    }
    return false;
}
