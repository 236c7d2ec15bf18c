#pragma once

#include "calendar/CalendarLayer.h"
#include "document/QMRFFile.h"
#include "library/SiteArtwork.h"

#include <QImage>
#include <QList>
#include <QSizeF>
#include <QStringList>

#include <memory>

class ArtworkCache;
class QPainter;
struct PaintContext;

// One page drawn off-screen, final: no placeholder, no loading box.
struct RenderedPage {
    // The page at the requested resolution: W x H canvas units rounded to
    // whole pixels, a pixel per canvas unit from the page's top-left corner,
    // its dots-per-metre saying that resolution, so its physical size is
    // known. Null when the page cannot be drawn.
    QImage image;
    // The panel's size in inches (exact, before rounding to pixels).
    QSizeF sizeInInches;
    // One line for each piece that could not be loaded or drawn.
    QStringList missing;
    // Those of `missing` that were at hand and still could not be drawn: a
    // page without them is not the page, and an output refuses it.
    QStringList undrawn;
    // Why there is no image.
    QString error;
    // The sites drawn: those wholly under an opaque shape are left out.
    int sitesDrawn = 0;

    // The physical size of a page image in points (1/72 inch), from its
    // pixels and its dots-per-metre; place pages by this, never by pixels.
    static QSizeF sizeInPoints(const QImage& pageImage);
};

struct PageRenderOptions {
    // Where pictures come from; without it every picture is reported missing.
    const SiteArtwork* artwork = nullptr;
    // Where rasterised PDF artwork is kept between pages; none: nothing is kept.
    ArtworkCache* artworkCache = nullptr;
    // Whether a picture missing from the library is fetched first.
    SiteArtwork::Download download = SiteArtwork::Download::allowed;
    // Site ids bottom first, as the selection manager keeps them.
    QStringList stackingOrder;
    // The calendar of the window the page is rendered for (its project as
    // decided at open, its start month, its locale): the page shows the grid
    // or the loading page that window's canvas shows. None: no calendar layer.
    std::optional<CalendarPageSetup> calendar;
};

// One page checked, laid out and with every picture it shows loaded, ready
// to be drawn onto any painter: the page image below, or an SVG or PDF device.
class PreparedPage {
public:
    // The page `renderPageImage` would draw; `error()` says why there is none.
    // `document` must outlive the prepared page.
    static PreparedPage prepare(const QMRFFile* document, qint64 pageIndex, double resolution,
                                const PageRenderOptions& options = {});

    bool isValid() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }
    // W x H canvas units, and the whole pixels of an image of the page.
    QSizeF canvasSize() const;
    QSize pixelSize() const;
    double resolution() const;
    QSizeF sizeInInches() const;
    // A white ground under the sites (the page's first site is a picture);
    // otherwise the page is clear where nothing is drawn.
    bool whiteGround() const;

    // Draws the page; the painter's coordinates are the page's canvas units
    // from its top-left corner. Each piece that cannot be drawn is added to
    // `missing`. On an image, a site wholly under an opaque shape is left
    // out, as it would change no pixel; `drawn` counts the sites drawn.
    // Those that were at hand and still could not be drawn go to `undrawn`
    // as well.
    void paint(QPainter& painter, QStringList* missing, int* drawn = nullptr, QStringList* undrawn = nullptr) const;

private:
    struct Plan;
    static QList<bool> hiddenSites(QPainter& painter, const Plan& plan, const PaintContext& context, bool legacy);
    std::shared_ptr<const Plan> m_plan;
    QString m_error;
};

// Draws page `pageIndex` (from 0; an index past the end draws the last page)
// of `document` at `resolution` pixels per inch straight onto an image, with
// the painters the canvas uses. Every picture is loaded before anything is
// drawn. Synchronous, any thread, no widgets. No image when there is no
// document or panel, a negative index, layoutInch or the document's dpi not
// above 0, a resolution not above 0, or a page of no pixels.
RenderedPage renderPageImage(const QMRFFile* document, qint64 pageIndex, double resolution,
                             const PageRenderOptions& options = {});
