#pragma once

#include <QSizeF>

// The fixed numbers of the month and year grids, as fractions of the grid's
// size with floors. `size` is in canvas units; `unit` is canvas units per
// point, so that the floors and fixed amounts grow with the render as the
// fractions do and a grid looks the same at every resolution.

struct MonthGridMetrics {
    double sidePadding = 0;    // leading and trailing, heading, weekday row and days
    double headingPadding = 0; // above and below the heading
    double spacing = 0;        // between day rows and cells, above and below the days
    double minCellHeight = 0;
};

MonthGridMetrics monthGridMetrics(QSizeF size, int totalColumns, double unit = 1.0);

struct YearGridMetrics {
    double blockSidePadding = 0; // the grid block's fixed side padding
    double columnGap = 0;
    double rowSpacing = 0;
    double gridSidePadding = 0;
    double gridVerticalPadding = 0;
    double dayColumnWidth = 0;     // c
    double dayGap = 0;             // g
    double boxMinContentWidth = 0; // 6 g + 7 c
    double boxPadding = 0;
    double stackSpacing = 0;
};

YearGridMetrics yearGridMetrics(QSizeF size, int columns, double unit = 1.0);

// The spacing a stack puts between its parts when none is given.
constexpr double calendarDefaultSpacing = 8.0;
