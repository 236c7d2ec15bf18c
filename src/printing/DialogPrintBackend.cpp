#include "printing/DialogPrintBackend.h"

#include "platform/DiagnosticLog.h"
#include "printing/PrintDocumentView.h"
#include "printing/PrintLayoutWindowController.h"
#include "printing/PrinterSetup.h"

#include <QFutureWatcher>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QtConcurrent/QtConcurrentRun>

DialogPrintBackend::DialogPrintBackend(QWidget* window, QObject* parent) : PrintBackend(parent), m_window(window) {}

DialogPrintBackend::~DialogPrintBackend() = default;

QObject* DialogPrintBackend::showLayoutOptions(const QList<PrintPage>& pages, PrintLayoutKind, PrintManager& manager,
                                               std::function<void()> print)
{
    auto* dialog = new PrintLayoutWindowController(pages, manager, std::move(print), m_window);
    // Its pages and preview are let go as soon as it closes, printed or cancelled.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

void DialogPrintBackend::runPrintOperation(const PrintJob& job, std::function<void(bool printed)> finished)
{
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    PrinterSetup::configure(*printer, job);
    m_currentPrinter = printer;

    auto* dialog = new QPrintDialog(printer.get(), m_window);
    m_printDialog = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(m_window ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintCollateCopies
                       | QAbstractPrintDialog::PrintShowPageSize);
    dialog->setMinMax(1, static_cast<int>(job.sheets.size()));

    QPointer<QWidget> window = m_window;
    connect(dialog, &QDialog::rejected, this, [finished] {
        if (finished)
            finished(false);
    });
    connect(dialog, &QDialog::accepted, this, [this, printer, job, finished, window] {
        // The dialog may have given the printer margins of its own; the
        // sheets are still laid on the paper.
        printer->setFullPage(true);
        const bool range = printer->printRange() == QPrinter::PageRange;
        const int from = range ? printer->fromPage() : 0;
        const int to = range ? printer->toPage() : 0;
        // A printer that makes its own copies is told how many; for one that
        // cannot (a PDF file) the sheets are painted that many times.
        const int copies = printer->supportsMultipleCopies() ? 1 : printer->copyCount();
        auto* watcher = new QFutureWatcher<QString>(this);
        connect(watcher, &QFutureWatcher<QString>::finished, this, [watcher, finished, window] {
            const QString failure = watcher->result();
            watcher->deleteLater();
            if (!failure.isEmpty()) {
                DiagnosticLog::line(QStringLiteral("❌ PRINT: %1").arg(failure));
                auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Print Error"),
                                            QStringLiteral("The pages could not be printed: %1").arg(failure),
                                            QMessageBox::Ok, window);
                box->setAttribute(Qt::WA_DeleteOnClose);
                box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
                box->open();
            }
            if (finished)
                finished(failure.isEmpty());
        });
        watcher->setFuture(QtConcurrent::run([printer, job, from, to, copies] {
            QString error;
            return PrintDocumentView(job).print(*printer, &error, from, to, {}, copies) ? QString() : error;
        }));
    });
    dialog->open();
}

void DialogPrintBackend::updatePaper(PaperSizeOption paper, PaperOrientation orientation)
{
    std::shared_ptr<QPrinter> printer = m_currentPrinter.lock();
    if (!printer || !m_printDialog || !m_printDialog->isVisible())
        return;
    PrintJob layoutOnly;
    layoutOnly.paperSize = paper;
    layoutOnly.orientation = orientation;
    printer->setPageLayout(PrintDocumentView::pageLayout(layoutOnly));
    printer->setFullPage(true);
}
