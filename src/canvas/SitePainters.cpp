#include "canvas/SitePainters.h"

#include "artwork/AsyncArtwork.h"
#include "artwork/ImageDrawing.h"
#include "artwork/PdfArtwork.h"
#include "artwork/ShapeArtwork.h"
#include "canvas/FrameAttributes.h"
#include "canvas/FrameOpening.h"
#include "canvas/PaintText.h"
#include "canvas/SitePicture.h"
#include "text/TextSitePainter.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace SitePainters {

namespace {

// Draws through the context's artwork cache; without one, through a cache
// that keeps nothing past the call.
template <typename Paint>
std::optional<ArtworkError> paintWithCache(const PaintContext& context, Paint paint)
{
    if (context.artworkCache)
        return paint(*context.artworkCache);
    ArtworkCache uncached(0);
    return paint(uncached);
}

QString quoted(const QString& path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

// A tinted box with a centred message and a border just inside its edge: what
// the canvas shows where content cannot be drawn. Never drawn off-screen.
void paintPlaceholder(QPainter& painter, const QRectF& box, const QColor& fill, const QColor& border,
                      double borderPoints, const QString& message, const QColor& textColour,
                      const PaintContext& context)
{
    painter.save();
    painter.fillRect(box, fill);
    painter.setPen(textColour);
    painter.setFont(PaintText::fontOfSize(painter, context.points(13)));
    PaintText::drawFitted(painter, box, Qt::AlignCenter | Qt::TextWordWrap, message);
    const double w = context.points(borderPoints);
    painter.setPen(QPen(border, w));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box.adjusted(w / 2, w / 2, -w / 2, -w / 2));
    painter.restore();
}

void paintMessagePlaceholder(QPainter& painter, const QRectF& box, const QString& message, const PaintContext& context)
{
    paintPlaceholder(painter, box, QColor(128, 128, 128, 51), QColor(255, 149, 0), 2, message, Qt::red, context);
}

void paintShapePlaceholder(QPainter& painter, const QRectF& box, const QString& message, const PaintContext& context)
{
    paintPlaceholder(painter, box, QColor(0, 200, 0, 77), QColor(0, 200, 0), 2, message, Qt::black, context);
}

// The canvas's sign that a text holds more lines than its box shows: a
// small boxed plus inside the box's bottom right corner, the same size on
// the screen at every zoom. Pages drawn for print or export leave it out.
void paintMoreTextMark(QPainter& painter, const QRectF& box, const PaintContext& context)
{
    const double scale = std::sqrt(std::abs(painter.worldTransform().determinant()));
    const double side = std::min({scale > 0 ? 11.0 / scale : context.points(8), box.width(), box.height()});
    if (!(side > 0))
        return;
    const QRectF mark(box.right() - side, box.bottom() - side, side, side);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(mark, Qt::white);
    QPen pen(QColor(220, 40, 40), side / 9);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(mark.adjusted(side / 18, side / 18, -side / 18, -side / 18));
    const QPointF c = mark.center();
    painter.drawLine(QPointF(c.x() - side / 4, c.y()), QPointF(c.x() + side / 4, c.y()));
    painter.drawLine(QPointF(c.x(), c.y() - side / 4), QPointF(c.x(), c.y() + side / 4));
    painter.restore();
}

// The canvas's place of a picture still on its way from a worker.
void paintPendingPicture(QPainter& painter, const QRectF& box, const PaintContext& context)
{
    painter.save();
    painter.fillRect(box, QColor(128, 128, 128, 26));
    const double w = context.points(1);
    painter.setPen(QPen(QColor(128, 128, 128, 96), w));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box.adjusted(w / 2, w / 2, -w / 2, -w / 2));
    painter.restore();
}

