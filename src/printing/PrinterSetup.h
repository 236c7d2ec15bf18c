#pragma once

#include "printing/PrintJob.h"

#include <QString>

class QPrinter;

namespace PrinterSetup {

// Gives `printer` the job's paper and orientation, no margins, full-page
// painting (the paper's corner is the origin, whatever the printer's
// imageable area) and the job's title.
void configure(QPrinter& printer, const PrintJob& job);

// Prints `job` into a PDF file at `path` through QPrinter: the file appears
// whole or not at all, a crash included (it is written beside `path`, put on
// the disk, then renamed). False with the reason when it could not be written.
bool printToPdf(const PrintJob& job, const QString& path, QString* error);

} // namespace PrinterSetup
