/*
 * Decides what a document's page shows and paints it in the right order. The project's kind and
 * the presence of a start month are reduced to one CalendarPageContent value, and the painting
 * functions branch on that value alone. paintCalendarPage is the entry that combines panel and
 * calendar; it calls paintCalendarLayer before or after the panel callback, and the layer builds
 * the grid data and hands it to a month or year view.
 */
#include "calendar/CalendarLayer.h"

#include "calendar/CalendarFonts.h"
#include "calendar/CalendarGridGenerator.h"
#include "calendar/MonthlyCalendarGridView.h"
#include "calendar/YearlyCalendarGridView.h"
#include "document/QMRFFile.h"

#include <QPainter>

#include <cmath>

namespace {

constexpr int monthTotalColumns = 9;

} // namespace

CalendarPageContent calendarPageContent(const CalendarProject& project, bool hasStartDate)
{
    // Without a start month no grid can be generated, so the kind is not looked at: a calendar
    // project waits on the loading page and other documents show their panel.
    if (!hasStartDate)
        return project.isCalendarProject ? CalendarPageContent::loadingPage : CalendarPageContent::panel;
    switch (project.kind) {
    case CalendarKind::none:
        return CalendarPageContent::panel;
    case CalendarKind::monthly:
        return CalendarPageContent::monthGrid;
    case CalendarKind::yearly:
        return CalendarPageContent::yearGrid;
    case CalendarKind::monthlyTemplate:
        return CalendarPageContent::panelWithMonthGrid;
    case CalendarKind::yearlyTemplate:
        return CalendarPageContent::panelWithYearGrid;
    }
    // Reached only by a value outside the enumerators; the switch has no default, which lets a
    // compiler warn when a new kind is not handled.
    return CalendarPageContent::panel;
}

CalendarPageContent calendarPageContent(const CalendarPageSetup& setup)
{
    return calendarPageContent(setup.project, setup.startDate.has_value());
}

bool calendarShowsPanelContent(CalendarPageContent content)
{
    return content != CalendarPageContent::loadingPage;
}

bool calendarGridUnderPanel(CalendarPageContent content)
{
    return content == CalendarPageContent::monthGrid || content == CalendarPageContent::yearGrid;
}

CalendarStyle calendarStyle(const CalendarPageSetup& setup, const QMRFFile& document, int panelIndex)
{
    return applyTemplateCalendarStyle(CalendarStyle{}, &document, panelIndex, setup.project.path);
}

double calendarUnitScale(const QMRFFile& document, int panelIndex, QSizeF canvasSize)
{
    const std::optional<QSizeF> page = calendarPageSize(document, panelIndex);
    // The negated test also catches a NaN width, and keeps the division below from a zero divisor.
    if (!page || !(page->width() > 0))
        return 1.0;
    // Only the widths are compared: a canvas 1224 wide for a page 612 wide gives 2 units per
    // point.
    const double unit = canvasSize.width() / page->width();
    return std::isfinite(unit) && unit > 0 ? unit : 1.0;
}

void paintCalendarLoadingPage(QPainter& painter, QSizeF canvasSize, double unit)
{
    const QRectF page(QPointF(0, 0), canvasSize);
    painter.fillRect(page, Qt::white);
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(CalendarFonts::font(QFont().family(), 13 * unit, painter.device()));
    painter.setPen(Qt::black);
    painter.drawText(page, Qt::AlignCenter, QStringLiteral("Loading Calendar..."));
    painter.restore();
}

void paintCalendarLayer(QPainter& painter, QSizeF canvasSize, const QMRFFile& document, int panelIndex,
                        const CalendarPageSetup& setup)
{
    const CalendarPageContent content = calendarPageContent(setup);
    const double unit = calendarUnitScale(document, panelIndex, canvasSize);
    const QRectF page(QPointF(0, 0), canvasSize);
    if (content == CalendarPageContent::panel)
        return;
    if (content == CalendarPageContent::loadingPage) {
        paintCalendarLoadingPage(painter, canvasSize, unit);
        return;
    }

    const CalendarStyle style = calendarStyle(setup, document, panelIndex);
    const CalendarGridGenerator generator(setup.locale);
    // The style's offsets are in points and the views draw in canvas units. Only the grids drawn
    // over a panel are given the offset; the page-filling ones stay centred.
    const QPointF offset(style.calendarXOffset * unit, style.calendarYOffset * unit);
    painter.save();
    // Intersecting keeps a clip the caller has already set, for example when only part of the
    // canvas is repainted.
    painter.setClipRect(page, Qt::IntersectClip);
    switch (content) {
    case CalendarPageContent::monthGrid:
        // Dereferencing the start date is valid in each grid case, because calendarPageContent
        // yields a grid only when the date is set.
        MonthlyCalendarGridView{generator.generateMonthGrid(*setup.startDate, false), style.configMonth, true,
                                monthTotalColumns}
            .paint(painter, page, unit);
        break;
    case CalendarPageContent::yearGrid:
        YearlyCalendarGridView{generator.generateYearGrid(*setup.startDate), style.configYear, true}.paint(painter,
                                                                                                         page, unit);
        break;
    case CalendarPageContent::panelWithMonthGrid:
        MonthlyCalendarGridView{generator.generateMonthGrid(*setup.startDate, false), style.configMonth, false,
                                monthTotalColumns}
            .paint(painter, page, unit, offset);
        break;
    case CalendarPageContent::panelWithYearGrid:
        YearlyCalendarGridView{generator.generateYearGrid(*setup.startDate), style.configYear, false}.paint(
            painter, page, unit, offset);
        break;
    case CalendarPageContent::panel:
    case CalendarPageContent::loadingPage:
        break;
    }
    painter.restore();
}

void paintCalendarPage(QPainter& painter, QSizeF canvasSize, const QMRFFile& document, int panelIndex,
                       const CalendarPageSetup& setup, const std::function<void(QPainter&)>& paintPanel)
{
    const CalendarPageContent content = calendarPageContent(setup);
    const bool gridUnder = calendarGridUnderPanel(content);
    // The page-filling grid is opaque, so painting it after the panel would cover the panel's
    // content.
    if (gridUnder)
        paintCalendarLayer(painter, canvasSize, document, panelIndex, setup);
    // An empty std::function throws when called, hence the test; the calendar layer is still
    // painted without a panel callback.
    if (calendarShowsPanelContent(content) && paintPanel)
        paintPanel(painter);
    // This call also serves the two contents without a grid: it paints the loading page, and
    // returns without drawing for a plain panel.
    if (!gridUnder)
        paintCalendarLayer(painter, canvasSize, document, panelIndex, setup);
}
