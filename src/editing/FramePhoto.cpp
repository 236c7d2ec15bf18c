/*
 * Converts a picture to a one-page PDF and back. encode scales it, digests the scaled pixels and
 * draws them at one unit per point, so the page measures as many points as the scaled picture has
 * pixels; decode renders that page, by default at the same size. A failure gives empty bytes or a
 * null image.
 */
#include "editing/FramePhoto.h"

#include "editing/ImageResizing.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>

#include <cmath>

namespace FramePhoto {

namespace {

// A digest of the picture's pixels.
QByteArray digest(const QImage& picture)
{
    if (picture.isNull())
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Keeps apart pictures whose bytes agree but whose shape differs, such as 2 × 8 and 4 × 4.
    const qint32 header[] = {qint32(picture.format()), picture.width(), picture.height()};
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(header), sizeof header));
    // Each line's pixels alone: the padding at a line's end is not the picture.
    const qsizetype lineBytes = (qsizetype(picture.width()) * picture.depth() + 7) / 8;
    // Three pixels of 24 bits give (72 + 7) / 8 = 9 bytes, while the scan line occupies 12.
    for (int y = 0; y < picture.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(picture.constScanLine(y)), lineBytes));
    // Such pixels are only indices, so the colours they point to must count too.
    if (picture.format() == QImage::Format_Indexed8 || picture.depth() < 8) {
        const QList<QRgb> table = picture.colorTable();
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(table.constData()), table.size() * sizeof(QRgb)));
    }
    return hash.result();
}

} // namespace

QByteArray encode(const QImage& picture, QByteArray* pictureKey)
{
    if (picture.isNull())
        return {};
    // A side that would round down to nothing keeps the picture as it is.
    const QImage scaled = resizedImage(picture, storedSide);
    // Set before the PDF is written, so it may be filled even when the returned bytes are empty.
    if (pictureKey)
        *pictureKey = digest(scaled);
    const QSizeF page(scaled.width(), scaled.height());

    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return {};
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(72); // one device unit per point
        // ExactMatch keeps the page from snapping to a standard size close to it.
        if (!writer.setPageSize(QPageSize(page, QPageSize::Point, QString(), QPageSize::ExactMatch))
            || !writer.setPageMargins(QMarginsF(0, 0, 0, 0)))
            return {};
        QPainter painter;
        if (!painter.begin(&writer))
            return {};
        painter.drawImage(QRectF(QPointF(0, 0), page), scaled);
        if (!painter.end())
            return {};
    }
    return bytes;
}

QImage decode(const QByteArray& pdf, QSize pixelSize)
{
    if (!pdf.startsWith("%PDF"))
        return {};
    QBuffer buffer;
    buffer.setData(pdf);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    // Declared after the buffer it reads from, so it is destroyed first.
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1)
        return {};
    if (pixelSize.isEmpty()) {
        const QSizeF points = document.pagePointSize(0);
        pixelSize = QSize(int(std::lround(points.width())), int(std::lround(points.height())));
    }
    // Catches a page side that rounded to 0, such as 0.4 points.
    if (pixelSize.isEmpty())
        return {};
    return document.render(0, pixelSize);
}

} // namespace FramePhoto
