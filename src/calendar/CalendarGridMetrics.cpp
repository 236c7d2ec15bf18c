/*
 * Derives the paddings, gaps and cell sizes of the month and year grids from the grid's size;
 * nothing is painted and no state is kept between calls.
 */
#include "calendar/CalendarGridMetrics.h"

#include <algorithm>

MonthGridMetrics monthGridMetrics(QSizeF size, int totalColumns, double unit)
{
    const double w = size.width();
    const double h = size.height();
    // At least one column, so that the division of the height by n below never has a zero divisor.
    const int columns = std::max(totalColumns, 1);
    // A portrait grid has one more row's worth of height to share.
    const int n = h > w ? columns + 1 : columns;
    MonthGridMetrics m;
    m.sidePadding = 0.07 * w;
    m.headingPadding = 0.05 * h;
    m.spacing = std::max(0.01 * w, 1.0 * unit);
    m.minCellHeight = h / n;
    return m;
}

YearGridMetrics yearGridMetrics(QSizeF size, int columns, double unit)
{
    const double w = size.width();
    const double h = size.height();
    const int c = std::max(columns, 1);
    YearGridMetrics m;
    m.blockSidePadding = 30.0 * unit;
    m.columnGap = std::max(0.02 * w, 5.0 * unit);
    m.rowSpacing = h > w ? std::max(0.035 * h, 10.0 * unit) : std::max(0.02 * h, 8.0 * unit);
    m.gridSidePadding = std::max(0.025 * w, 10.0 * unit);
    m.gridVerticalPadding = std::max(0.015 * h, 5.0 * unit);
    // The days of all blocks share 65 % of the width: 1200 wide with 3 blocks gives 0.65 * 1200 /
    // 3 / 7, about 37 per day.
    m.dayColumnWidth = std::max(0.65 * w / c / 7, 8.0 * unit);
    m.dayGap = std::max(0.0015 * w, 1.0 * unit);
    m.boxMinContentWidth = 6 * m.dayGap + 7 * m.dayColumnWidth;
    m.boxPadding = std::max(0.006 * w, 2.0 * unit);
    m.stackSpacing = std::max(0.003 * h, 1.0 * unit);
    return m;
}
