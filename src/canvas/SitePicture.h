#pragma once

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;

// A picture a painter draws: a raster image, or page 0 of a PDF held as a
// file or as bytes (frame photos are embedded one-page PDFs).
struct SitePicture {
    QImage image;
    QString pdfFile;
    QByteArray pdfBytes;
    QSizeF pdfPageSize; // points; known once the PDF has been opened

    bool isNull() const { return image.isNull() && pdfFile.isEmpty() && pdfBytes.isEmpty(); }
    bool isPdf() const { return image.isNull() && !isNull(); }
    // Pixels of the image, or the PDF page's size in points.
    QSizeF naturalSize() const;

    // Bytes of an image file or of a PDF: a picture, or none when they are neither.
    static std::optional<SitePicture> fromBytes(const QByteArray& bytes);
    // A PDF file: its page size read, or none when it does not open or has no page.
    static std::optional<SitePicture> fromPdfFile(const QString& file);

    bool operator==(const SitePicture& other) const;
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
