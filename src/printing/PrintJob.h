#pragma once

#include "printing/PrintPage.h"
#include "printing/PrintSettings.h"
#include "printing/PrintSheet.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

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
    // not is shrunk to fit it once, centred. Fold sheets (`folds`) and
    // labels (`labels`) are laid out again on that paper too.
    bool pagesAsTheyAre = false;
    // What a page printed as it is is shrunk by when below 1.
    double quality = 1.0;

    // A sheet of labels (business cards too): page 0 tiled inside the
    // margins. On other paper than it was laid out for (the print dialog's)
    // the labels are laid out again on that paper at their own size, as many
    // as fit: what is cut from a sheet is never scaled.
    struct Labels {
        QSizeF label;
        QMarginsF margins;
        bool fill = true;
    };
    std::optional<Labels> labels;

    // The sheets of a four-page card folded once or twice: on other paper or
    // turned another way than they were laid out for (the print dialog's),
    // they are laid out again on that paper exactly as the layout options
    // lay them on it.
    struct Folds {
        PrintFormat format = PrintFormat::singleFold;
        FoldScale scale = FoldScale::fitToFold;
    };
    std::optional<Folds> folds;

    // The paper as it lies in the printer, in points; landscape is wider than high.
    QSizeF paper() const { return PrintOptions::orientedSize(paperSize, orientation); }
};
