#include "calendar/YearlyCalendarGridView.h"

#include "calendar/CalendarGridGenerator.h"
#include "calendar/CalendarGridMetrics.h"
#include "calendar/CalendarGridPainting.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The measured parts of one month box, all in canvas units.
struct BoxMeasure {
    double contentWidth = 0;
    double height = 0;
};

// Width of a cell: at least the day column, wider only for a wider text.
double cellWidth(const CalendarTextStyle& style, const QString& text, double minimum)
{
    return std::max(minimum, style.width(text));
}

BoxMeasure measureBox(const CalendarMonthGridData& month, const CalendarGridTexts& texts, const YearGridMetrics& m,
                      double dividerHeight)
{
    double weekdayRow = 0;
    for (const QString& header : month.weekdayHeaders)
        weekdayRow += cellWidth(texts.weekday, header, m.dayColumnWidth);
    double widestWeek = 0;
    for (const QList<CalendarDayData>& week : month.weeks) {
        double width = std::max<qsizetype>(week.size() - 1, 0) * m.dayGap;
        for (const CalendarDayData& day : week)
            width += cellWidth(texts.days, day.dayString, m.dayColumnWidth);
        widestWeek = std::max(widestWeek, width);
    }
    BoxMeasure box;
    box.contentWidth = std::max({m.boxMinContentWidth, texts.weekday.width(month.monthName), weekdayRow,
                                 widestWeek});
    const double weekdayHeight = month.weekdayHeaders.isEmpty() ? 0 : texts.weekday.lineHeight();
    const qsizetype rows = month.weeks.size();
    const double daysHeight = rows * texts.days.lineHeight() + std::max<qsizetype>(rows - 1, 0) * m.dayGap;
    // Title, separator, weekday row and day rows, stacked with the stack spacing.
    box.height = texts.weekday.lineHeight() + m.stackSpacing + dividerHeight + m.stackSpacing + weekdayHeight
        + m.stackSpacing + daysHeight + 2 * m.boxPadding;
    return box;
}

// The year laid out in a frame of `size` canvas units.
struct YearLayout {
    YearGridMetrics m;
    int columns = 1;
    double spacing = 0;
    double dividerHeight = 0;
    double gridInset = 0;    // from the frame's leading edge to the first column
    double columnWidth = 0;
    QList<BoxMeasure> boxes;
    QList<double> rowHeights;
    double gridHeight = 0;
    // Over a template the year takes a line of its own above the grid (below
    // when its shift points down): laid over the months it would hide days.
    double labelBand = 0;
    QSizeF needed;

    YearLayout(const YearlyCalendarGridView& view, const CalendarGridTexts& texts, QSizeF size, double unit)
        : m(yearGridMetrics(size, std::max(view.config.columns, 1), unit))
        , columns(std::max(view.config.columns, 1))
        , spacing(calendarDefaultSpacing * unit)
        , dividerHeight(1.0 * unit)
    {
        // The grid takes the block's width between its fixed side padding and
        // the spacing beside its two spacers; its columns share what its
        // padding leaves.
        const double gridOuterWidth = std::max(0.0, size.width() - 2 * m.blockSidePadding - 2 * spacing);
        gridInset = m.blockSidePadding + spacing + m.gridSidePadding;
        const double gridInnerWidth = std::max(0.0, gridOuterWidth - 2 * m.gridSidePadding);
        columnWidth = std::max(10.0 * unit, (gridInnerWidth - (columns - 1) * m.columnGap) / columns);

        for (const CalendarMonthGridData& month : view.yearlyGridData)
            boxes << measureBox(month, texts, m, dividerHeight);
        const qsizetype gridRows = (boxes.size() + columns - 1) / columns;
        rowHeights = QList<double>(gridRows, 0.0);
        double widestBox = 0;
        for (qsizetype i = 0; i < boxes.size(); ++i) {
            rowHeights[i / columns] = std::max(rowHeights[i / columns], boxes[i].height);
            widestBox = std::max(widestBox, boxWidth(boxes[i]));
        }
        gridHeight = 2 * m.gridVerticalPadding + std::max<qsizetype>(gridRows - 1, 0) * m.rowSpacing;
        for (double h : rowHeights)
            gridHeight += h;
        if (!view.isOpaque)
            labelBand = texts.heading.lineHeight() + m.rowSpacing;
        // Boxes wider than their column would run into their neighbours.
        const double tooWide = std::max(0.0, widestBox - columnWidth) * columns;
        needed = QSizeF(size.width() + tooWide, gridHeight + labelBand);
    }

    // A box keeps its own width, centred in its column.
    double boxWidth(const BoxMeasure& box) const
    {
        return std::max(box.contentWidth, m.boxMinContentWidth) + 2 * m.boxPadding;
    }
};

} // namespace

