#include "calendar/YearlyCalendarGridView.h"

#include "calendar/CalendarGridMetrics.h"
#include "calendar/CalendarText.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The measured parts of one month box, all in canvas units.
struct BoxMeasure {
    double contentWidth = 0;
    double height = 0;
};

struct YearStyles {
    CalendarTextStyle label;
    CalendarTextStyle title; // also the weekday row
    CalendarTextStyle days;
};

// Width of a cell: at least the day column, wider only for a wider text.
double cellWidth(const CalendarTextStyle& style, const QString& text, double minimum)
{
    return std::max(minimum, style.width(text));
}

BoxMeasure measureBox(const CalendarMonthGridData& month, const YearStyles& styles, const YearGridMetrics& m,
                      double dividerHeight)
{
    double weekdayRow = 0;
    for (const QString& header : month.weekdayHeaders)
        weekdayRow += cellWidth(styles.title, header, m.dayColumnWidth);
    double widestWeek = 0;
    for (const QList<CalendarDayData>& week : month.weeks) {
        double width = std::max<qsizetype>(week.size() - 1, 0) * m.dayGap;
        for (const CalendarDayData& day : week)
            width += cellWidth(styles.days, day.dayString, m.dayColumnWidth);
        widestWeek = std::max(widestWeek, width);
    }
    BoxMeasure box;
    box.contentWidth = std::max({m.boxMinContentWidth, styles.title.width(month.monthName), weekdayRow,
                                 widestWeek});
    const double weekdayHeight = month.weekdayHeaders.isEmpty() ? 0 : styles.title.lineHeight();
    const qsizetype rows = month.weeks.size();
    const double daysHeight = rows * styles.days.lineHeight() + std::max<qsizetype>(rows - 1, 0) * m.dayGap;
    // Title, separator, weekday row and day rows, stacked with the stack spacing.
    box.height = styles.title.lineHeight() + m.stackSpacing + dividerHeight + m.stackSpacing + weekdayHeight
        + m.stackSpacing + daysHeight + 2 * m.boxPadding;
    return box;
}

} // namespace

