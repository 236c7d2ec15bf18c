#pragma once

#include "printing/PrintBackend.h"
#include "printing/PrinterLookup.h"
#include "printing/ProgressWindow.h"

#include <QDialog>
#include <QFuture>
#include <QPointer>
#include <QWidget>

#include <memory>

class QPrinter;

// Printing from a document window: the layout options window and the print
// dialog, both window-modal on the document window.
//
// The print system is asked which printer to use on a worker when the print
// flow starts (prepare) and the printer is built there too, so the questions
// we put never hold up the window: while the answer is out, "Looking for
// Printers..." shows with a Cancel button. Qt's print dialog still lists the
// printers itself when it opens, on the main thread: a print server slow to
// answer that listing holds up the window then. After the print dialog the sheets are painted onto the printer on
// a worker thread, so a job of large pages never holds up the window.
class DialogPrintBackend : public PrintBackend {
    Q_OBJECT
public:
    // `lookup` names the printer a print starts on; it runs on a worker.
    explicit DialogPrintBackend(QWidget* window, QObject* parent = nullptr,
                                PrinterLookup::Function lookup = PrinterLookup::systemPrinter);
    // An operation still under way ends, unprinted, with its window.
    ~DialogPrintBackend() override;

    void prepare() override;
    QObject* showLayoutOptions(const QList<PrintPage>& pages, PrintLayoutKind kind, PrintManager& manager,
                               std::function<void()> print) override;
    void runPrintOperation(const PrintJob& job, std::function<void(bool printed)> finished) override;
    void updatePaper(PaperSizeOption paper, PaperOrientation orientation) override;

    // The name the job is printed under (the print dialog's file name, the
    // print queue's entry): asked as each print starts; the job's own when unset.
    void setTitle(std::function<QString()> title) { m_title = std::move(title); }

    // The window shown while the print system is asked, if it shows.
    ProgressWindow* lookingWindow() const { return m_lookingWindow; }
    QDialog* printDialog() const { return m_printDialog; }

    // How long an answer may take before the looking window shows.
    static constexpr int lookingWindowDelayMs = PrinterLookup::lookingWindowDelayMs;

private:
    QFuture<QString> askForPrinter();
    void showLookingWindow();
    void closeLookingWindow();
    void openPrintDialog(std::shared_ptr<QPrinter> printer, const PrintJob& job);
    void end(bool printed);

    QPointer<QWidget> m_window;
    PrinterLookup::Function m_lookup;
    std::function<QString()> m_title;
    // The question put to the print system; one at a time, however often the
    // user asks, so a server that never answers does not gather threads.
    QFuture<QString> m_printerName;
    bool m_printerNameTaken = false;
    // The answer awaited by the operation under way; none once it came or
    // the user cancelled.
    QPointer<QObject> m_awaited;
    quint64 m_operation = 0;
    QPointer<ProgressWindow> m_lookingWindow;
    std::function<void(bool printed)> m_finished;
    std::weak_ptr<QPrinter> m_currentPrinter;
    // The paper may change only while the dialog is up, never while the
    // sheets are being painted.
    QPointer<QDialog> m_printDialog;
};
