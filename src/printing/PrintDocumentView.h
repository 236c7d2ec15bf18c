#pragma once

#include "printing/PrintJob.h"

#include <QPageLayout>
#include <QString>

#include <functional>

class QPagedPaintDevice;

// Prints a job: one printed page per sheet, each sheet placed on the paper
// itself, not on the printer's imageable area, so a printer with margins
// shifts nothing. A page printed as it is is laid on the paper the device
// has (the print dialog's choice), and so are labels, at their own size,
// and the sheets of a folded card, as the layout options lay them on that
// paper; any other sheet is centred on the paper, shrunk to fit paper
// smaller than it. Pages are painted at their own resolution, never resampled.
class PrintDocumentView {
public:
    explicit PrintDocumentView(PrintJob job);

    const PrintJob& job() const { return m_job; }
    int pageCount() const { return static_cast<int>(m_job.sheets.size()); }

    // The job's paper in its orientation, without margins, full page.
    static QPageLayout pageLayout(const PrintJob& job);

    // Paints sheets `fromPage` to `toPage` (from 1; 0 and 0 for all) onto a
    // device whose page layout is already set, `copies` times over in order
    // (for a device that cannot make copies itself). `cancelled`, when
    // given, is asked before each sheet. False, with the reason, when nothing
    // could be painted or the device failed.
    bool print(QPagedPaintDevice& device, QString* error = nullptr, int fromPage = 0, int toPage = 0,
               const std::function<bool()>& cancelled = {}, int copies = 1) const;

    // Sheet `index` (from 0) as it goes on `paper` (points, as it lies):
    // the job's own, or for a page printed as it is and for labels, laid
    // again on that paper.
    PrintSheet sheetOnPaper(int index, QSizeF paper) const;

private:
    PrintJob m_job;
};
