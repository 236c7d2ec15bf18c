/*
 * Turns the first page of a PDF into pixels and paints it. paintPdfArtwork() measures the box in
 * device pixels and then takes one of two ways: a large raster of which at most half shows can be
 * made just where it shows, bypassing the cache, and the rest goes through render(), which asks
 * the cache before it rasterises and stores successes alone. Whichever way makes pixels loads the
 * document anew, clears near-white on straight colours and then premultiplies. Failures come back
 * as an error beside an empty image. What outlasts a call lives in the cache and the pass handed
 * in by the caller.
 */
#include "artwork/PdfArtwork.h"

#include "artwork/ArtworkPass.h"

#include <QFileInfo>
#include <QPainter>
#include <QBuffer>
#include <QPdfDocument>
#include <QPdfDocumentRenderOptions>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace PdfArtwork {

ArtworkRaster rasterise(const QString& file, QSize pixelSize, const PdfArtworkOptions& options)
{
    if (!QFileInfo(file).isFile())
        return {{}, 0, ArtworkError::fileMissing};
    // The product is taken in 64 bits because two valid int sides can overflow 32: 50000 x 50000
    // is 2.5 billion.
    if (pixelSize.isEmpty() || qint64(pixelSize.width()) * pixelSize.height() > maxPixels)
        return {{}, 0, ArtworkError::renderFailed};

    QPdfDocument document;
    if (document.load(file) != QPdfDocument::Error::None || document.pageCount() < 1)
        return {{}, 0, ArtworkError::invalidPdf};
    // Straight (unpremultiplied) ARGB32, transparent where the page draws nothing.
    QImage image = document.render(0, pixelSize);
    if (image.isNull() || image.size() != pixelSize)
        return {{}, 0, ArtworkError::renderFailed};
    // This must come before the conversion below. White at half alpha sums to 765 in straight
    // colours but to about 384 premultiplied, which would pass as dark and stay.
    if (options.removeWhite)
        removeNearWhite(image, options.whiteThreshold);
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    return {image, 0, std::nullopt};
}

ArtworkRaster rasterisePart(const QString& file, QSize pixelSize, QRect part, const PdfArtworkOptions& options)
{
    if (!QFileInfo(file).isFile())
        return {{}, 0, ArtworkError::fileMissing};
    part &= QRect(QPoint(0, 0), pixelSize);
    // Just the part counts against the limit, so the full size may lie far beyond it: a raster of
    // 20000 x 20000 can still give a band of 20000 x 1000, 20 million pixels.
    if (pixelSize.isEmpty() || part.isEmpty() || qint64(part.width()) * part.height() > maxPixels)
        return {{}, 0, ArtworkError::renderFailed};
    QPdfDocument document;
    if (document.load(file) != QPdfDocument::Error::None || document.pageCount() < 1)
        return {{}, 0, ArtworkError::invalidPdf};
    // Qt's render of a clipped part scales the page by (n - 1) / n of the
    // part's n pixels on each side (a poster's band of 555 rows came out 1.8 %
    // short): the size asked for makes up for it, so each part is the
    // whole raster's pixels there. A part of one pixel each way is taken
    // from a part of two.
    const QRect asked = part.adjusted(0, 0, part.width() < 2 ? 1 : 0, part.height() < 2 ? 1 : 0)
                        & QRect(QPoint(0, 0), pixelSize);
    // One pixel can remain after the widening when the raster is itself one pixel across or the
    // part is its last column or row, since the added pixel is clipped off again. The correction
    // below would then divide by zero, so the part is cut from the whole raster, whose near-white
    // rasterise() has already dealt with.
    if (asked.width() < 2 || asked.height() < 2) {
        ArtworkRaster whole = rasterise(file, pixelSize, options);
        if (!whole.error)
            whole.image = whole.image.copy(part);
        return whole;
    }
    QPdfDocumentRenderOptions render;
    // For a part 101 pixels wide in a raster of 1000, the width asked for is 1000 * 101 / 100 =
    // 1010, which the render's factor of 100 / 101 brings back to 1000.
    render.setScaledSize(QSize(qRound(pixelSize.width() * double(asked.width()) / (asked.width() - 1)),
                               qRound(pixelSize.height() * double(asked.height()) / (asked.height() - 1))));
    render.setScaledClipRect(asked);
    QImage image = document.render(0, asked.size(), render);
    // Drops the extra column or row. Widening moves the right and bottom edges alone, so both
    // rectangles share their top left corner.
    if (!image.isNull() && asked != part)
        image = image.copy(QRect(part.topLeft() - asked.topLeft(), part.size()));
    if (image.isNull() || image.size() != part.size())
        return {{}, 0, ArtworkError::renderFailed};
    if (options.removeWhite)
        removeNearWhite(image, options.whiteThreshold);
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    return {image, 0, std::nullopt};
}

