/*
 * Lays out one month and draws it from top to bottom: heading, weekday names, day rows.
 * MonthLayout does the measuring and draws nothing, so paint can first use it to find the scale at
 * which the month fits and then build it again for the final frame. The drawing code walks down
 * with a running y whose steps must add up to the height MonthLayout computed; a gap changed in
 * one place has to be changed in the other.
 */
#include "calendar/MonthlyCalendarGridView.h"

#include "calendar/CalendarGridMetrics.h"
#include "calendar/CalendarGridPainting.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

// The month laid out in a frame of `size` canvas units.
struct MonthLayout {
    MonthGridMetrics m;
    double spacing = 0;
    double headingHeight = 0;
    double weekdayHeight = 0;
    double rowHeight = 0;
    QSizeF needed; // what the column takes, its side padding included

    MonthLayout(const MonthlyCalendarGridView& view, const CalendarGridTexts& texts, QSizeF size, double unit)
        : m(monthGridMetrics(size, view.totalColumns, unit))
        , spacing(calendarDefaultSpacing * unit)
    {
        const CalendarMonthGridData& grid = view.gridData;
        headingHeight = texts.heading.lineHeight() + 2 * m.headingPadding;
        weekdayHeight = grid.weekdayHeaders.isEmpty() ? 0 : texts.weekday.lineHeight();
        // The gaps between rows number one less than the rows, and a month without weeks must not
        // subtract one. The two extra m.spacing are those paint leaves before the first row and
        // after the last.
        const qsizetype rows = grid.weeks.size();
        // The rows' height is a minimum only while the column fits: they give
        // way to the heading and the weekday names, down to their own text.
        const double fixedHeight = headingHeight + spacing + weekdayHeight + spacing
            + std::max<qsizetype>(rows - 1, 0) * m.spacing + 2 * m.spacing + spacing;
        const double lineHeight = texts.days.lineHeight();
        // With a height of 300, fixed parts of 120 and 6 rows, room is 30. A minCellHeight of 33
        // then gives way to 30, and a line height of 32 would still hold the row at 32. A negative
        // room ends at the line height in the same way.
        const double room = rows > 0 ? (size.height() - fixedHeight) / rows : 0;
        rowHeight = std::max(lineHeight, std::min(m.minCellHeight, room));

        // Month and year side by side; the widest weekday name and day number in every column.
        const double headingWidth = texts.heading.width(grid.monthName) + spacing + texts.heading.width(grid.yearString);
        double widestWeekday = 0;
        for (const QString& header : grid.weekdayHeaders)
            widestWeekday = std::max(widestWeekday, texts.weekday.width(header));
        double daysWidth = 0;
        for (const QList<CalendarDayData>& week : grid.weeks) {
            double widestDay = 0;
            for (const CalendarDayData& day : week)
                widestDay = std::max(widestDay, texts.days.width(day.dayString));
            // Cells of a row are equally wide, so the widest number counts for each of them: 7
            // numbers of at most 14 with gaps of 2 need 7 × 14 + 6 × 2 = 110.
            daysWidth = std::max(daysWidth, week.size() * widestDay + std::max<qsizetype>(week.size() - 1, 0) * m.spacing);
        }
        const double innerWidth = std::max({headingWidth, grid.weekdayHeaders.size() * widestWeekday, daysWidth});
        // May exceed the size passed in; that excess is what tells the caller to draw the month
        // smaller.
        needed = QSizeF(innerWidth + 2 * m.sidePadding, fixedHeight + rows * rowHeight);
    }
};

} // namespace

