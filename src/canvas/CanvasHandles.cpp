// The selection handles on the canvas: one frame of handles per selected
// site, or one for a selected group, kept in step with the site items, and
// the drags on them. A drag previews through the wrapper's live feedback,
// which redraws its own site and frames only; the page is built again once,
// after the release.
#include "canvas/CanvasScene.h"
#include "canvas/CanvasBuild.h"

#include "canvas/HandleGestures.h"
#include "canvas/HandleItems.h"
#include "canvas/PageGeometry.h"
#include "canvas/SiteItem.h"
#include "editing/EditorWrapper.h"
#include "editing/NotificationNames.h"
#include "editing/QMRFFileHandler.h"
#include "editing/SiteSelectionManager.h"
#include "platform/NotificationCenter.h"

#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>

#include <algorithm>
#include <cmath>
#include <utility>

void CanvasScene::setUpHandles()
{
    m_handleGestures = std::make_unique<HandleGestures>(m_wrapper, [this] { return undoStack(); });
    m_handleGestures->setPreviewChanged([this] { syncHandles(); });
    if (m_wrapper)
        connect(m_wrapper.get(), &EditorWrapper::liveTransformChanged, this, &CanvasScene::liveTransformChanged);
    // Each window's handles follow that window's zoom only.
    m_center.addObserver(NotificationNames::requestZoomChanged, this, [this](const Notification& n) {
        if (!n.object || !isShownIn(n.object))
            return;
        bool ok = false;
        const double zoom = n.userInfo.value(QStringLiteral("zoom")).toDouble(&ok);
        if (!ok || !(zoom > 0) || !std::isfinite(zoom) || zoom == m_handleZoom)
            return;
        m_handleZoom = zoom;
        syncHandles();
    });
}

bool CanvasScene::isShownIn(const QObject* window) const
{
    for (QGraphicsView* view : views()) {
        if (view->window() == window)
            return true;
    }
    return false;
}

QObject* CanvasScene::shownInWindow() const
{
    const QList<QGraphicsView*> shown = views();
    return shown.isEmpty() ? nullptr : shown.first()->window();
}

double CanvasScene::sceneUnitsPerCanvasPoint() const
{
    if (!m_page)
        return 1.0;
    const auto& card = m_page->document.zedocument.greetingCard;
    const std::optional<double> scale = SiteHandles::canvasScale(card);
    if (!scale)
        return 1.0;
    // The page is drawn at `resolution` scene units an inch; a canvas point
    // is 1 / (scale × layoutInch) of an inch.
    const double zoom = m_page->page.resolution / (*scale * card.layoutInch);
    return zoom > 0 && std::isfinite(zoom) ? zoom : 1.0;
}

double CanvasScene::handleDiameter() const
{
    return SiteHandles::handleDiameter / m_handleZoom;
}

QList<SiteHandles::RenderInfo> CanvasScene::handleRenderInfo(SiteHandles::RenderDetail detail) const
{
    QMRFFileHandler* handler = m_wrapper ? m_wrapper->fileHandler() : nullptr;
    if (!handler || !handler->qmrfFile() || !m_page)
        return {};
    const SiteSelectionManager& selection = m_wrapper->selectionManager();
    const QSet<QString>& selected = selection.selectedSiteIDs();
    const double zoom = sceneUnitsPerCanvasPoint();
    QList<SiteTransformData> transforms = siteTransforms();
    for (SiteTransformData& t : transforms) {
        t.position /= zoom;
        t.size /= zoom;
    }
    // A selected site of another page has no item here and so no frame;
    // there is nothing to say about it.
    QStringList ids;
    QHash<QString, SiteLocation> shownAt;
    shownAt.reserve(selected.size());
    for (const QString& id : selected) {
        if (const SiteItem* item = siteItem(id)) {
            ids << id;
            shownAt.insert(id, SiteLocation{m_page->panelIndex, item->siteIndex()});
        }
    }
    return SiteHandles::prepareRenderInfo(&*handler->qmrfFile(), ids, selection.isSelectionAGroup(), transforms,
                                          detail, shownAt);
}

