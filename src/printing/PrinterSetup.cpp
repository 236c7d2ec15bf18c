#include "printing/PrinterSetup.h"

#include "platform/WholeFile.h"
#include "printing/PrintDocumentView.h"

#include <QDir>
#include <QPdfWriter>
#include <QPrinter>

#include <algorithm>

namespace PrinterSetup {

void configure(QPrinter& printer, const PrintJob& job)
{
    printer.setDocName(job.title);
    printer.setCreator(job.title);
    // Full page first: only then may the margins go below the printer's own.
    printer.setFullPage(true);
    printer.setPageLayout(PrintDocumentView::pageLayout(job));
    printer.setFullPage(true);
}

namespace {

QString cannotWrite(const QString& path, const QString& reason)
{
    return QStringLiteral("cannot write %1: %2").arg(QDir::toNativeSeparators(path), reason);
}

// QPrinter's resolution for a PDF file at high resolution.
constexpr int pdfDotsPerInch = 1200;

} // namespace

bool printToPdf(const PrintJob& job, const QString& path, QString* error, const PdfFileOptions& options)
{
    const auto failed = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    // QPrinter writes its file itself and never says that a write failed;
    // the PDF writer on a device of ours does, through the device.
    WholeFile file(path);
    if (!file.create())
        return failed(cannotWrite(path, file.failure().value_or(QString())));
    QString reason;
    bool printed = false;
    {
        QPdfWriter writer(&file);
        const QString title = options.title.isEmpty() ? job.title : options.title;
        writer.setTitle(title);
        writer.setCreator(title);
        writer.setResolution(pdfDotsPerInch);
        QPageLayout layout = options.layout.value_or(PrintDocumentView::pageLayout(job));
        layout.setMode(QPageLayout::FullPageMode);
        writer.setPageLayout(layout);
        printed = PrintDocumentView(job).print(writer, &reason, options.fromPage, options.toPage, {},
                                               std::max(1, options.copies));
    }
    // A write the file refused says more than the painter's "could not finish".
    if (file.failure())
        return failed(cannotWrite(path, *file.failure()));
    if (!printed) {
        file.cancel();
        return failed(reason);
    }
    if (!file.commit())
        return failed(cannotWrite(path, file.failure().value_or(QString())));
    return true;
}

std::optional<QString> pdfFileOf(const QPrinter& printer)
{
    if (printer.outputFormat() != QPrinter::PdfFormat || printer.outputFileName().isEmpty())
        return std::nullopt;
    return printer.outputFileName();
}

} // namespace PrinterSetup
