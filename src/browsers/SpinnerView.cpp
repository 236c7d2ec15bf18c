/*
 * Draws a ring of twelve fading spokes and turns it by a timer. Each tick moves a step counter
 * round 0 to 11 and asks for a repaint, which passes the counter to a free drawing function, so a
 * painter without a widget can use the same drawing.
 */
#include "browsers/SpinnerView.h"

#include <QPainter>

#include <cmath>
#include <numbers>

void Spinner::paintSpokes(QPainter& painter, const QPointF& centre, double radius, const QColor& color, int step)
{
    step = ((step % 12) + 12) % 12;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (int spoke = 0; spoke < 12; ++spoke) {
        const double angle = spoke * std::numbers::pi / 6.0;
        QColor shade = color;
        // The spoke at step is the faintest, 0.15, and the one just behind it the strongest, 0.75:
        // with step 3, spoke 2 gives (2 - 3 + 12) % 12 = 11.
        shade.setAlphaF(0.15 + 0.6 * (((spoke - step) % 12 + 12) % 12) / 11.0);
        painter.setPen(QPen(shade, radius / 7.2, Qt::SolidLine, Qt::RoundCap));
        const QPointF direction(std::sin(angle), -std::cos(angle));
        painter.drawLine(centre + direction * radius * 0.45, centre + direction * radius);
    }
    painter.restore();
}

SpinnerView::SpinnerView(double scale, QWidget* parent) : QWidget(parent), m_scale(scale)
{
    setAccessibleName(QStringLiteral("Loading"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Twelve steps a second turn: only while the spinner is on screen.
    m_timer.setInterval(1000 / 12);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % 12;
        update();
    });
}

QSize SpinnerView::sizeHint() const
{
    // At scale 1.5 this is 2 * 12 * 1.5 + 4 = 40; the extra 4 leaves room for the round caps,
    // which reach past the radius.
    const int edge = int(std::ceil(2 * Spinner::smallRadius * m_scale + 4));
    return {edge, edge};
}

void SpinnerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const double radius = Spinner::smallRadius * m_scale;
    Spinner::paintSpokes(painter, QRectF(rect()).center(), radius, palette().color(QPalette::WindowText), m_step);
}

void SpinnerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void SpinnerView::hideEvent(QHideEvent* event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}

#include "moc_SpinnerView.cpp"
