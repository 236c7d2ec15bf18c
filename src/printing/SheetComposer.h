#pragma once

#include "printing/PrintSettings.h"
#include "printing/PrintSheet.h"

#include <QList>
#include <QMarginsF>
#include <QSizeF>

// How a label tiles a sheet inside its margins.
struct LabelGrid {
    int columns = 1;
    int rows = 1;

    bool operator==(const LabelGrid&) const = default;
};

// The sheet layouts of a print job, in points with the origin at the sheet's
// top left corner and y growing downwards. Each layout is a plan of where the
// pages go; nothing is drawn here.
namespace SheetComposer {

// No more labels than this on either side of a sheet: a label a few points
// wide would otherwise fill the sheet with hundreds of thousands of copies.
constexpr int maxLabelsPerSide = 100;

// Whole labels that fit the sheet inside `margins`, or on the whole sheet
// where that fits more of them, at least one each way. A label whose size is
// not a positive finite number gets one of each.
LabelGrid labelGrid(QSizeF label, QSizeF sheet, QMarginsF margins);
// The margins a tiled `grid` keeps: `margins` where the labels fit inside
// them, else on that side the room the labels leave, split evenly.
QMarginsF labelMargins(QSizeF label, QSizeF sheet, QMarginsF margins, LabelGrid grid);

// The largest rectangle that a page of `page` points, turned by
// `quarterTurns` clockwise quarter turns, fills in `area` with its
// proportions kept, centred in it: one factor each way, so a round logo
// stays round. A page of no valid size fills the area.
QRectF fitted(QSizeF page, int quarterTurns, QRectF area);

// Two sheets for a four-page card folded once, cover first; the inside is
// printed on the back of the cover, the sheet turned over from left to right.
// On the cover page 4 in the upper half and page 1 in the lower, both turned
// a quarter turn clockwise; inside, page 3 above page 2, both turned
// counter-clockwise; the halves meet at the sheet's middle, the fold.
// Each page is as large as fits its half, against the fold and centred
// along it. Where upright pages
// fill their halves better (tall pages on landscape paper), the sheets are
// that layout made on the paper turned the other way, then turned onto it:
// the fold runs down the sheet's middle, page 4 left of page 1 on the cover
// and page 2 left of page 3 inside, all upright. `pages` are the pages'
// sizes in points. With `actualSize` each page is instead at its own size
// (shrunk only to fit its half), against the fold and centred along it.
QList<PrintSheet> singleFoldSheets(QSizeF sheet, const QList<QSizeF>& pages, bool actualSize = false);
// The cover (true) or inside (false) sheet of singleFoldSheets.
PrintSheet singleFoldSide(QSizeF sheet, bool cover, const QList<QSizeF>& pages, bool actualSize = false);

// One sheet for a four-page card folded twice: pages 1 and 4 upside down in
// the upper quadrants, 2 and 3 upright below, each as large as fits its
// quadrant, in its corner on both folds. Where pages turned a quarter fill their quadrants
// better (tall pages on landscape paper), the sheet is that layout made on
// the paper turned the other way, then turned a quarter clockwise onto it:
// pages 2 and 3 on the left half, tops to the right, 1 and 4 on the right
// half, tops to the left. With `actualSize` each page is at its own size
// (shrunk only to fit its quadrant), in the quadrant's corner on both folds.
PrintSheet quarterFoldSheet(QSizeF sheet, const QList<QSizeF>& pages, bool actualSize = false);

// What "Actual size" makes of a four-page card's pages on `sheet` in
// `format`: 1 when each is at its own size, else the scale of the page most
// shrunk to fit its part (0.96 for 96 %), so the layout options can say so
// before anything is printed.
double actualSizeScale(PrintFormat format, QSizeF sheet, const QList<QSizeF>& pages);

// Page 0 tiled `grid` times over the sheet when `fill`, the first copy in the
// top left corner of the margins (labelMargins) and the last column and row
// ending on the right and bottom margins; one copy in that corner otherwise.
PrintSheet labelSheet(QSizeF label, QSizeF sheet, QMarginsF margins, LabelGrid grid, bool fill);

// Each page on a sheet of its own at its own size (times `quality` when that
// is below 1), centred; a page larger than the sheet is scaled down to fit
// it, never cut.
QList<PrintSheet> plainSheets(const QList<QSizeF>& pages, QSizeF sheet, double quality = 1.0);
// The sheet of plainSheets for page `page` of `pageSize`.
PrintSheet plainSheet(int page, QSizeF pageSize, QSizeF sheet, double quality = 1.0);

// The orientation of `paper` on which `pages`, printed as they are, lose
// least: the one whose most shrunk page is shrunk least (a certificate of
// 11 x 8.5 inches fits landscape Letter whole). `preferred` when both do
// equally well, as pages that fit either way do.
PaperOrientation fittingOrientation(const QList<QSizeF>& pages, PaperSizeOption paper,
                                    PaperOrientation preferred);

} // namespace SheetComposer
