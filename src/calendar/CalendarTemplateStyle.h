#pragma once

#include "calendar/CalendarConfig.h"
#include "calendar/CalendarProject.h"

#include <QList>
#include <QPointF>
#include <QRectF>

#include <optional>

struct QMRFFile;

// The calendar state a canvas draws with: both configurations, sized to the
// page, and the offset of a template's grid from the page's centre. Points.
struct CalendarStyle {
    MonthlyCalendarConfig configMonth = MonthlyCalendarConfig::defaults();
    YearlyCalendarConfig configYear = YearlyCalendarConfig::defaults();
    double calendarXOffset = 0;
    double calendarYOffset = 0;
};

// One row of the template style table. A template replaces the whole
// configuration of its kind. `sizeFactor` and `offset` describe the grid on
// a canvas `sizeFactor` times the page: the grid that size, moved by
// `offset` points from the centre (see templateGridArea for the page).
struct CalendarTemplate {
    QString designCode;
    CalendarKind kind = CalendarKind::none; // monthlyTemplate or yearlyTemplate
    CalendarFormatting monthAndYear;
    CalendarFormatting weekDayNames;
    CalendarFormatting dayNumbers;
    QSizeF sizeFactor;
    // Year templates only.
    QColor separatorColor;
    int columns = 3;
    QSizeF yearShift;
    QPointF offset;
};

// The five templates, in the order their styles are applied.
const QList<CalendarTemplate>& calendarTemplates();

// The page's size in points (layout size / layoutInch × 72), or none for an
// invalid panel index or a document whose layoutInch is not above 0. The
// document's dpi does not enter: a grid looks the same on the page whatever
// resolution the document was made for.
std::optional<QSizeF> calendarPageSize(const QMRFFile& document, int panelIndex);

// The margin every calendar grid keeps from the page's edges, in points: a
// quarter inch, or less on a page too small to spare it.
double calendarPageMargin(QSizeF pageSize);

// Where a template's grid lies on a page of `pageSize` points: the table's
// layout brought down to the page (the offset divided by the size factor),
// the page less a margin a printer leaves blank and less the offset on the
// side the grid moves away from, where the template's artwork stands.
// Nothing of the grid falls off the page, and it keeps to the side of the
// page the template gives it. Empty for an empty page.
QRectF templateGridArea(QSizeF pageSize, const CalendarTemplate& row);

// Sizes both configurations to the page shown less calendarPageMargin on
// every side (unchanged when there is no page size), then applies every template row whose design code the path
// holds (any letter case), a later match overwriting an earlier one. Font
// names become the installed family's own name where there is one.
CalendarStyle applyTemplateCalendarStyle(CalendarStyle style, const QMRFFile* document, int panelIndex,
                                         const std::optional<QString>& path);
