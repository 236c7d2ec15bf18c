#include "artwork/ImageDrawing.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRectF>

#include <QRegion>

#include <algorithm>
#include <array>
#include <cmath>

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

// The last drawing on this thread, and once it came again, what it puts on
// clear pixels. The sampling of a smoothed image depends on its place on the
// device down to the pixel and on where the clip starts each row, so the
// layer is drawn at the device's own coordinates, under the device's clip.
struct Layer {
    Placing placing;
    QImage pixels;
    QRect area; // the layer's pixels the drawing may have touched
    bool drawn = false;
};

Layer& lastLayer()
{
    thread_local Layer layer;
    return layer;
}

// How many paint scopes are open on this thread.
thread_local int openScopes = 0;

// The devices whose SourceOver blends a premultiplied pixel as the layer's does.
bool blendsAsTheLayer(const QPaintDevice* device)
{
    if (!device)
        return false;
    if (device->devType() == QInternal::Widget)
        return true;
    if (device->devType() != QInternal::Image)
        return false;
    const QImage::Format format = static_cast<const QImage*>(device)->format();
    return format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_RGB32;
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
        layer.drawn = true;
    }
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
