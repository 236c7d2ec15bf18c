#pragma once

#include "calendar/CalendarConfig.h"
#include "calendar/CalendarText.h"

#include <QColor>
#include <QRectF>
#include <QSizeF>

#include <functional>

class QPainter;

// What the month and year grid views share around their own layout: the
// opaque fill, the grid's frame, the clip and hints, and the scale that
// keeps a grid too large for its frame whole.
class CalendarGridCanvas {
public:
    // Fills `offered` white when `opaque`. The frame is `size` points × `unit`,
    // centred in `offered` and moved by `offset` (canvas units); drawing is
    // clipped to it. Nothing more happens for an empty frame.
    CalendarGridCanvas(QPainter& painter, const QRectF& offered, QSizeF size, double unit, QPointF offset,
                       bool opaque);
    ~CalendarGridCanvas();
    CalendarGridCanvas(const CalendarGridCanvas&) = delete;
    CalendarGridCanvas& operator=(const CalendarGridCanvas&) = delete;

    bool isEmpty() const { return m_frame.isEmpty(); }
    const QRectF& frame() const { return m_frame; }

    // The scale, at most 1, at which a grid fits the frame: `needed` gives
    // the size a grid laid out in a frame of the given size takes. A grid
    // that does not fit is drawn smaller, never cut at the frame's edge.
    double fitScale(const std::function<QSizeF(QSizeF)>& needed) const;

    // From here on draws scaled by `scale` about the frame's centre; the
    // frame to lay the grid out in, in the scaled coordinates.
    QRectF scaledFrame(double scale);

private:
    QPainter& m_painter;
    QRectF m_frame;
    bool m_saved = false;
};

// The three kinds of text of a grid at their sizes on the painter's device.
struct CalendarGridTexts {
    CalendarGridTexts(const CalendarFormatting& heading, const CalendarFormatting& weekday,
                      const CalendarFormatting& days, double unit, const QPaintDevice* device);

    CalendarTextStyle heading; // month and year of a month; the year of a year
    CalendarTextStyle weekday; // weekday names; in a year also the month titles
    CalendarTextStyle days;
};

// The colour of the neighbouring months' days: the month's own at 60 %.
QColor neighbourMonthColor(const QColor& color);
