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

std::optional<ArtworkError> paintShapeArtwork(QPainter& painter, const QString& file, const QRectF& box,
                                              const ShapeAttributes& attributes, double unitsPerPoint,
                                              ArtworkCache& cache, ArtworkPass* pass)
{
    const QSize pixels = PdfArtwork::devicePixelSize(painter, box);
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
