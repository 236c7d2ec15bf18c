#include "printing/DialogPrintBackend.h"

#include "platform/DiagnosticLog.h"
#include "platform/SharedWorkers.h"
#include "printing/PrintDocumentView.h"
#include "printing/PrintLayoutWindowController.h"
#include "printing/PrintPageSupply.h"
#include "printing/PrinterSetup.h"
#include "printing/ProgressWindow.h"

#include <QFutureWatcher>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>

namespace {

// The orientation the print dialog's printer properties were left on, when
// they were opened and accepted. Qt's properties take an orientation into
// the printer only from a click on its button: one checked any other way (a
// screen reader's Toggle, a program) shows as chosen and is then dropped,
// while the paper chosen beside it is kept. The buttons as they stand are
// what the user chose.
std::optional<QPageLayout::Orientation> orientationChosenIn(const QDialog& printDialog)
{
    for (const QDialog* properties : printDialog.findChildren<QDialog*>()) {
        if (properties == &printDialog || properties->result() != QDialog::Accepted)
            continue;
        const struct {
            const char* name;
            QPageLayout::Orientation orientation;
        } buttons[] = {{"portrait", QPageLayout::Portrait},
                       {"landscape", QPageLayout::Landscape},
                       {"reverseLandscape", QPageLayout::Landscape},
                       {"reversePortrait", QPageLayout::Portrait}};
        for (const auto& button : buttons) {
            const auto* radio = properties->findChild<QRadioButton*>(QString::fromLatin1(button.name));
            if (radio && radio->isChecked())
                return button.orientation;
        }
    }
    return std::nullopt;
}

} // namespace

DialogPrintBackend::DialogPrintBackend(QWidget* window, QObject* parent, PrinterLookup::Function lookup)
    : PrintBackend(parent), m_window(window), m_lookup(std::move(lookup))
{
}

DialogPrintBackend::~DialogPrintBackend()
{
    // The print manager is shared by every window: it must not stay busy
    // with a window that is gone.
    end(false);
}

void DialogPrintBackend::prepare()
{
    // Each print asks again (a printer may have come or gone since), unless
    // a question is still out.
    if (!m_printerName.isValid() || m_printerName.isFinished()) {
        m_printerName = QtConcurrent::run(&PrinterLookup::pool(), m_lookup);
        m_printerNameTaken = false;
    }
}

QFuture<QString> DialogPrintBackend::askForPrinter()
{
    // An answer asked for by this print's prepare is used once; otherwise
    // the question is put now.
    if (!m_printerName.isValid() || (m_printerName.isFinished() && m_printerNameTaken))
        prepare();
    m_printerNameTaken = true;
    return m_printerName;
}