bool CanvasScene::isOwnItem(const QGraphicsItem* item)
{
    return item->data(ownItemKey).isValid() || dynamic_cast<const HandleItem*>(item)
           || dynamic_cast<const HandleFrameItem*>(item) || dynamic_cast<const HandleFramesLayer*>(item);
}

HandleFrameItem* CanvasScene::handleFrame(const QString& frameID) const
{
    for (HandleFrameItem* frame : m_handleFrames) {
        if (frame->frameID() == frameID)
            return frame;
    }
    return nullptr;
}

void CanvasScene::makeHandlesNear(QPointF scenePos)
{
    for (HandleFrameItem* frame : std::as_const(m_handleFrames)) {
        if (!frame->hasHandles() && frame->handleReach().contains(scenePos))
            frame->makeHandles();
    }
    if (!m_handleLayer || m_handleLayer->frames().isEmpty())
        return;
    // Over a large selection the topmost frame with a handle under the
    // pointer gets an item, its handles taking the pointer; the layer goes
    // on drawing it.
    const QList<HandleFramesLayer::Frame>& frames = m_handleLayer->frames();
    for (const qsizetype place : m_handleLayer->framesWithHandleAt(scenePos, 1)) {
        const HandleFramesLayer::Frame& shown = frames[place];
        if (handleFrame(shown.id))
            continue;
        if (m_handleFrames.size() >= layerFramesMade)
            qDeleteAll(std::exchange(m_handleFrames, {}));
        auto* frame = new HandleFrameItem(shown.id, shown.container, m_handleLayer->look());
        frame->setDrawnByLayer(true);
        frame->makeHandles();
        // Over the layer, in the layer's order.
        frame->setZValue(m_handleLayer->zValue() + double(place + 1) / double(frames.size() + 1));
        addItem(frame);
        m_handleFrames.append(frame);
    }
}

HandleItem* CanvasScene::handleItemAt(QPointF scenePos)
{
    if (m_handleFrames.isEmpty())
        return nullptr;
    makeHandlesNear(scenePos);
    for (QGraphicsItem* item : items(scenePos, Qt::IntersectsItemShape, Qt::DescendingOrder)) {
        if (auto* handle = dynamic_cast<HandleItem*>(item))
            return handle;
    }
    return nullptr;
}

namespace {

// The frames' look at the zoom the page is shown at and its window's zoom.
HandleFrameItem::Look handleLook(const CanvasScene& scene)
{
    const double zoom = scene.sceneUnitsPerCanvasPoint();
    HandleFrameItem::Look look;
    look.diameter = scene.handleDiameter() * zoom;
    look.hitMargin = SiteHandles::hitMargin * zoom;
    look.knobOffset = SiteHandles::knobOffset * zoom;
    look.lineWidth = zoom;
    return look;
}

} // namespace

double CanvasScene::handlesZ() const
{
    // The page's items stack at 0 up to its number of sites; a build going on
    // over turns has not made all of them yet.
    return std::max({SiteHandles::zIndexOfSites, double(m_siteItems.size()), double(buildTotal())});
}

bool CanvasScene::syncHandleLayer()
{
    HandleFramesLayer::Collector frames(handleLook(*this));
    QMRFFileHandler* handler = m_wrapper ? m_wrapper->fileHandler() : nullptr;
    const SiteSelectionManager* selection = m_wrapper ? &m_wrapper->selectionManager() : nullptr;
    if (handler && handler->qmrfFile() && m_page && !selection->isSelectionAGroup()
        && selection->selectedSiteIDs().size() > framesAsItems) {
        // Bottom first, as the frames of a smaller selection lie: of frames
        // that coincide, a press reaches the topmost site's. A selected site
        // of another page has no item here and so no frame.
        const QSet<QString>& selected = selection->selectedSiteIDs();
        frames.reserve(std::min(selected.size(), m_siteItems.size()));
        for (const SiteItem* item : std::as_const(m_siteItems)) {
            const QString& id = item->siteID();
            if (!id.isEmpty() && selected.contains(id) && siteItem(id) == item)
                frames.add({id, item->geometry().container(item->dragOffset())});
        }
    }
    return applyHandleLayer(std::move(frames));
}

