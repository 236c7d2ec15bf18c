#pragma once

class QImage;
class QPainter;
class QRectF;

namespace ImageDrawing {

// Draws `image` into `target` as QPainter::drawImage does, with the same
// pixels, on the calling thread. Qt's raster engine hands a fill of many
// scanlines to the application-wide thread pool in parts and waits for them:
// a page of thousands of copies would wait once per copy, each wait a round
// trip through threads that workers and other painters keep busy, and costing
// more than the fill itself. An image is drawn in bands too short for that,
// each clipped to whole device rows, so every pixel comes out as it would;
// one turned on the page is drawn whole, and so is one drawn on anything but
// pixels (a PDF, a printer, a recorded picture).
void draw(QPainter& painter, const QRectF& target, const QImage& image);

// One paint of many drawings on this thread, such as a page's sites. While
// one is open, a stack of equal copies of a picture is smoothed once: the
// first copy's pixels are kept in a layer as large as the part of the device
// up to it and put on the device for the others. Closing the outermost one
// lets the layer go, so no paint leaves one behind; outside of any, each
// copy is drawn by itself.
class PaintScope {
public:
    PaintScope();
    ~PaintScope();
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;
};

// The bytes of the layer this thread keeps for the next equal copy; 0 when
// it keeps none.
qint64 keptLayerBytes();

// The fewest device rows a fill has before Qt splits it over its thread pool.
inline constexpr int rowsSharedWithPool = 96;

} // namespace ImageDrawing
