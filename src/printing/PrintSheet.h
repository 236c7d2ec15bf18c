#pragma once

#include "printing/PrintPage.h"

#include <QList>
#include <QRectF>
#include <QSizeF>

class QPainter;

// Where one page lands on a sheet. The page is turned by `quarterTurns`
// clockwise quarter turns and then fills `rect` exactly.
struct SheetPlacement {
    int page = 0;    // index into the job's pages
    QRectF rect;     // on the sheet, in points, origin top left, y down
    int quarterTurns = 0;

    bool operator==(const SheetPlacement&) const = default;
};

// One printed sheet: a white sheet of `size` points with pages placed on it.
// A sheet is only a plan; its pages are painted straight onto the printer at
// their own resolution, so nothing is resampled on the way.
struct PrintSheet {
    QSizeF size;
    QList<SheetPlacement> placements;

    bool operator==(const PrintSheet&) const = default;
};

namespace PrintSheets {

// Paints `sheet` with the painter's origin at the sheet's top left corner and
// one unit a point: white over the sheet, then each placement in order, cut at
// the sheet's edges. Placements of pages that are not in `pages` are skipped.
void paint(QPainter& painter, const PrintSheet& sheet, const QList<PrintPage>& pages);

// The sheet drawn into a new image of `pixelsPerPoint`, for previews and tests.
QImage render(const PrintSheet& sheet, const QList<PrintPage>& pages, double pixelsPerPoint);

} // namespace PrintSheets