// The canvas's box for a graphic it could not get.
void paintLoadingBox(QPainter& painter, const QRectF& box, const QString& path, const PaintContext& context)
{
    painter.save();
    painter.fillRect(box, QColor(128, 128, 128, 26));
    const QFont caption = PaintText::fontOfSize(painter, context.points(10));
    const QFont small = PaintText::fontOfSize(painter, context.points(9));
    const double gap = context.points(4);
    const double captionHeight = QFontMetricsF(caption).height();
    const double smallHeight = QFontMetricsF(small).height();
    const double top = box.center().y() - (captionHeight + gap + smallHeight) / 2;
    painter.setFont(caption);
    painter.setPen(QColor(0, 122, 255));
    PaintText::drawFitted(painter, QRectF(box.left(), top, box.width(), captionHeight), Qt::AlignCenter,
                          QStringLiteral("COULD NOT LOAD GRAPHIC..."));
    painter.setFont(small);
    painter.setPen(Qt::gray);
    const QString line = QFontMetricsF(small, painter.device())
                             .elidedText(QStringLiteral("Server path: ") + path, Qt::ElideMiddle, box.width());
    painter.drawText(QRectF(box.left(), top + captionHeight + gap, box.width(), smallHeight), Qt::AlignCenter, line);
    const double w = context.points(1);
    painter.setPen(QPen(QColor(0, 122, 255, 128), w));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box.adjusted(w / 2, w / 2, -w / 2, -w / 2));
    painter.restore();
}

// The share of an empty frame's width its words may take.
constexpr double dropWordsShare = 0.6;

// An empty frame on the canvas: the place to drop a photo.
void paintDropTarget(QPainter& painter, const QRectF& box, const PaintContext& context)
{
    painter.save();
    painter.fillRect(box, QColor(128, 128, 128, 26));
    painter.setPen(Qt::gray);
    // The frame's artwork is drawn over its edges: the words keep to the
    // middle of the box, smaller in a small frame, so none of them is hidden.
    const QString words = QStringLiteral("Drop Image Here");
    double size = context.points(20);
    QFont font = PaintText::fontOfSize(painter, size);
    const double width = QFontMetricsF(font, painter.device()).horizontalAdvance(words);
    const double room = box.width() * dropWordsShare;
    if (width > room && width > 0) {
        size *= room / width;
        font = PaintText::fontOfSize(painter, size);
    }
    painter.setFont(font);
    const double lift = std::min(context.points(20), box.height() / 4);
    painter.drawText(box.translated(0, -lift), Qt::AlignCenter, words);
    painter.restore();
}

// What PDF artwork shows on the canvas instead of itself: red text in the middle of its box.
void paintArtworkMessage(QPainter& painter, const QRectF& box, const QString& message, const PaintContext& context)
{
    painter.save();
    painter.setPen(Qt::red);
    painter.setFont(PaintText::fontOfSize(painter, context.points(13)));
    PaintText::drawFitted(painter, box, Qt::AlignCenter | Qt::TextWordWrap, message);
    painter.restore();
}

// PDF graphic artwork the library does not have yet, while the document
// controller fetches it: a spinner with "Downloading PDF..." below it.
void paintArtworkDownloading(QPainter& painter, const QRectF& box, const PaintContext& context)
{
    painter.save();
    const double size = context.points(32);
    const QPointF centre = box.center();
    for (int spoke = 0; spoke < 8; ++spoke) {
        painter.setPen(QPen(QColor(128, 128, 128, 60 + spoke * 24), context.points(3), Qt::SolidLine, Qt::RoundCap));
        const QLineF line = QLineF::fromPolar(size / 2, 90 - spoke * 45).translated(centre);
        painter.drawLine(QLineF(line.pointAt(0.5), line.p2()));
    }
    const QFont font = PaintText::fontOfSize(painter, context.points(13));
    painter.setFont(font);
    painter.setPen(QColor(0, 0, 0, 128));
    const double textTop = centre.y() + size / 2 + context.points(8);
    PaintText::drawFitted(painter, QRectF(box.left(), textTop, box.width(), QFontMetricsF(font, painter.device()).height()),
                          Qt::AlignCenter, QStringLiteral("Downloading PDF..."));
    painter.restore();
}

// PDF artwork the library could not give. What is missing is being fetched
// by the controller (the canvas draws again when it has arrived); a graphic
// whose fetch failed says why, a shape keeps saying it is downloading.
void paintArtworkUnavailable(QPainter& painter, const QRectF& box, const QString& failure, bool shape,
                             const PaintContext& context)
{
    if (failure == SiteArtwork::noLibraryFolderText()) {
        paintArtworkMessage(painter, box,
                            shape ? QStringLiteral("Backup folder not available")
                                  : QStringLiteral("Error: Backup folder not available"),
                            context);
    } else if (shape) {
        paintArtworkMessage(painter, box,
                            failure.startsWith(SiteArtwork::outsideLibraryText())
                                ? failure
                                : shapeArtworkMessage(ArtworkError::fileMissing),
                            context);
    } else if (failure.startsWith(SiteArtwork::missingText())) {
        paintArtworkDownloading(painter, box, context);
    } else {
        paintArtworkMessage(painter, box, QStringLiteral("Error: ") + failure, context);
    }
}

