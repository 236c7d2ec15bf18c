#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include "document/DesignMarks.h"
#include "document/QMRFFile.h"

#include <optional>

// Which calendar layer a document gets, from its file path.
enum class CalendarKind : quint8 {
    none = 0,            // not a calendar, or a calendar whose path names no known kind
    monthly = 1,         // a month grid filling the page, the page content over it
    yearly = 2,          // a year grid filling the page, the page content over it
    monthlyTemplate = 3, // the page content with a month grid over it
    yearlyTemplate = 4,  // the page content with a year grid over it
};

// Case-insensitive: under one of the two calendar folders, "monthly" or
// "yearly" in the path, else a template's design code.
CalendarKind calendarKind(const std::optional<QString>& path);
// Case-sensitive: the path holds a template's design code (wherever it lies):
// its artwork is drawn with the grid over it.
bool isCalendarGridTemplate(const std::optional<QString>& path);
// Case-sensitive: the path lies under one of the two calendar folders.
bool isCalendarProject(const std::optional<QString>& path);

// What a window knows of its document's calendar nature. It is decided from
// the path the document was opened from and kept for the window: a Save As
// to another folder must not take the grid away from the open calendar.
struct CalendarProject {
    CalendarKind kind = CalendarKind::none;
    bool isCalendarGridTemplate = false;
    bool isCalendarProject = false;
    // The path it was decided from; the template styles are looked up in it.
    std::optional<QString> path;

    static CalendarProject forOpenedPath(const std::optional<QString>& path);
    bool operator==(const CalendarProject&) const = default;
};

// The calendar of the library's calendar folders (under `backupFolder`, the
// library folder) that `document` is a copy of, known by what both files
// hold rather than by where the copy lies or what it is called: a calendar
// project of the same pages that shares the design's search words, its
// page picture or one of its objects. None for a document that is no
// calendar project, that matches no catalogue calendar of a known kind, or
// that matches calendars of different kinds alike.
// It reads the calendar folders itself; a window asks the library's index
// of their marks off its thread instead (catalogueCalendarAmong).
std::optional<CalendarProject> catalogueCalendarOf(const QMRFFile& document, const QString& backupFolder);
// The same among the designs of the calendar folders and their marks.
std::optional<CalendarProject> catalogueCalendarAmong(const QMRFFile& document, const QList<MarkedDesign>& catalogue);
// The calendars of the library's calendar folders with their marks, read from
// the folders (under `backupFolder`, the library folder).
QList<MarkedDesign> catalogueCalendarsIn(const QString& backupFolder);
// Whether `document`, which matches none of `catalogue`, may be a copy of a
// catalogue calendar the library does not hold yet: a one-page calendar
// project, where the library holds no calendar to tell it by.
bool mayBeCopyOfMissingCalendar(const QMRFFile& document, const QList<MarkedDesign>& catalogue);
// The library's calendar folders, under `backupFolder` (the library folder);
// none without one.
QStringList catalogueCalendarFolders(const QString& backupFolder);
// What a copy of a catalogue calendar opened where the library lacks its
// original says, naming it by `name`; the one wording of the tool and the
// window.
QString missingCatalogueOriginalMessage(const QString& name);

// A calendar as a saved document keeps it, and as it is read back: what makes
// it a calendar wherever the file lies, and the first month chosen for it.
struct StoredCalendar {
    CalendarProject project;
    std::optional<QDate> startDate;
};

// The calendar `document` says it is; none when it says nothing or names a
// kind this program does not know (it is then decided by its path, as a
// file that never held one is). A first month that is not "YYYY-MM" of a
// year from 1 on is no month: the calendar is one without a first month.
std::optional<StoredCalendar> storedCalendar(const QMRFFile& document);
// Whether `document` keeps a calendar setup of a kind this program does not
// know (an unknown, empty or missing kind): it says it is a calendar that
// cannot be drawn, and is refused rather than drawn as a blank page.
bool hasUnusableCalendarSetup(const QMRFFile& document);
// Why such a document is refused, naming it by `name`; the one wording of
// the tool's commands and the window.
QString unusableCalendarSetupMessage(const QString& name);
// What a document keeps of a calendar `project` and its first month; none for
// a project that is no calendar of a known kind.
std::optional<QMRFFile::CalendarSetup> calendarSetupToStore(const CalendarProject& project,
                                                            std::optional<QDate> startDate);