QSize fullDevicePixelSize(const QTransform& transform, const QRectF& box)
{
    // The length of the transformed unit vector is the scale along that side, whatever the
    // rotation: a quarter turn at double size has m11 = 0 and m12 = 2, giving 2.
    const double width = box.width() * std::hypot(transform.m11(), transform.m12());
    const double height = box.height() * std::hypot(transform.m21(), transform.m22());
    // The upper bound keeps the rounded sides within an int. Both callers take the empty size as a
    // sign to leave the part-drawing way.
    if (!std::isfinite(width) || !std::isfinite(height) || width <= 0.0 || height <= 0.0 || width > 1e9
        || height > 1e9)
        return {};
    return {qMax(1, int(std::lround(width))), qMax(1, int(std::lround(height)))};
}

// The two empty answers differ for callers: an empty rectangle means nothing shows and drawing can
// be skipped, while no value means the part cannot be told and the whole must be drawn.
std::optional<QRect> visiblePart(const QPainter& painter, const QRectF& target, QSize rasterSize)
{
    const QPaintDevice* device = painter.device();
    const QTransform toDevice = painter.deviceTransform();
    if (!device || device->devType() != QInternal::Image || !toDevice.isInvertible() || target.isEmpty()
        || rasterSize.isEmpty())
        return std::nullopt;
    QRectF shown(0, 0, device->width(), device->height());
    // The clip's bounds come in the painter's own coordinates, so they are mapped to the device
    // before being intersected with it.
    if (painter.hasClipping())
        shown &= toDevice.mapRect(painter.clipBoundingRect());
    if (shown.isEmpty())
        return QRect();
    // Device pixels to the painter's coordinates, then to the raster's pixels.
    QTransform toRaster;
    // QTransform applies the last call first, so a point is moved to the target's origin and then
    // scaled. With a target at x = 10, 20 wide, and a raster of 200, x = 15 becomes (15 - 10) * 10
    // = 50.
    toRaster.scale(rasterSize.width() / target.width(), rasterSize.height() / target.height());
    toRaster.translate(-target.x(), -target.y());
    // mapRect() gives the bounding box, so under rotation the part may be larger than what shows
    // but does not miss any of it.
    const QRectF inRaster = toRaster.mapRect(toDevice.inverted().mapRect(shown));
    if (!inRaster.isValid() || !std::isfinite(inRaster.width()) || !std::isfinite(inRaster.height()))
        return std::nullopt;
    // The margin gives smoothing real neighbours at the cut edges. Intersecting while still in
    // floating point also keeps huge coordinates out of the integer conversion below.
    const QRectF grown = inRaster.adjusted(-2, -2, 2, 2) & QRectF(QPointF(0, 0), QSizeF(rasterSize));
    if (grown.isEmpty())
        return QRect();
    return grown.toAlignedRect() & QRect(QPoint(0, 0), rasterSize);
}

void drawPart(QPainter& painter, const QRectF& target, QSize rasterSize, const QRect& part, const QImage& image)
{
    // Needs a raster size without zero sides. With a target 50 wide and a raster of 1000, each
    // pixel takes 0.05, so a part at x = 200, 100 wide, lands 10 in and covers 5.
    const double sx = target.width() / rasterSize.width();
    const double sy = target.height() / rasterSize.height();
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(
        QRectF(target.x() + part.x() * sx, target.y() + part.y() * sy, part.width() * sx, part.height() * sy), image);
    painter.restore();
}

std::optional<QSizeF> pagePointSize(const QString& file)
{
    if (!QFileInfo(file).isFile())
        return std::nullopt;
    QPdfDocument document;
    if (document.load(file) != QPdfDocument::Error::None || document.pageCount() < 1)
        return std::nullopt;
    const QSizeF points = document.pagePointSize(0);
    // Written as a negated comparison so that NaN, which fails every comparison, is turned away
    // too.
    if (!(points.width() > 0 && points.height() > 0) || !std::isfinite(points.width())
        || !std::isfinite(points.height()))
        return std::nullopt;
    return points;
}

QString key(const QString& file, QSize pixelSize, const PdfArtworkOptions& options, ArtworkPass* pass)
{
    const QString stamp = pass ? pass->stamp(file) : fileStamp(file);
    if (stamp.isEmpty())
        return {};
    // The leading word keeps these entries apart from the "shape" keys that share the cache.
    // Seventeen significant digits tell any two doubles apart, so thresholds that differ in the
    // last bit get separate rasters.
    return QStringLiteral("pdf\n%1\n%2x%3\n%4:%5")
        .arg(stamp)
        .arg(pixelSize.width())
        .arg(pixelSize.height())
        .arg(options.removeWhite ? 1 : 0)
        .arg(options.whiteThreshold, 0, 'g', 17);
}

// Does not rasterise: a missing file and a missing entry both give nothing.
std::optional<ArtworkRaster> cached(const QString& file, QSize pixelSize, const PdfArtworkOptions& options,
                                    ArtworkCache& cache, ArtworkPass* pass)
{
    const QString name = key(file, pixelSize, options, pass);
    if (name.isEmpty())
        return std::nullopt;
    if (std::optional<QImage> image = cache.find(name))
        return ArtworkRaster{*image, 0, std::nullopt};
    return std::nullopt;
}