// What PDF artwork shows on the canvas when drawing it failed.
void paintArtworkError(QPainter& painter, const QRectF& box, ArtworkError error, bool shape,
                       const PaintContext& context)
{
    if (error == ArtworkError::fileMissing && !shape)
        paintArtworkDownloading(painter, box, context);
    else
        paintArtworkMessage(painter, box, shape ? shapeArtworkMessage(error) : graphicArtworkMessage(error), context);
}

bool isShapeEpsPath(const QString& path)
{
    return path.contains(QLatin1String(".eps"));
}

} // namespace

void paintSite(QPainter& painter, const Site& site, const SiteGeometry& geometry, const PaintContext& context)
{
    const RenderingContainer container = geometry.container();
    const QRectF box = container.contentBox(geometry.effectiveSize());
    const bool saves = !context.stateRestoredByCaller;
    if (saves)
        painter.save();
    painter.setTransform(container.toCanvas(), true);
    switch (site.siteType()) {
    case Site::SiteType::graphic:
        paintGraphicContent(painter, site, box, context);
        break;
    case Site::SiteType::text:
        paintTextContent(painter, site, box, context);
        break;
    case Site::SiteType::shape:
        paintShapeContent(painter, site, box, context);
        break;
    case Site::SiteType::frame:
        // The photo never leaves the frame's box; the edge is not smoothed.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setClipRect(box, Qt::IntersectClip);
        paintFrameContent(painter, site, box, context);
        break;
    case Site::SiteType::group:
        break;
    case Site::SiteType::unknown:
        paintUnknownContent(painter, site, box, context);
        break;
    }
    if (saves)
        painter.restore();
}

void paintGraphicContent(QPainter& painter, const Site& site, const QRectF& box, const PaintContext& context)
{
    if (!site.miscGraphicFile) {
        if (context.offscreen)
            context.reportMissing(QStringLiteral("graphic without an artwork path"));
        else
            paintMessagePlaceholder(painter, box, QStringLiteral("No Graphic Path"), context);
        return;
    }
    const QString& path = *site.miscGraphicFile;
    const SiteArtwork::Result artwork =
        context.artwork ? context.artwork(path, devicePixelsOf(painter, box)) : SiteArtwork::Result{};
    if (artwork.ok() && artwork.image.isNull() && artwork.pdfFile.isEmpty() && !context.offscreen) {
        // On its way from a worker: its place only, until it arrives.
        paintPendingPicture(painter, box, context);
        return;
    }
    if (!artwork.ok() || (artwork.image.isNull() && artwork.pdfFile.isEmpty())) {
        if (context.offscreen)
            context.reportMissing(QStringLiteral("graphic %1: %2").arg(quoted(path), artwork.failure));
        else if (SiteArtwork::isPdfPath(path))
            paintArtworkUnavailable(painter, box, artwork.failure, false, context);
        else
            paintLoadingBox(painter, box, path, context);
        return;
    }
    if (!artwork.pdfFile.isEmpty()) {
        // White made transparent, rasterised at the device's resolution.
        const std::optional<ArtworkError> error = context.liveArtwork
                                                      ? context.liveArtwork->paintGraphic(painter, artwork.pdfFile, box,
                                                                                          context.artworkPass)
                                                      : paintWithCache(context, [&](ArtworkCache& cache) {
                                                            return ::paintPdfArtwork(painter, artwork.pdfFile, box, {}, cache,
                                                                                     context.artworkPass);
                                                        });
        if (error) {
            if (context.offscreen && *error == ArtworkError::renderFailed)
                context.reportUndrawn(QStringLiteral("graphic %1: %2").arg(quoted(path), graphicArtworkMessage(*error)));
            else if (context.offscreen)
                context.reportMissing(QStringLiteral("graphic %1: %2").arg(quoted(path), graphicArtworkMessage(*error)));
            else
                paintArtworkError(painter, box, *error, false, context);
        }
        return;
    }
    painter.save();
    // A stretched graphic stays inside its box.
    if (site.placement.stretch && *site.placement.stretch > 0) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setClipRect(box, Qt::IntersectClip);
    }
    ImageDrawing::draw(painter, box, artwork.image);
    painter.restore();
}

