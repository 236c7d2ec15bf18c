/*
 * Answers notifications that ask to centre, move, recolour or retouch the sites of one document,
 * by calling its file handler with the undo stack or by emitting signals for others to act on.
 * Observers first match the notification's object to this wrapper, and values that are missing or
 * of the wrong type end the request silently. Shape colours and frame transforms are announced at
 * once and written later, colours after a pause per site and frames on the next turn of the event
 * loop. Until then the values shown are kept in maps by site id, which the const getters read.
 */
#include "canvas/SiteRequests.h"

#include "canvas/PageGeometry.h"
#include "canvas/PanelContent.h"
#include "editing/EditorWrapper.h"
#include "editing/FramePhoto.h"
#include "editing/NotificationNames.h"
#include "editing/QMRFFileHandler.h"
#include "document/SiteLookup.h"
#include "editing/SiteSelectionManager.h"
#include "platform/NotificationCenter.h"

#include <QTimer>
#include <QUndoStack>

#include <cmath>
#include <numbers>

namespace {

using Site = QMRFFile::GreetingCard::Panel::Site;

// A number of the request, or none when it is missing or not a number.
std::optional<double> number(const QVariantMap& userInfo, const QString& key)
{
    // A missing key gives an invalid variant, which ends in the default case. The type is checked
    // instead of trying a conversion, so the text "3" is refused and does not become 3.
    const QVariant value = userInfo.value(key);
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
        return value.toDouble();
    default:
        return std::nullopt;
    }
}

