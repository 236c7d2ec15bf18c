#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

class QPainter;

// The indeterminate spinner of the browsers and pickers: twelve spokes, the
// leading one darkest, stepping round while shown.
namespace Spinner {
// The spinner's small size; the browsers show it at `scale` times that.
constexpr double smallRadius = 12.0;
// Draws step `step` (0–11) centred on `centre` with the spokes' outer radius.
void paintSpokes(QPainter& painter, const QPointF& centre, double radius, const QColor& color, int step);
} // namespace Spinner

class SpinnerView : public QWidget {
    Q_OBJECT
public:
    explicit SpinnerView(double scale = 1.5, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    int step() const { return m_step; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    double m_scale;
    int m_step = 0;
    QTimer m_timer;
};
