#pragma once

#include <QByteArray>
#include <QImage>
#include <QMutex>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

class QPainter;

// A picture a painter draws: a raster image, the bytes of one decoded only
// at the size it is drawn at, or page 0 of a PDF held as a file or as bytes
// (frame photos are embedded one-page PDFs, or pictures of older designs).
struct SitePicture {
    QImage image;
    // An image file's bytes and its size in pixels (turn applied), decoded
    // by paintPictureStretched at the pixels it covers, the last decode kept.
    QByteArray imageBytes;
    QSize imageSize;
    QString pdfFile;
    QByteArray pdfBytes;
    QSizeF pdfPageSize; // points; known once the PDF has been opened

    bool isNull() const { return image.isNull() && imageBytes.isEmpty() && pdfFile.isEmpty() && pdfBytes.isEmpty(); }
    bool isPdf() const { return !pdfFile.isEmpty() || !pdfBytes.isEmpty(); }
    // Pixels of the image, or the PDF page's size in points.
    QSizeF naturalSize() const;

    // Bytes of an image file or of a PDF: a picture, or none when they are
    // neither. An image file's pixels are not decoded here.
    static std::optional<SitePicture> fromBytes(const QByteArray& bytes);
    // The raster drawn for `pixels` (empty: all of it): `image`, or
    // `imageBytes` decoded to the least step that covers them, kept for the
    // next call (copies of this picture share it). Null when there is none.
    QImage rasterFor(QSize pixels) const;
    // Whether drawing it takes a decode: bytes of an image file or a PDF,
    // not pixels at hand.
    bool needsDecoding() const { return image.isNull() && (!imageBytes.isEmpty() || isPdf()); }
    // The size the raster drawn for `pixels` is made at: for an image file
    // the least step that covers them (empty: all of it), for a PDF the
    // pixels themselves.
    QSize rasterSizeFor(QSize pixels) const;
    // The raster at a size rasterSizeFor gave, made now and kept nowhere;
    // null when it cannot be made. Any thread.
    QImage makeRaster(QSize size) const;
    // A PDF file: its page size read, or none when it does not open or has no page.
    static std::optional<SitePicture> fromPdfFile(const QString& file);

    bool operator==(const SitePicture& other) const;

private:
    // The last decode of `imageBytes`. Pages are drawn on several threads at
    // once, each with its own copy of the picture but maybe sharing this.
    struct Decoded {
        QMutex mutex;
        QSize step;
        QImage image;
    };
    std::shared_ptr<Decoded> m_decoded = std::make_shared<Decoded>();
};

// What the canvas has of a picture it draws while the workers make its
// raster: the raster to draw (maybe made for another size), and whether the
// one for the size drawn is still to come.
struct PictureRaster {
    QImage image;
    bool pending = false;
};

// Page 0 of a PDF drawn plainly: rasterised at the pixels `box` covers on the
// painter's device and stretched into it, white kept (frame photos and
// logos; catalogue artwork goes through the artwork library's painters).
// False when the PDF cannot be drawn.
bool paintPdfPagePlainly(QPainter& painter, const SitePicture& pdf, const QRectF& box);

// The picture stretched into `box` (both axes, proportions not kept).
bool paintPictureStretched(QPainter& painter, const SitePicture& picture, const QRectF& box);

// The device pixels a box of the painter's current coordinates covers along
// its own sides (rotation and shear included), capped to a sane raster.
QSize devicePixelsOf(const QPainter& painter, const QRectF& box);
