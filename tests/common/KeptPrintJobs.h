#pragma once

#include "printing/PrintBackend.h"
#include "printing/PrintJob.h"

#include <QList>

#include <functional>

// A print back end that prints from the layout options at once and keeps the
// jobs it is given, for a test to look at their pages.
class KeptPrintJobs : public PrintBackend {
public:
    QList<PrintJob> jobs;
    QObject* showLayoutOptions(const QList<PrintPage>&, PrintLayoutKind, PrintManager&,
                               std::function<void()> print) override
    {
        print();
        return nullptr;
    }
    void runPrintOperation(const PrintJob& job, std::function<void(bool)> finished) override
    {
        jobs << job;
        finished(true);
    }
};
