#pragma once

#include "printing/PrintJob.h"

#include <QString>

#include <functional>
#include <memory>

class QPrinter;
class QThreadPool;

// Asking the print system which printer to print on, and building that
// printer. Both wait for the print server: a server that accepts connections
// and never answers holds each question for a minute or more. They run on
// the workers of pool(), never on the main thread.
namespace PrinterLookup {

// Blocking: the name of the printer a print starts on; empty when there is
// none (the job then goes to a PDF file). The print dialog takes it from a
// function of this type, which tests replace.
using Function = std::function<QString()>;

// The print system's default printer, else its first one, else none.
QString systemPrinter();

// Blocking: a printer for `printerName` (a PDF file when it is empty or no
// longer there) with the job's paper, title and full-page painting.
std::shared_ptr<QPrinter> makePrinter(const QString& printerName, const PrintJob& job);

// The workers the questions run on. Not drained with the windows: a question
// the print server never answers would hold up quitting for minutes, and what
// it answers after the windows are gone is thrown away. The process waits a
// moment for them as it ends (platform/ExitWorkers): a question still loading
// the print plugin is let finish, one never answered is left behind.
QThreadPool& pool();

// How long an answer may take before "Looking for Printers..." shows: a
// quick one goes straight to its dialog without a flash in between.
inline constexpr int lookingWindowDelayMs = 60;

} // namespace PrinterLookup
