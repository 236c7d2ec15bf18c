// The gestures of the site items: click and Shift-click selection, the move
// drag, the double click; and what the items report for the handles and
// toolbars. The scene handles them by site id rather than in the items, so a
// rebuild of the page in the middle of a gesture (a click that selects
// rebuilds it) never cuts the gesture off.
#include "canvas/CanvasScene.h"

#include "canvas/HandleGestures.h"
#include "canvas/SiteItem.h"
#include "canvas/TextBoxGrowth.h"
#include "document/SiteLookup.h"
#include "editing/EditorWrapper.h"
#include "editing/FramePhoto.h"
#include "editing/QMRFFileHandler.h"
#include "editing/SiteSelectionManager.h"

#include <QGraphicsSceneMouseEvent>
#include <QLineF>

#include <algorithm>

namespace {

using Site = QMRFFile::GreetingCard::Panel::Site;

// A drag starts once the pointer has moved this far, in canvas units.
constexpr double minimumDragDistance = 1.0;

} // namespace

void CanvasScene::setFrontmostSiteID(std::optional<QString> id)
{
    if (id == m_frontmostSiteID)
        return;
    m_frontmostSiteID = std::move(id);
    emit frontmostSiteIDChanged();
}

int CanvasScene::panelIndex() const
{
    return m_page ? m_page->panelIndex : -1;
}

SiteItem* CanvasScene::siteItem(const QString& siteID) const
{
    if (siteID.isEmpty())
        return nullptr;
    return m_siteItemsByID.value(siteID);
}

SiteItem* CanvasScene::siteItemAt(QPointF scenePos) const
{
    // Topmost first; the calendar layer and the ground are not sites. A
    // transparent part of a picture lets the click through to what is seen
    // beneath it.
    for (QGraphicsItem* item : items(scenePos, Qt::IntersectsItemShape, Qt::DescendingOrder)) {
        if (auto* site = dynamic_cast<SiteItem*>(item); site && site->seenAt(scenePos))
            return site;
    }
    return nullptr;
}

SiteTarget CanvasScene::targetOf(const SiteItem& item) const
{
    SiteTarget target;
    target.siteID = item.siteID();
    target.panelIndex = m_page->panelIndex;
    target.siteIndex = item.siteIndex();
    target.type = item.site().siteType();
    target.scaleX = m_page->page.scaleX;
    target.scaleY = m_page->page.scaleY;
    target.canvasSize = m_page->page.canvasSize;
    target.frame = item.frameAttributes();
    return target;
}

QList<SiteTarget> CanvasScene::siteTargets() const
{
    QList<SiteTarget> targets;
    for (const SiteItem* item : m_siteItems)
        targets.append(targetOf(*item));
    return targets;
}

std::optional<SiteTarget> CanvasScene::siteTarget(const QString& siteID) const
{
    const SiteItem* item = siteItem(siteID);
    if (!item)
        return std::nullopt;
    return targetOf(*item);
}

// What an item of a new build takes over from before: a drag in progress,
// colours not written yet, a frame picture being transformed, the handles'
// live geometry.
void CanvasScene::applyLiveState(SiteItem* item)
{
    const QString id = item->siteID();
    if (id.isEmpty())
        return;
    if (m_gesture && m_gesture->dragging && m_gesture->siteID == id && !m_gesture->framePhoto)
        item->setDragOffset(m_gesture->offset);
    if (const auto shape = m_requests->shownShapeAttributes(id))
        item->setShownShapeAttributes(*shape);
    if (const auto frame = m_requests->liveFrameAttributes(id))
        item->setFrameAttributes(*frame);
    if (m_gesture && m_gesture->framePhoto && m_gesture->siteID == id) {
        FrameAttributes frame = item->frameAttributes();
        frame.offset = m_gesture->photoStart + QSizeF(m_gesture->offset.x(), m_gesture->offset.y());
        item->setFrameAttributes(frame);
    }
    if (m_wrapper) {
        const auto feedback = m_wrapper->liveTransformFeedback().constFind(id);
        if (feedback != m_wrapper->liveTransformFeedback().cend()) {
            // The feedback is in canvas points; the items draw in scene units.
            const double zoom = sceneUnitsPerCanvasPoint();
            SiteGeometry geometry = item->geometry();
            if (feedback->position)
                geometry.interactivePosition = *feedback->position * zoom;
            if (feedback->size)
                geometry.interactiveSize = *feedback->size * zoom;
            if (feedback->rotation)
                geometry.interactiveRotation = *feedback->rotation;
            if (feedback->skewFactor)
                geometry.interactiveSkewFactor = *feedback->skewFactor;
            item->setGeometry(geometry);
        }
    }
}

