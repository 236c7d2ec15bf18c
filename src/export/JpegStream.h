#pragma once

#include <QString>

class PageBands;
class QIODevice;

// A page encoded as a baseline JPEG a band at a time: each band of the page
// is drawn, handed to the encoder row by row and let go before the next, so
// a poster's JPEG costs a band of pixels and the encoder's few rows, never
// the page's whole area. The file records the page's resolution in dots per
// inch, as the whole-page encoder does.
namespace JpegStream {

// The longest side a JPEG file can have, in pixels.
inline constexpr int largestSide = 65500;

// Writes `page` into `out` (open for writing) at `quality` (0 to 100), in
// bands of at most `bandPixels`. Empty when written; else why not: the
// device's own reason for a write it refused, the encoder's message, or that
// a band could not be drawn or a piece of the page could not be drawn.
QString write(PageBands& page, QIODevice& out, int quality, qint64 bandPixels);

} // namespace JpegStream