QRectF shapeArtworkBox(const Site& site, const QRectF& box, double pointScale)
{
    return ShapeArtwork::frameRect(box, ShapeAttributes::fromSite(site).outlineThickness, pointScale);
}

namespace {

std::optional<ArtworkError> paintShapeArtwork(QPainter& painter, const ShapeAttributes& attributes,
                                              const SiteArtwork::Result& artwork, const QRectF& box,
                                              const PaintContext& context)
{
    if (artwork.pdfFile.isEmpty())
        return ArtworkError::invalidPdf; // shapes are PDF artwork only
    if (context.liveArtwork)
        return context.liveArtwork->paintShape(painter, artwork.pdfFile, box, attributes, context.page.pointScale,
                                               context.artworkPass);
    return paintWithCache(context, [&](ArtworkCache& cache) {
        return ::paintShapeArtwork(painter, artwork.pdfFile, box, attributes, context.page.pointScale, cache,
                                   context.artworkPass);
    });
}

} // namespace

std::optional<ArtworkError> paintShapeArtwork(QPainter& painter, const Site& site, const SiteArtwork::Result& artwork,
                                              const QRectF& box, const PaintContext& context)
{
    return paintShapeArtwork(painter, ShapeAttributes::fromSite(site), artwork, box, context);
}

std::optional<ShapeLook> shapeLook(const Site& site,
                                   const std::function<SiteArtwork::Result(const QString& path)>& found)
{
    if (site.siteType() != Site::SiteType::shape || !site.miscGraphicFile)
        return std::nullopt;
    const QString& path = *site.miscGraphicFile;
    if (isShapeEpsPath(path) || !SiteArtwork::isPdfPath(path))
        return std::nullopt;
    return ShapeLook{ShapeAttributes::fromSite(site), found(path)};
}

void paintShapeContent(QPainter& painter, const Site& site, const QRectF& box, const PaintContext& context)
{
    const QString path = site.miscGraphicFile.value_or(QString());
    std::optional<ShapeLook> worked;
    const ShapeLook* look = context.shapeLook;
    if (!look) {
        if (!site.miscGraphicFile) {
            if (context.offscreen)
                context.reportMissing(QStringLiteral("shape without an artwork path"));
            else
                paintShapePlaceholder(painter, box, QStringLiteral("Shape"), context);
            return;
        }
        if (isShapeEpsPath(path))
            return;
        if (!SiteArtwork::isPdfPath(path)) {
            if (context.offscreen)
                context.reportMissing(QStringLiteral("shape %1: not PDF artwork").arg(quoted(path)));
            else
                paintShapePlaceholder(painter, box, QStringLiteral("Shape (Not PDF)"), context);
            return;
        }
        worked = ShapeLook{ShapeAttributes::fromSite(site),
                           context.artwork ? context.artwork(path, {}) : SiteArtwork::Result{}};
        look = &*worked;
    }
    if (!look->artwork.ok()) {
        if (context.offscreen)
            context.reportMissing(QStringLiteral("shape %1: %2").arg(quoted(path), look->artwork.failure));
        else
            paintArtworkUnavailable(painter, box, look->artwork.failure, true, context);
        return;
    }
    if (const std::optional<ArtworkError> error =
            paintShapeArtwork(painter, look->attributes, look->artwork, box, context)) {
        if (context.offscreen && *error == ArtworkError::renderFailed)
            context.reportUndrawn(QStringLiteral("shape %1: %2").arg(quoted(path), shapeArtworkMessage(*error)));
        else if (context.offscreen)
            context.reportMissing(QStringLiteral("shape %1: %2").arg(quoted(path), shapeArtworkMessage(*error)));
        else
            paintArtworkError(painter, box, *error, true, context);
    }
}

