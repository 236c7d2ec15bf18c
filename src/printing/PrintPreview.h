#pragma once

#include "printing/PrintPage.h"
#include "printing/PrintRouting.h"
#include "printing/PrintSettings.h"
#include "printing/SheetComposer.h"

#include <QImage>
#include <QList>

// The picture beside the layout options: what the current settings will
// print, drawn with the very sheets that are printed. Nothing here changes a
// setting. Images are `pixelsPerPoint` pixels per point of the sheet; every
// function is safe on a worker thread.
namespace PrintPreview {

// Two pages: the first page itself. Four pages: the fold sheets. Otherwise
// the label sheet with `labelGrid` (the settings' stored rows and columns).
// Null when it cannot be made (no pages, or not four for the fold preview).
QImage generate(PrintLayoutKind kind, const QList<PrintPage>& pages, const PrintSettings& settings,
                LabelGrid labelGrid, double pixelsPerPoint);

// Quarter fold: the printed sheet. Single fold: both sheets in one image of
// W x (2H + 20) points, the cover above the inside, as printed for the
// paper's orientation, a grey line across the
// band between them and a caption on the cover sheet for each.
QImage foldPreview(const QList<PrintPage>& pages, const PrintSettings& settings, double pixelsPerPoint);

// The label sheet with its margins drawn as faint lines across the sheet.
QImage labelSheetPreview(const QList<PrintPage>& pages, const PrintSettings& settings, LabelGrid labelGrid,
                         double pixelsPerPoint);

// The band between the two single-fold sheets.
constexpr double sheetSpacing = 20.0;

QString coverCaption();
QString insideCaption();
// The captions when the fold runs down the sheet's middle.
QString coverSideBySideCaption();
QString insideSideBySideCaption();

} // namespace PrintPreview
