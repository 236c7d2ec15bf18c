#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QUuid>

// One cell of a month grid.
struct CalendarDayData {
    // New for every generated day, so two generations never share ids.
    QUuid id;
    // The day of the month without leading zeros; empty for a blank filler day.
    QString dayString;
    // The day itself; a null date for a blank filler day.
    QDate date;
    // False for the neighbouring months' days and for blank filler days.
    bool isCurrentMonth = false;
    bool isToday = false;
};

// One month as the grid painters draw it: 6 rows of 7 days, headers in
// column order, or the error grid.
struct CalendarMonthGridData {
    QString monthName;
    QString yearString;
    QStringList weekdayHeaders;
    QList<QList<CalendarDayData>> weeks;

    static CalendarMonthGridData errorGrid()
    {
        return {QStringLiteral("Error"), QStringLiteral("Error"), {}, {}};
    }
    bool isErrorGrid() const { return weekdayHeaders.isEmpty() && weeks.isEmpty(); }
};
