#pragma once

#include "canvas/RenderingContainer.h"
#include "canvas/SiteHandles.h"

#include <QCursor>
#include <QGraphicsItem>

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

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // The images frames are put down from, kept per thread: how many frames
    // this thread has put down from one, and forgetting those it keeps (the
    // count starts again). What a test of them starts from.
    static qint64 framesPutDownFromImages();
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