void CanvasScene::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // The handles lie over every site. A press on one that never becomes a
    // drag is a click on the site under it, so the site's press is kept too.
    const bool onHandle = pressHandle(event);
    QGraphicsItem* top = itemAt(event->scenePos(), QTransform());
    SiteItem* item = siteItemAt(event->scenePos());
    // Items of others over the sites (the text editor) take their own presses;
    // a picture over the site, seen through where it is clear, takes none.
    if (event->button() != Qt::LeftButton
        || (top && top != item && !isOwnItem(top) && !dynamic_cast<SiteItem*>(top))
        || (item && item->isEditingText())) {
        m_gesture.reset();
        QGraphicsScene::mousePressEvent(event);
        return;
    }
    event->accept();
    if (!item || item->siteID().isEmpty()) {
        m_gesture.reset();
        if (!item && !onHandle)
            handleBackgroundTap();
        return;
    }
    Gesture gesture;
    gesture.siteID = item->siteID();
    gesture.pressPos = event->scenePos();
    gesture.shift = event->modifiers() & Qt::ShiftModifier;
    m_gesture = gesture;
}

void CanvasScene::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (m_handleGestures->isPressed() && (event->buttons() & Qt::LeftButton)) {
        event->accept();
        m_handleGestures->move(event->scenePos() / sceneUnitsPerCanvasPoint());
        return;
    }
    // Before the view looks for the cursor of the items under the pointer.
    makeHandlesNear(event->scenePos());
    if (!m_gesture || !(event->buttons() & Qt::LeftButton) || !m_wrapper) {
        QGraphicsScene::mouseMoveEvent(event);
        return;
    }
    event->accept();
    SiteSelectionManager& selection = m_wrapper->selectionManager();
    const QPointF translation = event->scenePos() - m_gesture->pressPos;
    if (!m_gesture->dragging) {
        if (QLineF(QPointF(), translation).length() < minimumDragDistance)
            return;
        // A frame whose picture is being edited moves its picture, not itself.
        if (selection.editingFrameSiteID() == m_gesture->siteID) {
            const SiteItem* frame = siteItem(m_gesture->siteID);
            if (!frame || !frame->frameAttributes().placedImage)
                return;
            m_gesture->dragging = true;
            m_gesture->framePhoto = true;
            m_gesture->photoStart = frame->frameAttributes().offset;
        }
    }
    if (m_gesture->framePhoto) {
        m_gesture->offset = translation;
        dragFramePhoto(*m_gesture, translation);
        return;
    }
    if (!m_gesture->dragging) {
        m_gesture->dragging = true;
        setFrontmostSiteID(m_gesture->siteID);
        if (!selection.selectedSiteIDs().contains(m_gesture->siteID))
            selection.selectWithGroup(m_gesture->siteID);
    }
    m_gesture->offset = translation;
    if (SiteItem* item = siteItem(m_gesture->siteID))
        item->setDragOffset(translation);
    syncHandles();
    publishPreferences();
}