bool CanvasScene::applyHandleLayer(HandleFramesLayer::Collector frames)
{
    const HandleFrameItem::Look look = handleLook(*this);
    if (frames.size() <= framesAsItems) {
        if (m_handleLayer && !m_handleLayer->frames().isEmpty()) {
            m_handleLayer->setFrames({}, look);
            // The items made where the pointer went go with the layer's frames.
            qDeleteAll(std::exchange(m_handleFrames, {}));
        }
        return false;
    }
    if (!m_handleLayer) {
        m_handleLayer = new HandleFramesLayer();
        addItem(m_handleLayer);
    }
    m_handleLayer->setZValue(handlesZ());
    m_handleLayer->setFrames(std::move(frames));
    // The frame items made where the pointer went follow their sites, or go
    // with them; none of the frames is an item of its own otherwise.
    QHash<QString, HandleFrameItem*> made;
    for (HandleFrameItem* frame : std::as_const(m_handleFrames))
        made.insert(frame->frameID(), frame);
    m_handleFrames.clear();
    if (!made.isEmpty()) {
        const QList<HandleFramesLayer::Frame>& shown = m_handleLayer->frames();
        for (qsizetype place = 0; place < shown.size(); ++place) {
            HandleFrameItem* frame = made.take(shown[place].id);
            if (!frame)
                continue;
            frame->setFrame(shown[place].container, look);
            frame->setDrawnByLayer(true);
            frame->setZValue(m_handleLayer->zValue() + double(place + 1) / double(shown.size() + 1));
            m_handleFrames.append(frame);
        }
        qDeleteAll(made);
    }
    return true;
}

bool CanvasScene::wantsHandlePass() const
{
    if (!m_wrapper || !m_page || m_siteItems.size() <= itemsPerBuildStep)
        return false;
    const SiteSelectionManager& selection = m_wrapper->selectionManager();
    return !selection.isSelectionAGroup() && selection.selectedSiteIDs().size() > framesAsItems;
}

void CanvasScene::beginHandlePass()
{
    // Begun again from the bottom: what was measured may have moved or be drawn otherwise.
    auto pass = std::make_unique<HandlePass>(handleLook(*this));
    pass->selected = m_wrapper->selectionManager().selectedSiteIDs();
    pass->transforms.reserve(std::min(pass->selected.size(), m_siteItems.size()));
    pass->frames.reserve(pass->transforms.capacity());
    m_handlePass = std::move(pass);
    m_handleStepTimer.start();
}

void CanvasScene::continueHandlePass()
{
    if (!m_handlePass)
        return;
    HandlePass& pass = *m_handlePass;
    const qsizetype begin = pass.next;
    const qsizetype end = std::min(m_siteItems.size(), pass.next + itemsPerHandleStep);
    for (; pass.next < end; ++pass.next) {
        const SiteItem* item = m_siteItems[pass.next];
        const QString& id = item->siteID();
        if (id.isEmpty() || !pass.selected.contains(id))
            continue;
        // As siteTransforms and syncHandleLayer find them.
        pass.transforms.append(transformOf(*item));
        if (siteItem(id) == item)
            pass.frames.add({id, item->geometry().container(item->dragOffset())});
    }
    // The frames are shown on a turn of their own: the page drawn again
    // with them follows at once, and should not follow a step of measuring.
    if (pass.next < m_siteItems.size() || pass.next > begin) {
        m_handleStepTimer.start();
        return;
    }
    const std::unique_ptr<HandlePass> done = std::move(m_handlePass);
    if (applyHandleLayer(std::move(done->frames))) {
        for (QGraphicsView* view : views())
            view->viewport()->setMouseTracking(true);
    } else {
        // Fewer of its sites are on this page than the layer takes.
        syncHandles();
    }
    publishTransforms(std::move(done->transforms));
    publishToolbars();
    emit rebuilt();
}

