#pragma once

#include "canvas/RenderingContainer.h"
#include "canvas/SiteHandles.h"

#include <QCursor>
#include <QGraphicsItem>

#include <memory>

// The cursor of a handle: the platform's shape; the knob's and the skew
// handle's are symbols of our own (black with a white outline, 16 × 16, hot
// spot in the middle), each made once for the whole process.
QCursor handleCursor(HandleType type);

// The selection frame of one site or of the group, as items of the canvas
// scene: an outline, the two connectors and eleven round handles, laid out in
// the frame's own space and turned and sheared with the site through the
// frame's container (the site item's own transform). Sizes are given in
// scene units. The frame itself never takes the pointer; its handles are
// found by the scene, which runs their drags. The frame draws its handles
// itself; their items, which only take the pointer and show its cursor, are
// made when first needed (makeHandles): a selection of every site of a busy
// page makes those of the frames the pointer comes near.
class HandleFrameItem : public QGraphicsItem {
public:
    struct Look {
        double diameter = SiteHandles::handleDiameter; // of a handle
        double hitMargin = SiteHandles::hitMargin;     // its hit square's margin on every side
        double knobOffset = SiteHandles::knobOffset;
        double lineWidth = 1.0;
        bool operator==(const Look&) const = default;
    };

    HandleFrameItem(QString frameID, RenderingContainer frame, Look look);

    const QString& frameID() const { return m_frameID; }
    const RenderingContainer& frame() const { return m_frame; }
    void setFrame(const RenderingContainer& frame, const Look& look);

    // The eleven handle items, made once; each frame has none until then.
    bool hasHandles() const { return m_hasHandles; }
    void makeHandles();
    // The part of the scene in which a handle of the frame can take the
    // pointer: every hit square, whether its item is made or not.
    const QRectF& handleReach() const { return m_reach; }
    // A frame of a large selection is drawn by the selection's layer: its
    // item only carries the handles where the pointer goes.
    void setDrawnByLayer(bool drawnByLayer);

    // What a frame of `frame` and `look` covers in the scene (its drawing),
    // and where its handles can take the pointer.
    static QRectF sceneBounds(const RenderingContainer& frame, const Look& look);
    static QRectF reach(const RenderingContainer& frame, const Look& look);
    // Whether a handle's hit square of that frame lies under a scene point.
    static bool hasHandleAt(const RenderingContainer& frame, const Look& look, QPointF scenePos);
    // Draws a frame in the painter's current space (scene units).
    static void drawFrame(QPainter& painter, const RenderingContainer& frame, const Look& look);

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // The images frames are put down from, kept per thread: how many frames
    // this thread has put down from one, the bytes of those it keeps, and
    // forgetting them (the count starts again), as the thread's last scene
    // goes and where a test of them starts.
    static qint64 framesPutDownFromImages();
    static qint64 frameImageBytesKept();
    static void forgetFrameImages();

private:
    void layOut();
    void placeHandles();

    QString m_frameID;
    RenderingContainer m_frame;
    QSizeF m_size;
    Look m_look;
    QRectF m_reach;
    bool m_hasHandles = false;
    bool m_drawnByLayer = false;
};

// The frames of a selection of many separate sites (Select All on a page of
// thousands), drawn by one item: a frame each is what is drawn, not an item
// each to make, index and delete on the next change. Each frame that lies in
// the part of the page being drawn is drawn once; frames that coincide
// exactly (stacked copies) look as one and are drawn once. The layer takes
// no pointer; the scene makes a frame item with handles where the pointer
// goes (framesWithHandleAt).
class HandleFramesLayer : public QGraphicsItem {
public:
    struct Frame {
        QString id;
        RenderingContainer container;
    };

    HandleFramesLayer();

    struct Drawn;
    // Frames gathered a part at a time (over turns of the event loop on a
    // page of many), each measured and matched with those that coincide as
    // it comes, for setFrames to take whole.
    class Collector {
    public:
        explicit Collector(const HandleFrameItem::Look& look);
        ~Collector();
        Collector(Collector&&) noexcept;
        Collector& operator=(Collector&&) noexcept;
        void add(Frame frame);
        void reserve(qsizetype frames);
        qsizetype size() const;

    private:
        friend class HandleFramesLayer;
        struct Data;
        std::unique_ptr<Data> d;
    };

    // The frames, bottom first.
    void setFrames(QList<Frame> frames, const HandleFrameItem::Look& look);
    void setFrames(Collector collected);
    const QList<Frame>& frames() const { return m_frames; }
    const HandleFrameItem::Look& look() const { return m_look; }
    // How many frames are drawn: those that do not coincide with another.
    qsizetype drawnCount() const { return m_drawn.size(); }
    // The places in frames() of the frames with a handle under a scene
    // point, topmost first, at most `most` of them; of frames that
    // coincide, the topmost.
    QList<qsizetype> framesWithHandleAt(QPointF scenePos, qsizetype most) const;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    struct Drawn {
        // The first of the coinciding frames (drawn) and the last (topmost).
        qsizetype first = 0;
        qsizetype top = 0;
        QRectF bounds;
        QRectF reach;
    };

private:
    QList<Frame> m_frames;
    HandleFrameItem::Look m_look;
    QList<Drawn> m_drawn;
    QRectF m_bounds;
};

// One handle of a frame: a filled circle with a square hit area and its cursor.
class HandleItem : public QGraphicsItem {
public:
    HandleItem(HandleType type, HandleFrameItem* frame);

    HandleType handleType() const { return m_type; }
    HandleFrameItem* frame() const { return static_cast<HandleFrameItem*>(parentItem()); }
    void setLook(double diameter, double hitSide);
    double diameter() const { return m_diameter; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    HandleType m_type;
    double m_diameter = 0;
    double m_hitSide = 0;
};
