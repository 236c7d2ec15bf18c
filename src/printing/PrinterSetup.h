#pragma once

#include "printing/PrintJob.h"

#include <QPageLayout>
#include <QString>

#include <optional>

class QPrinter;

namespace PrinterSetup {

// Gives `printer` the job's paper and orientation, no margins, full-page
// painting (the paper's corner is the origin, whatever the printer's
// imageable area) and the job's title.
void configure(QPrinter& printer, const PrintJob& job);

// What a print into a file takes from the print dialog.
struct PdfFileOptions {
    // The paper as the dialog left it; the job's own when none.
    std::optional<QPageLayout> layout;
    int fromPage = 0; // from 1; 0 and 0 for every sheet
    int toPage = 0;
    int copies = 1;
    QString title; // the job's when empty
};

// Prints `job` into a PDF file at `path`, written as the exports are
// (platform/WholeFile): every write checked, the file beside `path` renamed
// over it only when whole, so a full disk or a crash leaves the old file as
// it was. False with the reason ("cannot write PATH: REASON" for the file's
// own failures) when it could not be printed.
bool printToPdf(const PrintJob& job, const QString& path, QString* error, const PdfFileOptions& options = {});

// The PDF file `printer` prints into, when the print dialog's choice was a
// file rather than a printer; none otherwise.
std::optional<QString> pdfFileOf(const QPrinter& printer);

} // namespace PrinterSetup
