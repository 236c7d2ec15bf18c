// The month grids every calendar page is drawn from, held against the
// calendar itself, counted by hand: the weekday a month starts on, how many
// days it has, the locale's first day of the week heading the first column,
// in locales that start the week on Sunday, Monday and Saturday, across two
// years with a leap February.
#include "calendar/CalendarGridGenerator.h"

#include <gtest/gtest.h>

namespace {

bool leapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysIn(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leapYear(year) ? 29 : days[month - 1];
}

// Monday = 1 ... Sunday = 7, by counting days from Monday 1 January 2024.
int weekdayOf(int year, int month, int day)
{
    long days = 0;
    for (int y = 2024; y < year; ++y)
        days += leapYear(y) ? 366 : 365;
    for (int m = 1; m < month; ++m)
        days += daysIn(year, m);
    days += day - 1;
    return int(days % 7) + 1;
}

std::string monthName(int year, int month) { return std::to_string(year) + "-" + std::to_string(month); }

// The grid of one month against the calendar: `firstDay` heads the first
// column (Monday = 1 ... Sunday = 7).
void expectMonth(const CalendarMonthGridData& grid, int year, int month, int firstDay, const QLocale& locale,
                 const std::string& where)
{
    ASSERT_EQ(grid.weeks.size(), 6) << where;
    ASSERT_EQ(grid.weekdayHeaders.size(), 7) << where;
    EXPECT_EQ(grid.weekdayHeaders[0], locale.standaloneDayName(firstDay, QLocale::LongFormat)) << where;
    const int column = (weekdayOf(year, month, 1) - firstDay + 7) % 7;
    int day = 0;
    for (int cell = 0; cell < 42; ++cell) {
        const CalendarDayData& d = grid.weeks[cell / 7][cell % 7];
        if (!d.isCurrentMonth)
            continue;
        if (day == 0) {
            EXPECT_EQ(cell, column) << where << ": the 1st in column " << cell % 7 + 1 << ", not " << column + 1;
        }
        ++day;
        EXPECT_EQ(d.dayString, QString::number(day)) << where << ", cell " << cell;
        EXPECT_EQ(d.date, QDate(year, month, day)) << where << ", cell " << cell;
    }
    EXPECT_EQ(day, daysIn(year, month)) << where << ": the days of the month";
}

} // namespace

TEST(CalendarOracle, MonthGridsAreTheRealCalendarInEveryLocale)
{
    const struct {
        QLocale locale;
        int firstDay; // the locale's, as its people keep it
    } locales[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), 7},
        {QLocale(QLocale::German, QLocale::Germany), 1},
        {QLocale(QLocale::French, QLocale::France), 1},
        {QLocale(QLocale::Arabic, QLocale::Egypt), 6},
    };
    for (const auto& [locale, firstDay] : locales) {
        ASSERT_EQ(int(locale.firstDayOfWeek()), firstDay) << qPrintable(locale.name());
        const CalendarGridGenerator generator(locale, [] { return QDate(2027, 3, 9); });
        for (int year : {2027, 2028}) {
            for (int month = 1; month <= 12; ++month) {
                const std::string where = locale.name().toStdString() + " " + monthName(year, month);
                expectMonth(generator.generateMonthGrid(QDate(year, month, 17), false), year, month, firstDay, locale,
                            where);
            }
        }
        // A year of grids from July: July to the next June.
        const QList<CalendarMonthGridData> months = generator.generateYearGrid(QDate(2027, 7, 4));
        ASSERT_EQ(months.size(), 12) << qPrintable(locale.name());
        for (int i = 0; i < 12; ++i) {
            const int year = 2027 + (6 + i) / 12;
            const int month = (6 + i) % 12 + 1;
            const std::string where = locale.name().toStdString() + " year grid " + monthName(year, month);
            ASSERT_EQ(months[i].weeks.size(), 6) << where;
            int day = 0;
            for (const auto& week : months[i].weeks)
                for (const CalendarDayData& d : week)
                    day += d.isCurrentMonth;
            EXPECT_EQ(day, daysIn(year, month)) << where;
            const int column = (weekdayOf(year, month, 1) - firstDay + 7) % 7;
            EXPECT_TRUE(months[i].weeks[0][column].isCurrentMonth && months[i].weeks[0][column].date.day() == 1)
                << where << ": the 1st is not in column " << column + 1;
        }
    }
}
