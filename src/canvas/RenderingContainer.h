#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

// How a site's content is sized, turned, sheared and stretched on the canvas,
// as a plain value. The content is laid out in a frame of `frameSize()`
// centred on `centre`; inside that frame it is drawn through
// `localTransform()`: turned about the frame's centre, then stretched along x
// and sheared (x += skew * y) about the frame's top-left corner.
struct RenderingContainer {
    QPointF centre;          // canvas units
    QSizeF size;             // the site's size before the skew's shrink
    double rotation = 0.0;   // radians, clockwise on the canvas (y down)
    double skewFactor = 0.0; // horizontal shear
    double stretchX = 1.0;   // horizontal stretch, 1 = none

    bool operator==(const RenderingContainer&) const = default;

    // A sheared site is laid out smaller so its slanted drawing stays near
    // its box: 1 up to |skew| 1, falling linearly to 0.5 at |skew| 3 and beyond.
    static double sizeFactor(double skewFactor);

    // The laid-out frame: `size` times the size factor.
    QSizeF frameSize() const;
    // Frame coordinates (origin at the frame's top-left) to drawn frame coordinates.
    QTransform localTransform() const;
    // Frame coordinates to canvas units.
    QTransform toCanvas() const;
    // A box of `contentSize` centred in the frame, in frame coordinates:
    // where content of that size is drawn before the transform.
    QRectF contentBox(const QSizeF& contentSize) const;
    // The canvas area the transformed frame (and a content box of
    // `contentSize` centred in it) covers.
    QRectF canvasBounds(const QSizeF& contentSize) const;
};