void YearlyCalendarGridView::paint(QPainter& painter, const QRectF& offered, double unit, QPointF offset) const
{
    CalendarGridCanvas canvas(painter, offered, config.size, unit, offset, isOpaque);
    if (canvas.isEmpty())
        return;
    const CalendarGridTexts texts(config.monthAndYear, config.weekDayNames, config.dayNumbers, unit,
                                  painter.device());
    const double scale = canvas.fitScale([&](QSizeF size) { return YearLayout(*this, texts, size, unit).needed; });
    const QRectF frame = canvas.scaledFrame(scale);
    const YearLayout layout(*this, texts, frame.size(), unit);
    const YearGridMetrics& m = layout.m;
    const int columns = layout.columns;
    const double borderWidth = isOpaque ? 1.0 * unit : 0.0;
    const bool labelBelow = config.yearShift.height() > 0;

    // The block (the grid and the year's line over a template) is centred in the frame.
    const double blockTop = frame.top() + (frame.height() - layout.needed.height()) / 2;
    const double gridTop = blockTop + (labelBelow ? 0 : layout.labelBand);
    const double gridLeft = frame.left() + layout.gridInset;
    const QColor otherMonth = neighbourMonthColor(config.dayNumbers.color);

    double rowTop = gridTop + m.gridVerticalPadding;
    for (qsizetype i = 0; i < layout.boxes.size(); ++i) {
        const qsizetype gridRow = i / columns;
        const qsizetype gridColumn = i % columns;
        if (gridColumn == 0 && gridRow > 0)
            rowTop += layout.rowHeights[gridRow - 1] + m.rowSpacing;
        const CalendarMonthGridData& month = yearlyGridData[i];
        const BoxMeasure& measure = layout.boxes[i];

        // A box keeps its own width, centred in its column and in its row.
        const double boxWidth = layout.boxWidth(measure);
        const double columnLeft = gridLeft + gridColumn * (layout.columnWidth + m.columnGap);
        const QRectF box(columnLeft + (layout.columnWidth - boxWidth) / 2,
                         rowTop + (layout.rowHeights[gridRow] - measure.height) / 2, boxWidth, measure.height);
        const QRectF content = box.adjusted(m.boxPadding, m.boxPadding, -m.boxPadding, -m.boxPadding);

        const CalendarTextStyle& title = texts.weekday;
        double y = content.top();
        title.draw(painter, QRectF(content.left(), y, content.width(), title.lineHeight()), month.monthName,
                   config.weekDayNames.color);
        y += title.lineHeight() + m.stackSpacing;
        painter.fillRect(QRectF(content.left(), y, content.width(), layout.dividerHeight), config.separatorColor);
        y += layout.dividerHeight + m.stackSpacing;

        double rowWidth = 0;
        for (const QString& header : month.weekdayHeaders)
            rowWidth += cellWidth(title, header, m.dayColumnWidth);
        double x = content.center().x() - rowWidth / 2;
        for (const QString& header : month.weekdayHeaders) {
            const double w = cellWidth(title, header, m.dayColumnWidth);
            title.draw(painter, QRectF(x, y, w, title.lineHeight()), header, config.weekDayNames.color);
            x += w;
        }
        if (!month.weekdayHeaders.isEmpty())
            y += title.lineHeight();
        y += m.stackSpacing;

        for (const QList<CalendarDayData>& week : month.weeks) {
            double width = std::max<qsizetype>(week.size() - 1, 0) * m.dayGap;
            for (const CalendarDayData& day : week)
                width += cellWidth(texts.days, day.dayString, m.dayColumnWidth);
            x = content.center().x() - width / 2;
            for (const CalendarDayData& day : week) {
                const double w = cellWidth(texts.days, day.dayString, m.dayColumnWidth);
                texts.days.draw(painter, QRectF(x, y, w, texts.days.lineHeight()), day.dayString,
                                day.isCurrentMonth ? config.dayNumbers.color : otherMonth);
                x += w + m.dayGap;
            }
            y += texts.days.lineHeight() + m.dayGap;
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

    // The year beside the grid, centred on the grid's height.
    const QString label = CalendarGridGenerator::yearLabel(yearlyGridData);
    const double labelWidth = texts.heading.width(label);
    const double labelHeight = texts.heading.lineHeight();
    const double centreY = gridTop + layout.gridHeight / 2;
    const auto drawLabel = [&](QRectF box, double degrees) {
        painter.save();
        painter.translate(box.center());
        painter.rotate(degrees);
        texts.heading.draw(painter, QRectF(-box.width() / 2, -box.height() / 2, box.width(), box.height()), label,
                           config.monthAndYear.color);
        painter.restore();
    };
    if (isOpaque) {
        // Turned upright, each in the middle of the strip beside the months:
        // a label of two years, longer than one, stays clear of them too.
        const double strip = layout.gridInset;
        const auto uprightAt = [&](double centreX) {
            return QRectF(centreX - labelWidth / 2, centreY - labelHeight / 2, labelWidth, labelHeight);
        };
        drawLabel(uprightAt(frame.left() + strip / 2), -90);
        drawLabel(uprightAt(frame.right() - strip / 2), 90);
    } else {
        // On its own line, centred over the months, which are centred in
        // the frame; the shift only says whether above or below them.
        const double gridCentre = gridLeft + (columns * layout.columnWidth + (columns - 1) * m.columnGap) / 2;
        const double x = std::clamp(gridCentre - labelWidth / 2, frame.left(),
                                    std::max(frame.left(), frame.right() - labelWidth));
        const double top = labelBelow ? gridTop + layout.gridHeight + m.rowSpacing : blockTop;
        drawLabel(QRectF(x, top, labelWidth, labelHeight), 0);
    }
}
