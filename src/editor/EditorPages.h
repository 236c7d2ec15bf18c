#pragma once

#include <QSizeF>
#include <QString>

#include <array>
#include <optional>

struct QMRFFile;

// What an editor window shows of its pages, worked out from the document
// alone: the page titles, the page a list position stands for, the size of a
// page on the canvas and its status line. The window's views and the
// command-line tool both ask here.
struct EditorPages {
    struct Indices {
        int panelIndex = 0;
        int siteIndex = 0;
        bool operator==(const Indices&) const = default;
    };

    // A folded card's pages: "Front", "Inside Left", "Inside Right",
    // "Back". Any other design's pages, and a card's beyond four: "Page N".
    static QString pageTitle(int index, bool foldedCard);
    // Whether the document is a card of four pages folded into one.
    static bool isFoldedCard(const QMRFFile* document);
    // A list position as a panel and a site: the first panel count of
    // positions are the panels, the next as many their second sites; anything
    // else the first panel. The site is limited to the panel's sites.
    static Indices panelAndSiteIndices(const QMRFFile* document, bool isFileOpen, int index);
    // Height over width of a panel; 1 without one.
    static double aspectRatio(const QMRFFile* document, bool isFileOpen, int panelIndex);
    // The stored panel count, or 1 without a document.
    static int pageCount(const QMRFFile* document);

    // A panel's size in canvas points at zoom 1: dpi × layout size ÷
    // layoutInch, or the layout size itself at 72 dpi; zero without a panel or
    // with a layoutInch or dpi that is not positive. With `log`, the
    // calculation is written to the diagnostic log.
    static QSizeF physicalCanvasSize(const QMRFFile* document, int panelIndex, bool log = false);

    // "W: 5.0 " × H: 7.0 " (1500×2100px) @ 300 DPI", in centimetres for the
    // "measurements" value "Centimiters"; "No file open", "Invalid page" or
    // "Invalid layoutInch" when it cannot be told.
    static QString pageStatsText(const QMRFFile* document, QSizeF physicalCanvasSize, int panelIndex,
                                 const QString& measurements);
};

// The editor's zoom: 1 shows a canvas point as a screen point.
struct EditorZoom {
    // The buttons and the View menu step by a quarter within these.
    static constexpr double stepMinimum = 0.25;
    static constexpr double stepMaximum = 4.0;
    static constexpr double step = 0.25;
    // Fitting and the adjustment after a save stay within these.
    static constexpr double fitMinimum = 0.1;
    // The first fit of a page never goes below this, and has no upper bound.
    static constexpr double initialFitMinimum = 0.05;
    // The free margin around the page, in screen points, on every side.
    static constexpr double canvasPadding = 1.0;
    // The picker's levels in percent.
    static constexpr std::array<int, 12> levels{5, 10, 25, 50, 75, 100, 125, 150, 200, 400, 800, 1600};

    static double zoomIn(double zoom);
    static double zoomOut(double zoom);
    // Fits the page into the visible size less 20 points a side; 1 while
    // either size is not known.
    static double zoomToFit(QSizeF canvasSize, QSizeF visibleSize);
    // The first fit of a page into the available size, or none when the sizes
    // leave no room to fit.
    static std::optional<double> initialFit(QSizeF availableSize, QSizeF canvasSize);
    // The picker row (index into levels) within 0.001 of `zoom`, or none.
    static std::optional<int> pickerRow(double zoom);
    // The zoom after a save converted the document's units.
    static double afterSaveAdjustment(double zoom, double zoomAdjustment);
    // The zoom of the canvas scene (72 units an inch at its zoom 1) that
    // shows a page of `physicalCanvasSize` at `zoom`: canvas points per layout
    // unit (dpi ÷ layoutInch, 1 at 72 dpi) × layoutInch ÷ 72. `zoom` itself
    // without a page.
    static double sceneZoom(double zoom, QSizeF physicalCanvasSize, double layoutWidth, double layoutInch);
    // The size a page group is drawn at: zero sizes stand for 300 × 300.
    static QSizeF effectiveCanvasSize(QSizeF physicalCanvasSize);
};
