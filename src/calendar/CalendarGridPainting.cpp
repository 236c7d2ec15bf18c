/*
 * Prepares a painter for one grid and undoes the preparation afterwards. The constructor fills the
 * background, computes the frame and clips to it; fitScale then finds how far the grid must
 * shrink, scaledFrame applies that scale to the painter, and the destructor restores the painter's
 * state. An empty frame leaves that state untouched.
 */
#include "calendar/CalendarGridPainting.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

CalendarGridCanvas::CalendarGridCanvas(QPainter& painter, const QRectF& offered, QSizeF size, double unit,
                                       QPointF offset, bool opaque)
    : m_painter(painter)
{
    if (opaque)
        painter.fillRect(offered, Qt::white);
    const QSizeF scaled(size.width() * unit, size.height() * unit);
    // Negated comparisons turn away a NaN size as well as zero and negative ones.
    if (!(scaled.width() > 0) || !(scaled.height() > 0))
        return;
    m_frame = QRectF(offered.center() - QPointF(scaled.width() / 2, scaled.height() / 2) + offset, scaled);
    painter.save();
    m_saved = true;
    painter.setClipRect(m_frame, Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
}

CalendarGridCanvas::~CalendarGridCanvas()
{
    if (m_saved)
        m_painter.restore();
}

double CalendarGridCanvas::fitScale(const std::function<QSizeF(QSizeF)>& needed) const
{
    if (isEmpty())
        return 1.0;
    // The parts that are fractions of the frame grow with the frame laid out
    // in, the texts do not: a few rounds find the scale where all fits.
    double scale = 1.0;
    // Frame 100 wide, text 200 wide: the ratio 0.5 gives scale 0.4975, the next frame is about 201
    // wide, the text fits and the loop ends.
    for (int round = 0; round < 12; ++round) {
        const QSizeF frame = m_frame.size() / scale;
        const QSizeF need = needed(frame);
        const double ratio = std::min(need.width() > 0 ? frame.width() / need.width() : 1.0,
                                      need.height() > 0 ? frame.height() / need.height() : 1.0);
        if (!std::isfinite(ratio) || ratio >= 1.0)
            break;
        // A little below the ratio, so that the rounds end on a fit.
        scale *= std::max(ratio * 0.995, 0.05);
        if (scale < 0.05)
            break;
    }
    return scale;
}

QRectF CalendarGridCanvas::scaledFrame(double scale)
{
    if (isEmpty() || !(scale > 0) || scale >= 1.0)
        return m_frame;
    const QPointF centre = m_frame.center();
    // The last call acts first on drawn points: centre to origin, scale, back. The transform stays
    // until the destructor's restore, so a second call would scale again.
    m_painter.translate(centre);
    m_painter.scale(scale, scale);
    m_painter.translate(-centre);
    const QSizeF size = m_frame.size() / scale;
    return QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size);
}

CalendarGridTexts::CalendarGridTexts(const CalendarFormatting& heading, const CalendarFormatting& weekday,
                                     const CalendarFormatting& days, double unit, const QPaintDevice* device)
    : heading(heading, unit, device)
    , weekday(weekday, unit, device)
    , days(days, unit, device)
{
}

QColor neighbourMonthColor(const QColor& color)
{
    QColor faded = color;
    faded.setAlphaF(color.alphaF() * 0.6f);
    return faded;
}
