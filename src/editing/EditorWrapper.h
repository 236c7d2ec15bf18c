#pragma once

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class GuideManager;
class PanelStateManager;
class QMRFFileHandler;
class SitePositionManager;
class SiteSelectionManager;

// The live geometry of a site while a handle drags it, before the edit is
// committed. A field left empty is not being changed.
struct TransformFeedback {
    std::optional<QPointF> position;
    std::optional<QSizeF> size;
    std::optional<double> rotation; // radians
    std::optional<double> skewFactor;

    // Exact comparison, field by field (a NaN is never equal), so a view
    // redraws only when a value really changes.
    bool operator==(const TransformFeedback& other) const;
};

// The live position of a ruler guide being dragged, along its axis.
struct GuideFeedback {
    double position = 0.0;
    bool operator==(const GuideFeedback& other) const { return position == other.position; }
};

// What one editor window hands to every view of its editor: its document
// controller, its document's selection, the three managers shared by all
// windows, and the live feedback of drags. A change of the selection or of
// the panel state is
// announced as a change of the wrapper, so everything that observes the
// wrapper redraws; changes inside the controller, the position manager or the
// guide manager are not (their observers follow those objects themselves).
//
// Made by every successful open; held by the editor window and by its
// controller. The shared managers outlive every wrapper; the controller may
// go first, after which fileHandler() is null.
class EditorWrapper : public QObject {
    Q_OBJECT
public:
    // Answers the controller while it lives and null once it is gone. The
    // controller that makes the wrapper hands in a guarded pointer to itself,
    // so the wrapper never needs to know the controller's type.
    using FileHandlerLookup = std::function<QMRFFileHandler*()>;

    EditorWrapper(FileHandlerLookup fileHandler, PanelStateManager& panelState, SiteSelectionManager& selectionManager,
                  SitePositionManager& positionManager, GuideManager& guideManager);
    // With the document's own selection, kept as long as the wrapper is.
    EditorWrapper(FileHandlerLookup fileHandler, PanelStateManager& panelState,
                  std::shared_ptr<SiteSelectionManager> selectionManager, SitePositionManager& positionManager,
                  GuideManager& guideManager);

    QMRFFileHandler* fileHandler() const;
    PanelStateManager& panelState() const { return *m_panelState; }
    SiteSelectionManager& selectionManager() const { return *m_selectionManager; }
    SitePositionManager& positionManager() const { return *m_positionManager; }
    GuideManager& guideManager() const { return *m_guideManager; }

    // Written and removed by the handle overlays and the site views, in
    // canvas points (the page's units at zoom 1). A change is announced per
    // site, not as a change of the wrapper: a drag redraws its own site and
    // handles, never the whole page.
    const QHash<QString, TransformFeedback>& liveTransformFeedback() const { return m_liveTransformFeedback; }
    void setLiveTransformFeedback(QHash<QString, TransformFeedback> feedback);
    // One site's entry; none removes it.
    void setLiveTransform(const QString& siteID, std::optional<TransformFeedback> feedback);
    // Written and removed by the guide views while a guide is dragged.
    const QHash<QUuid, GuideFeedback>& liveGuideFeedback() const { return m_liveGuideFeedback; }
    void setLiveGuideFeedback(QHash<QUuid, GuideFeedback> feedback);

signals:
    void changed();
    void liveTransformChanged(const QString& siteID);

private:
    FileHandlerLookup m_fileHandler;
    PanelStateManager* m_panelState;
    SiteSelectionManager* m_selectionManager;
    std::shared_ptr<SiteSelectionManager> m_ownedSelection;
    SitePositionManager* m_positionManager;
    GuideManager* m_guideManager;
    QHash<QString, TransformFeedback> m_liveTransformFeedback;
    QHash<QUuid, GuideFeedback> m_liveGuideFeedback;
};
