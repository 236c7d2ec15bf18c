#pragma once

#include "printing/PrintJob.h"
#include "printing/PrintRouting.h"

#include <QObject>

#include <functional>

class PrintManager;

// What the print manager needs of the world around it: somewhere to offer the
// layout options and a print operation. The editor's windows give it the
// layout window and the print dialog; qmrf-tool applies its command line and
// prints to a PDF file; tests record what they are asked.
class PrintBackend : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The print flow started: a backend that must ask the print system
    // something starts asking now, so the answer is in by the time it prints.
    virtual void prepare() {}

    // Offers the layout options of `kind` for `pages`; the choices are the
    // manager's settings. Calls `print` once, on the main thread, when the
    // user chose to print, never when the user cancelled. Returns what shows
    // the options (the manager keeps it until it is replaced or printing
    // starts), or null.
    virtual QObject* showLayoutOptions(const QList<PrintPage>& pages, PrintLayoutKind kind, PrintManager& manager,
                                       std::function<void()> print) = 0;

    // Prints `job`, one printed page per sheet; calls `finished` once, on the
    // main thread, whether it printed, failed or was cancelled.
    virtual void runPrintOperation(const PrintJob& job, std::function<void(bool printed)> finished) = 0;

    // The paper of the running print operation was changed to `paper`.
    virtual void updatePaper(PaperSizeOption paper, PaperOrientation orientation)
    {
        Q_UNUSED(paper);
        Q_UNUSED(orientation);
    }
};
