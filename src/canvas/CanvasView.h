#pragma once

#include <QGraphicsView>

class CanvasScene;

// The view of a page canvas: the scene centred on a white ground, as the
// editor shows it. Zooming redraws the scene at the new resolution.
class CanvasView : public QGraphicsView {
    Q_OBJECT
public:
    explicit CanvasView(CanvasScene* scene, QWidget* parent = nullptr);

    CanvasScene* canvasScene() const { return m_scene; }
    void setZoom(double zoom);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CanvasScene* m_scene;
};
