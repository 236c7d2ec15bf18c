#pragma once

#include "canvas/CanvasView.h"

class CanvasAccessibility;

// The canvas as the editor window shows it: the page on white inside its
// frame, the window's background around it, scrolled by the view itself.
class EditorCanvasView : public CanvasView {
    Q_OBJECT
public:
    explicit EditorCanvasView(CanvasScene* scene, QWidget* parent = nullptr);

    // The page's size in pixels at the current zoom; the frame is one pixel
    // wider on every side.
    void setPageSize(QSizeF pixels);
    QSizeF pageSize() const { return m_pageSize; }
    // The page and its objects as a screen reader reads them.
    CanvasAccessibility& accessibility() const { return *m_accessibility; }

protected:
    void drawBackground(QPainter* painter, const QRectF& rect) override;

private:
    QSizeF m_pageSize;
    CanvasAccessibility* m_accessibility;
};
