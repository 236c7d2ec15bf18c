#include "export/PdfGeneration.h"

#include "canvas/DocumentPageSource.h"
#include "document/QMRFFile.h"
#include "platform/WholeFile.h"

#include <QCoreApplication>
#include <QFuture>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace {

const QString generationFailedTitle = QStringLiteral("PDF Generation Failed");

// "2", "2 and 5", "2, 5 and 7": 1-based page numbers as a user counts them.
QString pageList(const QList<int>& pages)
{
    QStringList numbers;
    for (int page : pages)
        numbers << QString::number(page + 1);
    if (numbers.size() == 1)
        return numbers.first();
    const QString last = numbers.takeLast();
    return numbers.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// The page of `image` in points: its pixels over its own resolution. A page
// image that carries no usable resolution is taken at the one it was asked for.
QPageSize physicalPageSize(const QImage& image, double requestedDotsPerInch)
{
    auto dotsPerInch = [&](int dotsPerMeter) {
        return dotsPerMeter > 0 ? dotsPerMeter * 0.0254 : requestedDotsPerInch;
    };
    const QSizeF points(image.width() * 72.0 / dotsPerInch(image.dotsPerMeterX()),
                        image.height() * 72.0 / dotsPerInch(image.dotsPerMeterY()));
    return QPageSize(points, QPageSize::Point, QString(), QPageSize::ExactMatch);
}

// Lays a page with transparency onto white paper, in its own pixels, and
// calls it opaque. Left with an alpha channel, the PDF writer would make a
// converted copy of the whole page and a mask beside it: two more page-sized
// blocks at once.
void flattenOntoWhite(QImage& page)
{
    if (page.format() != QImage::Format_ARGB32_Premultiplied && page.format() != QImage::Format_ARGB32)
        return;
    QPainter painter(&page);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOver);
    painter.fillRect(page.rect(), Qt::white);
    painter.end();
    page.reinterpretAsFormat(QImage::Format_RGB32);
}

} // namespace

QString ExportAlert::line() const
{
    QString text = informativeText;
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return messageText + QStringLiteral(": ") + text;
}

ExportAlert PdfGenerationFailure::alert() const
{
    switch (code) {
    case Code::noDocument:
        return {generationFailedTitle, QStringLiteral("Could not access the required document data.")};
    case Code::noPages:
        return {generationFailedTitle, QStringLiteral("The document contains no pages to generate a PDF from.")};
    case Code::pagesNotDrawn:
        if (failedPages.size() >= pageCount)
            return {generationFailedTitle,
                    QStringLiteral("Could not render any document pages successfully to create the PDF.")};
        return {generationFailedTitle, QStringLiteral("Could not render %1 %2 of %3, so no PDF was made.")
                                           .arg(failedPages.size() == 1 ? QStringLiteral("page") : QStringLiteral("pages"),
                                                pageList(failedPages), QString::number(pageCount))};
    case Code::deviceRefused:
        break;
    }
    return {generationFailedTitle, QStringLiteral("The PDF could not be written.")};
}

ExportAlert exportWriteFailedAlert(const QString& reason)
{
    return {QStringLiteral("PDF Export Failed"),
            QStringLiteral("Could not save the PDF file to the selected location.\nError: ") + reason};
}

std::optional<PdfGenerationFailure> checkExportableDocument(const QMRFFile* document)
{
    if (!document)
        return PdfGenerationFailure{PdfGenerationFailure::Code::noDocument, {}, 0};
    if (document->zedocument.greetingCard.panels.isEmpty())
        return PdfGenerationFailure{PdfGenerationFailure::Code::noPages, {}, 0};
    return std::nullopt;
}