void YearlyCalendarGridView::paint(QPainter& painter, const QRectF& offered, double unit, QPointF offset) const
{
    const QSizeF size(config.size.width() * unit, config.size.height() * unit);
    if (isOpaque)
        painter.fillRect(offered, Qt::white);
    if (!(size.width() > 0) || !(size.height() > 0))
        return;

    const QRectF frame(offered.center() - QPointF(size.width() / 2, size.height() / 2) + offset, size);
    const QPaintDevice* device = painter.device();
    const int columns = std::max(config.columns, 1);
    const YearGridMetrics m = yearGridMetrics(size, columns, unit);
    const double spacing = calendarDefaultSpacing * unit;
    const double dividerHeight = 1.0 * unit;
    const double borderWidth = isOpaque ? 1.0 * unit : 0.0;
    const YearStyles styles{CalendarTextStyle(config.monthAndYear, unit, device),
                            CalendarTextStyle(config.weekDayNames, unit, device),
                            CalendarTextStyle(config.dayNumbers, unit, device)};

    // The grid takes the block's width between its fixed side padding and the
    // spacing beside its two spacers; its columns share what its padding leaves.
    const double gridOuterWidth = std::max(0.0, frame.width() - 2 * m.blockSidePadding - 2 * spacing);
    const double gridLeft = frame.left() + m.blockSidePadding + spacing + m.gridSidePadding;
    const double gridInnerWidth = std::max(0.0, gridOuterWidth - 2 * m.gridSidePadding);
    const double columnWidth = std::max(10.0 * unit, (gridInnerWidth - (columns - 1) * m.columnGap) / columns);

    QList<BoxMeasure> boxes;
    for (const CalendarMonthGridData& month : yearlyGridData)
        boxes << measureBox(month, styles, m, dividerHeight);
    const qsizetype gridRows = (boxes.size() + columns - 1) / columns;
    QList<double> rowHeights(gridRows, 0.0);
    for (qsizetype i = 0; i < boxes.size(); ++i)
        rowHeights[i / columns] = std::max(rowHeights[i / columns], boxes[i].height);
    double gridHeight = 2 * m.gridVerticalPadding + std::max<qsizetype>(gridRows - 1, 0) * m.rowSpacing;
    for (double h : rowHeights)
        gridHeight += h;
    // The block is centred in the frame, overflowing it evenly when too tall.
    const double blockTop = frame.top() + (frame.height() - gridHeight) / 2;

    painter.save();
    painter.setClipRect(frame, Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    QColor otherMonth = config.dayNumbers.color;
    otherMonth.setAlphaF(otherMonth.alphaF() * 0.6f);

    double rowTop = blockTop + m.gridVerticalPadding;
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        const qsizetype gridRow = i / columns;
        const qsizetype gridColumn = i % columns;
        if (gridColumn == 0 && gridRow > 0)
            rowTop += rowHeights[gridRow - 1] + m.rowSpacing;
        const CalendarMonthGridData& month = yearlyGridData[i];
        const BoxMeasure& measure = boxes[i];

        // A box keeps its own width, centred in its column and in its row.
        const double boxWidth = std::max(measure.contentWidth, m.boxMinContentWidth) + 2 * m.boxPadding;
        const double columnLeft = gridLeft + gridColumn * (columnWidth + m.columnGap);
        const QRectF box(columnLeft + (columnWidth - boxWidth) / 2,
                         rowTop + (rowHeights[gridRow] - measure.height) / 2, boxWidth, measure.height);
        const QRectF content = box.adjusted(m.boxPadding, m.boxPadding, -m.boxPadding, -m.boxPadding);

        double y = content.top();
        styles.title.draw(painter, QRectF(content.left(), y, content.width(), styles.title.lineHeight()),
                 month.monthName, config.weekDayNames.color);
        y += styles.title.lineHeight() + m.stackSpacing;
        painter.fillRect(QRectF(content.left(), y, content.width(), dividerHeight), config.separatorColor);
        y += dividerHeight + m.stackSpacing;

        double rowWidth = 0;
        for (const QString& header : month.weekdayHeaders)
            rowWidth += cellWidth(styles.title, header, m.dayColumnWidth);
        double x = content.center().x() - rowWidth / 2;
        for (const QString& header : month.weekdayHeaders) {
            const double w = cellWidth(styles.title, header, m.dayColumnWidth);
            styles.title.draw(painter, QRectF(x, y, w, styles.title.lineHeight()), header,
                     config.weekDayNames.color);
            x += w;
        }
        if (!month.weekdayHeaders.isEmpty())
            y += styles.title.lineHeight();
        y += m.stackSpacing;

        for (const QList<CalendarDayData>& week : month.weeks) {
            double width = std::max<qsizetype>(week.size() - 1, 0) * m.dayGap;
            for (const CalendarDayData& day : week)
                width += cellWidth(styles.days, day.dayString, m.dayColumnWidth);
            x = content.center().x() - width / 2;
            for (const CalendarDayData& day : week) {
                const double w = cellWidth(styles.days, day.dayString, m.dayColumnWidth);
                styles.days.draw(painter, QRectF(x, y, w, styles.days.lineHeight()), day.dayString,
                         day.isCurrentMonth ? config.dayNumbers.color : otherMonth);
                x += w + m.dayGap;
            }
            y += styles.days.lineHeight() + m.dayGap;
        }

        if (borderWidth > 0) {
            QPen pen(Qt::black, borderWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
            pen.setMiterLimit(10);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            const double inset = borderWidth / 2;
            painter.drawRect(box.adjusted(inset, inset, -inset, -inset));
        }
    }

    // The year beside the grid, centred on the block's height.
    const QString label = yearlyGridData.isEmpty() ? QStringLiteral("Year") : yearlyGridData.first().yearString;
    const double labelWidth = styles.label.width(label);
    const double labelHeight = styles.label.lineHeight();
    const double centreY = blockTop + gridHeight / 2;
    const auto drawLabel = [&](QRectF box, double degrees) {
        painter.save();
        painter.translate(box.center());
        painter.rotate(degrees);
        styles.label.draw(painter, QRectF(-box.width() / 2, -box.height() / 2, box.width(), box.height()), label,
                 config.monthAndYear.color);
        painter.restore();
    };
    if (isOpaque) {
        const double inset = config.monthAndYear.fontSize * unit * 0.5;
        drawLabel(QRectF(frame.left() + inset, centreY - labelHeight / 2, labelWidth, labelHeight), -90);
        drawLabel(QRectF(frame.right() - inset - labelWidth, centreY - labelHeight / 2, labelWidth, labelHeight), 90);
    } else {
        const QPointF shift(config.yearShift.width() * unit, config.yearShift.height() * unit);
        drawLabel(QRectF(QPointF(frame.left(), centreY - labelHeight / 2) + shift, QSizeF(labelWidth, labelHeight)),
                  0);
    }
    painter.restore();
}
