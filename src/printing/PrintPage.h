#pragma once

#include "canvas/PageSource.h"

#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>

// One rendered page of a document with the size it has on paper. Every sheet
// places its pages by `size`, never by the image's pixel count: a 300-dpi page
// is 4.17 times as many pixels as points.
struct PrintPage {
    QImage image;
    QSizeF size; // points (1/72 inch)

    bool isNull() const { return image.isNull() || !size.isValid(); }

    // The page of an image from the page renderer, whose dots-per-metre carry
    // the resolution it was drawn at. `requestedDotsPerInch` is what was asked
    // for: when the image's record is that resolution within the whole
    // dots-per-metre it is stored in, the exact request is used, so a Letter
    // page at 300 dpi is 612 x 792 points and not 612.001 x 792.002. A page
    // with transparency is laid on white, as the paper will show it.
    static PrintPage fromRenderedImage(QImage image, double requestedDotsPerInch = 0);
};

namespace PrintPages {

// The resolution in dots per inch that a dots-per-metre record stands for:
// the nearest whole number when the record is that within its rounding.
double dotsPerInchOf(int dotsPerMeter);

QList<QSizeF> sizesOf(const QList<PrintPage>& pages);

// Pages are printed at 300 dpi, or at the document's own resolution where it
// is higher: a document saved at 96 dpi would otherwise print visibly soft
// beside its 300-dpi PDF export.
inline constexpr double leastPrintDotsPerInch = 300.0;
double printDotsPerInch(double documentDotsPerInch);

// The resolution a page of `pagePoints` is drawn at to print at
// `dotsPerInch`: that, for a page no larger than a sheet of the largest paper
// the layout options offer, else as much less as the page is larger, in whole
// dots per inch: a poster printed on a sheet is shrunk onto it and needs no
// more pixels than the sheet holds, so a page of any size is drawn in the
// memory of one sheet. A page of no valid size keeps `dotsPerInch`.
double pageDotsPerInch(QSizeF pagePoints, double dotsPerInch);
// `source` drawing page i of `pageSizes` (points) at pageDotsPerInch of the
// resolution it is asked for; pages beyond the list as asked.
PageSource drawnForSheets(PageSource source, QList<QSizeF> pageSizes);

// "Page 3 could not be prepared for printing." and its plural forms, for
// page numbers from 1.
QString failedPagesMessage(const QList<int>& pageNumbers);

} // namespace PrintPages