void paintFrameContent(QPainter& painter, const Site& site, const QRectF& box, const PaintContext& context)
{
    const FrameAttributes attributes = context.frameAttributes
                                           ? *context.frameAttributes
                                           : FrameAttributes::fromSite(&site, context.document, context.page.scaleX,
                                                                       context.page.scaleY);
    // The photo (or the white of an empty frame) only inside the frame's
    // outline: never in the surround its artwork leaves clear at the corners.
    painter.save();
    if (site.miscGraphicFile && context.artwork) {
        // Asked at the size the artwork is drawn at below, so both share one decode.
        const SiteArtwork::Result artwork = context.artwork(*site.miscGraphicFile, devicePixelsOf(painter, box));
        if (artwork.ok() && !artwork.image.isNull()) {
            const QPainterPath outline = FrameOpening::outline(artwork.image);
            if (!outline.isEmpty())
                painter.setClipPath(QTransform(box.width(), 0, 0, box.height(), box.left(), box.top()).map(outline),
                                    Qt::IntersectClip);
        }
    }
    bool photoDrawn = false;
    bool photoPending = false;
    if (attributes.placedImage) {
        const QSizeF natural = attributes.placedImage->naturalSize();
        if (natural.width() > 0 && natural.height() > 0) {
            // Scaled to cover the whole box, then the photo's own zoom and
            // turn about its centre and its offset, moved no further than
            // keeps the box covered.
            const double fill = std::max(box.width() / natural.width(), box.height() / natural.height());
            const QSizeF drawn = natural * fill;
            const QPointF centre = box.center();
            const QPointF offset =
                FrameOpening::coveringOffset(box.size(), drawn, attributes.scale, attributes.rotation,
                                             QPointF(attributes.offset.width(), attributes.offset.height()));
            QTransform placement;
            placement.translate(centre.x() + offset.x(), centre.y() + offset.y());
            placement.rotateRadians(attributes.rotation);
            placement.scale(attributes.scale, attributes.scale);
            painter.save();
            painter.setTransform(placement, true);
            const QRectF photoBox(-drawn.width() / 2, -drawn.height() / 2, drawn.width(), drawn.height());
            const SitePicture& photo = *attributes.placedImage;
            if (context.pictureRaster && photo.needsDecoding()) {
                // Made on the workers at the size a page makes it; what is
                // at hand meanwhile, however sharp, or its place.
                const PictureRaster raster = context.pictureRaster(photo, devicePixelsOf(painter, photoBox));
                photoPending = raster.pending;
                if (!raster.image.isNull()) {
                    ImageDrawing::draw(painter, photoBox, raster.image);
                    photoDrawn = true;
                }
            } else {
                photoDrawn = paintPictureStretched(painter, photo, photoBox);
            }
            painter.restore();
        }
    }
    if (!photoDrawn && photoPending)
        paintPendingPicture(painter, box, context);
    else if (!photoDrawn)
        painter.fillRect(box, Qt::white);
    painter.restore();
    if (!photoDrawn && !photoPending) {
        if (site.photoUUID && context.offscreen)
            context.reportMissing(QStringLiteral("frame photo %1: not in the document").arg(quoted(*site.photoUUID)));
        if (!context.offscreen)
            paintDropTarget(painter, box, context);
    }
    // The frame's own artwork lies over the photo, drawn as a graphic.
    paintGraphicContent(painter, site, box, context);
}

void paintTextContent(QPainter& painter, const Site& site, const QRectF& box, const PaintContext& context)
{
    const TextPaintScale scale{context.page.pointScale, context.page.scaleX};
    for (const QString& what : paintTextSite(painter, site, box, scale, context.textLayout)) {
        if (context.offscreen)
            context.reportMissing(what);
        else
            paintMessagePlaceholder(painter, box, QStringLiteral("Text Data Missing"), context);
    }
    if (!context.offscreen && scale.canvasUnitsPerPoint > 0
        && textSiteFit(site, box.size() / scale.canvasUnitsPerPoint, context.textLayout).holdsMore())
        paintMoreTextMark(painter, box, context);
}

void paintUnknownContent(QPainter& painter, const Site& site, const QRectF& box, const PaintContext& context)
{
    if (context.offscreen) {
        context.reportMissing(QStringLiteral("unknown site type %1").arg(site.type));
        return;
    }
    paintPlaceholder(painter, box, QColor(255, 0, 0, 77), Qt::red, 2, QStringLiteral("Unknown: %1").arg(site.type),
                     Qt::black, context);
}