void CanvasScene::syncHandles()
{
    // A selection being measured after a build is measured again as it now is.
    if (m_handlePass) {
        beginHandlePass();
        return;
    }
    // A selection of many separate sites is drawn by one item.
    if (syncHandleLayer()) {
        for (QGraphicsView* view : views())
            view->viewport()->setMouseTracking(true);
        return;
    }
    const double zoom = sceneUnitsPerCanvasPoint();
    const HandleFrameItem::Look look = handleLook(*this);

    const QList<SiteHandles::RenderInfo> records = handleRenderInfo(SiteHandles::RenderDetail::forDrawing);
    // The frames kept from before, by id: a selection of every site of a
    // large page looks each one up.
    QHash<QString, HandleFrameItem*> previous;
    QList<HandleFrameItem*> spare;
    for (HandleFrameItem* frame : std::as_const(m_handleFrames)) {
        if (previous.contains(frame->frameID()))
            spare.append(frame);
        else
            previous.insert(frame->frameID(), frame);
    }
    QList<HandleFrameItem*> frames;
    // Making eleven items for each of hundreds of frames would cost a Select
    // All on a busy page more than drawing them: a large selection's are made
    // where the pointer goes, which the views must then follow.
    const bool handlesNow = records.size() <= framesWithHandlesMade;
    if (!handlesNow) {
        for (QGraphicsView* view : views())
            view->viewport()->setMouseTracking(true);
    }
    for (const SiteHandles::RenderInfo& record : records) {
        RenderingContainer container;
        if (record.isGroup) {
            // The group frame hangs from its top-left corner: a previewed
            // size grows it to the right and downwards, sheared about that corner.
            const SiteTransformData& t = record.transform;
            const bool dragged = m_handleGestures->frameID() == record.id;
            const QSizeF size =
                dragged && m_handleGestures->groupPreviewSize() ? *m_handleGestures->groupPreviewSize() : t.size;
            const QPointF topLeft = t.position - QPointF(t.size.width() / 2, t.size.height() / 2);
            container.centre = (topLeft + QPointF(size.width() / 2, size.height() / 2)) * zoom;
            container.size = size * zoom;
            container.skewFactor =
                dragged && m_handleGestures->groupPreviewSkew() ? *m_handleGestures->groupPreviewSkew() : t.skewFactor;
        } else {
            const SiteItem* item = siteItem(record.id);
            if (!item)
                continue;
            // The site item's own frame, so the handles turn and shear with it exactly.
            container = item->geometry().container(item->dragOffset());
        }
        HandleFrameItem* frame = previous.take(record.id);
        if (frame) {
            frame->setFrame(container, look);
            if (handlesNow)
                frame->makeHandles();
        } else {
            // The scene runs the handles' presses itself (see isOwnItem).
            frame = new HandleFrameItem(record.id, container, look);
            if (handlesNow)
                frame->makeHandles();
            addItem(frame);
        }
        // Over every site of the page: a site's item stacks at its place in
        // the page's order, which passes the frames' own numbers on a page of
        // more than a thousand sites.
        frame->setZValue(record.zIndex - SiteHandles::zIndexOfSites + handlesZ());
        frames.append(frame);
    }
    qDeleteAll(previous);
    qDeleteAll(spare);
    m_handleFrames = std::move(frames);
}

void CanvasScene::liveTransformChanged(const QString& siteID)
{
    if (SiteItem* item = siteItem(siteID))
        applyLiveState(item);
    syncHandles();
}

bool CanvasScene::pressHandle(QGraphicsSceneMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return false;
    HandleItem* handle = handleItemAt(event->scenePos());
    if (!handle)
        return false;
    // The centre of one of several selected sites moves them all, as the
    // sites themselves do: it is left to the site under it.
    if (handle->handleType() == HandleType::center && m_wrapper
        && m_wrapper->selectionManager().selectedSiteIDs().size() > 1
        && !m_wrapper->selectionManager().isSelectionAGroup())
        return false;
    // A frame whose picture is being edited moves its picture when dragged
    // inside: its centre is left to the frame too.
    if (handle->handleType() == HandleType::center && m_wrapper
        && m_wrapper->selectionManager().editingFrameSiteID() == handle->frame()->frameID())
        return false;
    for (const SiteHandles::RenderInfo& record : handleRenderInfo()) {
        if (record.id != handle->frame()->frameID())
            continue;
        m_handleGestures->press(record, handle->handleType(), event->scenePos() / sceneUnitsPerCanvasPoint());
        return true;
    }
    return false;
}
