// qmrf-tool print DOC --pdf OUT.pdf [--paper letter|a4] [--landscape|--portrait]
//                 [--format single-fold|quarter-fold] [--no-fill]
//                 [--calendar-start YYYY-MM] [--locale NAME]
//
// Prints DOC as the editor's Print would, without any window: every page is
// rendered on worker threads at the document's resolution, the print routing
// decides between printing the pages as they are and the layout options, the
// options' choices are the command line's (defaults: US Letter, portrait,
// single fold, labels filling the sheet, a folded card's pages as large as
// fit their parts; --no-fill: one label, and the card's pages at their own
// size, "Actual size") and the print operation writes OUT
// as a PDF through QPrinter. Pages printed as they are (a calendar, a
// certificate) go on paper turned the way they fit, as the editor's print
// dialog starts, unless --landscape or --portrait turns it; a page larger
// than the paper is shrunk to fit it. On success one JSON line:
//   {"route": "direct"|"layout", "sheets": N, "paper": [W, H]}
// where N is the number of pages printed and W x H the paper in points as it
// lies in the printer (landscape is wider than high).
//
// Pictures missing from the library are fetched from the content service of
// the settings first; a piece of artwork that still cannot be loaded leaves
// the page printed without it and is named on standard error, one a line.
// A page that cannot be rendered, or a document without pages, prints one
// line on standard error, writes no OUT and exits 1.
//
// A calendar (a document of the library's calendar folders, a copy of one
// of them wherever it lies, or one that keeps its calendar, as a saved
// calendar does) is printed with the grids of
// the month given by --calendar-start, else of the month it keeps, in the
// names and first day of the week of --locale (default: the process's
// locale); with neither month it is not printed: exit 1, naming the option.
// A month given for a document that is no calendar is refused (exit 2).
#include "Command.h"
#include "DocumentArguments.h"

#include "app/AppServices.h"
#include "editing/QMRFFileHandler.h"
#include "editor/EditorDocument.h"
#include "printing/PageRenderJob.h"
#include "printing/PrintPageSupply.h"
#include "printing/PrintRouting.h"
#include "printing/PdfPrintBackend.h"
#include "printing/PrintFlow.h"
#include "printing/PrintManager.h"
#include "printing/PrintingServices.h"

#include <QDate>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QThreadPool>

#include <cstdio>

namespace {

const QString printName = QStringLiteral("print");

struct PrintOptions {
    QString document;
    QString output;
    PaperSizeOption paper = PaperSizeOption::usLetterBorderless;
    std::optional<PaperOrientation> orientation; // none: as the editor turns it
    PrintFormat format = PrintFormat::singleFold;
    bool fill = true;
    std::optional<QDate> calendarStart; // the first of the month given
    QLocale locale;                     // the process's unless given
};

// Empty on success, else what is wrong.
QString parse(const QStringList& args, PrintOptions& options)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        auto value = [&](QString& into) -> QString {
            if (i + 1 >= args.size())
                return QStringLiteral("%1 needs a value").arg(arg);
            into = args[++i];
            return {};
        };
        QString text;
        QString problem;
        if (arg == u"--pdf") {
            problem = value(options.output);
        } else if (arg == u"--paper") {
            if ((problem = value(text)).isEmpty()) {
                if (text == u"letter")
                    options.paper = PaperSizeOption::usLetterBorderless;
                else if (text == u"a4")
                    options.paper = PaperSizeOption::a4Borderless;
                else
                    problem = QStringLiteral("--paper is letter or a4, not \"%1\"").arg(text);
            }
        } else if (arg == u"--landscape") {
            options.orientation = PaperOrientation::landscape;
        } else if (arg == u"--portrait") {
            options.orientation = PaperOrientation::portrait;
        } else if (arg == u"--format") {
            if ((problem = value(text)).isEmpty()) {
                if (text == u"single-fold")
                    options.format = PrintFormat::singleFold;
                else if (text == u"quarter-fold")
                    options.format = PrintFormat::quarterFold;
                else
                    problem = QStringLiteral("--format is single-fold or quarter-fold, not \"%1\"").arg(text);
            }
        } else if (arg == u"--no-fill") {
            options.fill = false;
        } else if (arg == u"--calendar-start") {
            if ((problem = value(text)).isEmpty()) {
                options.calendarStart = parseMonth(text);
                if (!options.calendarStart)
                    problem = QStringLiteral("--calendar-start is a month as YYYY-MM, not \"%1\"").arg(text);
            }
        } else if (arg == u"--locale") {
            if ((problem = value(text)).isEmpty()) {
                const std::optional<QLocale> locale = parseLocale(text);
                if (locale)
                    options.locale = *locale;
                else
                    problem = QStringLiteral("unknown locale \"%1\"").arg(text);
            }
        } else if (arg.startsWith(u"--")) {
            problem = QStringLiteral("unknown option \"%1\"").arg(arg);
        } else if (options.document.isEmpty()) {
            options.document = arg;
        } else {
            problem = QStringLiteral("unexpected argument \"%1\"").arg(arg);
        }
        if (!problem.isEmpty())
            return problem;
    }
    if (options.document.isEmpty())
        return QStringLiteral("missing the document");
    if (options.output.isEmpty())
        return QStringLiteral("missing --pdf OUT.pdf");
    return {};
}

