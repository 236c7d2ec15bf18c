#pragma once

#include "artwork/ShapeAttributes.h"
#include "canvas/PageGeometry.h"
#include "canvas/SitePicture.h"
#include "document/QMRFFile.h"
#include "library/SiteArtwork.h"

#include <QString>
#include <QStringList>

#include <functional>

class ArtworkCache;
class ArtworkPass;
class AsyncArtwork;
struct FrameAttributes;
class TextSiteLayout;

// What a shape site is drawn with, worked out from the site and its artwork
// path: its colours and outline, and its PDF artwork, found.
struct ShapeLook {
    ShapeAttributes attributes;
    SiteArtwork::Result artwork;
};

// What the painters of one page share. The dispatch hands each painter a copy
// with the site's own index filled in.
struct PaintContext {
    const QMRFFile* document = nullptr;
    // The page's scales: layout units to canvas units, document points to
    // canvas units (typographic sizes: fonts, outlines, fixed gaps).
    PageGeometry page;
    int panelIndex = 0;
    int siteIndex = 0;

    // The picture of an artwork path (graphic, shape, frame artwork): an
    // image, a PDF file, or why there is none. `drawnPixels`, when given, is
    // the size in device pixels the caller draws a raster picture at: the
    // canvas decodes it so, never larger than needed. Off-screen it answers
    // from what was loaded before drawing began, at the page's own sizes.
    std::function<SiteArtwork::Result(const QString& path, QSize drawnPixels)> artwork;

    // The photo of the frame being painted when the caller keeps one (the
    // canvas's site items do); otherwise it is decoded from the document.
    const FrameAttributes* frameAttributes = nullptr;
    // On the canvas: what its workers have made of a picture held as bytes
    // (a frame's photo) drawn at `pixels` device pixels, at the size a page
    // makes it; the paint decodes nothing. Absent off-screen, where it is
    // decoded in place.
    std::function<PictureRaster(const SitePicture& picture, QSize pixels)> pictureRaster;

    // On the canvas: the site's PDF artwork rendered off the main thread, the
    // picture shown last staying until the new one arrives. Absent
    // off-screen, where artwork is rendered in place before it is drawn.
    AsyncArtwork* liveArtwork = nullptr;
    // The layout of the text being painted when the caller keeps one (the
    // canvas's site items do); otherwise the text is laid out for the call.
    TextSiteLayout* textLayout = nullptr;
    // Where rasterised PDF artwork is kept; none: each is rasterised anew.
    ArtworkCache* artworkCache = nullptr;
    // What this pass learns of its artwork once (each file's stamp looked
    // up on disk once); none: each drawing looks its file up.
    ArtworkPass* artworkPass = nullptr;

    // The look of the shape site being painted when the caller keeps one for
    // as long as the site and its artwork stay the same (the canvas's items
    // do: a page of thousands painted again works none of it out anew);
    // otherwise it is worked out for the call.
    const ShapeLook* shapeLook = nullptr;

    // The caller puts the painter's state back after each site, as the
    // canvas's scene does around every item it draws: the dispatch then
    // saves none of its own (a page of thousands would save it twice each).
    bool stateRestoredByCaller = false;

    // Off-screen: final output (print, export, thumbnails). No placeholder
    // or loading box is drawn; what cannot be drawn is reported instead.
    bool offscreen = false;
    // Where an off-screen pass reports each piece it could not draw.
    QStringList* missing = nullptr;

    // Where it reports each piece it had in hand and still could not draw
    // (its raster could not be made): an output must not go out without it.
    QStringList* undrawn = nullptr;

    // "panel P, site S: what" into `missing`, when there is a list.
    void reportMissing(const QString& what) const;
    // The same into `missing` and `undrawn` alike.
    void reportUndrawn(const QString& what) const;
    // Canvas units of a length in document points.
    double points(double value) const { return value * page.pointScale; }
};
