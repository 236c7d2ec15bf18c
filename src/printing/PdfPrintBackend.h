#pragma once

#include "printing/PrintBackend.h"

#include <QSizeF>
#include <QString>

#include <optional>

// Prints into a PDF file without asking anyone: the layout options are taken
// as the print manager's settings stand, and the print operation writes the
// file through QPrinter. For qmrf-tool and tests.
class PdfPrintBackend : public PrintBackend {
    Q_OBJECT
public:
    explicit PdfPrintBackend(QString outputPath, QObject* parent = nullptr);

    QObject* showLayoutOptions(const QList<PrintPage>& pages, PrintLayoutKind kind, PrintManager& manager,
                               std::function<void()> print) override;
    void runPrintOperation(const PrintJob& job, std::function<void(bool printed)> finished) override;

    // What the last request did.
    std::optional<PrintLayoutKind> layoutShown() const { return m_layoutShown; }
    bool ran() const { return m_ran; }
    bool printed() const { return m_printed; }
    int sheetCount() const { return m_sheetCount; }
    QSizeF paper() const { return m_paper; }
    QString error() const { return m_error; }

private:
    QString m_outputPath;
    std::optional<PrintLayoutKind> m_layoutShown;
    bool m_ran = false;
    bool m_printed = false;
    int m_sheetCount = 0;
    QSizeF m_paper;
    QString m_error;
};