std::optional<PdfGenerationFailure> generatePDFData(const QMRFFile* document, const PageSource& pages, QIODevice& out,
                                                    QThreadPool* renderAhead)
{
    if (auto failure = checkExportableDocument(document))
        return failure;
    const int pageCount = int(document->zedocument.greetingCard.panels.size());

    // A page larger than a whole-page image may be goes in bands, when the
    // source gives them: drawn and written one band at a time, so a poster
    // costs a band of memory rather than its area.
    auto banded = [&pages, document](int panel) {
        return bool(pages.bands())
               && DocumentPageSource::pagePixels(*document, panel, exportDotsPerInch) > double(wholePagePixels);
    };
    auto draw = [&pages, banded](int panel) {
        return pages && !banded(panel) ? pages(panel, exportDotsPerInch) : QImage();
    };
    QPdfWriter writer(&out);
    writer.setCreator(QCoreApplication::applicationName());
    QPainter painter;
    QList<int> failed;
    bool refused = false;
    // The size is set before the page starts: before begin() for the first
    // page, before newPage() for the others.
    auto startPage = [&](const QPageSize& size) {
        writer.setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF()));
        return painter.isActive() ? writer.newPage() : painter.begin(&writer);
    };

    // The next page, drawn on the worker while this one is written.
    QFuture<QImage> next;
    if (renderAhead)
        next = QtConcurrent::run(renderAhead, draw, 0);
    for (int panel = 0; panel < pageCount; ++panel) {
        QImage image = renderAhead ? next.takeResult() : draw(panel);
        if (renderAhead)
            next = panel + 1 < pageCount ? QtConcurrent::run(renderAhead, draw, panel + 1) : QFuture<QImage>();
        if (banded(panel)) {
            // Beyond DocumentPageSource::bandedPagePixels the bands come at
            // a lower resolution; the page keeps its own size.
            const std::shared_ptr<PageBands> bands = pages.bands()(panel, exportDotsPerInch);
            const QSize pixels = bands ? bands->pixelSize() : QSize();
            if (pixels.isEmpty()) {
                failed << panel;
                continue;
            }
            // Once a page is missing nothing is written, but the bands are
            // still drawn: a piece that cannot be drawn shows only then.
            const bool writing = failed.isEmpty();
            if (writing && !startPage(QPageSize(bands->sizeInPoints(), QPageSize::Point, QString(),
                                                QPageSize::ExactMatch))) {
                refused = true;
                break;
            }
            const QSizeF target = writer.pageLayout().fullRectPixels(writer.resolution()).size();
            const double perRow = target.height() / pixels.height();
            const int rows = PageBands::bandRows(pixels.width(), bandPixels);
            bool drawn = true;
            for (int top = 0; top < pixels.height() && drawn; top += rows) {
                const QImage band = bands->band(top, rows);
                drawn = !band.isNull() && bands->undrawn().isEmpty();
                if (drawn && writing)
                    painter.drawImage(QRectF(0, top * perRow, target.width(), band.height() * perRow), band);
            }
            if (!drawn)
                failed << panel;
            continue;
        }
        if (image.isNull()) {
            failed << panel;
            continue;
        }
        // Once a page is missing no file will be kept: the rest are drawn only
        // to name every page that fails.
        if (!failed.isEmpty())
            continue;
        if (!startPage(physicalPageSize(image, exportDotsPerInch))) {
            refused = true;
            break;
        }
        flattenOntoWhite(image);
        painter.drawImage(QRectF(QPointF(0, 0), writer.pageLayout().fullRectPixels(writer.resolution()).size()), image);
    }
    // A page still being drawn ahead (after a refusal) must end before the
    // document and the page source it uses may go.
    next.waitForFinished();
    if (painter.isActive())
        painter.end();

    if (!failed.isEmpty())
        return PdfGenerationFailure{PdfGenerationFailure::Code::pagesNotDrawn, failed, pageCount};
    if (refused)
        return PdfGenerationFailure{PdfGenerationFailure::Code::deviceRefused, {}, pageCount};
    return std::nullopt;
}

PdfFileOutcome writePDFFile(const QMRFFile* document, const PageSource& pages, const QString& path,
                            QThreadPool* renderAhead)
{
    // A document that cannot give a PDF is told before the file is touched.
    if (auto failure = checkExportableDocument(document))
        return {failure, std::nullopt};
    WholeFile file(path);
    if (!file.create())
        return {std::nullopt, file.failure()};
    if (auto failure = generatePDFData(document, pages, file, renderAhead)) {
        file.cancel();
        if (failure->code == PdfGenerationFailure::Code::deviceRefused)
            return {std::nullopt, file.failure().value_or(failure->alert().informativeText)};
        return {failure, std::nullopt};
    }
    // The PDF writer does not look at what its device answers: a write the
    // file refused (a full disk) is found here, and the file is not kept.
    if (!file.commit())
        return {std::nullopt, file.failure()};
    return {};
}
