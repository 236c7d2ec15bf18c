#include "canvas/CanvasView.h"

#include "canvas/CanvasScene.h"

CanvasView::CanvasView(CanvasScene* scene, QWidget* parent) : QGraphicsView(scene, parent), m_scene(scene)
{
    setBackgroundBrush(Qt::white);
    setAlignment(Qt::AlignCenter);
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    setViewportUpdateMode(QGraphicsView::SmartViewportUpdate);
}

void CanvasView::setZoom(double zoom)
{
    m_scene->setZoom(zoom);
}

#include "moc_CanvasView.cpp"
