#pragma once

#include "artwork/ShapeAttributes.h"
#include "canvas/FrameAttributes.h"
#include "document/QMRFFile.h"
#include "text/TextAttributes.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>

class EditorWrapper;
class NotificationCenter;
class QTimer;
class QUndoStack;
struct Notification;

// One site of the page as the canvas built it: where it is in the document,
// the page's scales (one for drawing and for moving) and its frame picture.
struct SiteTarget {
    QString siteID;
    int panelIndex = 0;
    int siteIndex = 0;
    QMRFFile::GreetingCard::Panel::Site::SiteType type = QMRFFile::GreetingCard::Panel::Site::SiteType::unknown;
    double scaleX = 1.0; // canvas units per layout unit
    double scaleY = 1.0;
    QSizeF canvasSize;
    FrameAttributes frame;

    // The drawn sites of one panel at `resolution` canvas units per inch, in
    // the order the canvas stacks them: what the canvas would build, without
    // any widget. Empty when the panel cannot be drawn.
    static QList<SiteTarget> forPage(const QMRFFile& document, int panelIndex, double resolution,
                                     const QStringList& stackingOrder);
};

// Answers the requests addressed to the sites of one page of one document
// (each names its document: see SiteToolbarRequests): centring, the
// arrow-key move of the selection, text and shape attributes, and the frame
// picture's replace, zoom, rotation and nudge. One object per canvas observes
// each request once and finds the site it names among the page's current
// targets, so a request is handled once however many sites are selected, and
// state that must outlive a rebuild of the page (the shape colours waiting
// out their pause, a frame operation being written) is kept here by site id.
//
// Every change goes through the document controller with the undo stack the
// lookup gives (the key editor's). Main thread only.
class SiteRequests : public QObject {
    Q_OBJECT
public:
    using Targets = std::function<QList<SiteTarget>()>;
    // One site's target by id, none when it is not drawn on this page.
    using TargetLookup = std::function<std::optional<SiteTarget>(const QString& siteID)>;
    using UndoStackLookup = std::function<QUndoStack*()>;

    // The pause that folds a burst of shape colour changes into one edit.
    static constexpr int shapeColourPauseMs = 150;
    // How long a frame operation keeps its frame in edit mode after the write.
    static constexpr int frameOperationHoldMs = 200;

    SiteRequests(std::shared_ptr<EditorWrapper> wrapper, NotificationCenter& center, Targets targets,
                 UndoStackLookup undoStack, QObject* parent = nullptr);
    ~SiteRequests() override;
    // A lookup of one target that costs less than the whole page's list,
    // used wherever one site or a selection is asked for.
    void setTargetLookup(TargetLookup lookup) { m_targetLookup = std::move(lookup); }

    // Centres one site on the panel's vertical (horizontal = true) or
    // horizontal centre line: one "Move Object" step, none when it is within
    // 0.001 layout units of it already.
    bool centre(const SiteTarget& target, bool horizontal);
    // Moves the selection by (dx, dy) canvas points (see
    // PageGeometry::canvasPointsPerLayoutUnit), whatever the zoom, once: one
    // site alone, or the whole selection as one group step. Nothing when no
    // selected site is on this page or the document has no scale.
    bool moveSelection(double dx, double dy);

    // The colours a shape shows while they wait to be written.
    std::optional<ShapeAttributes> shownShapeAttributes(const QString& siteID) const;
    // True while the shape's colour change is being written (its edit mode is
    // kept through the selection change the write causes).
    bool isUpdatingShape(const QString& siteID) const { return m_updatingShapes.contains(siteID); }
    // True from a frame zoom, rotation or nudge until shortly after its write.
    bool isProcessingFrame(const QString& siteID) const { return m_processingFrames.contains(siteID); }
    // The frame picture as the last frame operation left it, before the
    // document has it.
    std::optional<FrameAttributes> liveFrameAttributes(const QString& siteID) const;

    // Writes every waiting shape colour change now (tests, closing).
    void flushShapeColours();

signals:
    void shapeAttributesShown(const QString& siteID, const ShapeAttributes& attributes);
    void frameAttributesShown(const QString& siteID, const FrameAttributes& attributes);
    // One control's change for this site; the text editor applies it run by run.
    void textAttributeChangeRequested(const QString& siteID, const TextAttributeChange& change);
    // A new picture is asked for this frame; whoever has a window asks the user.
    void frameImageChoiceRequested(const QString& siteID);
    // The centre the dragged site was drawn at is reset after a centring move.
    void siteCentred(const QString& siteID);

private:
    void handleCentring(const Notification& notification);
    void handleMoveSelection(const Notification& notification);
    void handleShapeAttributes(const Notification& notification);
    void handleTextAttributes(const Notification& notification);
    void handleReplaceFrameImage(const Notification& notification);
    void handleFrameOperation(const Notification& notification, const std::function<void(FrameAttributes&)>& change);
    void commitShapeColours(const QString& siteID);
    std::optional<SiteTarget> target(const QString& siteID) const;
    // The request names this canvas's document (its controller).
    bool isMine(const Notification& notification) const;
    QUndoStack* undoStack() const;

    std::shared_ptr<EditorWrapper> m_wrapper;
    Targets m_targets;
    TargetLookup m_targetLookup;
    UndoStackLookup m_undoStack;
    QHash<QString, ShapeAttributes> m_pendingShapes;
    QHash<QString, QTimer*> m_shapeTimers;
    QSet<QString> m_updatingShapes;
    QSet<QString> m_processingFrames;
    QHash<QString, FrameAttributes> m_liveFrames;
    QHash<QString, int> m_frameRuns;
};

Q_DECLARE_METATYPE(ShapeAttributes)
Q_DECLARE_METATYPE(TextAttributes)
