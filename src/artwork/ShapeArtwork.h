#pragma once

#include "artwork/ArtworkCache.h"
#include "artwork/ArtworkError.h"
#include "artwork/ArtworkRaster.h"
#include "artwork/ShapeAttributes.h"

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QTransform>

#include <optional>

class ArtworkPass;
class QPainter;

namespace ShapeArtwork {

// Page 0 of the shape's PDF at `file` stretched to `boxPixels` and recoloured
// with `attributes`, the outline measured at `pixelsPerPoint` raster pixels
// per point. Cached in `cache` by file, size, colours, thickness and density;
// the plain raster is cached too, so a change of colour does not rasterise
// the PDF again. With `pass`, the file's stamp and the key are the ones the
// pass keeps. Any thread.
ArtworkRaster render(const QString& file, QSize boxPixels, const ShapeAttributes& attributes, double pixelsPerPoint,
                   ArtworkCache& cache, ArtworkPass* pass = nullptr);

// The cache key of render(); it names one picture. Empty when there is no file.
QString key(const QString& file, QSize boxPixels, const ShapeAttributes& attributes, double pixelsPerPoint,
            ArtworkPass* pass = nullptr);
// What render() would give when `cache` holds it already; nothing otherwise.
std::optional<ArtworkRaster> cached(const QString& file, QSize boxPixels, const ShapeAttributes& attributes,
                                    double pixelsPerPoint, ArtworkCache& cache, ArtworkPass* pass = nullptr);

// Raster pixels per point of a raster of `boxPixels` over `box` (canvas
// units) with `unitsPerPoint` canvas units per point; one density for both axes.
double pixelsPerPoint(const QRectF& box, QSize boxPixels, double unitsPerPoint);

// The raster size of a shape drawn into `box` through `toDevice`: the
// pixels the box covers on the device, fewer where the raster with its
// outline's margin would pass PdfArtwork::maxPixels, so that a shape of any
// size is drawn, at the density the limit allows, rather than refused.
QSize boxPixels(const QTransform& toDevice, const QRectF& box, const ShapeAttributes& attributes,
                double unitsPerPoint);

// The box of a shape site enlarged by 10 points per unit of outline
// thickness on each side (`unitsPerPoint` canvas units per point): the area
// the shape with its outline occupies and answers clicks in.
QRectF frameRect(const QRectF& box, double outlineThickness, double unitsPerPoint);

} // namespace ShapeArtwork

// Draws the shape of the PDF at `file` into `box`, recoloured with
// `attributes`, its outline reaching beyond the box. The canvas has
// `unitsPerPoint` units per point in the painter's coordinates; the raster is
// made at the painter's device resolution. Nothing is drawn when it fails; the
// reason is returned. Any thread.
std::optional<ArtworkError> paintShapeArtwork(QPainter& painter, const QString& file, const QRectF& box,
                                              const ShapeAttributes& attributes, double unitsPerPoint,
                                              ArtworkCache& cache, ArtworkPass* pass = nullptr);
