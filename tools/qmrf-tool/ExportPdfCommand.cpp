// qmrf-tool export-pdf DOC OUT.pdf [--calendar-start YYYY-MM]: the document
// window's PDF export without its dialogs. Pictures missing from the library
// are fetched from the content service of the settings; a page drawn without
// some of its artwork is still exported, and each missing piece is named on
// standard error.
#include "Command.h"
#include "DocumentArguments.h"

#include "canvas/DocumentPageSource.h"
#include "editor/EditorDocument.h"
#include "export/PdfGeneration.h"

#include <QDate>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QRegularExpression>
#include <QThreadPool>

#include <cstdio>

namespace {

const QString exportPdfName = QStringLiteral("export-pdf");

// "2015-02" -> the first day of that month; none for anything else.
int failWith(const ExportAlert& alert)
{
    std::fprintf(stderr, "%s\n", qPrintable(alert.line()));
    return failureStatus;
}

int exportPdf(const QStringList& args)
{
    DocumentExportArguments arguments;
    if (const std::optional<int> status = parseDocumentExportArguments(exportPdfName, args, QStringLiteral("OUT.pdf"), arguments))
        return *status;
    const QStringList paths{arguments.document, arguments.output};
    const std::optional<QDate> calendarStart = arguments.calendarStart;
    // A document that does not open leaves no document, which is the
    // generation's own first failure.
    QString openError;
    const std::unique_ptr<EditorDocument> opened = openDocument(paths[0], &openError);
    QThreadPool renderAhead;
    renderAhead.setMaxThreadCount(1);
    const std::shared_ptr<const QMRFFile> snapshot = opened ? opened->snapshot() : nullptr;
    const QMRFFile* document = snapshot.get();
    QMutex missingLock;
    QStringList missing;
    PageSource pages;
    if (opened) {
        // A calendar is drawn with the grids of the month given or kept, in the process's locale.
        if (const std::optional<int> status = applyCalendarStart(*opened, calendarStart, paths[0], exportPdfName)) {
            closeDocument(*opened);
            return *status;
        }
        pages = opened->pageSource().pages(snapshot, SiteArtwork::Download::allowed,
                                           [&](int panel, const QString& piece) {
                                               QMutexLocker lock(&missingLock);
                                               missing << QStringLiteral("page %1: missing %2").arg(panel + 1).arg(piece);
                                           });
    }
    const PdfFileOutcome outcome = writePDFFile(document, pages, paths[1], &renderAhead);
    if (outcome.failure) {
        // A page that could not be drawn whole names what it could not draw.
        for (const QString& line : std::as_const(missing))
            std::fprintf(stderr, "qmrf-tool %s: %s\n", qPrintable(exportPdfName), qPrintable(line));
        return failWith(outcome.failure->alert());
    }
    if (outcome.writeError)
        return failWith(exportWriteFailedAlert(*outcome.writeError));
    for (const QString& line : std::as_const(missing))
        std::fprintf(stderr, "qmrf-tool %s: %s\n", qPrintable(exportPdfName), qPrintable(line));
    return 0;
}

} // namespace

static CommandRegistration exportPdfCommand(
    {exportPdfName, QStringLiteral("DOC OUT.pdf [--calendar-start YYYY-MM]"),
     QStringLiteral("export DOC as a PDF of one page per panel, each drawn at 300 dpi; OUT.pdf is written whole or "
                    "not at all"),
     exportPdf});
