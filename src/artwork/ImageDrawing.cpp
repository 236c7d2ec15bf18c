#include "artwork/ImageDrawing.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRectF>

#include <algorithm>
#include <cmath>

namespace ImageDrawing {

namespace {

// Rows in a band: an antialiased edge gives a row up to three spans, which
// stay fewer than the engine shares out.
constexpr int bandRows = (rowsSharedWithPool - 1) / 3;
// Rows beyond which an image is drawn whole rather than in very many bands.
constexpr double mostRowsBanded = 8192;

} // namespace

void draw(QPainter& painter, const QRectF& target, const QImage& image)
{
    // Only pixels come out the same: a PDF, a printer or a recorded picture
    // would hold the image once per band.
    const QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster) {
        painter.drawImage(target, image);
        return;
    }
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

} // namespace ImageDrawing
