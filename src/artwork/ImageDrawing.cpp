#include "artwork/ImageDrawing.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRectF>

#include <QRegion>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace ImageDrawing {

namespace {

// Rows in a band: an antialiased edge gives a row up to three spans, which
// stay fewer than the engine shares out.
constexpr int bandRows = (rowsSharedWithPool - 1) / 3;
// Rows beyond which an image is drawn whole rather than in very many bands.
constexpr double mostRowsBanded = 8192;

void drawInBands(QPainter& painter, const QRectF& target, const QImage& image)
{
    const QTransform toDevice = painter.deviceTransform();
    QRectF device = toDevice.mapRect(target);
    // Only the rows that can show: a picture zoomed far past the window is
    // mostly outside it.
    if (painter.hasClipping())
        device &= toDevice.mapRect(painter.clipBoundingRect());
    const double top = std::floor(device.top());
    const double bottom = std::ceil(device.bottom());
    const bool banded = toDevice.type() <= QTransform::TxScale && toDevice.isInvertible()
                        && bottom - top >= rowsSharedWithPool && bottom - top <= mostRowsBanded;
    if (!banded) {
        painter.drawImage(target, image);
        return;
    }
    const QTransform fromDevice = toDevice.inverted();
    const double left = std::floor(device.left()) - 1;
    const double right = std::ceil(device.right()) + 1;
    for (double row = top; row < bottom; row += bandRows) {
        const QRectF band(QPointF(left, row), QPointF(right, std::min(bottom, row + bandRows)));
        painter.save();
        painter.setClipRect(fromDevice.mapRect(band), Qt::IntersectClip);
        painter.drawImage(target, image);
        painter.restore();
    }
}

// What the pixels of one drawing depend on besides what lies beneath them.
// Its place is kept to the bit: Qt compares rectangles with some slack, and
// the least difference in place can sample an edge otherwise.
struct Placing {
    qint64 image = 0;
    std::array<double, 13> place{};
    QRegion systemClip;
    QPainter::RenderHints hints;
    qreal opacity = 1;
    QSize layerSize;

    bool operator==(const Placing&) const = default;
};

// A run of a layer's row whose pixels all either cover what lies beneath
// or let some of it through. Clear pixels make none: they change nothing.
struct Run {
    int row = 0;
    int left = 0;
    int width = 0;
    bool opaque = false;
};

// The last drawing on this thread, and once it came again, what it puts on
// clear pixels. The sampling of a smoothed image depends on its place on the
// device down to the pixel and on where the clip starts each row, so the
// layer is drawn at the device's own coordinates, under the device's clip.
struct Layer {
    Placing placing;
    QImage pixels;
    QRect area; // the layer's pixels the drawing may have touched
    std::vector<Run> runs;
    bool drawn = false;
};

Layer& lastLayer()
{
    thread_local Layer layer;
    return layer;
}

// How many paint scopes are open on this thread.
thread_local int openScopes = 0;

// The pixel formats whose SourceOver blends a premultiplied pixel as the layer's does.
bool blendsAsTheLayer(QImage::Format format)
{
    return format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_RGB32;
}

// The devices that do.
bool blendsAsTheLayer(const QPaintDevice* device)
{
    if (!device)
        return false;
    if (device->devType() == QInternal::Widget)
        return true;
    return device->devType() == QInternal::Image && blendsAsTheLayer(static_cast<const QImage*>(device)->format());
}

// The runs of the layer's pixels that are not clear, row by row.
std::vector<Run> runsOf(const QImage& pixels, const QRect& area)
{
    std::vector<Run> runs;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        int x = area.left();
        while (x <= area.right()) {
            const int alpha = qAlpha(line[x]);
            const int start = x;
            if (alpha == 0) {
                while (x <= area.right() && qAlpha(line[x]) == 0)
                    ++x;
                continue;
            }
            const bool opaque = alpha == 255;
            while (x <= area.right() && qAlpha(line[x]) != 0 && (qAlpha(line[x]) == 255) == opaque)
                ++x;
            runs.push_back({y, start, x - start, opaque});
        }
    }
    return runs;
}

// Each channel of a premultiplied pixel times a / 255, rounded as Qt's
// raster blends round it.
inline QRgb byteMul(QRgb x, uint a)
{
    uint t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = x + ((x >> 8) & 0xff00ff) + 0x800080;
    x &= 0xff00ff00;
    return x | t;
}

// Puts the layer on the image the painter's engine draws into, by its runs:
// where the layer covers, its pixel is the result whatever lies beneath, so
// a stack of copies rewrites only what another drawing changed there; only
// the pixels it lets some of the device through are blended again, as Qt
// blends them over. Every pixel that is not clear lies within the device's
// clip, as the layer was drawn under it. False when the engine's pixels are
// not an image of a format blended that way.
bool putRuns(QPainter& painter, const Layer& layer)
{
    QPaintDevice* target = painter.paintEngine()->paintDevice();
    if (!target || target->devType() != QInternal::Image)
        return false;
    const auto* image = static_cast<const QImage*>(target);
    if (!blendsAsTheLayer(image->format()))
        return false;
    // The engine writes into the image's pixels as they were when it
    // began; so do these.
    auto* bits = const_cast<uchar*>(image->constBits());
    const qsizetype bytesPerLine = image->bytesPerLine();
    const int width = image->width();
    const int height = image->height();
    for (const Run& run : layer.runs) {
        if (run.row >= height)
            break;
        const int left = run.left;
        const int right = std::min(run.left + run.width, width);
        if (left >= right)
            continue;
        const auto* from = reinterpret_cast<const QRgb*>(layer.pixels.constScanLine(run.row)) + left;
        auto* to = reinterpret_cast<QRgb*>(bits + run.row * bytesPerLine) + left;
        const std::size_t bytes = std::size_t(right - left) * sizeof(QRgb);
        if (run.opaque) {
            if (std::memcmp(to, from, bytes) != 0)
                std::memcpy(to, from, bytes);
            continue;
        }
        for (int i = 0; i < right - left; ++i)
            to[i] = from[i] + byteMul(to[i], 255 - qAlpha(from[i]));
    }
    return true;
}

