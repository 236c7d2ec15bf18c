#pragma once

#include "calendar/CalendarConfig.h"

#include <QFont>
#include <QFontMetricsF>

class QPainter;
class QPaintDevice;
class QRectF;

// One kind of text of a grid at its size on a canvas. Its measures come from
// the font at a large fixed size, scaled: a grid lays out the same at every
// resolution instead of following the rounding of small sizes.
class CalendarTextStyle {
public:
    CalendarTextStyle(const CalendarFormatting& formatting, double unit, const QPaintDevice* device);

    bool isVisible() const { return m_visible; }
    double lineHeight() const { return m_visible ? m_reference.height() * m_scale : 0; }
    double width(const QString& text) const { return m_visible ? m_reference.horizontalAdvance(text) * m_scale : 0; }

    // `text` centred in `box`, not clipped to it.
    void draw(QPainter& painter, const QRectF& box, const QString& text, const QColor& color) const;

private:
    QFont m_font;
    QFontMetricsF m_reference;
    double m_scale = 0;
    bool m_visible = false;
};