void MonthlyCalendarGridView::paint(QPainter& painter, const QRectF& offered, double unit, QPointF offset) const
{
    CalendarGridCanvas canvas(painter, offered, config.size, unit, offset, isOpaque);
    if (canvas.isEmpty())
        return;
    const CalendarGridTexts texts(config.monthAndYear, config.weekDayNames, config.dayNumbers, unit,
                                  painter.device());
    // The callback measures the month at a trial size, because paddings and row heights change
    // with the frame and the need cannot be worked out once for all sizes.
    const double scale = canvas.fitScale([&](QSizeF size) { return MonthLayout(*this, texts, size, unit).needed; });
    const QRectF frame = canvas.scaledFrame(scale);
    // Measured again for the frame actually used, so that the positions below agree with
    // layout.needed.
    const MonthLayout layout(*this, texts, frame.size(), unit);
    const MonthGridMetrics& m = layout.m;
    const double spacing = layout.spacing;

    // The column sits at the top; the trailing spacer takes what is left.
    double y = frame.top() + std::min(0.0, (frame.height() - layout.needed.height()) / 2);
    const double left = frame.left() + m.sidePadding;
    const double innerWidth = std::max(0.0, frame.width() - 2 * m.sidePadding);

    // Heading: month and year together in the middle, or at either edge.
    {
        const CalendarTextStyle& heading = texts.heading;
        const QString& month = gridData.monthName;
        const QString& year = gridData.yearString;
        const double top = y + m.headingPadding;
        const double monthWidth = heading.width(month);
        const double yearWidth = heading.width(year);
        QRectF monthBox, yearBox;
        if (config.monthAndYear.isCentered) {
            // In an inner width of 200, a month of 60, a gap of 8 and a year of 40 make 108, so
            // the pair starts 46 from the left.
            const double together = monthWidth + spacing + yearWidth;
            const double start = left + (innerWidth - together) / 2;
            monthBox = QRectF(start, top, monthWidth, heading.lineHeight());
            yearBox = QRectF(start + monthWidth + spacing, top, yearWidth, heading.lineHeight());
        } else {
            monthBox = QRectF(left, top, monthWidth, heading.lineHeight());
            yearBox = QRectF(left + innerWidth - yearWidth, top, yearWidth, heading.lineHeight());
        }
        heading.draw(painter, monthBox, month, config.monthAndYear.color);
        heading.draw(painter, yearBox, year, config.monthAndYear.color);
        // headingHeight already holds the padding above and below the text, so top must not be
        // carried over into y.
        y += layout.headingHeight + spacing;
    }

    // Weekday names share the row's width equally.
    if (const qsizetype count = gridData.weekdayHeaders.size(); count > 0) {
        const double width = innerWidth / count;
        for (qsizetype i = 0; i < count; ++i) {
            texts.weekday.draw(painter, QRectF(left + i * width, y, width, texts.weekday.lineHeight()),
                               gridData.weekdayHeaders[i], config.weekDayNames.color);
        }
    }
    // Runs without weekday names too: their height is then 0, but the gap remains, as it does in
    // fixedHeight.
    y += layout.weekdayHeight + spacing;

    // Day rows: neighbouring months' days at 60 %, blank fillers show nothing.
    y += m.spacing;
    const double radius = 4 * unit;
    const QColor otherMonth = neighbourMonthColor(config.dayNumbers.color);
    for (const QList<CalendarDayData>& week : gridData.weeks) {
        const qsizetype count = week.size();
        // An inner width of 222 with 7 days and gaps of 2 gives (222 - 12) / 7 = 30. An empty week
        // would otherwise divide by zero.
        const double cellWidth = count > 0 ? std::max(0.0, (innerWidth - (count - 1) * m.spacing) / count) : 0;
        for (qsizetype i = 0; i < count; ++i) {
            const CalendarDayData& day = week[i];
            // Skipping is harmless to the other days, since each cell's place comes from its
            // index.
            if (day.dayString.isEmpty())
                continue;
            const QRectF cell(left + i * (cellWidth + m.spacing), y, cellWidth, layout.rowHeight);
            // The clip belongs to this cell alone. Without the restore, the next cell's clip would
            // be intersected with it and its number would vanish.
            painter.save();
            QPainterPath rounded;
            rounded.addRoundedRect(cell, radius, radius);
            // Intersecting keeps a clip that is already set on the painter in force.
            painter.setClipPath(rounded, Qt::IntersectClip);
            texts.days.draw(painter, cell, day.dayString, day.isCurrentMonth ? config.dayNumbers.color : otherMonth);
            painter.restore();
        }
        y += layout.rowHeight + m.spacing;
    }
}
