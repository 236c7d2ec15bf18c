#include "printing/PrintDocumentView.h"

#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>

PrintDocumentView::PrintDocumentView(PrintJob job) : m_job(std::move(job)) {}

QPageLayout PrintDocumentView::pageLayout(const PrintJob& job)
{
    QPageLayout layout(QPageSize(PrintOptions::portraitSize(job.paperSize), QPageSize::Point),
                       job.orientation == PaperOrientation::landscape ? QPageLayout::Landscape
                                                                      : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    layout.setMode(QPageLayout::FullPageMode);
    return layout;
}

bool PrintDocumentView::print(QPagedPaintDevice& device, QString* error, int fromPage, int toPage,
                              const std::function<bool()>& cancelled, int copies) const
{
    const int count = pageCount();
    const int first = fromPage > 0 ? fromPage : 1;
    const int last = toPage > 0 ? qMin(toPage, count) : count;
    if (count == 0 || first > last) {
        if (error)
            *error = QStringLiteral("There is nothing to print.");
        return false;
    }

    QPainter painter;
    if (!painter.begin(&device)) {
        if (error)
            *error = QStringLiteral("The printer could not be started.");
        return false;
    }
    // Pages go into the job as high-quality JPEG at their full resolution:
    // lossless (Flate) pages made a 300-dpi twelve-page calendar take ten
    // times as long to hand to the printer, on a worker or not.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    const QPageLayout layout = device.pageLayout();
    const QRectF paper = layout.fullRect(QPageLayout::Point);
    // Without full-page mode the painter starts at the imageable area's
    // corner; move back to the paper's.
    const QPointF paintOrigin =
        layout.mode() == QPageLayout::FullPageMode ? QPointF() : layout.paintRect(QPageLayout::Point).topLeft();
    const double scaleX = device.logicalDpiX() / 72.0;
    const double scaleY = device.logicalDpiY() / 72.0;

    QList<int> order;
    for (int copy = 0; copy < qMax(1, copies); ++copy) {
        for (int number = first; number <= last; ++number)
            order << number;
    }
    for (int at = 0; at < order.size(); ++at) {
        const int number = order[at];
        if (cancelled && cancelled()) {
            painter.end();
            if (error)
                *error = QStringLiteral("Printing was cancelled.");
            return false;
        }
        if (at > 0 && !device.newPage()) {
            painter.end();
            if (error)
                *error = QStringLiteral("The printer did not take page %1.").arg(number);
            return false;
        }
        const PrintSheet& sheet = m_job.sheets[number - 1];
        painter.resetTransform();
        painter.scale(scaleX, scaleY);
        painter.translate(-paintOrigin);
        painter.fillRect(QRectF(QPointF(0, 0), paper.size()), Qt::white);
        painter.translate((paper.width() - sheet.size.width()) / 2, (paper.height() - sheet.size.height()) / 2);
        PrintSheets::paint(painter, sheet, m_job.pages);
    }
    if (!painter.end()) {
        if (error)
            *error = QStringLiteral("The printer could not finish the job.");
        return false;
    }
    return true;
}
