#pragma once

#include <QColor>
#include <QSizeF>
#include <QString>

// The style of one kind of text in a calendar grid. Sizes, here and in the
// configurations, are in points of the printed page (1/72 inch), like every
// typographic size; the painters scale them to the canvas (R / 72).
struct CalendarFormatting {
    QString fontName;
    double fontSize = 0;
    QColor color = Qt::black;
    // Read for the month heading only.
    bool isCentered = false;

    // Exact: a NaN size is unequal to itself.
    bool operator==(const CalendarFormatting& other) const
    {
        return fontName == other.fontName && fontSize == other.fontSize && color == other.color
            && isCentered == other.isCentered;
    }
};

// The style of one month grid; every distance of the grid is a fraction of `size`.
struct MonthlyCalendarConfig {
    CalendarFormatting monthAndYear;
    CalendarFormatting weekDayNames;
    CalendarFormatting dayNumbers;
    QSizeF size;

    static const MonthlyCalendarConfig& defaults();

    bool operator==(const MonthlyCalendarConfig& other) const
    {
        return monthAndYear == other.monthAndYear && weekDayNames == other.weekDayNames
            && dayNumbers == other.dayNumbers && size.width() == other.size.width()
            && size.height() == other.size.height();
    }
};

// The style of a year on one page.
struct YearlyCalendarConfig {
    CalendarFormatting monthAndYear; // the year label
    CalendarFormatting weekDayNames; // each month's title and weekday row
    CalendarFormatting dayNumbers;
    QSizeF size;
    QColor separatorColor;
    int columns = 3; // month boxes per row, at least 1
    // Over a template, the year label goes below the months when its height
    // is above 0 (y down), else above them; it stands centred over them.
    QSizeF yearShift;

    static const YearlyCalendarConfig& defaults();
};