void CanvasScene::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (m_handleGestures->isPressed() && event->button() == Qt::LeftButton) {
        if (!m_handleGestures->isDragging()) {
            // No drag: a click on whatever lies under the handle.
            m_handleGestures->cancel();
        } else {
            event->accept();
            m_gesture.reset();
            m_handleGestures->release(event->scenePos() / sceneUnitsPerCanvasPoint());
            // The page shows the document again: the committed change, or the
            // site as it was when nothing was committed.
            scheduleRebuild();
            return;
        }
    }
    if (!m_gesture || event->button() != Qt::LeftButton || !m_wrapper) {
        QGraphicsScene::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    const Gesture gesture = *m_gesture;
    m_gesture.reset();
    SiteSelectionManager& selection = m_wrapper->selectionManager();
    const QString& id = gesture.siteID;

    if (gesture.framePhoto) {
        commitFramePhoto(gesture, event->scenePos() - gesture.pressPos);
        return;
    }
    if (gesture.dragging) {
        QMRFFileHandler* handler = m_wrapper->fileHandler();
        bool moved = false;
        // The scale the page is drawn with turns the drag into layout units.
        if (handler && m_page && m_page->page.scaleX != 0 && m_page->page.scaleY != 0) {
            double dx = gesture.offset.x() / m_page->page.scaleX;
            double dy = gesture.offset.y() / m_page->page.scaleY;
            const QSet<QString> selected = selection.selectedSiteIDs();
            if (selected.size() < 2 && handler->qmrfFile()) {
                if (const std::optional<SiteLocation> at = locateSite(id, *handler->qmrfFile())) {
                    const QPointF kept = TextBoxGrowth::moveKeepingTextOnPage(*handler->qmrfFile(), at->panelIndex,
                                                                              at->siteIndex, QPointF(dx, dy));
                    dx = kept.x();
                    dy = kept.y();
                }
            }
            moved = selected.size() < 2 ? handler->moveSite(id, dx, dy, undoStack())
                                        : handler->moveGroup(selected, dx, dy, undoStack());
        }
        // A moved site stays where it was dropped until the page is rebuilt
        // from the document, which now has it there.
        if (!moved) {
            if (SiteItem* item = siteItem(id))
                item->setDragOffset({});
        }
        publishPreferences();
        return;
    }

    if (gesture.shift) {
        selection.toggleSelectionWithGroup(id);
        if (selection.selectedSiteIDs().contains(id))
            setFrontmostSiteID(id);
        return;
    }
    if (!selection.selectedSiteIDs().contains(id)) {
        setFrontmostSiteID(id);
        selection.selectWithGroup(id);
    } else if (selection.editingShapeSiteID() != id) {
        setFrontmostSiteID(id);
    } else {
        // A click on the shape being edited leaves its edit mode.
        selection.setEditingShapeSiteID(std::nullopt);
    }
}

void CanvasScene::dragFramePhoto(const Gesture& gesture, QPointF translation)
{
    SiteItem* item = siteItem(gesture.siteID);
    if (!item)
        return;
    // The photo follows the pointer; the document hears of it at the release.
    FrameAttributes frame = item->frameAttributes();
    frame.offset = gesture.photoStart + QSizeF(translation.x(), translation.y());
    item->setFrameAttributes(frame);
}

void CanvasScene::commitFramePhoto(const Gesture& gesture, QPointF translation)
{
    dragFramePhoto(gesture, translation);
    SiteItem* item = siteItem(gesture.siteID);
    QMRFFileHandler* handler = m_wrapper ? m_wrapper->fileHandler() : nullptr;
    if (!item || !handler || !m_page)
        return;
    const FrameAttributes& frame = item->frameAttributes();
    FramePhoto::Attributes photo;
    photo.offset = frame.offset;
    photo.scale = frame.scale;
    photo.rotation = frame.rotation;
    // One "Transform Frame Image" step for the whole drag.
    handler->transformFrameImage(gesture.siteID, photo, undoStack(), m_page->page.canvasSize.width(),
                                 m_page->page.canvasSize.height());
}

void CanvasScene::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    SiteItem* item = siteItemAt(event->scenePos());
    if (event->button() != Qt::LeftButton || !item || item->isEditingText()) {
        QGraphicsScene::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    // The press that comes with the double click starts no gesture.
    m_gesture.reset();
    const bool text = item->site().siteType() == Site::SiteType::text;
    const QString id = item->siteID();
    handleDoubleTap(item);
    if (text)
        emit textEditingClickedAt(id, event->scenePos());
}

void CanvasScene::handleDoubleTap(SiteItem* item)
{
    const QString id = item ? item->siteID() : QString();
    if (id.isEmpty() || !m_wrapper)
        return;
    SiteSelectionManager& selection = m_wrapper->selectionManager();
    if (!selection.selectedSiteIDs().contains(id)) {
        setFrontmostSiteID(id);
        selection.selectWithGroup(id);
    }
    switch (item->site().siteType()) {
    case Site::SiteType::graphic:
        emit graphicsPickerRequested();
        break;
    case Site::SiteType::text:
        emit textEditingRequested(item);
        break;
    case Site::SiteType::shape:
        if (selection.editingShapeSiteID() != id)
            selection.setEditingShapeSiteID(id);
        break;
    case Site::SiteType::frame:
        if (selection.editingFrameSiteID() != id)
            selection.setEditingFrameSiteID(id);
        break;
    default:
        break;
    }
}

