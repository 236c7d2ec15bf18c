#pragma once

#include "canvas/SiteHandles.h"
#include "editing/EditorWrapper.h"

#include <QHash>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QUndoStack;

// What a drag on a selection handle does: the press, the moves and the
// release of one pointer, read in page coordinates (canvas points) from the
// press on, whatever the frame's turn and shear. While a single site is
// dragged its preview goes into the wrapper's live feedback; the document is
// changed once, at the release, through the document controller with the
// window's undo stack (a group's changes as one step). The canvas's handle
// items and `qmrf-tool edit handle` both drive it; it draws nothing.
class HandleGestures {
public:
    using UndoStackLookup = std::function<QUndoStack*()>;

    HandleGestures(std::shared_ptr<EditorWrapper> wrapper, UndoStackLookup undoStack);
    ~HandleGestures();

    // What holds still while a group is resized: its members' mean pivot (a
    // drag of its handles), or the frame's top-left corner (a key's step,
    // which keeps the left and top edges as it does for one object).
    enum class GroupAnchor { meanPivot, topLeft };

    // A press on `handle` of the frame `record` at `pagePos`. A press while
    // another is held ends that one first.
    void press(const SiteHandles::RenderInfo& record, HandleType handle, QPointF pagePos,
               GroupAnchor anchor = GroupAnchor::meanPivot);
    void move(QPointF pagePos);
    // Ends the press; true when the document was changed.
    bool release(QPointF pagePos);
    // Ends the press without committing (the preview ends too).
    void cancel();

    bool isPressed() const { return m_press.has_value(); }
    // True once the pointer has gone the minimum distance from the press.
    bool isDragging() const { return m_press && m_press->dragging; }
    // The frame being dragged ("GROUP" for a group), empty when none.
    QString frameID() const { return m_press ? m_press->record.id : QString(); }

    // The group frame as the drag previews it: its size (its top-left corner
    // stays) and its skew.
    std::optional<QSizeF> groupPreviewSize() const { return m_group.liveSize; }
    std::optional<double> groupPreviewSkew() const { return m_group.liveSkew; }

    // Called after every change of a preview (the group frame's included).
    void setPreviewChanged(std::function<void()> callback) { m_previewChanged = std::move(callback); }

private:
    struct Press {
        SiteHandles::RenderInfo record;
        HandleType handle = HandleType::center;
        QPointF start;
        bool dragging = false;
        GroupAnchor anchor = GroupAnchor::meanPivot;
    };
    // Single site: the geometry at the first change and the rotation tracking.
    struct SiteDrag {
        SiteTransformData start;
        double previousAngle = 0.0;
        double cumulativeRotation = 0.0;
        std::optional<double> liveRotation;
        std::optional<QSizeF> liveSize;
        std::optional<QPointF> livePosition;
        std::optional<double> liveSkew;
    };
    struct GroupDrag {
        std::optional<QSizeF> startSize;
        std::optional<QSizeF> liveSize;
        std::optional<double> startSkew;
        std::optional<double> liveSkew;
        std::optional<QPointF> anchorModel;
        // The members' box in the document, which a key's step sizes: the
        // frame drawn may not have caught up with the last step yet.
        std::optional<QSizeF> modelSize;
        QHash<QString, QMRFFile::GreetingCard::Panel::Site::Placement> placements;
        QHash<QString, double> skews;
    };

    void begin();
    void change(QPointF pagePos);
    bool end(QPointF pagePos);
    void siteBegin();
    void siteChange(QPointF translation, QPointF pagePos);
    // The least width (canvas units) the site `id` may be resized to: a
    // straight text's widest letter; 0 for any other site.
    double leastTextWidth(const QString& id) const;
    bool siteEnd();
    void groupBegin();
    void groupChange(QPointF translation);
    bool groupEnd(QPointF translation);
    void clear();
    void preview(const QString& siteID, const std::optional<TransformFeedback>& feedback);
    QUndoStack* undoStack() const;

    std::shared_ptr<EditorWrapper> m_wrapper;
    UndoStackLookup m_undoStack;
    std::function<void()> m_previewChanged;
    std::optional<Press> m_press;
    SiteDrag m_site;
    GroupDrag m_group;
};
