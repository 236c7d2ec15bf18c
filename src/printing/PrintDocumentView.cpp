#include "printing/PrintDocumentView.h"

#include "printing/PrintPageSupply.h"
#include "printing/SheetComposer.h"

#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>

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

PrintSheet PrintDocumentView::sheetOnPaper(int index, QSizeF paper) const
{
    const PrintSheet& sheet = m_job.sheets[index];
    if (m_job.labels) {
        const PrintJob::Labels& labels = *m_job.labels;
        return SheetComposer::labelSheet(labels.label, paper, labels.margins,
                                         SheetComposer::labelGrid(labels.label, paper, labels.margins), labels.fill);
    }
    if (m_job.folds && m_job.pages.size() == 4) {
        const QList<QSizeF> sizes = PrintPages::sizesOf(m_job.pages);
        const bool actualSize = m_job.folds->scale == FoldScale::actualSize;
        if (m_job.folds->format == PrintFormat::quarterFold)
            return index == 0 ? SheetComposer::quarterFoldSheet(paper, sizes, actualSize) : sheet;
        return SheetComposer::singleFoldSheets(paper, sizes, actualSize).value(index, sheet);
    }
    if (!m_job.pagesAsTheyAre || sheet.placements.size() != 1)
        return sheet;
    const int page = sheet.placements.first().page;
    if (page < 0 || page >= m_job.pages.size())
        return sheet;
    return SheetComposer::plainSheet(page, m_job.pages[page].size, paper, m_job.quality);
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
    // Pages the job does not hold are drawn by its supply as their sheets
    // come: those of the next sheets are asked for ahead, and each is let go
    // once the sheet after the one painted no longer needs it.
    PrintPageSupply* supply = m_job.supply.get();
    auto drawn = [this, supply](int index) {
        return supply && index >= 0 && index < m_job.pages.size() && m_job.pages[index].image.isNull();
    };
    auto pagesOf = [&](int at) {
        QList<int> indices;
        if (at < order.size()) {
            for (const SheetPlacement& placement : m_job.sheets[order[at] - 1].placements) {
                if (drawn(placement.page) && !indices.contains(placement.page))
                    indices << placement.page;
            }
        }
        return indices;
    };
    QList<PrintPage> pages = m_job.pages;
    QList<int> held;
    for (int at = 0; at < order.size(); ++at) {
        const int number = order[at];
        if (cancelled && cancelled()) {
            painter.end();
            if (error)
                *error = QStringLiteral("Printing was cancelled.");
            return false;
        }
        const QList<int> needed = pagesOf(at);
        if (supply) {
            QList<int> ahead = needed;
            for (int next = at + 1; next < order.size() && ahead.size() < supply->drawAhead(); ++next)
                ahead << pagesOf(next);
            supply->prepare(ahead);
            QList<int> failed;
            for (int index : needed) {
                pages[index] = supply->page(index);
                if (!held.contains(index))
                    held << index;
                if (pages[index].isNull())
                    failed << index;
            }
            if (!failed.isEmpty()) {
                painter.end();
                // Every page this print would have drawn is named, not only the
                // first to fail; each is tried once, copies or not.
                QList<int> tried = held;
                for (int later = at + 1; later < order.size(); ++later) {
                    for (int index : pagesOf(later)) {
                        if (tried.contains(index))
                            continue;
                        tried << index;
                        if (supply->page(index).isNull())
                            failed << index;
                        supply->release(index);
                    }
                }
                for (int index : std::as_const(held))
                    supply->release(index);
                if (error) {
                    std::sort(failed.begin(), failed.end());
                    QList<int> numbers;
                    for (int index : std::as_const(failed))
                        numbers << index + 1;
                    *error = PrintPages::failedPagesMessage(numbers);
                }
                return false;
            }
        }
        if (at > 0 && !device.newPage()) {
            painter.end();
            if (error)
                *error = QStringLiteral("The printer did not take page %1.").arg(number);
            return false;
        }
        const PrintSheet sheet = sheetOnPaper(number - 1, paper.size());
        painter.resetTransform();
        painter.scale(scaleX, scaleY);
        painter.translate(-paintOrigin);
        painter.fillRect(QRectF(QPointF(0, 0), paper.size()), Qt::white);
        // A sheet of a layout made for other paper than the print dialog
        // left (a landscape sheet on portrait paper) is shrunk to fit it,
        // never cut.
        // Paper sizes are whole points: half a point over is the same paper.
        const QSizeF onPaper = sheet.size.width() > paper.width() + 0.5 || sheet.size.height() > paper.height() + 0.5
                                 ? sheet.size.scaled(paper.size(), Qt::KeepAspectRatio)
                                 : sheet.size;
        painter.translate((paper.width() - onPaper.width()) / 2, (paper.height() - onPaper.height()) / 2);
        if (onPaper != sheet.size)
            painter.scale(onPaper.width() / sheet.size.width(), onPaper.height() / sheet.size.height());
        PrintSheets::paint(painter, sheet, pages);
        if (supply) {
            const QList<int> next = pagesOf(at + 1);
            for (auto it = held.begin(); it != held.end();) {
                if (next.contains(*it)) {
                    ++it;
                    continue;
                }
                pages[*it] = m_job.pages[*it];
                supply->release(*it);
                it = held.erase(it);
            }
        }
    }
    if (!painter.end()) {
        if (error)
            *error = QStringLiteral("The printer could not finish the job.");
        return false;
    }
    return true;
}
