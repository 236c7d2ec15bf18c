#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QUrl>

// The photo of a frame is stored in the document as a one-page PDF whose page
// shows the picture.
namespace FramePhoto {

// What the view of a frame site hands the controller of its photo: the
// picture placed in it and where it came from, and how it is moved, zoomed
// and turned inside the frame. Replacing the picture reads only the first
// two, a transform only the last three.
struct Attributes {
    QImage placedImage;    // null: no picture
    QUrl imageURL;         // empty: not from a file
    QSizeF offset;         // points on the canvas the frame is shown on
    double scale = 1.0;
    double rotation = 0.0; // radians
};

// Frame photos are stored this many points on their longer side.
inline constexpr double storedSide = 1024.0;

// `picture` scaled to storedSide points on its longer side (enlarged as well
// as reduced) on a page of that size; empty bytes when it cannot be made.
// `pictureKey`, when given, receives a digest of the scaled picture's pixels:
// equal for pictures that are stored alike, whatever objects held them. Two
// conversions of one picture need not give the same bytes, so the digest,
// not the PDF, tells that a picture is stored already. Thread-safe.
QByteArray encode(const QImage& picture, QByteArray* pictureKey = nullptr);

// The first page of a stored photo drawn at `pixelSize` (its page size in
// points when empty); a null image when the bytes are not a readable PDF.
// Thread-safe.
QImage decode(const QByteArray& pdf, QSize pixelSize = {});

} // namespace FramePhoto
