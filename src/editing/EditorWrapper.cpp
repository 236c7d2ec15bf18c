/*
 * Holds the live drag values of one editor window and turns changes into signals. Site transforms
 * are kept by site id and announced one id at a time through liveTransformChanged, after the table
 * is updated; guide feedback, selection and panel state go out through changed(). Both transform
 * setters compare with the stored values first, so repeating a value announces nothing.
 */
#include "editing/EditorWrapper.h"

#include "editing/GuideManager.h"
#include "editing/PanelStateManager.h"
#include "editing/SitePositionManager.h"
#include "editing/SiteSelectionManager.h"

#include <QStringList>

namespace {

// Exact equality of optional values; Qt's point and size comparisons are
// fuzzy, which would hide small live changes.
bool same(const std::optional<QPointF>& a, const std::optional<QPointF>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    // Both are empty or both hold a value here, so testing a alone also guards b.
    return !a || (a->x() == b->x() && a->y() == b->y());
}

bool same(const std::optional<QSizeF>& a, const std::optional<QSizeF>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || (a->width() == b->width() && a->height() == b->height());
}

} // namespace

bool TransformFeedback::operator==(const TransformFeedback& other) const
{
    // An empty rotation differs from a rotation of 0.0.
    return same(position, other.position) && same(size, other.size) && rotation == other.rotation
           && skewFactor == other.skewFactor;
}

EditorWrapper::EditorWrapper(FileHandlerLookup fileHandler, PanelStateManager& panelState,
                             SiteSelectionManager& selectionManager, SitePositionManager& positionManager,
                             GuideManager& guideManager)
    : m_fileHandler(std::move(fileHandler)), m_panelState(&panelState), m_selectionManager(&selectionManager),
      m_positionManager(&positionManager), m_guideManager(&guideManager)
{
    // Only these two are forwarded; the connections end with the wrapper.
    connect(&selectionManager, &SiteSelectionManager::changed, this, &EditorWrapper::changed);
    connect(&panelState, &PanelStateManager::changed, this, &EditorWrapper::changed);
}

EditorWrapper::EditorWrapper(FileHandlerLookup fileHandler, PanelStateManager& panelState,
                             std::shared_ptr<SiteSelectionManager> selectionManager,
                             SitePositionManager& positionManager, GuideManager& guideManager)
    : EditorWrapper(std::move(fileHandler), panelState, *selectionManager, positionManager, guideManager)
{
    // The delegated constructor dereferenced the pointer, so it must not be null; moving it here
    // leaves the selection at the address already stored.
    m_ownedSelection = std::move(selectionManager);
}

QMRFFileHandler* EditorWrapper::fileHandler() const
{
    // Calling an empty std::function throws, so a wrapper without a lookup answers null instead.
    return m_fileHandler ? m_fileHandler() : nullptr;
}

void EditorWrapper::setLiveTransformFeedback(QHash<QString, TransformFeedback> feedback)
{
    QStringList changedIDs;
    // This pass finds removed and altered entries, the next one added entries: from {A:1, B:2} to
    // {B:3, C:4} it lists A and B, then C is added.
    for (auto it = m_liveTransformFeedback.cbegin(); it != m_liveTransformFeedback.cend(); ++it) {
        const auto now = feedback.constFind(it.key());
        if (now == feedback.cend() || !(*now == it.value()))
            changedIDs << it.key();
    }
    for (auto it = feedback.cbegin(); it != feedback.cend(); ++it) {
        if (!m_liveTransformFeedback.contains(it.key()))
            changedIDs << it.key();
    }
    // Replaced before the first signal, so a slot that reads the table sees the new values.
    m_liveTransformFeedback = std::move(feedback);
    for (const QString& id : changedIDs)
        emit liveTransformChanged(id);
}

void EditorWrapper::setLiveTransform(const QString& siteID, std::optional<TransformFeedback> feedback)
{
    // Not used after insert or remove, which may invalidate it.
    const auto old = m_liveTransformFeedback.constFind(siteID);
    if (feedback) {
        if (old != m_liveTransformFeedback.cend() && *old == *feedback)
            return;
        m_liveTransformFeedback.insert(siteID, *feedback);
    } else {
        if (old == m_liveTransformFeedback.cend())
            return;
        m_liveTransformFeedback.remove(siteID);
    }
    emit liveTransformChanged(siteID);
}

void EditorWrapper::setLiveGuideFeedback(QHash<QUuid, GuideFeedback> feedback)
{
    // Nothing is compared here: equal feedback is announced again.
    m_liveGuideFeedback = std::move(feedback);
    emit changed();
}

#include "moc_EditorWrapper.cpp"