namespace {

// Whether the raster has no see-through pixel inside `margin` pixels of its edge.
bool hasNoSeeThroughPixel(const QImage& image, int margin)
{
    if (image.isNull() || margin < 0 || image.width() <= 2 * margin || image.height() <= 2 * margin)
        return false;
    if (!image.hasAlphaChannel())
        return true;
    const QImage argb = image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_ARGB32
                            ? image
                            : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = margin; y < argb.height() - margin; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = margin; x < argb.width() - margin; ++x) {
            if (qAlpha(line[x]) != 255)
                return false;
        }
    }
    return true;
}

// The whole device pixels inside `rect`; a side lying on or beyond the
// device's edge keeps that edge, others give up one more pixel to the
// smoothing of the picture's border.
QRect innerPixels(const QRectF& rect, const QRect& device)
{
    constexpr double slack = 1e-6;
    const int left = rect.left() <= device.left() + slack ? device.left() : int(std::ceil(rect.left() - slack)) + 1;
    const int top = rect.top() <= device.top() + slack ? device.top() : int(std::ceil(rect.top() - slack)) + 1;
    const double deviceRight = device.left() + device.width();
    const double deviceBottom = device.top() + device.height();
    const int right = rect.right() >= deviceRight - slack ? int(deviceRight) : int(std::floor(rect.right() + slack)) - 1;
    const int bottom = rect.bottom() >= deviceBottom - slack ? int(deviceBottom) : int(std::floor(rect.bottom() + slack)) - 1;
    if (right <= left || bottom <= top)
        return {};
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

QRect outerPixels(const QRectF& rect)
{
    // Two pixels more on each side than the smoothing of an edge can reach.
    return rect.toAlignedRect().adjusted(-2, -2, 2, 2);
}

} // namespace

SiteCover siteCover(QPainter& painter, const Site& site, const SiteGeometry& geometry, const PaintContext& context,
                    QHash<qint64, bool>& opaqueRasters)
{
    CoverDevice device;
    device.toDevice = painter.deviceTransform();
    if (painter.device())
        device.pixels = QRect(0, 0, painter.device()->width(), painter.device()->height());
    // Only what paintShapeArtwork draws through the cache can be told before it is drawn.
    if (!context.liveArtwork && context.artworkCache && !painter.hasClipping() && painter.opacity() >= 1.0
        && painter.compositionMode() == QPainter::CompositionMode_SourceOver && painter.device()) {
        ArtworkCache& cache = *context.artworkCache;
        ArtworkPass* pass = context.artworkPass;
        const double shownPixels = double(painter.device()->width()) * painter.device()->height();
        device.shapeRaster = [&cache, pass, shownPixels](const QString& file, QSize pixels,
                                                         const ShapeAttributes& attributes,
                                                         double density) -> std::optional<ArtworkRaster> {
            // A shape far larger than the image (a band of a poster) is drawn
            // only in part, never as a whole raster: it is not told here.
            const double area = double(pixels.width()) * pixels.height();
            if (area > double(PdfArtwork::partPixels) && shownPixels < area / 2)
                return std::nullopt;
            return ShapeArtwork::render(file, pixels, attributes, density, cache, pass);
        };
    }
    return siteCover(device, site, geometry, context, opaqueRasters);
}

