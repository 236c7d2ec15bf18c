#pragma once

#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>

// Where a frame's photo may show: inside the outline of the frame's artwork,
// never in the transparent surround its edges reach (the outside of rounded
// or carved corners), and always covering the box once panned. Any thread.
namespace FrameOpening {

// The outline of `artwork` in the unit square (the artwork's box scaled to
// 0…1 on both axes): everything but the transparent pixels joined to its
// edges. Empty when the artwork has no such surround, or when the surround
// reaches the middle (a frame open at some side): nothing to clip but the
// box. Worked out on a copy at most `maxSide` pixels across and kept in
// a small cache keyed by the image.
inline constexpr int maxSide = 1024;
QPainterPath outline(const QImage& artwork);

// `offset` (box units, from the box's centre) moved as little as it takes for
// a photo of `drawn` size, zoomed by `scale` and turned by `rotation`
// (radians) about its centre, to cover all of `box`; where no offset can (a
// photo turned, or zoomed out below the box), as much of the box's middle as
// it can.
QPointF coveringOffset(QSizeF box, QSizeF drawn, double scale, double rotation, QPointF offset);

} // namespace FrameOpening
