#pragma once

#include "calendar/CalendarConfig.h"
#include "calendar/CalendarMonthGridData.h"

#include <QList>
#include <QPointF>
#include <QRectF>

class QPainter;

// A whole year: the months as small boxes in `config.columns` columns, with
// the year written beside them; every distance a fraction of `config.size`.
struct YearlyCalendarGridView {
    QList<CalendarMonthGridData> yearlyGridData;
    YearlyCalendarConfig config; // points
    // Opaque: white page, black box borders, the year written upwards at the
    // leading side and downwards at the trailing side. Otherwise (over a
    // template) no fill and no borders, the year once, level, on a line of
    // its own above the grid (below when config.yearShift points down),
    // centred over the months.
    // A year too large for its frame is drawn smaller, whole.
    bool isOpaque = false;

    // As MonthlyCalendarGridView::paint.
    void paint(QPainter& painter, const QRectF& offered, double unit, QPointF offset = {}) const;
};
