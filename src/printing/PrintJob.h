#pragma once

#include "printing/PrintPage.h"
#include "printing/PrintSettings.h"
#include "printing/PrintSheet.h"

#include <QList>
#include <QString>

#include <memory>

class PrintPageSupply;

// What goes to the printer: the pages, the sheets they are placed on (one
// printed page per sheet) and the paper the sheets were laid out for. A page
// without an image is drawn by `supply` when a sheet needs it.
struct PrintJob {
    static QString defaultTitle() { return QStringLiteral("Tallowby Quillory Document"); }

    QList<PrintPage> pages;
    std::shared_ptr<PrintPageSupply> supply;
    QList<PrintSheet> sheets;
    PaperSizeOption paperSize = PaperSizeOption::usLetterBorderless;
    PaperOrientation orientation = PaperOrientation::portrait;
    QString title = defaultTitle();
    // Pages printed as they are, one a sheet (SheetComposer::plainSheets):
    // each is laid again on the paper the print dialog leaves, whatever it
    // is, so a page that fits it prints at its own size and one that does
    // not is shrunk to fit it once, centred. Sheets of a layout (folds,
    // labels) are shrunk whole to fit other paper instead.
    bool pagesAsTheyAre = false;
    // What a page printed as it is is shrunk by when below 1.
    double quality = 1.0;

    // The paper as it lies in the printer, in points; landscape is wider than high.
    QSizeF paper() const { return PrintOptions::orientedSize(paperSize, orientation); }
};
