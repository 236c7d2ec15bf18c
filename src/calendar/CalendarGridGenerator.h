#pragma once

#include "calendar/CalendarMonthGridData.h"

#include <QDate>
#include <QList>
#include <QLocale>

#include <functional>

// Turns a date into the grid of its month, or the twelve grids of its year,
// in a locale's first day of the week and standalone month and day names.
//
// Every call formats through its own const locale and keeps no state between
// calls, so one generator may serve grids made on several threads at once.
class CalendarGridGenerator {
public:
    using TodayFunction = std::function<QDate()>;

    // Defaults: the process's locale, today from the system clock.
    CalendarGridGenerator();
    explicit CalendarGridGenerator(QLocale locale, TodayFunction today = {});

    const QLocale& locale() const { return m_locale; }

    // Any date of the month wanted; very short symbols ("S", "M", ...) or full
    // ones ("Sunday", ...). An invalid date gives the error grid.
    CalendarMonthGridData generateMonthGrid(QDate date, bool veryShortSymbols) const;

    // Twelve months from the date's month, very short symbols: January gives
    // the calendar year, July 2027 July 2027 to June 2028. Twelve months that
    // span two years name each month with its year, which could otherwise be
    // taken for the other year's.
    QList<CalendarMonthGridData> generateYearGrid(QDate date) const;

    // The label of twelve months: their year, or both years ("2027–2028")
    // when they span two.
    static QString yearLabel(const QList<CalendarMonthGridData>& months);

    // The locale's first day of the week, 1 = Sunday ... 7 = Saturday.
    int firstWeekday() const;
    // Seven standalone day names, starting with the first day of the week.
    QStringList weekdayHeaders(bool veryShortSymbols) const;

private:
    QDate today() const;

    QLocale m_locale;
    TodayFunction m_today;
};
