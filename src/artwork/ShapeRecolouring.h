#pragma once

#include "artwork/ShapeAttributes.h"

#include <QImage>

// The recolouring of shape artwork on raster images. The artwork's coverage
// (its alpha) is the mask; the fill colour is put only where the mask is
// opaque, and an outline grows the mask outwards by a ring whose width is
// fixed in points, so it looks the same at every density.
namespace ShapeRecolouring {

// The outline geometry at `pixelsPerPoint` raster pixels per point.
struct Outline {
    enum class Kind { none, edge, grown };
    Kind kind = Kind::none;
    double radius = 0.0;    // grown: the ring's width in pixels (0.75 points per unit of thickness)
    double blur = 0.0;      // grown, thickness above 2: Gaussian sigma in pixels that rounds the ring
    double intensity = 0.0; // edge: gain of the edge strength
    int spacing = 0;        // edge: distance in pixels over which the edge is measured (a quarter point)
    int margin = 0;         // pixels the result reaches beyond the artwork on each side
};
Outline outlineFor(const ShapeAttributes& attributes, double pixelsPerPoint);

// The artwork's alpha as an Alpha8 coverage image, with `margin` empty pixels on every side.
QImage mask(const QImage& artwork, int margin);

// `colour` where `coverage` (Alpha8) is opaque, nothing where it is clear:
// a layer of the colour cut down by the coverage (DestinationIn). Premultiplied ARGB.
QImage tint(const QImage& coverage, const QColor& colour);

// The coverage grown outwards by `radius` pixels (a disc), with anti-aliased
// edges; the sub-pixel position of the mask's own edge is kept.
QImage grow(const QImage& coverage, double radius);

// Gaussian blur with `sigma` pixels, then contrast 1.5 and brightness 0.2
// applied to the coverage: the grown ring's corners are rounded and its edge
// made crisp again, a little further out.
void soften(QImage& coverage, double sigma);

// Approximation of an edge filter: the strength of the coverage's change over
// `spacing` pixels, times `intensity`, clamped; a band along the edge.
QImage edges(const QImage& coverage, double intensity, int spacing);

// The shape recoloured, as premultiplied ARGB of the artwork's size plus
// `outlineFor(...).margin` pixels on each side (the artwork's own pixels start
// at (margin, margin)). The artwork itself (margin 0) when attributes.recolours() is false.
// An artwork handed over whole (moved, not shared) is recoloured in its own
// pixels when there is no outline, and freed as soon as its mask is taken
// otherwise: a page-sized shape costs one page-sized raster, not three.
QImage recolour(QImage artwork, const ShapeAttributes& attributes, double pixelsPerPoint);

} // namespace ShapeRecolouring