// A key that is present with an empty text still gives a value; only a missing key or another type
// gives none.
std::optional<QString> string(const QVariantMap& userInfo, const QString& key)
{
    const QVariant value = userInfo.value(key);
    if (value.metaType().id() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

// The site a target names in the current document: at its own place when it
// is still there, else wherever its id is now.
std::optional<SiteLocation> currentLocation(const SiteTarget& target, const QMRFFile& document)
{
    const auto& panels = document.zedocument.greetingCard.panels;
    if (target.panelIndex >= 0 && target.panelIndex < panels.size()) {
        const auto& sites = panels[target.panelIndex].sites;
        // `siteUUID` is optional, and an absent one never equals a string, so a site without an id
        // does not match even a target whose id is empty.
        if (target.siteIndex >= 0 && target.siteIndex < sites.size()
            && sites[target.siteIndex].siteUUID == target.siteID)
            return SiteLocation{target.panelIndex, target.siteIndex};
    }
    return locateSite(target.siteID, document);
}

} // namespace

// Lists the sites of one page in the order they are drawn, each with its place in the panel's own
// list and the page's scale. An index out of range, a page without geometry or one that draws no
// sites gives an empty list.
QList<SiteTarget> SiteTarget::forPage(const QMRFFile& document, int panelIndex, double resolution,
                                      const QStringList& stackingOrder)
{
    QList<SiteTarget> targets;
    const auto& card = document.zedocument.greetingCard;
    if (panelIndex < 0 || panelIndex >= card.panels.size())
        return targets;
    const std::optional<PageGeometry> page = PageGeometry::of(card.panels[panelIndex], card.layoutInch, resolution);
    if (!page)
        return targets;
    const PanelContent content = PanelContent::build(&document, panelIndex, panelIndex, stackingOrder);
    if (!content.drawsSites())
        return targets;
    for (const int siteIndex : content.drawOrder) {
        const Site& site = card.panels[panelIndex].sites[siteIndex];
        SiteTarget target;
        // A site without an id is still listed, under an empty id that target() and
        // handleCentring() both refuse.
        target.siteID = site.siteUUID.value_or(QString());
        target.panelIndex = panelIndex;
        target.siteIndex = siteIndex;
        target.type = site.siteType();
        target.scaleX = page->scaleX;
        target.scaleY = page->scaleY;
        target.canvasSize = page->canvasSize;
        target.frame = FrameAttributes::fromSite(&site, &document, page->scaleX, page->scaleY);
        targets.append(target);
    }
    return targets;
}

SiteRequests::SiteRequests(std::shared_ptr<EditorWrapper> wrapper, NotificationCenter& center, Targets targets,
                           UndoStackLookup undoStack, QObject* parent)
    : QObject(parent), m_wrapper(std::move(wrapper)), m_targets(std::move(targets)), m_undoStack(std::move(undoStack))
{
    // Copies of one design share their site ids: a request is answered only
    // by the canvas of the document it names (its controller, or for a
    // centring its selection manager).
    center.addObserver(NotificationNames::SitesWillBeCentered, this, [this](const Notification& n) {
        if (m_wrapper && n.object == &m_wrapper->selectionManager())
            handleCentring(n);
    });
    center.addObserver(NotificationNames::requestMoveSelection, this, [this](const Notification& n) {
        if (isMine(n))
            handleMoveSelection(n);
    });
    center.addObserver(NotificationNames::requestShapeAttributeChange, this, [this](const Notification& n) {
        if (isMine(n))
            handleShapeAttributes(n);
    });
    center.addObserver(NotificationNames::requestTextAttributeChange, this, [this](const Notification& n) {
        if (isMine(n))
            handleTextAttributes(n);
    });
    center.addObserver(NotificationNames::requestReplaceFrameImage, this, [this](const Notification& n) {
        if (isMine(n))
            handleReplaceFrameImage(n);
    });
    center.addObserver(NotificationNames::requestFrameZoom, this, [this](const Notification& n) {
        const auto factor = number(n.userInfo, QStringLiteral("factor"));
        // Factors multiply over a run: two requests of 1.1 on a scale of 1.0 give 1.21.
        if (factor && isMine(n))
            handleFrameOperation(n, [f = *factor](FrameAttributes& a) { a.scale *= f; });
    });
    center.addObserver(NotificationNames::requestFrameRotation, this, [this](const Notification& n) {
        const auto degrees = number(n.userInfo, QStringLiteral("degrees"));
        // Requests carry degrees while the attributes hold radians: 90 adds about 1.571.
        if (degrees && isMine(n))
            handleFrameOperation(n, [d = *degrees](FrameAttributes& a) { a.rotation += d * std::numbers::pi / 180.0; });
    });
    center.addObserver(NotificationNames::requestFrameNudge, this, [this](const Notification& n) {
        const auto dx = number(n.userInfo, QStringLiteral("dx"));
        const auto dy = number(n.userInfo, QStringLiteral("dy"));
        // Both steps must be there; a request with only one of them is dropped whole, not applied
        // along one axis.
        if (dx && dy && isMine(n))
            handleFrameOperation(n, [x = *dx, y = *dy](FrameAttributes& a) {
                a.offset.rwidth() += x;
                a.offset.rheight() += y;
            });
    });
}

SiteRequests::~SiteRequests() = default;

// The object is tested for null first, since a notification without one would otherwise match a
// wrapper whose file handler is null.
bool SiteRequests::isMine(const Notification& notification) const
{
    return notification.object && m_wrapper && notification.object == m_wrapper->fileHandler();
}

// Looked up at each use and not stored, so each change goes to the stack current at that moment.
// It may be null, and is passed on as null.
QUndoStack* SiteRequests::undoStack() const
{
    return m_undoStack ? m_undoStack() : nullptr;
}

std::optional<SiteTarget> SiteRequests::target(const QString& siteID) const
{
    if (siteID.isEmpty())
        return std::nullopt;
    // A lookup, when set, replaces the scan below entirely: its "none" is final.
    if (m_targetLookup)
        return m_targetLookup(siteID);
    if (!m_targets)
        return std::nullopt;
    for (const SiteTarget& t : m_targets()) {
        if (t.siteID == siteID)
            return t;
    }
    return std::nullopt;
}

// --- Centring and moving ------------------------------------------------------

void SiteRequests::handleCentring(const Notification& notification)
{
    const auto axis = string(notification.userInfo, QStringLiteral("axis"));
    const QVariant ids = notification.userInfo.value(QStringLiteral("siteIDs"));
    // `m_targets` is tested here because the loop below calls it, and calling an empty
    // std::function throws.
    if (!axis || ids.metaType().id() != QMetaType::QStringList || !m_targets)
        return;
    const bool horizontal = *axis == QLatin1String("horizontal");
    if (!horizontal && *axis != QLatin1String("vertical"))
        return;
    const QStringList listed = ids.toStringList();
    // Each site of this page that the request names moves with its own step.
    for (const SiteTarget& t : m_targets()) {
        // Sites without an id are passed over, or an empty entry in the request would match all of
        // them.
        if (!t.siteID.isEmpty() && listed.contains(t.siteID))
            centre(t, horizontal);
    }
}

bool SiteRequests::centre(const SiteTarget& target, bool horizontal)
{
    QMRFFileHandler* handler = m_wrapper ? m_wrapper->fileHandler() : nullptr;
    if (!handler || !handler->qmrfFile())
        return false;
    // Looked up again at the moment of the change, because the target's indices were taken when
    // the page was listed and the document may have changed since.
    const auto location = currentLocation(target, *handler->qmrfFile());
    if (!location)
        return false;
    const Site& site =
        handler->qmrfFile()->zedocument.greetingCard.panels[location->panelIndex].sites[location->siteIndex];
    // The pivot is measured from the panel's centre.
    const double delta = -(horizontal ? site.placement.pivot.x : site.placement.pivot.y);
    // A site within 0.001 of the centre is left alone, so centring twice does not ask for a
    // second, empty move. A pivot of 0.4 asks for a step of -0.4.
    if (std::abs(delta) <= 0.001)
        return false;
    const bool moved = handler->moveSite(target.siteID, horizontal ? delta : 0.0, horizontal ? 0.0 : delta, undoStack());
    emit siteCentred(target.siteID);
    return moved;
}

void SiteRequests::handleMoveSelection(const Notification& notification)
{
    const auto dx = number(notification.userInfo, QStringLiteral("deltaX"));
    const auto dy = number(notification.userInfo, QStringLiteral("deltaY"));
    if (dx && dy)
        moveSelection(*dx, *dy);
}

// Takes steps in canvas points and passes them on in layout units. False when there is no
// document, no selection or no usable scale; otherwise the handler's own answer.
bool SiteRequests::moveSelection(double dx, double dy)
{
    QMRFFileHandler* handler = m_wrapper ? m_wrapper->fileHandler() : nullptr;
    if (!handler || !handler->qmrfFile())
        return false;
    const QSet<QString>& selected = m_wrapper->selectionManager().selectedSiteIDs();
    const std::optional<double> scale = PageGeometry::canvasPointsPerLayoutUnit(handler->qmrfFile()->zedocument.greetingCard);
    // A zero scale would make the divisions below infinite, and an empty selection has no first
    // element to dereference.
    if (selected.isEmpty() || !scale || *scale == 0)
        return false;
    // At 2 canvas points per layout unit, a step of 10 points becomes 5 units.
    const double layoutDX = dx / *scale;
    const double layoutDY = dy / *scale;
    // The controller finds what is selected by its ids in the document, not
    // among the page's items: while the page is built again (after a move,
    // or for the frames of a new selection) those are not all there, and a
    // press then would be lost.
    if (selected.size() < 2)
        return handler->moveSite(*selected.begin(), layoutDX, layoutDY, undoStack());
    return handler->moveGroup(selected, layoutDX, layoutDY, undoStack());
}

// --- Text attributes ------------------------------------------------------------

void SiteRequests::handleTextAttributes(const Notification& notification)
{
    const auto siteID = string(notification.userInfo, QStringLiteral("siteID"));
    // Only a site this canvas has a target for is answered, even when the document is the right
    // one.
    if (!siteID || !target(*siteID))
        return;
    const QVariant change = notification.userInfo.value(QStringLiteral("change"));
    // The exact type is required, since value() on a variant that cannot be converted would
    // quietly give a default change.
    if (change.metaType() == QMetaType::fromType<TextAttributeChange>())
        emit textAttributeChangeRequested(*siteID, change.value<TextAttributeChange>());
}

// --- Shape colours --------------------------------------------------------------

void SiteRequests::handleShapeAttributes(const Notification& notification)
{
    const auto siteID = string(notification.userInfo, QStringLiteral("siteID"));
    const QVariant value = notification.userInfo.value(QStringLiteral("attributes"));
    if (!siteID || value.metaType() != QMetaType::fromType<ShapeAttributes>() || !target(*siteID))
        return;
    const ShapeAttributes attributes = value.value<ShapeAttributes>();
    // Stored before the signal, so that a listener which calls shownShapeAttributes() already gets
    // the new colours.
    m_pendingShapes.insert(*siteID, attributes);
    emit shapeAttributesShown(*siteID, attributes);
    // One timer per site: each request of a burst restarts that site's pause.
    QTimer*& timer = m_shapeTimers[*siteID];
    // `timer` refers to the map's own entry, which is null when it has just been made, so the
    // assignment below also registers the new timer.
    if (!timer) {
        timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setInterval(shapeColourPauseMs);
        connect(timer, &QTimer::timeout, this, [this, id = *siteID] { commitShapeColours(id); });
    }
    // Starting a running timer restarts it, so a drag through twenty colours, each within the
    // pause of the last, ends in one commit with the twentieth.
    timer->start();
}

std::optional<ShapeAttributes> SiteRequests::shownShapeAttributes(const QString& siteID) const
{
    const auto it = m_pendingShapes.constFind(siteID);
    if (it == m_pendingShapes.cend())
        return std::nullopt;
    return *it;
}

// Writes all waiting colours now instead of after their pause.
void SiteRequests::flushShapeColours()
{
    // keys() is a copy, which lets commitShapeColours() remove entries while this loop runs.
    for (const QString& id : m_pendingShapes.keys()) {
        if (QTimer* timer = m_shapeTimers.value(id))
            timer->stop();
        commitShapeColours(id);
    }
}

// Reached from a site's timer or from flushShapeColours(). The entry is taken out first, so a
// second call for the same site finds nothing and returns.
void SiteRequests::commitShapeColours(const QString& siteID)
{
    const auto pending = m_pendingShapes.constFind(siteID);
    if (pending == m_pendingShapes.cend())
        return;
    // Copied before the removal below, which invalidates the iterator.
    const ShapeAttributes attributes = *pending;
    m_pendingShapes.remove(siteID);
    // deleteLater and not delete, because this may be running inside that very timer's timeout
    // signal.
    if (QTimer* timer = m_shapeTimers.take(siteID))
        timer->deleteLater();

    QMRFFileHandler* handler = m_wrapper ? m_wrapper->fileHandler() : nullptr;
    if (!handler || !handler->qmrfFile())
        return;
    // Found by id alone: the site may have changed place during the pause, or be gone, in which
    // case the colours are dropped.
    const auto location = locateSite(siteID, *handler->qmrfFile());
    if (!location)
        return;
    const Site& site =
        handler->qmrfFile()->zedocument.greetingCard.panels[location->panelIndex].sites[location->siteIndex];
    // Colours that came back to what the document holds, such as red tried and then undone by hand
    // within the pause, cause no write.
    if (ShapeAttributes::fromSite(site) == attributes)
        return;

    // Written whatever the edit mode is by now: what the canvas showed is
    // what the document gets.
    SiteSelectionManager& selection = m_wrapper->selectionManager();
    // Both are read before the change, as the change itself may clear them.
    const bool wasSelected = selection.selectedSiteIDs().contains(siteID);
    const std::optional<QString> editing = selection.editingShapeSiteID();
    // The mark stays until the deferred turn below has put the selection back, and so covers the
    // change and whatever it sets off in between.
    m_updatingShapes.insert(siteID);
    // An invalid colour stands for none here and is written as transparent.
    const QColor fill = attributes.fillColor.isValid() ? attributes.fillColor : QColor(Qt::transparent);
    const QColor outline = attributes.outlineColor.isValid() ? attributes.outlineColor : QColor(Qt::transparent);
    handler->changeShapeStyle(location->panelIndex, location->siteIndex, fill, outline, attributes.outlineThickness,
                              undoStack());
    // The turn after the change: the selection and edit mode come back if
    // the change took them away.
    QTimer::singleShot(0, this, [this, siteID, wasSelected, editing] {
        SiteSelectionManager& selection = m_wrapper->selectionManager();
        if (wasSelected && !selection.selectedSiteIDs().contains(siteID))
            selection.selectWithGroup(siteID);
        // `editing` is optional: when no shape was being edited it equals no id, and the edit mode
        // is left as it is.
        if (editing == siteID && selection.editingShapeSiteID() != siteID)
            selection.setEditingShapeSiteID(siteID);
        m_updatingShapes.remove(siteID);
    });
}

// --- Frame pictures -------------------------------------------------------------

void SiteRequests::handleReplaceFrameImage(const Notification& notification)
{
    const auto siteID = string(notification.userInfo, QStringLiteral("siteID"));
    if (siteID && target(*siteID))
        emit frameImageChoiceRequested(*siteID);
}

// The attributes of a frame whose operations are still in hand, which may be ahead of the
// document; none once the frame has been released.
std::optional<FrameAttributes> SiteRequests::liveFrameAttributes(const QString& siteID) const
{
    const auto it = m_liveFrames.constFind(siteID);
    if (it == m_liveFrames.cend())
        return std::nullopt;
    return *it;
}

// Applies one zoom, turn or nudge to the shown attributes at once and leaves the write to the next
// turn. `change` runs before this returns and is not kept.
void SiteRequests::handleFrameOperation(const Notification& notification,
                                        const std::function<void(FrameAttributes&)>& change)
{
    const auto siteID = string(notification.userInfo, QStringLiteral("siteID"));
    if (!siteID)
        return;
    const auto t = target(*siteID);
    if (!t)
        return;
    const QString id = *siteID;
    m_processingFrames.insert(id);
    SiteSelectionManager& selection = m_wrapper->selectionManager();
    if (!selection.selectedSiteIDs().contains(id))
        selection.selectWithGroup(id);
    // A run builds on its own last result, not on the target's attributes, which may not have
    // caught up: after a nudge of 5, another of 5 gives 10.
    FrameAttributes attributes = m_liveFrames.value(id, t->frame);
    change(attributes);
    m_liveFrames.insert(id, attributes);
    emit frameAttributesShown(id, attributes);

    // Copied out because the target is local and is gone when the timer fires.
    const QSizeF canvas = t->canvasSize;
    QTimer::singleShot(0, this, [this, id, canvas] {
        QMRFFileHandler* handler = m_wrapper ? m_wrapper->fileHandler() : nullptr;
        // Reads the values as they are when the timer fires, so of two operations in one turn both
        // writes carry the combined result.
        const auto live = m_liveFrames.constFind(id);
        if (handler && live != m_liveFrames.cend()) {
            FramePhoto::Attributes photo;
            photo.offset = live->offset;
            photo.scale = live->scale;
            photo.rotation = live->rotation;
            handler->transformFrameImage(id, photo, undoStack(), canvas.width(), canvas.height());
        }
        // The last operation of a run releases the frame.
        const int run = ++m_frameRuns[id];
        // Three quick operations count 1, 2 and 3. The holds of the first two find 3 and leave the
        // frame alone; the third finds its own number and releases it.
        QTimer::singleShot(frameOperationHoldMs, this, [this, id, run] {
            if (m_frameRuns.value(id) != run)
                return;
            m_frameRuns.remove(id);
            m_processingFrames.remove(id);
            m_liveFrames.remove(id);
        });
    });
}

#include "moc_SiteRequests.cpp"