QObject* DialogPrintBackend::showLayoutOptions(const QList<PrintPage>& pages, PrintLayoutKind, PrintManager& manager,
                                               std::function<void()> print)
{
    auto* dialog = new PrintLayoutWindowController(pages, manager, std::move(print), m_window);
    // Its pages and preview are let go as soon as it closes, printed or cancelled.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

void DialogPrintBackend::runPrintOperation(const PrintJob& given, std::function<void(bool printed)> finished)
{
    PrintJob job = given;
    if (m_title) {
        const QString title = m_title();
        if (!title.isEmpty())
            job.title = title;
    }
    // The print manager starts one operation at a time.
    m_finished = std::move(finished);
    const quint64 operation = ++m_operation;
    auto* named = new QFutureWatcher<QString>(this);
    m_awaited = named;
    connect(named, &QFutureWatcherBase::finished, this, [this, named, job] {
        named->deleteLater();
        if (m_awaited != named)
            return; // cancelled: the answer is thrown away
        // The printer is built on a worker too: naming a printer makes Qt
        // ask the print server for that printer's capabilities.
        auto* built = new QFutureWatcher<std::shared_ptr<QPrinter>>(this);
        m_awaited = built;
        connect(built, &QFutureWatcherBase::finished, this, [this, built, job] {
            built->deleteLater();
            if (m_awaited != built)
                return;
            m_awaited = nullptr;
            closeLookingWindow();
            openPrintDialog(built->result(), job);
        });
        built->setFuture(
            QtConcurrent::run(&PrinterLookup::pool(), &PrinterLookup::makePrinter, named->result(), job));
    });
    named->setFuture(askForPrinter());
    QTimer::singleShot(lookingWindowDelayMs, this, [this, operation] {
        if (m_awaited && m_operation == operation)
            showLookingWindow();
    });
}

void DialogPrintBackend::showLookingWindow()
{
    if (m_lookingWindow)
        return;
    auto* window = new ProgressWindow(QStringLiteral("Looking for Printers..."), m_window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setIndeterminate();
    m_lookingWindow = window;
    connect(window, &ProgressWindow::cancelRequested, this, [this] {
        // The question stays out (it cannot be taken back) and its answer is
        // not waited for: a print started before it comes waits for the same
        // question, a later one asks again.
        m_lookingWindow = nullptr; // closing already
        end(false);
    });
    window->open();
}

void DialogPrintBackend::closeLookingWindow()
{
    if (m_lookingWindow)
        m_lookingWindow->finish();
    m_lookingWindow = nullptr;
}

void DialogPrintBackend::end(bool printed)
{
    if (QObject* awaited = m_awaited.data()) {
        m_awaited = nullptr;
        awaited->deleteLater();
    }
    closeLookingWindow();
    if (auto finished = std::exchange(m_finished, {}))
        finished(printed);
}

void DialogPrintBackend::openPrintDialog(std::shared_ptr<QPrinter> printer, const PrintJob& job)
{
    if (!printer) {
        end(false);
        return;
    }
    m_currentPrinter = printer;

    auto* dialog = new QPrintDialog(printer.get(), m_window);
    m_printDialog = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(m_window ? Qt::WindowModal : Qt::ApplicationModal);
    // "Print to File (PDF)" stays among the printers: without a printer the
    // sheets can still be had as a PDF.
    dialog->setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange
                       | QAbstractPrintDialog::PrintCollateCopies | QAbstractPrintDialog::PrintShowPageSize);
    dialog->setMinMax(1, static_cast<int>(job.sheets.size()));
    // The dialog's range fields share the name of their group and its file
    // button reads "...": each is named by what it holds or does.
    const std::pair<const char*, const char*> names[] = {
        {"from", "Pages from"}, {"to", "to"}, {"pageSetCombo", "Page Set"}, {"fileBrowser", "Choose File"}};
    for (const auto& [objectName, name] : names) {
        if (auto* control = dialog->findChild<QWidget*>(QLatin1String(objectName)))
            control->setAccessibleName(QString::fromLatin1(name));
    }

    QPointer<QWidget> window = m_window;
    connect(dialog, &QDialog::rejected, this, [this] { end(false); });
    connect(dialog, &QDialog::accepted, this, [this, printer, job, window, dialog] {
        // The paper is laid out for the orientation chosen in the
        // properties, as it is for the paper chosen there.
        if (const std::optional<QPageLayout::Orientation> chosen = orientationChosenIn(*dialog))
            printer->setPageOrientation(*chosen);
        // The dialog may have given the printer margins of its own; the
        // sheets are still laid on the paper.
        printer->setFullPage(true);
        const bool range = printer->printRange() == QPrinter::PageRange;
        const int from = range ? printer->fromPage() : 0;
        const int to = range ? printer->toPage() : 0;
        // A printer that makes its own copies is told how many; for one that
        // cannot (a PDF file) the sheets are painted that many times.
        const int copies = printer->supportsMultipleCopies() ? 1 : printer->copyCount();
        // "Print to File (PDF)": the file is written as the exports are, whole
        // or not at all, and a failure says why.
        const std::optional<QString> file = PrinterSetup::pdfFileOf(*printer);
        PrinterSetup::PdfFileOptions fileOptions{printer->pageLayout(), from, to, printer->copyCount(),
                                                 printer->docName()};
        auto* watcher = new QFutureWatcher<QString>(this);
        // What the pages drawn while printing could not be drawn with.
        std::shared_ptr<const PageNotes> notes = job.supply ? job.supply->notes() : nullptr;
        connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher, window, notes] {
            const QString failure = watcher->result();
            watcher->deleteLater();
            if (!failure.isEmpty()) {
                DiagnosticLog::warning(QStringLiteral("PRINT: %1").arg(failure));
                auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Print Error"),
                                            QStringLiteral("The pages could not be printed: %1").arg(failure),
                                            QMessageBox::Ok, window);
                if (notes)
                    box->setInformativeText(notes->aboutFailedPages());
                box->setAttribute(Qt::WA_DeleteOnClose);
                box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
                box->open();
            }
            end(failure.isEmpty());
        });
        watcher->setFuture(QtConcurrent::run(&SharedWorkers::pool(), [printer, job, from, to, copies, file, fileOptions] {
            QString error;
            if (file)
                return PrinterSetup::printToPdf(job, *file, &error, fileOptions) ? QString() : error;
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

#include "moc_DialogPrintBackend.cpp"
