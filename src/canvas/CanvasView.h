#pragma once

#include <QGraphicsView>

class CanvasAccessibility;
class CanvasScene;

// The view of a page canvas: the scene centred on a white ground, as the
// editor shows it. Zooming redraws the scene at the new resolution. A screen
// reader finds the page and its objects in it (CanvasAccessibility).
class CanvasView : public QGraphicsView {
    Q_OBJECT
public:
    explicit CanvasView(CanvasScene* scene, QWidget* parent = nullptr);

    CanvasScene* canvasScene() const { return m_scene; }
    void setZoom(double zoom);
    CanvasAccessibility& accessibility() const { return *m_accessibility; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    CanvasScene* m_scene;
    CanvasAccessibility* m_accessibility;
};
