// qmrf-tool export-jpeg DOC BASE [--calendar-start YYYY-MM]: the document
// window's JPEG export without its dialogs. Every page is drawn at 300 dpi,
// laid on white and written as BASE_Page1.jpg, BASE_Page2.jpg, ... beside
// BASE ("out/Card" writes "out/Card_Page1.jpg" ...).
//
// Prints {"written": [paths], "failed": [page numbers]} on standard output.
// The pages replace their old files together or not at all. Exit status: 0
// when every page was written; 1 when any page failed (they are listed, none
// is written, the old files are kept, and the export's alert is the one line
// on standard error); 2 for a command line that is not understood.
#include "Command.h"
#include "DocumentArguments.h"

#include "canvas/DocumentPageSource.h"
#include "editor/EditorDocument.h"
#include "export/JpegExport.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>

namespace {

const QString exportJpegName = QStringLiteral("export-jpeg");

QByteArray compact(const QJsonArray& array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

int exportJpeg(const QStringList& args)
{
    DocumentExportArguments arguments;
    if (const std::optional<int> status = parseDocumentExportArguments(exportJpegName, args, QStringLiteral("BASE"), arguments))
        return *status;
    const QStringList positional{arguments.document, arguments.output};
    const std::optional<QDate> calendarStart = arguments.calendarStart;

    QString error;
    const std::unique_ptr<EditorDocument> document = openDocument(positional[0], &error);
    if (!document)
        return fail(error);
    // A calendar is drawn with the grids of the month given or kept, in the process's locale.
    if (const std::optional<int> status = applyCalendarStart(*document, calendarStart, positional[0], exportJpegName)) {
        closeDocument(*document);
        return *status;
    }

    // The window's own export, on its workers; this loop only waits for it.
    JpegExporter exporter;
    std::optional<JpegExportOutcome> outcome;
    QEventLoop waiting;
    QObject::connect(&exporter, &JpegExporter::finished, &waiting, [&](const JpegExportOutcome& done) {
        outcome = done;
        waiting.quit();
    });
    document->startJpegExport(exporter, positional[1]);
    if (!outcome)
        waiting.exec();
    closeDocument(*document);
    if (!outcome)
        return fail(QStringLiteral("interrupted"));

    QJsonArray written;
    for (const QString& path : std::as_const(outcome->written))
        written.append(path);
    QJsonArray failed;
    for (int page : std::as_const(outcome->failedPages))
        failed.append(page);
    const QByteArray line = "{\"written\": " + compact(written) + ", \"failed\": " + compact(failed) + "}";
    printLine(line);

    if (!outcome->isComplete())
        std::fprintf(stderr, "%s\n", qPrintable(outcome->alert().line()));
    return outcome->isComplete() ? 0 : failureStatus;
}

} // namespace

static CommandRegistration exportJpegCommand(
    {exportJpegName, QStringLiteral("DOC BASE [--calendar-start YYYY-MM]"),
     QStringLiteral("export each page of DOC at 300 dpi as BASE_Page1.jpg, BASE_Page2.jpg, ...; prints the files "
                    "written and the pages that failed as JSON"),
     exportJpeg});
