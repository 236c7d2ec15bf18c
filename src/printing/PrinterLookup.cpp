#include "printing/PrinterLookup.h"

#include "printing/PrinterSetup.h"

#include "platform/ExitWorkers.h"

#include <QPrinter>
#include <QPrinterInfo>
#include <QThreadPool>

namespace PrinterLookup {

QString systemPrinter()
{
    const QString defaultName = QPrinterInfo::defaultPrinterName();
    if (!defaultName.isEmpty())
        return defaultName;
    return QPrinterInfo::availablePrinterNames().value(0);
}

std::shared_ptr<QPrinter> makePrinter(const QString& printerName, const PrintJob& job)
{
    // A printer named here is asked for its capabilities (its PPD); without
    // one Qt asks for the default printer again, finds none and writes a PDF.
    const QPrinterInfo info = printerName.isEmpty() ? QPrinterInfo() : QPrinterInfo::printerInfo(printerName);
    auto printer = info.isNull() ? std::make_shared<QPrinter>(QPrinter::HighResolution)
                                 : std::make_shared<QPrinter>(info, QPrinter::HighResolution);
    if (info.isNull())
        printer->setOutputFormat(QPrinter::PdfFormat);
    PrinterSetup::configure(*printer, job);
    return printer;
}

QThreadPool& pool()
{
    // Deliberately leaked, see the header: at exit a question not yet put
    // is dropped and one under way given a moment.
    static QThreadPool* const workers = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(4);
        ExitWorkers::add([made](QDeadlineTimer deadline) {
            made->clear();
            return made->waitForDone(int(deadline.remainingTime()));
        });
        return made;
    }();
    return *workers;
}

} // namespace PrinterLookup
