#pragma once

#include <QDate>
#include <QLocale>
#include <QString>

#include <memory>
#include <optional>

class EditorDocument;
class QWindow;

// What the commands that open a document and draw it share.

// "YYYY-MM" as the first day of that month; none for anything else.
std::optional<QDate> parseMonth(const QString& text);
// A locale name Qt knows ("en_US", "de", "C"); none for any other, which Qt
// would quietly take for the C locale.
std::optional<QLocale> parseLocale(const QString& text);
// DOC, an output and an optional --calendar-start month, as the export
// commands take them.
struct DocumentExportArguments {
    QString document;
    QString output;
    std::optional<QDate> calendarStart;
};
// Reads `args` into `into`; none when they are understood, else the usage
// error's exit status (reported for `command`, the output named `outputName`).
std::optional<int> parseDocumentExportArguments(const QString& command, const QStringList& args,
                                                const QString& outputName, DocumentExportArguments& into);

// Opens `path` (made absolute) through the application root as a document window does, and
// waits for the work that follows an open (embedded pictures, the stacking
// order). Null when it does not open; `error` then says why. `window` stands
// for the document's window, when it has one.
std::unique_ptr<EditorDocument> openDocument(const QString& path, QString* error, QWindow* window = nullptr);
// Draws a calendar from `start` when given, else from the first month the
// document keeps. A calendar with neither has nothing to draw: the error
// that names --calendar-start (DOC named `path` as given) is printed for
// `command` and its exit status returned; none when there is something to
// draw. A calendar setup of a kind this program does not know is refused
// too, and so is a month given for a document that is no calendar (exit 2:
// the month would be ignored).
std::optional<int> applyCalendarStart(EditorDocument& document, std::optional<QDate> start, const QString& path,
                                      const QString& command);
// The document closed and what its close queued finished.
void closeDocument(EditorDocument& document);