// Puts the layer's pixels on the device one to one, as smoothing them from
// the image again would. False when the device's pixels cannot be reached
// one to one.
bool putLayer(QPainter& painter, const Layer& layer)
{
    painter.save();
    // The world that maps to the device's pixels as they are.
    painter.setWorldTransform(painter.deviceTransform().inverted() * painter.worldTransform());
    const bool whole = painter.deviceTransform().type() == QTransform::TxNone;
    if (whole) {
        painter.setOpacity(1);
        // Pixel for pixel, in bands too short for Qt to share out: a stack
        // of hundreds of copies would otherwise wait for the pool once each.
        for (int row = layer.area.top(); row <= layer.area.bottom(); row += bandRows) {
            const QRect band(layer.area.left(), row, layer.area.width(),
                             std::min(bandRows, layer.area.bottom() + 1 - row));
            painter.drawImage(band.topLeft(), layer.pixels, band);
        }
    }
    painter.restore();
    return whole;
}

} // namespace

void draw(QPainter& painter, const QRectF& target, const QImage& image)
{
    // Only pixels come out the same: a PDF, a printer or a recorded picture
    // would hold the image once per band.
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster) {
        painter.drawImage(target, image);
        return;
    }
    // A stack of equal copies at one place within one paint: each is
    // smoothed from the image the same way, so the first one's pixels on
    // clear ones are kept and put on the device for the others, a plain blend
    // each.
    const QTransform toDevice = painter.deviceTransform();
    const bool stackable = openScopes > 0 && !image.isNull() && toDevice.type() <= QTransform::TxScale
                           && !painter.hasClipping()
                           && painter.compositionMode() == QPainter::CompositionMode_SourceOver
                           && blendsAsTheLayer(painter.device());
    if (!stackable) {
        drawInBands(painter, target, image);
        return;
    }
    const QRectF device = toDevice.mapRect(target);
    constexpr int mostLayerPixels = 1 << 24;
    const QRect reach = device.toAlignedRect().adjusted(-2, -2, 2, 2);
    // From the device's origin to past the drawing's far corner: where the
    // device ends first, its edge cuts the drawing's rows only at their ends.
    const QSize layerSize(std::max(reach.right() + 1, 1), std::max(reach.bottom() + 1, 1));
    Layer& layer = lastLayer();
    const Placing placing{image.cacheKey(),
                          {target.x(), target.y(), target.width(), target.height(), toDevice.m11(), toDevice.m12(),
                           toDevice.m13(), toDevice.m21(), toDevice.m22(), toDevice.m23(), toDevice.m31(),
                           toDevice.m32(), toDevice.m33()},
                          engine->systemClip(),
                          painter.renderHints(),
                          painter.opacity(),
                          layerSize};
    if (!(layer.placing == placing) || qint64(layerSize.width()) * layerSize.height() > mostLayerPixels) {
        // The layer is let go: a device-sized image kept per painting thread
        // would in time hold a page's worth of memory each.
        layer = Layer();
        layer.placing = placing;
        drawInBands(painter, target, image);
        return;
    }
    if (!layer.drawn) {
        // Only the pixels the drawing may touch are cleared: the rest of a
        // layer as large as the device is never written.
        layer.pixels = QImage(layerSize, QImage::Format_ARGB32_Premultiplied);
        layer.area = reach & QRect(QPoint(0, 0), layerSize);
        {
            QPainter clear(&layer.pixels);
            clear.setCompositionMode(QPainter::CompositionMode_Source);
            clear.fillRect(layer.area, Qt::transparent);
        }
        QPainter onLayer(&layer.pixels);
        onLayer.setRenderHints(painter.renderHints());
        if (!placing.systemClip.isEmpty())
            onLayer.setClipRegion(placing.systemClip);
        onLayer.setOpacity(painter.opacity());
        onLayer.setWorldTransform(toDevice);
        drawInBands(onLayer, target, image);
        onLayer.end();
        layer.runs = runsOf(layer.pixels, layer.area);
        layer.drawn = true;
    }
    if (putRuns(painter, layer))
        return;
    if (!putLayer(painter, layer))
        drawInBands(painter, target, image);
}

PaintScope::PaintScope()
{
    ++openScopes;
}

PaintScope::~PaintScope()
{
    if (--openScopes == 0)
        lastLayer() = Layer();
}

qint64 keptLayerBytes()
{
    return lastLayer().pixels.sizeInBytes();
}

} // namespace ImageDrawing