QImage firstPageImage(const QByteArray& bytes, int longestEdge)
{
    if (longestEdge <= 0 || !bytes.startsWith("%PDF"))
        return {};
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    // The document reads from the buffer, so it is declared after it and thus destroyed before it.
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1)
        return {};
    const QSizeF points = document.pagePointSize(0);
    if (!(points.width() > 0 && points.height() > 0))
        return {};
    // An A4 page of 595 x 842 points with an edge of 256 becomes 181 x 256. A very narrow page
    // could round to zero on its short side, so each side is held to at least one pixel.
    const QSize pixels = points.scaled(QSizeF(longestEdge, longestEdge), Qt::KeepAspectRatio).toSize().expandedTo(QSize(1, 1));
    const QImage page = document.render(0, pixels);
    if (page.isNull())
        return {};
    // A page without a background is white on paper, not transparent.
    QImage image(page.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawImage(0, 0, page);
    painter.end();
    return image;
}

ArtworkRaster render(const QString& file, QSize pixelSize, const PdfArtworkOptions& options, ArtworkCache& cache,
                     ArtworkPass* pass)
{
    const QString name = key(file, pixelSize, options, pass);
    if (name.isEmpty())
        return {{}, 0, ArtworkError::fileMissing};
    if (std::optional<QImage> image = cache.find(name))
        return {*image, 0, std::nullopt};
    ArtworkRaster raster = rasterise(file, pixelSize, options);
    // A failure is not stored, so the next call tries the file again.
    if (!raster.error)
        cache.insert(name, raster.image);
    return raster;
}

void removeNearWhite(QImage& image, double threshold)
{
    if (image.format() != QImage::Format_ARGB32)
        image.convertTo(QImage::Format_ARGB32);
    // From 1.0 up no sum can exceed the limit, as white itself is 765. The negated test also stops
    // at NaN. The format conversion above has happened by then, even if no pixel is cleared.
    if (image.isNull() || !(threshold < 1.0))
        return;
    // brightness > threshold  <=>  r + g + b > threshold * 765, for whole sums.
    const int limit = threshold < 0.0 ? -1 : int(std::floor(threshold * 765.0));
    for (int y = 0; y < image.height(); ++y) {
        // scanLine() detaches shared pixel data, so other copies of the image keep their colours.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            if (qRed(pixel) + qGreen(pixel) + qBlue(pixel) > limit)
                line[x] = 0;
        }
    }
}

QSize devicePixelSize(const QPainter& painter, const QRectF& box)
{
    return devicePixelSize(painter.deviceTransform(), box);
}

QSize devicePixelSize(const QTransform& transform, const QRectF& box)
{
    const double scaleX = std::hypot(transform.m11(), transform.m12());
    const double scaleY = std::hypot(transform.m21(), transform.m22());
    double width = box.width() * scaleX;
    double height = box.height() * scaleY;
    if (!std::isfinite(width) || !std::isfinite(height) || width <= 0.0 || height <= 0.0)
        return {};
    const double pixels = width * height;
    if (pixels > double(maxPixels)) {
        // The root spreads the reduction over both sides and keeps the proportions: 20000 x 8000
        // is four times the limit, so each side is halved to 10000 x 4000.
        const double shrink = std::sqrt(double(maxPixels) / pixels);
        return {qMax(1, int(width * shrink)), qMax(1, int(height * shrink))};
    }
    return {qMax(1, int(std::lround(width))), qMax(1, int(std::lround(height)))};
}

QString fileStamp(const QString& path)
{
    return ArtworkPass::fileStamp(path);
}

} // namespace PdfArtwork

std::optional<ArtworkError> paintPdfArtwork(QPainter& painter, const QString& file, const QRectF& box,
                                            const PdfArtworkOptions& options, ArtworkCache& cache,
                                            ArtworkPass* pass)
{
    // Artwork far larger than what shows of it (a band of a poster) is made
    // only where it shows, at the device's full resolution.
    const QSize full = PdfArtwork::fullDevicePixelSize(painter.deviceTransform(), box);
    const double fullArea = double(full.width()) * full.height();
    if (!full.isEmpty() && fullArea > double(PdfArtwork::partPixels)) {
        const std::optional<QRect> part = PdfArtwork::visiblePart(painter, box, full);
        if (part && part->isEmpty())
            return std::nullopt;
        // A full size of 10000 x 10000 with a band of 10000 x 1000 showing is drawn in part. With
        // 10000 x 6000 showing, more than half, it falls through to the whole raster, capped at
        // maxPixels and scaled up.
        if (part && double(part->width()) * part->height() <= std::min(fullArea / 2, double(PdfArtwork::maxPixels))) {
            const ArtworkRaster raster = PdfArtwork::rasterisePart(file, full, *part, options);
            if (raster.error)
                return raster.error;
            PdfArtwork::drawPart(painter, box, full, *part, raster.image);
            return std::nullopt;
        }
    }
    const QSize pixels = PdfArtwork::devicePixelSize(painter, box);
    if (pixels.isEmpty())
        return std::nullopt; // nothing to cover
    const ArtworkRaster raster = PdfArtwork::render(file, pixels, options, cache, pass);
    if (raster.error)
        return raster.error;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    ImageDrawing::draw(painter, box, raster.image);
    painter.restore();
    return std::nullopt;
}
