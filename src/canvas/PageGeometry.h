#pragma once

#include "document/QMRFFile.h"

#include <QSize>
#include <QSizeF>

#include <optional>

// One panel drawn at a resolution: its canvas of W x H canvas units and the
// scales from the document's units into them. The one source of every scale
// the painters and the canvas use, for drawing and for moving alike: the
// document's own dpi never enters it.
struct PageGeometry {
    QSizeF canvasSize;       // W x H: layout size / layoutInch x resolution
    double scaleX = 1.0;     // canvas units per layout unit: W / layoutWidth
    double scaleY = 1.0;     // H / layoutHeight
    double pointScale = 1.0; // canvas units per document point: resolution / 72
    double resolution = 72.0;

    bool operator==(const PageGeometry&) const = default;

    // None when layoutInch or the resolution is not above 0 (or not finite).
    // A panel whose layout width or height is not above 0 gets a scale of 1
    // on that axis.
    static std::optional<PageGeometry> of(const QMRFFile::GreetingCard::Panel& panel, double layoutInch,
                                          double resolution);

    // Canvas points per layout unit of a document, the unit of a request to
    // move the selection by a distance (the arrow keys): a page is dpi canvas
    // points an inch, except that a 72-dpi document takes its layout units
    // for canvas points. None when layoutInch or dpi is not above 0.
    static std::optional<double> canvasPointsPerLayoutUnit(const QMRFFile::GreetingCard& card);

    // The canvas size in whole pixels, each side rounded to the nearest one:
    // the size of an image of the page, which holds a pixel per canvas unit
    // from the page's top-left corner (never the page stretched to fill it),
    // so the page's image, print and PDF place everything where the canvas does.
    QSize pixelSize() const;
    // The panel's size in inches (the canvas over the resolution).
    QSizeF sizeInInches() const { return canvasSize / resolution; }
};
