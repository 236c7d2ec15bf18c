#pragma once

#include "artwork/ArtworkError.h"
#include "artwork/ArtworkRaster.h"
#include "artwork/ShapeAttributes.h"
#include "canvas/PaintContext.h"
#include "canvas/SiteGeometry.h"
#include "document/QMRFFile.h"

#include <QHash>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QSet>
#include <QTransform>
#include <QStringList>

#include <functional>
#include <optional>

class QPainter;

// One painter per kind of site content. Each draws into `box`, a rectangle of
// the painter's current coordinates (the site's content box, before its turn,
// shear and stretch, which the dispatch has already set on the painter), in
// canvas units. The scene's site items and the off-screen page renderer call
// the same functions.
namespace SitePainters {

using Site = QMRFFile::GreetingCard::Panel::Site;

// Sets up the site's container transform and calls the painter of its kind.
// Groups draw nothing.
void paintSite(QPainter& painter, const Site& site, const SiteGeometry& geometry, const PaintContext& context);

void paintGraphicContent(QPainter& painter, const Site& site, const QRectF& box, const PaintContext& context);
void paintShapeContent(QPainter& painter, const Site& site, const QRectF& box, const PaintContext& context);
void paintFrameContent(QPainter& painter, const Site& site, const QRectF& box, const PaintContext& context);
void paintTextContent(QPainter& painter, const Site& site, const QRectF& box, const PaintContext& context);
void paintUnknownContent(QPainter& painter, const Site& site, const QRectF& box, const PaintContext& context);

// The artwork of a shape recoloured in the site's colours (ShapeAttributes::fromSite)
// inside its box, its outline reaching beyond it. The reason when it cannot be drawn.
std::optional<ArtworkError> paintShapeArtwork(QPainter& painter, const Site& site, const SiteArtwork::Result& artwork,
                                              const QRectF& box, const PaintContext& context);

// The look of a shape site of PDF artwork, its artwork as `found` gives it
// (which may be why there is none yet); none for other sites, and for a shape
// without a path or of EPS or other artwork.
std::optional<ShapeLook> shapeLook(const Site& site,
                                   const std::function<SiteArtwork::Result(const QString& path)>& found);

// The area a shape with its outline covers and answers clicks in: the site's
// box grown by 10 points per unit of outline thickness on every side (the
// thickness is the site's, 1 when it has none).
QRectF shapeArtworkBox(const Site& site, const QRectF& box, double pointScale);

// What a site's drawing does to the device pixels of `painter` as it stands
// (before paintSite sets the site's transform): `opaque`, pixels it leaves
// wholly opaque whatever lies beneath (a shape drawn unturned and unsheared
// whose recoloured artwork has no see-through pixel, through the context's
// artwork cache; empty for every other site); `reach`, pixels outside of
// which it never draws, or nothing when that cannot be told (text, placeholders);
// `placeholder`, for a picture or shape whose artwork is not at hand (the
// canvas shows a message in its place), what that drawing is made of: its
// file, box and place on the device.
// `drawing`, for a shape whose raster is known, what its drawing is made of
// (the raster, where and how it is put on the device): two sites of equal
// drawings change the same pixels in the same way.
// `opaqueRasters` keeps, per artwork raster, whether it is opaque, so that a
// raster many sites share is looked at once.
struct SiteCover {
    QRect opaque;
    std::optional<QRect> reach;
    QByteArray placeholder;
    QByteArray drawing;
};
SiteCover siteCover(QPainter& painter, const Site& site, const SiteGeometry& geometry, const PaintContext& context,
                    QHash<qint64, bool>& opaqueRasters);

// Where a cover is told without a painter: `toDevice` maps canvas units to
// the device's pixels, `pixels` is the device's extent (nothing reaches
// beyond it), and `shapeRaster` gives the raster a shape would be drawn from
// (file, box pixels, colours, raster pixels per point), or nothing when it
// cannot be known now; without it no shape counts as opaque. The canvas looks
// its shapes up in the artwork cache only: it renders them off its thread.
struct CoverDevice {
    QTransform toDevice;
    QRect pixels;
    std::function<std::optional<ArtworkRaster>(const QString& file, QSize pixels, const ShapeAttributes& attributes,
                                               double pixelsPerPoint)>
        shapeRaster;
};
SiteCover siteCover(const CoverDevice& device, const Site& site, const SiteGeometry& geometry,
                    const PaintContext& context, QHash<qint64, bool>& opaqueRasters);

// The sites of a page met from the top down: whether each lies wholly under
// the opaque pixels of those above it, and so changes no pixel when drawn.
// The off-screen renderer and the canvas leave such sites undrawn.
class CoverStack {
public:
    // True when `cover` lies wholly under what is covered so far, or is a
    // placeholder drawn the same above it (copies of a shape not yet
    // downloaded tell of it once, not once over the other for each), or
    // lies under an unbroken run of `sameDrawingsThatSettle` drawings equal
    // to its own; otherwise its opaque pixels join what is covered.
    bool hides(const SiteCover& cover);

    // A pixel drawn over again with the same colour and coverage moves, in
    // each of its 8-bit channels, the same way each time or no more: after
    // 255 such drawings it has settled whatever lay beneath. Equal drawings
    // stacked beneath that many (the smoothed edges of copies at a place
    // between whole pixels) change no pixel.
    static constexpr int sameDrawingsThatSettle = 255;

private:
    QSet<QByteArray> m_placeholders;
    // The drawing of the last site found to show, and how many times in a
    // row it showed: any other site drawn between breaks the run.
    QByteArray m_runDrawing;
    int m_runLength = 0;
    // A cover of more rectangles than this stops growing: each test against
    // it costs in proportion to its rectangles.
    static constexpr int maxRects = 64;
    QRegion m_covered;
};

// The artwork paths a site's drawing reads through PaintContext::artwork,
// so that an off-screen pass can load them all before it draws.
QStringList artworkPaths(const Site& site);

} // namespace SitePainters
