#include "editor/EditorCanvasView.h"

#include "canvas/CanvasAccessibility.h"
#include "editor/EditorPages.h"

#include <QPainter>

EditorCanvasView::EditorCanvasView(CanvasScene* scene, QWidget* parent) : CanvasView(scene, parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Made before the view is first told to a screen reader (its name): the
    // view's interface is the page's holder from the start.
    m_accessibility = new CanvasAccessibility(*this);
    setAccessibleName(QStringLiteral("Canvas"));
}

void EditorCanvasView::setPageSize(QSizeF pixels)
{
    m_pageSize = pixels;
    const double pad = EditorZoom::canvasPadding;
    // The scroll content is the padded frame; centred while it is smaller
    // than the viewport (the view's alignment).
    setSceneRect(QRectF(-pad, -pad, pixels.width() + 2 * pad, pixels.height() + 2 * pad));
}

void EditorCanvasView::drawBackground(QPainter* painter, const QRectF& rect)
{
    painter->fillRect(rect, palette().window());
    painter->fillRect(QRectF(QPointF(0, 0), m_pageSize).intersected(rect), Qt::white);
}

#include "moc_EditorCanvasView.cpp"
