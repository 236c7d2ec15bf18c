#pragma once

#include "printing/PrintPage.h"
#include "printing/PrintSettings.h"
#include "printing/PrintSheet.h"

#include <QList>
#include <QString>

// What goes to the printer: the rendered pages, the sheets they are placed
// on (one printed page per sheet) and the paper the sheets were laid out for.
struct PrintJob {
    static QString defaultTitle() { return QStringLiteral("Tallowby Quillory Document"); }

    QList<PrintPage> pages;
    QList<PrintSheet> sheets;
    PaperSizeOption paperSize = PaperSizeOption::usLetterBorderless;
    PaperOrientation orientation = PaperOrientation::portrait;
    QString title = defaultTitle();

    // The paper as it lies in the printer, in points; landscape is wider than high.
    QSizeF paper() const { return PrintOptions::orientedSize(paperSize, orientation); }
};