QByteArray number(double value)
{
    return QByteArray::number(value, 'g', 10);
}

int print(const QStringList& args)
{
    PrintOptions options;
    const QString problem = parse(args, options);
    if (!problem.isEmpty())
        return usageError(printName, problem);
    const QString documentPath = QFileInfo(options.document).absoluteFilePath();

    QString error;
    const std::unique_ptr<EditorDocument> opened = openDocument(documentPath, &error);
    if (!opened)
        return fail(error);
    const std::optional<PrintFlow::Document> document = PrintFlow::documentOf(opened->handler())();
    if (!document)
        return fail(QStringLiteral("%1 does not open").arg(documentPath));
    if (document->panelCount == 0)
        return fail(QStringLiteral("%1 has no pages to print").arg(options.document));

    // Pieces of artwork that could not be loaded: the pages print without
    // them, and each is named on standard error.
    QMutex missingLock;
    QStringList missing;
    auto noteMissing = [&](int pageIndex, const QString& piece) {
        QMutexLocker lock(&missingLock);
        missing << QStringLiteral("page %1: %2").arg(pageIndex + 1).arg(piece);
    };
    // A calendar is printed as a window opened on DOC shows it: with the grids
    // of the start month given or kept and the locale given.
    opened->pageSource().setCalendarLocale(options.locale);
    if (const std::optional<int> status = applyCalendarStart(*opened, options.calendarStart, options.document, printName)) {
        closeDocument(*opened);
        return *status;
    }
    // A page larger than a sheet is drawn at no more pixels than a sheet
    // holds at the print resolution, as the editor's print draws it.
    PageSource pages =
        PrintPages::drawnForSheets(opened->pages(SiteArtwork::Download::allowed, noteMissing), document->pageSizes);
    // A failed print names the pieces its pages could not be drawn with.
    auto failNaming = [&](const QString& message) {
        QMutexLocker lock(&missingLock);
        missing.sort();
        for (const QString& piece : std::as_const(missing))
            std::fprintf(stderr, "qmrf-tool print: not drawn: %s\n", qPrintable(piece));
        return fail(message);
    };
    PrintManager& manager = application().printing().printManager();
    // The command line's paper, not the window's Page Setup: a script prints
    // the same whatever the user last chose there.
    manager.setPageSetup({options.paper, PaperOrientation::portrait});
    // The layout options start in portrait; pages printed as they are take
    // the orientation that fits them unless one is given.
    manager.setPaperOrientation(options.orientation.value_or(PaperOrientation::portrait));
    manager.setPlainOrientation(options.orientation);
    manager.setPrintFormat(options.format);
    manager.setFillToEndOfPage(options.fill);
    manager.setFoldScale(options.fill ? FoldScale::fitToFold : FoldScale::actualSize);
    PdfPrintBackend backend(options.output);
    // As the editor prints: straight to the printer, pages are drawn while
    // the sheets are painted; before the layout options, all of them first.
    if (document->pageSizes.size() == document->panelCount
        && PrintRouting::route(document->panelCount, document->projectType) == PrintRoute::direct) {
        QList<PrintPage> sized;
        for (const QSizeF& size : document->pageSizes)
            sized << PrintPage{QImage(), size};
        manager.printPages(sized, document->projectType, document->cardType, backend,
                           std::make_shared<PrintPageSupply>(std::move(pages), document->dpi));
    } else {
        PageRenderJob job(std::move(pages), document->panelCount, document->dpi,
                          application().printing().renderPool());
        QEventLoop rendering;
        QObject::connect(&job, &PageRenderJob::finished, &rendering, &QEventLoop::quit);
        job.start();
        if (!job.isFinished())
            rendering.exec();
        if (!job.isFinished())
            return fail(QStringLiteral("interrupted"));
        const PageRenderJob::Outcome& outcome = job.outcome();
        if (!outcome.failedPages.isEmpty())
            return failNaming(PrintFlow::failedPagesMessage(outcome.failedPages) + QStringLiteral(" Nothing was printed."));
        manager.printPages(outcome.pages, document->projectType, document->cardType, backend);
    }
    if (!backend.ran())
        return fail(QStringLiteral("nothing was printed"));
    if (!backend.printed())
        return failNaming(backend.error());

    const QByteArray line = "{\"route\": \"" + QByteArray(backend.layoutShown() ? "layout" : "direct")
                          + "\", \"sheets\": " + QByteArray::number(backend.sheetCount()) + ", \"paper\": ["
                          + number(backend.paper().width()) + ", " + number(backend.paper().height()) + "]}";
    printLine(line);
    missing.sort();
    for (const QString& piece : std::as_const(missing))
        std::fprintf(stderr, "qmrf-tool print: missing %s\n", qPrintable(piece));
    closeDocument(*opened);
    return 0;
}

} // namespace

static CommandRegistration printCommand(
    {printName,
     QStringLiteral("DOC --pdf OUT.pdf [--paper letter|a4] [--landscape|--portrait] "
                    "[--format single-fold|quarter-fold] [--no-fill] [--calendar-start YYYY-MM] [--locale NAME]"),
     QStringLiteral("print DOC as the editor would, into a PDF file, with the layout choices given; pages printed "
                    "as they are go on paper turned the way they fit unless --landscape or --portrait is given; "
                    "prints the route, sheet count and paper size as JSON"),
     print});
