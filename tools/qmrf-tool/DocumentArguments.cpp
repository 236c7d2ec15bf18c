/*
 * Turns command-line text into values and takes a document through its life for the commands that
 * draw one. A command parses its arguments, opens the document, applies the calendar month, does
 * its own work and closes the document. The two functions that return an optional status work
 * alike: no value means carry on, a value is the exit status to return, its message already
 * printed.
 */
#include "DocumentArguments.h"

#include "Command.h"

#include "app/AppServices.h"
#include "calendar/CalendarProject.h"
#include "editing/QMRFFileHandler.h"
#include "editor/CalendarProjectTracker.h"
#include "editor/EditorDocument.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>

std::optional<QDate> parseMonth(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{4})-(\\d{2})$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // The pattern checks only the digits; QDate checks the month. "2024-02" gives 1 February 2024,
    // while "2024-13" matches the pattern but makes an invalid date and so gives none.
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), 1);
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

std::optional<QLocale> parseLocale(const QString& text)
{
    const QLocale locale(text);
    // Getting the C locale back means the name was unknown, unless the text asked for it by one of
    // these two names.
    if (locale == QLocale::c() && text != u"C" && text != u"POSIX")
        return std::nullopt;
    return locale;
}

std::optional<int> parseDocumentExportArguments(const QString& command, const QStringList& args,
                                                const QString& outputName, DocumentExportArguments& into)
{
    QStringList paths;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == u"--calendar-start") {
            if (i + 1 >= args.size())
                return usageError(command, QStringLiteral("--calendar-start needs a month (YYYY-MM)"));
            // The increment consumes the month, so the loop does not take it for a path. When the
            // option is repeated the last month counts.
            into.calendarStart = parseMonth(args[++i]);
            if (!into.calendarStart)
                return usageError(command, QStringLiteral("\"%1\" is not a month of the form YYYY-MM").arg(args[i]));
        } else if (arg.startsWith(u"--")) {
            // Only a double dash marks an option; an argument such as "-x" is taken as a path.
            return usageError(command, QStringLiteral("unknown option \"%1\"").arg(arg));
        } else {
            paths << arg;
        }
    }
    // With the output named OUT, no path at all reports "missing DOC and OUT", one path "missing
    // OUT".
    if (paths.size() < 2)
        return usageError(command, QStringLiteral("missing %1")
                                       .arg(paths.isEmpty() ? QStringLiteral("DOC and ") + outputName : outputName));
    if (paths.size() > 2)
        return usageError(command, QStringLiteral("unexpected argument \"%1\"").arg(paths[2]));
    // The paths are stored only once all arguments are accepted, but the month may already be set
    // in the struct when an error is returned.
    into.document = paths[0];
    into.output = paths[1];
    return std::nullopt;
}

// The caller owns the document returned. The error pointer is written without a test when opening
// fails, so it must not be null; on success it is left untouched.
std::unique_ptr<EditorDocument> openDocument(const QString& path, QString* error, QWindow* window)
{
    application().startFonts();
    std::unique_ptr<EditorDocument> document = application().makeDocument(window);
    // A calendar is known by what it keeps, else by the folders of its path,
    // as the application sees it.
    if (!document->open(QFileInfo(path).absoluteFilePath())) {
        // Named as the command line named it.
        std::optional<QMRFFileHandler::OpenError> reason = document->handler().lastOpenError();
        if (reason)
            reason->path = path;
        *error = reason ? reason->message() : QStringLiteral("%1 does not open").arg(path);
        return nullptr;
    }
    // Waits for the work the open has queued, so the caller gets a document that is ready to draw.
    document->settle();
    // What was left out is said, though the command goes on without it.
    if (const QString& note = document->handler().lastOpenNote(); !note.isEmpty())
        std::fprintf(stderr, "qmrf-tool: %s: %s\n", qUtf8Printable(path), qUtf8Printable(note));
    return document;
}

// The checks run from the most specific to the most general, and the month is set only after the
// refusals that concern it.
std::optional<int> applyCalendarStart(EditorDocument& document, std::optional<QDate> start, const QString& path,
                                      const QString& command)
{
    // A setup of a kind this program does not know cannot be drawn, whatever month is given.
    if (const auto& file = document.handler().qmrfFile(); file && hasUnusableCalendarSetup(*file))
        return fail(unusableCalendarSetupMessage(path));
    DocumentPageSource& pages = document.pageSource();
    // This has to come before the next test: a copy without its original may have no calendar kind
    // either, and would be reported as no calendar at all.
    const CalendarProject& project = pages.calendar().project;
    // A copy of a catalogue calendar whose original the library lacks: what
    // it lacks, and how to get it.
    if (start && project.kind == CalendarKind::none && document.calendarProject().isMissingItsOriginal())
        return fail(missingCatalogueOriginalMessage(path));
    if (start && project.kind == CalendarKind::none && !project.isCalendarProject)
        return usageError(command, QStringLiteral("%1 is no calendar, so it has no grid for --calendar-start to set").arg(path));
    if (start)
        pages.setCalendarStartDate(start);
    // Asked after the month is set, so that a month just given counts. Content still at the
    // loading page here means there is no first month to draw from.
    if (calendarPageContent(pages.calendar()) != CalendarPageContent::loadingPage)
        return std::nullopt;
    return fail(QStringLiteral("%1 is a calendar without a first month; give one with --calendar-start YYYY-MM").arg(path));
}

void closeDocument(EditorDocument& document)
{
    // The order matters, as settling first would miss the work that closing queues. The document
    // object itself stays with its owner.
    document.close();
    document.settle();
}
