#include "editing/FramePhoto.h"

#include "editing/ImageResizing.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>

#include <cmath>

namespace FramePhoto {

QByteArray encode(const QImage& picture)
{
    if (picture.isNull())
        return {};
    // A side that would round down to nothing keeps the picture as it is.
    const QImage scaled = resizedImage(picture, storedSide);
    const QSizeF page(scaled.width(), scaled.height());

    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return {};
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(72); // one device unit per point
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
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1)
        return {};
    if (pixelSize.isEmpty()) {
        const QSizeF points = document.pagePointSize(0);
        pixelSize = QSize(int(std::lround(points.width())), int(std::lround(points.height())));
    }
    if (pixelSize.isEmpty())
        return {};
    return document.render(0, pixelSize);
}

} // namespace FramePhoto
