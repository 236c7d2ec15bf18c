#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

// The photo of a frame is stored in the document as a one-page PDF whose page
// shows the picture.
namespace FramePhoto {

// Frame photos are stored this many points on their longer side.
inline constexpr double storedSide = 1024.0;

// `picture` scaled to storedSide points on its longer side (enlarged as well
// as reduced) on a page of that size; empty bytes when it cannot be made.
// Thread-safe.
QByteArray encode(const QImage& picture);

// The first page of a stored photo drawn at `pixelSize` (its page size in
// points when empty); a null image when the bytes are not a readable PDF.
// Thread-safe.
QImage decode(const QByteArray& pdf, QSize pixelSize = {});

} // namespace FramePhoto
