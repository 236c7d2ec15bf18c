#include "canvas/SitePainters.h"

#include "canvas/FrameAttributes.h"
#include "canvas/PaintText.h"
#include "canvas/SitePicture.h"
#include "text/TextSitePainter.h"

#include "artwork/PdfArtwork.h"

#include <QPainter>

#include <algorithm>

namespace SitePainters {

namespace {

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
    painter.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, message);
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

// The canvas's box for a graphic it does not have yet.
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
    painter.drawText(QRectF(box.left(), top, box.width(), captionHeight), Qt::AlignCenter,
                     QStringLiteral("COULD NOT LOAD GRAPHIC..."));
    painter.setFont(small);
    painter.setPen(Qt::gray);
    const QString line = QFontMetricsF(small).elidedText(QStringLiteral("Server path: ") + path, Qt::ElideMiddle,
                                                         box.width());
    painter.drawText(QRectF(box.left(), top + captionHeight + gap, box.width(), smallHeight), Qt::AlignCenter, line);
    const double w = context.points(1);
    painter.setPen(QPen(QColor(0, 122, 255, 128), w));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box.adjusted(w / 2, w / 2, -w / 2, -w / 2));
    painter.restore();
}

// An empty frame on the canvas: the place to drop a photo.
void paintDropTarget(QPainter& painter, const QRectF& box, const PaintContext& context)
{
    painter.save();
    painter.fillRect(box, QColor(128, 128, 128, 26));
    painter.setPen(Qt::gray);
    painter.setFont(PaintText::fontOfSize(painter, context.points(20)));
    painter.drawText(box.translated(0, -context.points(20)), Qt::AlignCenter, QStringLiteral("Drop Image Here"));
    painter.restore();
}

// Graphic and frame artwork from a PDF: page 0 stretched into the box at the
// device's resolution, its near-white ground made transparent.
std::optional<QString> paintGraphicPdf(QPainter& painter, const QString& file, const QRectF& box)
{
    if (const std::optional<ArtworkError> error = ::paintPdfArtwork(painter, file, box))
        return graphicArtworkMessage(*error);
    return std::nullopt;
}

// Shape artwork drawn plainly, page 0 stretched into the box, until shapes
// are recoloured.
std::optional<QString> paintPdfArtworkPlainly(QPainter& painter, const QString& file, const QRectF& box)
{
    const std::optional<SitePicture> pdf = SitePicture::fromPdfFile(file);
    if (!pdf)
        return QStringLiteral("Invalid PDF");
    if (!paintPdfPagePlainly(painter, *pdf, box))
        return QStringLiteral("the PDF could not be drawn");
    return std::nullopt;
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
    const SiteArtwork::Result artwork = context.artwork ? context.artwork(path) : SiteArtwork::Result{};
    if (!artwork.ok() || (artwork.image.isNull() && artwork.pdfFile.isEmpty())) {
        if (context.offscreen)
            context.reportMissing(QStringLiteral("graphic %1: %2").arg(quoted(path), artwork.failure));
        else
            paintLoadingBox(painter, box, path, context);
        return;
    }
    if (!artwork.pdfFile.isEmpty()) {
        if (const auto failure = paintGraphicPdf(painter, artwork.pdfFile, box)) {
            if (context.offscreen)
                context.reportMissing(QStringLiteral("graphic %1: %2").arg(quoted(path), *failure));
            else
                paintMessagePlaceholder(painter, box, *failure, context);
        }
        return;
    }
    painter.save();
    // A stretched graphic stays inside its box.
    if (site.placement.stretch && *site.placement.stretch > 0) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setClipRect(box, Qt::IntersectClip);
    }
    painter.drawImage(box, artwork.image);
    painter.restore();
}

QRectF shapeArtworkBox(const Site& site, const QRectF& box, double pointScale)
{
    const double grow = 10.0 * site.outlineThickness.value_or(1.0) * pointScale;
    return box.adjusted(-grow, -grow, grow, grow);
}

bool paintShapeArtwork(QPainter& painter, const Site&, const SiteArtwork::Result& artwork, const QRectF& box,
                       const PaintContext&)
{
    if (!artwork.pdfFile.isEmpty())
        return !paintPdfArtworkPlainly(painter, artwork.pdfFile, box).has_value();
    if (!artwork.image.isNull()) {
        painter.drawImage(box, artwork.image);
        return true;
    }
    return false;
}

void paintShapeContent(QPainter& painter, const Site& site, const QRectF& box, const PaintContext& context)
{
    if (!site.miscGraphicFile) {
        if (context.offscreen)
            context.reportMissing(QStringLiteral("shape without an artwork path"));
        else
            paintShapePlaceholder(painter, box, QStringLiteral("Shape"), context);
        return;
    }
    const QString& path = *site.miscGraphicFile;
    if (isShapeEpsPath(path))
        return;
    if (!SiteArtwork::isPdfPath(path)) {
        if (context.offscreen)
            context.reportMissing(QStringLiteral("shape %1: not PDF artwork").arg(quoted(path)));
        else
            paintShapePlaceholder(painter, box, QStringLiteral("Shape (Not PDF)"), context);
        return;
    }
    const SiteArtwork::Result artwork = context.artwork ? context.artwork(path) : SiteArtwork::Result{};
    if (!artwork.ok() || !paintShapeArtwork(painter, site, artwork, shapeArtworkBox(site, box, context.page.pointScale),
                                            context)) {
        const QString why = artwork.ok() ? QStringLiteral("Failed to load PDF") : artwork.failure;
        if (context.offscreen)
            context.reportMissing(QStringLiteral("shape %1: %2").arg(quoted(path), why));
        else
            paintShapePlaceholder(painter, box, artwork.ok() ? why : QStringLiteral("Shape not found"), context);
    }
}

void paintFrameContent(QPainter& painter, const Site& site, const QRectF& box, const PaintContext& context)
{
    const FrameAttributes attributes = context.frameAttributes
                                           ? *context.frameAttributes
                                           : FrameAttributes::fromSite(&site, context.document, context.page.scaleX,
                                                                       context.page.scaleY);
    bool photoDrawn = false;
    if (attributes.placedImage) {
        const QSizeF natural = attributes.placedImage->naturalSize();
        if (natural.width() > 0 && natural.height() > 0) {
            // Scaled to cover the whole box, then the photo's own zoom and
            // turn about its centre and its offset.
            const double fill = std::max(box.width() / natural.width(), box.height() / natural.height());
            const QSizeF drawn = natural * fill;
            const QPointF centre = box.center();
            QTransform placement;
            placement.translate(centre.x() + attributes.offset.width(), centre.y() + attributes.offset.height());
            placement.rotateRadians(attributes.rotation);
            placement.scale(attributes.scale, attributes.scale);
            painter.save();
            painter.setTransform(placement, true);
            photoDrawn = paintPictureStretched(
                painter, *attributes.placedImage,
                QRectF(-drawn.width() / 2, -drawn.height() / 2, drawn.width(), drawn.height()));
            painter.restore();
        }
    }
    if (!photoDrawn) {
        painter.fillRect(box, Qt::white);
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
    for (const QString& what : paintTextSite(painter, site, box, scale)) {
        if (context.offscreen)
            context.reportMissing(what);
        else
            paintMessagePlaceholder(painter, box, QStringLiteral("Text Data Missing"), context);
    }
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
