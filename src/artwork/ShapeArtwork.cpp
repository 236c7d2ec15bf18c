#include "artwork/ShapeArtwork.h"

#include "artwork/ArtworkPass.h"
#include "artwork/PdfArtwork.h"
#include "artwork/ShapeRecolouring.h"

#include <QPainter>

#include <cmath>

namespace {

QString colourKey(const QColor& colour)
{
    if (!colour.isValid())
        return QStringLiteral("none");
    const QRgba64 c = colour.rgba64();
    return QStringLiteral("%1,%2,%3,%4").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

int marginFor(const ShapeAttributes& attributes, double pixelsPerPoint)
{
    return attributes.recolours() ? ShapeRecolouring::outlineFor(attributes, pixelsPerPoint).margin : 0;
}

} // namespace

namespace ShapeArtwork {

double pixelsPerPoint(const QRectF& box, QSize boxPixels, double unitsPerPoint)
{
    return unitsPerPoint * std::sqrt(boxPixels.width() / box.width() * boxPixels.height() / box.height());
}

QString key(const QString& file, QSize boxPixels, const ShapeAttributes& attributes, double pixelsPerPoint,
            ArtworkPass* pass)
{
    const auto make = [&] {
        const QString stamp = pass ? pass->stamp(file) : PdfArtwork::fileStamp(file);
        if (stamp.isEmpty())
            return QString();
        return QStringLiteral("shape\n%1\n%2x%3\n%4\n%5\n%6\n%7")
            .arg(stamp)
            .arg(boxPixels.width())
            .arg(boxPixels.height())
            .arg(colourKey(attributes.fillColor), colourKey(attributes.outlineColor))
            .arg(attributes.effectiveThickness(), 0, 'g', 17)
            .arg(pixelsPerPoint, 0, 'g', 17);
    };
    return pass ? pass->shapeKey(file, boxPixels, attributes, pixelsPerPoint, make) : make();
}

std::optional<ArtworkRaster> cached(const QString& file, QSize boxPixels, const ShapeAttributes& attributes,
                                    double pixelsPerPoint, ArtworkCache& cache, ArtworkPass* pass)
{
    const QString name = key(file, boxPixels, attributes, pixelsPerPoint, pass);
    if (name.isEmpty())
        return std::nullopt;
    if (std::optional<QImage> image = cache.find(name))
        return ArtworkRaster{*image, marginFor(attributes, pixelsPerPoint), std::nullopt};
    return std::nullopt;
}

ArtworkRaster render(const QString& file, QSize boxPixels, const ShapeAttributes& attributes, double pixelsPerPoint,
                   ArtworkCache& cache, ArtworkPass* pass)
{
    const QString resultKey = key(file, boxPixels, attributes, pixelsPerPoint, pass);
    if (resultKey.isEmpty())
        return {{}, 0, ArtworkError::fileMissing};
    const int margin = marginFor(attributes, pixelsPerPoint);
    const qint64 pixels = qint64(boxPixels.width() + 2 * margin) * (boxPixels.height() + 2 * margin);
    if (boxPixels.isEmpty() || pixels > PdfArtwork::maxPixels)
        return {{}, 0, ArtworkError::renderFailed};

    if (std::optional<QImage> image = cache.find(resultKey))
        return {*image, margin, std::nullopt};
    // Shapes keep their white: the whole artwork is the mask.
    ArtworkRaster plain = PdfArtwork::render(file, boxPixels, {.removeWhite = false}, cache, pass);
    if (plain.error)
        return {{}, 0, plain.error};
    // Handed over: recoloured in its own pixels when nothing else holds it.
    QImage image = ShapeRecolouring::recolour(std::move(plain.image), attributes, pixelsPerPoint);
    if (image.isNull())
        return {{}, 0, ArtworkError::renderFailed};
    cache.insert(resultKey, image);
    return {image, margin, std::nullopt};
}

QSize boxPixels(const QTransform& toDevice, const QRectF& box, const ShapeAttributes& attributes, double unitsPerPoint)
{
    QSize pixels = PdfArtwork::devicePixelSize(toDevice, box);
    // The outline's margin comes on top of the box: a box at the raster
    // limit (a border round a poster) must leave room for it, or it could
    // never be drawn at all. Each step takes a little off both sides, the
    // margin shrinking with the density.
    for (int step = 0; step < 64 && !pixels.isEmpty(); ++step) {
        const int margin = marginFor(attributes, pixelsPerPoint(box, pixels, unitsPerPoint));
        const double total = double(pixels.width() + 2 * margin) * double(pixels.height() + 2 * margin);
        if (total <= double(PdfArtwork::maxPixels))
            break;
        const double shrink = std::sqrt(double(PdfArtwork::maxPixels) / total) * 0.999;
        pixels = QSize(qMax(1, int(pixels.width() * shrink)), qMax(1, int(pixels.height() * shrink)));
    }
    return pixels;
}

QRectF frameRect(const QRectF& box, double outlineThickness, double unitsPerPoint)
{
    ShapeAttributes attributes;
    attributes.outlineThickness = outlineThickness;
    const double grow = 10.0 * attributes.effectiveThickness() * unitsPerPoint;
    if (!std::isfinite(grow) || grow <= 0.0)
        return box;
    return box.adjusted(-grow, -grow, grow, grow);
}

} // namespace ShapeArtwork

namespace {

// The shape drawn only where the painter's image shows it, at the device's
// full resolution, when its raster would be far larger than that part (a
// band of a poster) or beyond the artwork's limit: the part of the raster
// the whole would give there, from the artwork about it as far as the
// outline reaches. Not taken when the whole raster is drawn instead.
struct ShapePart {
    bool taken = false;
    std::optional<ArtworkError> error;
};

ShapePart paintShapePart(QPainter& painter, const QString& file, const QRectF& box,
                                                          const ShapeAttributes& attributes, double unitsPerPoint)
{
    const QSize full = PdfArtwork::fullDevicePixelSize(painter.deviceTransform(), box);
    if (full.isEmpty())
        return {};
    const double density = ShapeArtwork::pixelsPerPoint(box, full, unitsPerPoint);
    const int margin = marginFor(attributes, density);
    const QSize rasterSize(full.width() + 2 * margin, full.height() + 2 * margin);
    const double rasterArea = double(rasterSize.width()) * rasterSize.height();
    if (rasterArea <= double(PdfArtwork::partPixels))
        return {};
    const double mx = margin * box.width() / full.width();
    const double my = margin * box.height() / full.height();
    const QRectF target = box.adjusted(-mx, -my, mx, my);
    const std::optional<QRect> part = PdfArtwork::visiblePart(painter, target, rasterSize);
    if (!part)
        return {};
    if (part->isEmpty())
        return {true, std::nullopt};
    // What the part's pixels depend on: the artwork as far about it as the
    // outline reaches (raster pixels are the artwork's, `margin` further on).
    const QRect around = part->adjusted(-margin, -margin, margin, margin);
    const double aroundArea = double(around.width() + 2 * margin) * (around.height() + 2 * margin);
    if (double(part->width()) * part->height() > rasterArea / 2 || aroundArea > double(PdfArtwork::maxPixels))
        return {};
    const QRect needed = around.translated(-margin, -margin) & QRect(QPoint(0, 0), full);
    QImage artwork(around.size(), QImage::Format_ARGB32_Premultiplied);
    if (artwork.isNull())
        return {true, ArtworkError::renderFailed};
    artwork.fill(Qt::transparent);
    if (!needed.isEmpty()) {
        // Shapes keep their white: the whole artwork is the mask.
        const ArtworkRaster plain = PdfArtwork::rasterisePart(file, full, needed, {.removeWhite = false});
        if (plain.error)
            return {true, plain.error};
        QPainter place(&artwork);
        place.setCompositionMode(QPainter::CompositionMode_Source);
        place.drawImage(needed.topLeft() + QPoint(margin, margin) - around.topLeft(), plain.image);
    }
    // Recoloured, the part's own pixels start `margin` in from the recoloured
    // piece's edge beyond `around`'s.
    const QImage recoloured = ShapeRecolouring::recolour(std::move(artwork), attributes, density);
    const int offset = recoloured.width() - around.width() > 0 ? 2 * margin : margin;
    const QImage shown = recoloured.copy(QRect(QPoint(offset, offset), part->size()));
    if (recoloured.isNull() || shown.isNull())
        return {true, ArtworkError::renderFailed};
    PdfArtwork::drawPart(painter, target, rasterSize, *part, shown);
    return {true, std::nullopt};
}

} // namespace

std::optional<ArtworkError> paintShapeArtwork(QPainter& painter, const QString& file, const QRectF& box,
                                              const ShapeAttributes& attributes, double unitsPerPoint,
                                              ArtworkCache& cache, ArtworkPass* pass)
{
    if (const ShapePart part = paintShapePart(painter, file, box, attributes, unitsPerPoint); part.taken)
        return part.error;
    const QSize pixels = ShapeArtwork::boxPixels(painter.deviceTransform(), box, attributes, unitsPerPoint);
    if (pixels.isEmpty())
        return std::nullopt;
    const ArtworkRaster raster = ShapeArtwork::render(
        file, pixels, attributes, ShapeArtwork::pixelsPerPoint(box, pixels, unitsPerPoint), cache, pass);
    if (raster.error)
        return raster.error;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    ImageDrawing::draw(painter, raster.target(box), raster.image);
    painter.restore();
    return std::nullopt;
}
