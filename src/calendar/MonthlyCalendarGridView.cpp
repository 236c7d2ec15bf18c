#include "calendar/MonthlyCalendarGridView.h"

#include "calendar/CalendarGridMetrics.h"
#include "calendar/CalendarText.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>


void MonthlyCalendarGridView::paint(QPainter& painter, const QRectF& offered, double unit, QPointF offset) const
{
    const QSizeF size(config.size.width() * unit, config.size.height() * unit);
    if (isOpaque)
        painter.fillRect(offered, Qt::white);
    if (!(size.width() > 0) || !(size.height() > 0))
        return;

    const QRectF frame(offered.center() - QPointF(size.width() / 2, size.height() / 2) + offset, size);
    const QPaintDevice* device = painter.device();
    const MonthGridMetrics m = monthGridMetrics(size, totalColumns, unit);
    const double spacing = calendarDefaultSpacing * unit;

    const CalendarTextStyle heading(config.monthAndYear, unit, device);
    const CalendarTextStyle weekday(config.weekDayNames, unit, device);
    const CalendarTextStyle days(config.dayNumbers, unit, device);

    // Heights of the column's parts, top to bottom.
    const double headingHeight = heading.lineHeight() + 2 * m.headingPadding;
    const double weekdayHeight = gridData.weekdayHeaders.isEmpty() ? 0 : weekday.lineHeight();
    const double rowHeight = std::max(m.minCellHeight, days.lineHeight());
    const qsizetype rows = gridData.weeks.size();
    const double daysHeight = rows * rowHeight + std::max<qsizetype>(rows - 1, 0) * m.spacing + 2 * m.spacing;
    // The trailing spacer takes what is left; when nothing is left the
    // column is centred on the frame and clipped to it.
    const double columnHeight = headingHeight + spacing + weekdayHeight + spacing + daysHeight + spacing;
    double y = frame.top() + std::min(0.0, (frame.height() - columnHeight) / 2);

    painter.save();
    painter.setClipRect(frame, Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    const double left = frame.left() + m.sidePadding;
    const double innerWidth = std::max(0.0, frame.width() - 2 * m.sidePadding);

    // Heading: month and year together in the middle, or at either edge.
    {
        const QString& month = gridData.monthName;
        const QString& year = gridData.yearString;
        const double top = y + m.headingPadding;
        const double monthWidth = heading.width(month);
        const double yearWidth = heading.width(year);
        QRectF monthBox, yearBox;
        if (config.monthAndYear.isCentered) {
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
        y += headingHeight + spacing;
    }

    // Weekday names share the row's width equally.
    if (const qsizetype count = gridData.weekdayHeaders.size(); count > 0) {
        const double width = innerWidth / count;
        for (qsizetype i = 0; i < count; ++i) {
            weekday.draw(painter, QRectF(left + i * width, y, width, weekday.lineHeight()),
                     gridData.weekdayHeaders[i], config.weekDayNames.color);
        }
    }
    y += weekdayHeight + spacing;

    // Day rows: neighbouring months' days at 60 %, blank fillers show nothing.
    y += m.spacing;
    const double radius = 4 * unit;
    QColor otherMonth = config.dayNumbers.color;
    otherMonth.setAlphaF(otherMonth.alphaF() * 0.6f);
    for (const QList<CalendarDayData>& week : gridData.weeks) {
        const qsizetype count = week.size();
        const double cellWidth = count > 0 ? std::max(0.0, (innerWidth - (count - 1) * m.spacing) / count) : 0;
        for (qsizetype i = 0; i < count; ++i) {
            const CalendarDayData& day = week[i];
            if (day.dayString.isEmpty())
                continue;
            const QRectF cell(left + i * (cellWidth + m.spacing), y, cellWidth, rowHeight);
            painter.save();
            QPainterPath rounded;
            rounded.addRoundedRect(cell, radius, radius);
            painter.setClipPath(rounded, Qt::IntersectClip);
            days.draw(painter, cell, day.dayString, day.isCurrentMonth ? config.dayNumbers.color : otherMonth);
            painter.restore();
        }
        y += rowHeight + m.spacing;
    }
    painter.restore();
}
