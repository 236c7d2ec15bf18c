/*
 * Builds month grids as rows of seven days, with names and week start taken from the locale.
 * generateMonthGrid fills one running row with the previous month's last days, the month's own
 * days and the next month's first days, then adds blank rows up to six. generateYearGrid calls it
 * for twelve consecutive months, and yearLabel reads the year strings of the result. Weekday
 * arithmetic counts from Sunday = 1, converted wherever Qt's numbering enters or leaves.
 */
#include "calendar/CalendarGridGenerator.h"

#include <cstdlib>

namespace {

constexpr int rowsPerGrid = 6;
constexpr int daysPerRow = 7;

// Qt counts Monday = 1 ... Sunday = 7; the grid counts Sunday = 1 ... Saturday = 7.
int sundayBased(int qtDayOfWeek)
{
    // Sunday gives 7 % 7 + 1 = 1 and Monday 1 % 7 + 1 = 2; qtDayOfWeek is the inverse.
    return qtDayOfWeek % 7 + 1;
}

int qtDayOfWeek(int sundayBasedDay)
{
    return sundayBasedDay == 1 ? 7 : sundayBasedDay - 1;
}

} // namespace

CalendarGridGenerator::CalendarGridGenerator()
    : CalendarGridGenerator(QLocale())
{
}

CalendarGridGenerator::CalendarGridGenerator(QLocale locale, TodayFunction today)
    : m_locale(std::move(locale))
    , m_today(std::move(today))
{
}

QDate CalendarGridGenerator::today() const
{
    return m_today ? m_today() : QDate::currentDate();
}

int CalendarGridGenerator::firstWeekday() const
{
    return sundayBased(int(m_locale.firstDayOfWeek()));
}

QStringList CalendarGridGenerator::weekdayHeaders(bool veryShortSymbols) const
{
    const QLocale::FormatType format = veryShortSymbols ? QLocale::NarrowFormat : QLocale::LongFormat;
    QStringList headers;
    const int first = firstWeekday();
    // The remainder wraps the week: with Monday first (2), i = 6 gives (1 + 6) % 7 + 1 = 1,
    // Sunday.
    for (int i = 0; i < daysPerRow; ++i)
        headers << m_locale.standaloneDayName(qtDayOfWeek((first - 1 + i) % 7 + 1), format);
    return headers;
}

CalendarMonthGridData CalendarGridGenerator::generateMonthGrid(QDate date, bool veryShortSymbols) const
{
    if (!date.isValid())
        return CalendarMonthGridData::errorGrid();
    const QDate first(date.year(), date.month(), 1);
    if (!first.isValid())
        return CalendarMonthGridData::errorGrid();

    CalendarMonthGridData grid;
    grid.monthName = m_locale.standaloneMonthName(date.month(), QLocale::LongFormat);
    // Padded to four digits with the sign dropped: year 33 gives "0033".
    grid.yearString = QStringLiteral("%1").arg(std::abs(date.year()), 4, 10, QLatin1Char('0'));
    grid.weekdayHeaders = weekdayHeaders(veryShortSymbols);

    // Read once per grid, so midnight passing during the build cannot mark two days as today.
    const QDate now = today();
    const auto day = [&now](QDate d, bool currentMonth) {
        return CalendarDayData{QUuid::createUuid(), QString::number(d.day()), d, currentMonth, d == now};
    };

    QList<CalendarDayData> row;
    const auto closeRowWhenFull = [&grid, &row] {
        if (row.size() == daysPerRow) {
            grid.weeks << row;
            row.clear();
        }
    };

    // Adding 7 keeps the difference from going negative: a month starting on Sunday (1) in a
    // Monday-first week (2) gives (1 - 2 + 7) % 7 = 6 leading days. The result is at most 6, so
    // these days never fill the row.
    const int leading = (sundayBased(first.dayOfWeek()) - firstWeekday() + 7) % 7;
    if (leading > 0) {
        const QDate previous = first.addMonths(-1);
        if (!previous.isValid())
            return CalendarMonthGridData::errorGrid();
        const int previousDays = previous.daysInMonth();
        for (int i = 0; i < leading; ++i) {
            const QDate d(previous.year(), previous.month(), previousDays - leading + 1 + i);
            if (d.isValid())
                row << day(d, false);
        }
    }
    for (int n = 1; n <= first.daysInMonth(); ++n) {
        const QDate d(first.year(), first.month(), n);
        if (!d.isValid())
            continue;
        row << day(d, true);
        closeRowWhenFull();
    }
    // An empty row means the month ended exactly at a week's end and needs no days of the next
    // one.
    if (!row.isEmpty()) {
        const QDate next = first.addMonths(1);
        if (!next.isValid())
            return CalendarMonthGridData::errorGrid();
        const int missing = daysPerRow - int(row.size());
        for (int n = 1; n <= missing; ++n) {
            const QDate d(next.year(), next.month(), n);
            if (d.isValid())
                row << day(d, false);
        }
        grid.weeks << row;
    }
    // Six leading days and 31 own days still fit in six rows, so the grid only ever needs filling
    // up. Blank cells carry an invalid date and empty text, but an id of their own.
    while (grid.weeks.size() < rowsPerGrid) {
        QList<CalendarDayData> blanks;
        for (int i = 0; i < daysPerRow; ++i)
            blanks << CalendarDayData{QUuid::createUuid(), {}, {}, false, false};
        grid.weeks << blanks;
    }
    return grid;
}

QList<CalendarMonthGridData> CalendarGridGenerator::generateYearGrid(QDate date) const
{
    QList<CalendarMonthGridData> months;
    if (!date.isValid())
        return months;
    // Counting from the 1st keeps addMonths from shortening the day in shorter months.
    const QDate start(date.year(), date.month(), 1);
    for (int i = 0; i < 12; ++i) {
        const QDate first = start.addMonths(i);
        if (first.isValid())
            months << generateMonthGrid(first, true);
    }
    // The last month's year decides whether names need a year, so this waits until all months are
    // built.
    if (months.size() > 1 && months.first().yearString != months.last().yearString) {
        for (CalendarMonthGridData& month : months) {
            if (!month.isErrorGrid())
                month.monthName += QLatin1Char(' ') + month.yearString;
        }
    }
    return months;
}

QString CalendarGridGenerator::yearLabel(const QList<CalendarMonthGridData>& months)
{
    // generateYearGrid returns an empty list for an invalid date, which ends up here.
    if (months.isEmpty())
        return QStringLiteral("Year");
    const QString& first = months.first().yearString;
    const QString& last = months.last().yearString;
    return first == last ? first : first + QChar(0x2013) + last;
}
