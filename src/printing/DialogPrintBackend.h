#pragma once

#include "printing/PrintBackend.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <memory>

class QPrinter;

// Printing from a document window: the layout options window and the print
// dialog, both window-modal on the document window. After the print dialog
// the sheets are painted onto the printer on a worker thread, so a job of
// large pages never holds up the window.
class DialogPrintBackend : public PrintBackend {
    Q_OBJECT
public:
    explicit DialogPrintBackend(QWidget* window, QObject* parent = nullptr);
    ~DialogPrintBackend() override;

    QObject* showLayoutOptions(const QList<PrintPage>& pages, PrintLayoutKind kind, PrintManager& manager,
                               std::function<void()> print) override;
    void runPrintOperation(const PrintJob& job, std::function<void(bool printed)> finished) override;
    void updatePaper(PaperSizeOption paper, PaperOrientation orientation) override;

private:
    QPointer<QWidget> m_window;
    std::weak_ptr<QPrinter> m_currentPrinter;
    // The paper may change only while the dialog is up, never while the
    // sheets are being painted.
    QPointer<QDialog> m_printDialog;
};
