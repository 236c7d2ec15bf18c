/*
 * Goes straight from the layout request to writing a PDF file, without waiting for anyone, and
 * keeps the results in members to be read afterwards.
 */
#include "printing/PdfPrintBackend.h"

#include "printing/PrinterSetup.h"

PdfPrintBackend::PdfPrintBackend(QString outputPath, QObject* parent)
    : PrintBackend(parent), m_outputPath(std::move(outputPath))
{
}

QObject* PdfPrintBackend::showLayoutOptions(const QList<PrintPage>&, PrintLayoutKind kind, PrintManager&,
                                            std::function<void()> print)
{
    m_layoutShown = kind;
    if (print)
        print();
    return nullptr;
}

void PdfPrintBackend::runPrintOperation(const PrintJob& job, std::function<void(bool printed)> finished)
{
    m_ran = true;
    m_sheetCount = static_cast<int>(job.sheets.size());
    m_paper = job.paper();
    // Emptied first, so a reason left by an earlier failed run cannot outlast a later success.
    m_error.clear();
    m_printed = PrinterSetup::printToPdf(job, m_outputPath, &m_error);
    if (finished)
        finished(m_printed);
}

#include "moc_PdfPrintBackend.cpp"
