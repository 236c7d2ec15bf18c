/*
 * Compares the month and year grids built by CalendarGridGenerator with known calendars. For the
 * layout cases a grid is flattened to text, cell by cell through describe and week by week through
 * rows, so an expected month reads like a printed one. The other tests look at dates, ids and
 * names directly. Where today matters a fixed clock is passed in, and the last test shares two
 * generators between threads.
 */
#include "calendar/CalendarGridGenerator.h"

#include "CalendarTestSupport.h"

#include <QSet>
#include <gtest/gtest.h>

#include <thread>

using namespace calendartest;

namespace {

QString describe(const CalendarDayData& day)
{
    // The blank test comes first, so a filler becomes "_" whatever its isCurrentMonth says; 31
    // July in the August grid becomes "31'".
    return day.dayString.isEmpty() ? QStringLiteral("_") : day.dayString + (day.isCurrentMonth ? "" : "'");
}

// The grid written row by row: a day of a neighbouring month carries a
// quote, a blank filler is "_".
QStringList rows(const CalendarMonthGridData& grid)
{
    QStringList result;
    for (const auto& week : grid.weeks) {
        QStringList cells;
        for (const CalendarDayData& day : week)
            cells << describe(day);
        result << cells.join(' ');
    }
    return result;
}

// The name becomes part of the test's name, so it has to be unique in the suite and made of
// letters, digits or underscores.
struct GridCase {
    const char* name;
    QLocale locale;
    QDate date;
    QString firstHeader;
    QStringList rows;
};

// Tests are listed by the case's name.
void PrintTo(const GridCase& c, std::ostream* os)
{
    *os << c.name;
}

class MonthGridTable : public ::testing::TestWithParam<GridCase> {};

TEST_P(MonthGridTable, RowsHeadersAndNeighbourDays)
{
    const GridCase& c = GetParam();
    const CalendarGridGenerator generator(c.locale);
    const CalendarMonthGridData grid = generator.generateMonthGrid(c.date, false);
    // Stops here on a wrong count, since first() must not be called on an empty list.
    ASSERT_EQ(grid.weekdayHeaders.size(), 7);
    EXPECT_EQ(grid.weekdayHeaders.first(), c.firstHeader);
    EXPECT_EQ(rows(grid), c.rows);
}

// Each case lists six weeks of seven cells. Days of the next month only complete the week in which
// the month ends; a week after that is blank. December 2015 has 2 leading days + 31 + 2 trailing =
// 35 cells, five weeks, then one blank row. January 2016 has 5 + 31 + 6 = 42 and no blank.
INSTANTIATE_TEST_SUITE_P(
    Months, MonthGridTable,
    ::testing::Values(
        // Starts on the first weekday and fills four rows exactly.
        GridCase{"February2015SundayFirst", unitedStates, QDate(2015, 2, 14), "Sunday",
                 {"1 2 3 4 5 6 7", "8 9 10 11 12 13 14", "15 16 17 18 19 20 21", "22 23 24 25 26 27 28",
                  "_ _ _ _ _ _ _", "_ _ _ _ _ _ _"}},
        // 6 leading + 31 + 5 trailing: six full rows.
        GridCase{"August2020SundayFirst", unitedStates, QDate(2020, 8, 31), "Sunday",
                 {"26' 27' 28' 29' 30' 31' 1", "2 3 4 5 6 7 8", "9 10 11 12 13 14 15", "16 17 18 19 20 21 22",
                  "23 24 25 26 27 28 29", "30 31 1' 2' 3' 4' 5'"}},
        // Monday first: the same February now starts with six January days.
        GridCase{"February2015MondayFirst", germany, QDate(2015, 2, 1), "Montag",
                 {"26' 27' 28' 29' 30' 31' 1", "2 3 4 5 6 7 8", "9 10 11 12 13 14 15", "16 17 18 19 20 21 22",
                  "23 24 25 26 27 28 1'", "_ _ _ _ _ _ _"}},
        // December runs into January of the next year, January back into December.
        GridCase{"December2015", unitedStates, QDate(2015, 12, 25), "Sunday",
                 {"29' 30' 1 2 3 4 5", "6 7 8 9 10 11 12", "13 14 15 16 17 18 19", "20 21 22 23 24 25 26",
                  "27 28 29 30 31 1' 2'", "_ _ _ _ _ _ _"}},
        GridCase{"January2016", unitedStates, QDate(2016, 1, 1), "Sunday",
                 {"27' 28' 29' 30' 31' 1 2", "3 4 5 6 7 8 9", "10 11 12 13 14 15 16", "17 18 19 20 21 22 23",
                  "24 25 26 27 28 29 30", "31 1' 2' 3' 4' 5' 6'"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CalendarGridGenerator, NeighbourDaysCarryTheirOwnYearAndMonth)
{
    const CalendarGridGenerator generator(unitedStates);
    const CalendarMonthGridData december = generator.generateMonthGrid(QDate(2015, 12, 1), false);
    // 1 December 2015 is a Tuesday, so with Sunday first two November days precede it. Cell [4][6]
    // closes the fifth week, 34 days after [0][0].
    EXPECT_EQ(december.weeks[0][0].date, QDate(2015, 11, 29));
    EXPECT_EQ(december.weeks[4][6].date, QDate(2016, 1, 2));
    const CalendarMonthGridData january = generator.generateMonthGrid(QDate(2016, 1, 1), false);
    EXPECT_EQ(january.weeks[0][0].date, QDate(2015, 12, 27));
    // Blank fillers have no date and are never today.
    EXPECT_FALSE(december.weeks[5][0].date.isValid());
}

TEST(CalendarGridGenerator, ErrorGridForAnInvalidDate)
{
    const CalendarGridGenerator generator(unitedStates);
    // An invalid date yields headings but no weeks, so code that indexes weeks has to check for
    // emptiness first. The year grid returns no months at all instead of twelve error grids.
    const CalendarMonthGridData grid = generator.generateMonthGrid(QDate(), false);
    EXPECT_EQ(grid.monthName, "Error");
    EXPECT_EQ(grid.yearString, "Error");
    EXPECT_TRUE(grid.weekdayHeaders.isEmpty());
    EXPECT_TRUE(grid.weeks.isEmpty());
    EXPECT_TRUE(generator.generateYearGrid(QDate()).isEmpty());
}

TEST(CalendarGridGenerator, NamesFollowTheLocale)
{
    // The second argument picks the weekday names: true gives the one-letter form, false the full
    // one.
    const CalendarMonthGridData us = CalendarGridGenerator(unitedStates).generateMonthGrid(QDate(2015, 3, 9), true);
    EXPECT_EQ(us.monthName, "March");
    EXPECT_EQ(us.yearString, "2015");
    EXPECT_EQ(us.weekdayHeaders, QStringList({"S", "M", "T", "W", "T", "F", "S"}));
    const CalendarMonthGridData de = CalendarGridGenerator(germany).generateMonthGrid(QDate(2015, 3, 9), false);
    EXPECT_EQ(de.monthName, QString::fromUtf8("März"));
    EXPECT_EQ(de.weekdayHeaders.first(), "Montag");
    EXPECT_EQ(de.weekdayHeaders.last(), "Sonntag");
    // The year is written with at least four digits.
    EXPECT_EQ(CalendarGridGenerator(unitedStates).generateMonthGrid(QDate(987, 5, 1), false).yearString, "0987");
}

TEST(CalendarGridGenerator, TodayIsMarkedByTheInjectedClock)
{
    // The August 2020 grid runs to 5 September, so the clock's 2 September falls inside it. 2
    // August is there too and must stay unmarked, which a comparison by day number alone would get
    // wrong.
    const CalendarGridGenerator generator(unitedStates, [] { return QDate(2020, 9, 2); });
    int todays = 0;
    for (const auto& week : generator.generateMonthGrid(QDate(2020, 8, 1), false).weeks) {
        for (const CalendarDayData& day : week) {
            if (day.isToday) {
                ++todays;
                // A neighbouring month's day can be today too.
                EXPECT_EQ(day.date, QDate(2020, 9, 2));
                EXPECT_FALSE(day.isCurrentMonth);
            }
        }
    }
    EXPECT_EQ(todays, 1);
}

TEST(CalendarGridGenerator, YearGridFromJanuaryIsTheCalendarYearAndEveryDayHasItsOwnId)
{
    const CalendarGridGenerator generator(unitedStates);
    const QList<CalendarMonthGridData> year = generator.generateYearGrid(QDate(2021, 1, 19));
    ASSERT_EQ(year.size(), 12);
    EXPECT_EQ(year.first().monthName, "January");
    EXPECT_EQ(year.last().monthName, "December");
    EXPECT_EQ(CalendarGridGenerator::yearLabel(year), "2021");
    EXPECT_EQ(year.first().weekdayHeaders.first(), "S");

    const CalendarMonthGridData again = generator.generateYearGrid(QDate(2021, 1, 1)).first();
    QSet<QUuid> ids;
    for (int r = 0; r < 6; ++r) {
        for (int d = 0; d < 7; ++d) {
            const CalendarDayData& a = year.first().weeks[r][d];
            const CalendarDayData& b = again.weeks[r][d];
            EXPECT_EQ(a.dayString, b.dayString);
            EXPECT_EQ(a.date, b.date);
            EXPECT_EQ(a.isCurrentMonth, b.isCurrentMonth);
            ids << a.id << b.id;
        }
    }
    // Two builds of 6 × 7 = 42 cells give 84 distinct ids: building the same month again makes new
    // ones, so an id can't be used to find a day in a newer grid.
    EXPECT_EQ(ids.size(), 84);
}

// Twelve months from the month chosen: one spanning two years is titled with
// both, and each of its months carries its own year.
TEST(CalendarGridGenerator, YearGridFollowsTheMonthChosen)
{
    const CalendarGridGenerator generator(unitedStates);
    // A run from January stays within one year and keeps bare month names. From a later month it
    // crosses into the next year, so the titles carry the year and the label joins both with an en
    // dash.
    const struct {
        QDate chosen;
        QStringList firstAndLast; // month titles
        QString label;
    } cases[] = {
        {QDate(2027, 7, 1), {"July 2027", "June 2028"}, QString::fromUtf8("2027\u20132028")},
        {QDate(2027, 12, 31), {"December 2027", "November 2028"}, QString::fromUtf8("2027\u20132028")},
        {QDate(2027, 1, 1), {"January", "December"}, "2027"},
        {QDate(2027, 2, 14), {"February 2027", "January 2028"}, QString::fromUtf8("2027\u20132028")},
    };
    for (const auto& c : cases) {
        const QList<CalendarMonthGridData> months = generator.generateYearGrid(c.chosen);
        ASSERT_EQ(months.size(), 12);
        EXPECT_EQ((QStringList{months.first().monthName, months.last().monthName}), c.firstAndLast)
            << c.chosen.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(CalendarGridGenerator::yearLabel(months), c.label);
        // Each month is the one after the last, its days its own.
        for (int i = 0; i < 12; ++i) {
            // Counts from the 1st because addMonths cuts the day to the length of the target
            // month: 31 December 2027 plus two months would be 29 February 2028.
            const QDate first = QDate(c.chosen.year(), c.chosen.month(), 1).addMonths(i);
            EXPECT_EQ(months[i].yearString, QString::number(first.year()));
            const CalendarDayData* firstDay = nullptr;
            // The 1st lies in the first week, possibly after days of the previous month, so the
            // first cell with isCurrentMonth set must be it.
            for (const CalendarDayData& day : months[i].weeks.first()) {
                if (day.isCurrentMonth && !firstDay)
                    firstDay = &day;
            }
            ASSERT_TRUE(firstDay);
            EXPECT_EQ(firstDay->date, first);
        }
    }
}

// Grids of different locales made at once on several threads (pages are
// printed in the background) keep their own names.
TEST(CalendarGridGenerator, GridsMadeOnSeveralThreadsKeepTheirNames)
{
    const CalendarGridGenerator english(unitedStates);
    const CalendarGridGenerator german(germany);
    const auto expected = [](const CalendarGridGenerator& g) {
        QStringList names;
        for (const auto& month : g.generateYearGrid(QDate(2024, 1, 1)))
            names << month.monthName + month.weekdayHeaders.join(QString());
        return names;
    };
    const QStringList englishNames = expected(english);
    const QStringList germanNames = expected(german);
    std::atomic<int> mixed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is copied because the loop goes on changing it while the thread runs; the rest is
        // captured by reference and outlives the threads. Odd t takes German and even t English,
        // four threads each on a shared generator.
        threads.emplace_back([&, t] {
            const CalendarGridGenerator& g = t % 2 ? german : english;
            const QStringList& want = t % 2 ? germanNames : englishNames;
            for (int i = 0; i < 50; ++i) {
                if (expected(g) != want)
                    ++mixed;
            }
        });
    }
    // Joining comes before the count is read, and a std::thread destroyed while still joinable
    // would end the program.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mixed.load(), 0);
}

} // namespace