// --- What the items report ------------------------------------------------------

QList<SiteTransformData> CanvasScene::siteTransforms() const
{
    QList<SiteTransformData> transforms;
    if (!m_wrapper)
        return transforms;
    const QSet<QString>& selected = m_wrapper->selectionManager().selectedSiteIDs();
    if (selected.isEmpty())
        return transforms;
    transforms.reserve(std::min(selected.size(), m_siteItems.size()));
    for (const SiteItem* item : m_siteItems) {
        if (item->siteID().isEmpty() || !selected.contains(item->siteID()))
            continue;
        transforms.append(transformOf(*item));
    }
    return transforms;
}

SiteTransformData CanvasScene::transformOf(const SiteItem& item)
{
    const SiteGeometry& g = item.geometry();
    return {item.siteID(), g.effectiveCentre() + item.dragOffset(), g.effectiveSize(), g.interactiveRotation,
            g.interactiveSkewFactor};
}

QList<SiteToolbarData> CanvasScene::siteToolbars() const
{
    QList<SiteToolbarData> toolbars;
    if (!m_wrapper)
        return toolbars;
    const SiteSelectionManager& selection = m_wrapper->selectionManager();
    for (const SiteItem* item : m_siteItems) {
        // Only a text being edited, the shape whose colours and the frame
        // whose photo are being edited have one: a page of many sites is not
        // asked site by site while none is.
        const Site::SiteType type = item->site().siteType();
        if (!(type == Site::SiteType::text && (m_editedTextAttributes || item->isEditingText()))
            && !(type == Site::SiteType::shape && selection.editingShapeSiteID())
            && !(type == Site::SiteType::frame && selection.editingFrameSiteID()))
            continue;
        const QString id = item->siteID();
        if (id.isEmpty())
            continue;
        const SiteGeometry& g = item->geometry();
        const QPointF live = g.interactivePosition + item->dragOffset();
        const QSizeF size = g.interactiveSize;
        // The text editor says which text it edits: the item of a new build
        // learns it only after the build, and its toolbar must not go meanwhile.
        const std::optional<SiteToolbarData::Text> edited =
            type == Site::SiteType::text && m_editedTextAttributes ? m_editedTextAttributes(id) : std::nullopt;
        if (type == Site::SiteType::text && (edited || item->isEditingText())) {
            // The formatting at the caret; a default of fixed id until the editor tells it.
            static const SiteToolbarData::Text plain;
            toolbars.append({id, edited.value_or(plain),
                             {live.x(), live.y() - size.height() / 2 - SiteToolbarData::textGap}, size});
        }
        if (selection.editingShapeSiteID() == id && type == Site::SiteType::shape) {
            toolbars.append({id, SiteToolbarData::Shape{m_requests->shownShapeAttributes(id).value_or(ShapeAttributes::fromSite(item->site()))},
                             {live.x(), live.y() + size.height() / 2 + SiteToolbarData::shapeGap}, size});
        }
        if (selection.editingFrameSiteID() == id && type == Site::SiteType::frame) {
            const QPointF centre = g.effectiveCentre() + item->dragOffset();
            toolbars.append({id, SiteToolbarData::Frame{item->frameAttributes()},
                             {centre.x(), centre.y() - g.effectiveHeight() / 2 - SiteToolbarData::frameGap},
                             g.effectiveSize()});
        }
    }
    return toolbars;
}

void CanvasScene::publishPreferences()
{
    publishTransforms(siteTransforms());
    publishToolbars();
}

void CanvasScene::publishTransforms(QList<SiteTransformData> transforms)
{
    if (transforms != m_publishedTransforms) {
        m_publishedTransforms = std::move(transforms);
        emit siteTransformsChanged(m_publishedTransforms);
    }
}

void CanvasScene::publishToolbars()
{
    QList<SiteToolbarData> toolbars = siteToolbars();
    if (toolbars != m_publishedToolbars) {
        m_publishedToolbars = std::move(toolbars);
        emit siteToolbarsChanged(m_publishedToolbars);
    }
}
