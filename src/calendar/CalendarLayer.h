#pragma once

#include "calendar/CalendarProject.h"
#include "calendar/CalendarTemplateStyle.h"

#include <QDate>
#include <QLocale>
#include <QSizeF>

#include <functional>
#include <optional>

class QPainter;
struct QMRFFile;

// What one window tells its canvas, and every page it renders, about its
// calendar: the project as decided when the document was opened, the first
// month chosen in the calendar setup (none until chosen) and the locale of the
// grids' names and first day of the week.
struct CalendarPageSetup {
    CalendarProject project;
    std::optional<QDate> startDate;
    QLocale locale;
};

// What the page of an open document shows.
enum class CalendarPageContent {
    panel,              // the panel content only
    loadingPage,        // a calendar project without a start month yet
    monthGrid,          // a month grid filling the page, the panel's sites over it
    yearGrid,           // a year grid filling the page, the panel's sites over it
    panelWithMonthGrid, // the panel with a month grid over it
    panelWithYearGrid,  // the panel with a year grid over it
};

CalendarPageContent calendarPageContent(const CalendarProject& project, bool hasStartDate);
CalendarPageContent calendarPageContent(const CalendarPageSetup& setup);

// Whether the page shows its panel content: alone, over a grid or under one.
bool calendarShowsPanelContent(CalendarPageContent content);

// Whether the grid is the page's ground, drawn before the panel content: a
// blank's grid fills the page, and what the user adds to it lies on top.
bool calendarGridUnderPanel(CalendarPageContent content);

// The style of the page `panelIndex` of `document`: the configurations sized
// to it and the template's styles.
CalendarStyle calendarStyle(const CalendarPageSetup& setup, const QMRFFile& document, int panelIndex);

// Canvas units per point of a page drawn at `canvasSize` (its resolution / 72);
// 1 when the page has no size.
double calendarUnitScale(const QMRFFile& document, int panelIndex, QSizeF canvasSize);

// A white page with "Loading Calendar..." in its middle.
void paintCalendarLoadingPage(QPainter& painter, QSizeF canvasSize, double unit);

// Draws the calendar layer alone: the loading page, an opaque grid for under
// the panel content, a grid for over it, or nothing when the page shows only
// its panel.
void paintCalendarLayer(QPainter& painter, QSizeF canvasSize, const QMRFFile& document, int panelIndex,
                        const CalendarPageSetup& setup);

// Draws the page content of an open document with its calendar layer onto a
// canvas of `canvasSize` (canvas units, origin at the top left): the loading
// page, or the panel through `paintPanel` (every site of it, the texts the
// user adds to a template as well) over or under its grid.
void paintCalendarPage(QPainter& painter, QSizeF canvasSize, const QMRFFile& document, int panelIndex,
                       const CalendarPageSetup& setup, const std::function<void(QPainter&)>& paintPanel);
