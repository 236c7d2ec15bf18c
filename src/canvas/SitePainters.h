#pragma once

#include "artwork/ArtworkError.h"
#include "canvas/PaintContext.h"
#include "canvas/SiteGeometry.h"
#include "document/QMRFFile.h"

#include <QRectF>
#include <QStringList>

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

// The area a shape with its outline covers and answers clicks in: the site's
// box grown by 10 points per unit of outline thickness on every side (the
// thickness is the site's, 1 when it has none).
QRectF shapeArtworkBox(const Site& site, const QRectF& box, double pointScale);

// The artwork paths a site's drawing reads through PaintContext::artwork,
// so that an off-screen pass can load them all before it draws.
QStringList artworkPaths(const Site& site);

} // namespace SitePainters