SiteCover siteCover(const CoverDevice& device, const Site& site, const SiteGeometry& geometry,
                    const PaintContext& context, QHash<qint64, bool>& opaqueRasters)
{
    SiteCover cover;
    const RenderingContainer container = geometry.container();
    const QRectF box = container.contentBox(geometry.effectiveSize());
    const QTransform toDevice = container.toCanvas() * device.toDevice;
    const QRect deviceRect = device.pixels;
    const auto path = site.miscGraphicFile;
    const bool artworkLoaded =
        path && context.artwork && !isShapeEpsPath(*path) && context.artwork(*path, {}).ok();
    switch (site.siteType()) {
    case Site::SiteType::shape: {
        if (!artworkLoaded || !SiteArtwork::isPdfPath(*path))
            break;
        const SiteArtwork::Result artwork = context.artwork(*path, {});
        if (artwork.pdfFile.isEmpty())
            break;
        const ShapeAttributes attributes = ShapeAttributes::fromSite(site);
        cover.reach = outerPixels(toDevice.mapRect(shapeArtworkBox(site, box, context.page.pointScale)));
        if (!device.shapeRaster)
            break;
        const QSize pixels = ShapeArtwork::boxPixels(toDevice, box, attributes, context.page.pointScale);
        if (pixels.isEmpty())
            break;
        const std::optional<ArtworkRaster> raster = device.shapeRaster(
            artwork.pdfFile, pixels, attributes, ShapeArtwork::pixelsPerPoint(box, pixels, context.page.pointScale));
        if (!raster || raster->error)
            break;
        // The raster's own extent: its margin is as wide as its outline reaches.
        const QRectF target = raster->target(box);
        cover.reach = outerPixels(toDevice.mapRect(target));
        const double placed[] = {toDevice.m11(), toDevice.m12(), toDevice.m21(), toDevice.m22(), toDevice.dx(),
                                 toDevice.dy(),  target.x(),     target.y(),     target.width(), target.height()};
        const qint64 image = raster->image.cacheKey();
        cover.drawing.append(reinterpret_cast<const char*>(&image), sizeof image);
        cover.drawing.append(reinterpret_cast<const char*>(placed), sizeof placed);
        if (toDevice.type() > QTransform::TxScale)
            break;
        const qint64 key = raster->image.cacheKey();
        auto known = opaqueRasters.constFind(key);
        if (known == opaqueRasters.cend())
            known = opaqueRasters.insert(key, hasNoSeeThroughPixel(raster->image, raster->margin));
        // The outline's allowance around the box may be clear; the box itself is what must be opaque.
        if (*known)
            cover.opaque = innerPixels(toDevice.mapRect(box), deviceRect);
        break;
    }
    case Site::SiteType::graphic:
        // A raster is drawn into its box and can fail no more; a PDF graphic still could, and says so.
        if (artworkLoaded && !context.artwork(*path, {}).image.isNull())
            cover.reach = outerPixels(toDevice.mapRect(box));
        break;
    case Site::SiteType::group:
        cover.reach = QRect();
        break;
    case Site::SiteType::frame: // tells of a photo it lacks
    case Site::SiteType::text:
    case Site::SiteType::unknown:
        break;
    }
    // Nothing is drawn beyond the device.
    if (cover.reach && !deviceRect.isEmpty())
        cover.reach = cover.reach->intersected(deviceRect);
    const bool drawsArtwork = site.siteType() == Site::SiteType::shape || site.siteType() == Site::SiteType::graphic;
    if (drawsArtwork && path && !path->isEmpty() && context.artwork && !isShapeEpsPath(*path) && !artworkLoaded) {
        // The message is drawn into the box through the site's transform.
        const double numbers[] = {toDevice.m11(), toDevice.m12(), toDevice.m21(), toDevice.m22(),
                                  toDevice.dx(),  toDevice.dy(),  box.x(),        box.y(),
                                  box.width(),    box.height()};
        cover.placeholder = path->toUtf8();
        cover.placeholder.append(reinterpret_cast<const char*>(numbers), sizeof numbers);
    }
    return cover;
}

bool CoverStack::hides(const SiteCover& cover)
{
    if (!cover.placeholder.isEmpty()) {
        if (m_placeholders.contains(cover.placeholder))
            return true;
        m_placeholders.insert(cover.placeholder);
    }
    if (cover.reach && !m_covered.isEmpty()) {
        if (cover.reach->isEmpty())
            return true;
        // Most pages are covered by one rectangle, if at all: no region is made for those.
        if (m_covered.rectCount() == 1 ? m_covered.boundingRect().contains(*cover.reach)
                                       : QRegion(*cover.reach).subtracted(m_covered).isEmpty())
            return true;
    }
    if (!cover.drawing.isEmpty() && cover.drawing == m_runDrawing) {
        if (m_runLength >= sameDrawingsThatSettle)
            return true;
        ++m_runLength;
    } else {
        m_runDrawing = cover.drawing;
        m_runLength = 1;
    }
    if (!cover.opaque.isEmpty() && m_covered.rectCount() < maxRects)
        m_covered += cover.opaque;
    return false;
}

QStringList artworkPaths(const Site& site)
{
    if (!site.miscGraphicFile || site.miscGraphicFile->isEmpty())
        return {};
    const QString& path = *site.miscGraphicFile;
    switch (site.siteType()) {
    case Site::SiteType::graphic:
    case Site::SiteType::frame:
        return {path};
    case Site::SiteType::shape:
        if (isShapeEpsPath(path) || !SiteArtwork::isPdfPath(path))
            return {};
        return {path};
    default:
        return {};
    }
}

} // namespace SitePainters
