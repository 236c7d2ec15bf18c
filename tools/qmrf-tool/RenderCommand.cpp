// qmrf-tool render DOC OUT.png [--page N] [--dpi D] [--calendar-start YYYY-MM] [--locale NAME]
//
// Opens DOC through the document controller, as the application does, and
// draws page N (from 0, default 0; past the end: the last page) through the
// off-screen page renderer at D pixels per inch (default 300). The PNG's
// pixels are the page's physical size times D, each side rounded to the
// nearest pixel, and its resolution record says D.
//
// A calendar (a document of the library's calendar folders, a copy of one
// of them wherever it lies, or one that keeps its calendar, as a saved
// calendar does) is drawn with the grids of
// the month given by --calendar-start, else of the month it keeps, in the
// names and first day of the week of --locale (default: the process's
// locale); with neither month nothing is drawn: exit 1, naming the option.
// A month given for a document that is no calendar is refused (exit 2).
//
// Pictures missing from the library are fetched from the content service of
// the settings before the page is drawn. Exit status: 0 when the page was
// written, also when some artwork could not be loaded (each missing piece is
// named on standard error, one a line); 1 with one error line when there is
// no page image or the file cannot be written; 2 for a command line that is
// not understood.
#include "Command.h"
#include "DocumentArguments.h"

#include "canvas/DocumentPageSource.h"
#include "editor/EditorDocument.h"

#include <QDate>
#include <QEventLoop>
#include <QFileInfo>
#include <QImageWriter>
#include <QLocale>
#include <QSaveFile>

#include <cmath>
#include <cstdio>

namespace {

const QString renderName = QStringLiteral("render");

int render(const QStringList& args)
{
    QStringList positional;
    qint64 page = 0;
    double dpi = 300;
    std::optional<QDate> calendarStart;
    QLocale locale;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == u"--calendar-start" || arg == u"--locale") {
            if (i + 1 >= args.size())
                return usageError(renderName, QStringLiteral("%1 needs a value").arg(arg));
            const QString value = args[++i];
            if (arg == u"--calendar-start") {
                calendarStart = parseMonth(value);
                if (!calendarStart)
                    return usageError(renderName, QStringLiteral("--calendar-start takes a month as YYYY-MM, not \"%1\"").arg(value));
            } else {
                const std::optional<QLocale> known = parseLocale(value);
                if (!known)
                    return usageError(renderName, QStringLiteral("--locale takes a locale name such as en_US, not \"%1\"").arg(value));
                locale = *known;
            }
        } else if (arg == u"--page" || arg == u"--dpi") {
            if (i + 1 >= args.size())
                return usageError(renderName, QStringLiteral("%1 needs a value").arg(arg));
            const QString value = args[++i];
            bool ok = false;
            if (arg == u"--page") {
                page = value.toLongLong(&ok);
                if (!ok || page < 0)
                    return usageError(renderName, QStringLiteral("--page takes a page number from 0, not \"%1\"").arg(value));
            } else {
                dpi = value.toDouble(&ok);
                if (!ok || !std::isfinite(dpi) || dpi <= 0)
                    return usageError(renderName, QStringLiteral("--dpi takes a resolution above 0, not \"%1\"").arg(value));
            }
        } else if (arg.startsWith(QLatin1String("--"))) {
            return usageError(renderName, QStringLiteral("unknown option \"%1\"").arg(arg));
        } else {
            positional << arg;
        }
    }
    if (positional.size() < 2)
        return usageError(renderName, positional.isEmpty() ? QStringLiteral("missing DOC and OUT.png")
                                                            : QStringLiteral("missing OUT.png"));
    if (positional.size() > 2)
        return usageError(renderName, QStringLiteral("unexpected argument \"%1\"").arg(positional[2]));

    QString error;
    const std::unique_ptr<EditorDocument> document = openDocument(positional[0], &error);
    if (!document)
        return fail(error);
    DocumentPageSource& pages = document->pageSource();
    pages.setCalendarLocale(locale);
    if (const std::optional<int> status = applyCalendarStart(*document, calendarStart, positional[0], renderName)) {
        closeDocument(*document);
        return *status;
    }
    const std::shared_ptr<const QMRFFile> snapshot = document->snapshot();
    const RenderedPage rendered = renderPageImage(snapshot.get(), page, dpi,
                                                  pages.renderOptions(SiteArtwork::Download::allowed));
    closeDocument(*document);
    if (rendered.image.isNull())
        return fail(QStringLiteral("no image of page %1 of %2: %3").arg(page).arg(positional[0], rendered.error));

    QSaveFile file(positional[1]);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot write %1: %2").arg(positional[1], file.errorString()));
    QImageWriter writer(&file, "png");
    if (!writer.write(rendered.image)) {
        file.cancelWriting();
        return fail(QStringLiteral("cannot write %1: %2").arg(positional[1], writer.errorString()));
    }
    if (!file.commit())
        return fail(QStringLiteral("cannot write %1: %2").arg(positional[1], file.errorString()));
    for (const QString& piece : std::as_const(rendered.missing))
        std::fprintf(stderr, "qmrf-tool render: missing %s\n", qPrintable(piece));
    return 0;
}

} // namespace

static CommandRegistration renderCommand(
    {QStringLiteral("render"),
     QStringLiteral("DOC OUT.png [--page N] [--dpi D] [--calendar-start YYYY-MM] [--locale NAME]"),
     QStringLiteral("draw page N (from 0) of DOC at D pixels per inch (default 300) into a PNG of the page's size; "
                    "a calendar with the grids of the month given, in the locale given"),
     render});
