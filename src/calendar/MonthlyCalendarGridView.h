#pragma once

#include "calendar/CalendarConfig.h"
#include "calendar/CalendarMonthGridData.h"

#include <QPointF>
#include <QRectF>

class QPainter;

// One month of a calendar: a heading with the month and the year, a row of
// weekday names and the rows of day numbers, every distance a fraction of
// `config.size`.
struct MonthlyCalendarGridView {
    CalendarMonthGridData gridData;
    MonthlyCalendarConfig config; // points
    // Opaque: the month is the whole page (white under it). Otherwise it is
    // laid over a template's own artwork and only its texts are drawn.
    bool isOpaque = false;
    // Divisor of the height that gives the smallest day cell height.
    int totalColumns = 9;

    // Draws the month into `offered` (canvas units). `unit` is canvas units
    // per point: the grid is config.size × unit, centred in `offered` and
    // moved by `offset` (canvas units); its fonts and fixed amounts scale by
    // `unit` too. The opaque fill covers all of `offered`. The rows give up
    // their minimum height before anything is lost; a month still too large
    // for its frame is drawn smaller, whole.
    void paint(QPainter& painter, const QRectF& offered, double unit, QPointF offset = {}) const;
};
