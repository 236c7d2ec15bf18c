#include "canvas/CanvasView.h"

#include "artwork/ImageDrawing.h"
#include "canvas/CanvasScene.h"

CanvasView::CanvasView(CanvasScene* scene, QWidget* parent) : QGraphicsView(scene, parent), m_scene(scene)
{
    setBackgroundBrush(Qt::white);
    setAlignment(Qt::AlignCenter);
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    setViewportUpdateMode(QGraphicsView::SmartViewportUpdate);
    // The handles of a large selection are made where the pointer goes, so
    // the view follows the pointer before any item shows a cursor of its own.
    viewport()->setMouseTracking(true);
}

void CanvasView::setZoom(double zoom)
{
    m_scene->setZoom(zoom);
}

void CanvasView::paintEvent(QPaintEvent* event)
{
    // The sites of one repaint are one paint: a stack of copies of a picture
    // is smoothed once for it, and nothing of it is kept for the next.
    const ImageDrawing::PaintScope scope;
    QGraphicsView::paintEvent(event);
}

#include "moc_CanvasView.cpp"
