#include "editing/ImageResizing.h"

#include <QBuffer>

#include <cmath>

QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return {};
    return bytes;
}

QImage resizedImage(const QImage& image, double maxSide)
{
    const double w = image.width();
    const double h = image.height();
    if (w <= 0 || h <= 0)
        return image;
    const double scale = std::min(maxSide / w, maxSide / h);
    const double newWidth = std::floor(w * scale);
    const double newHeight = std::floor(h * scale);
    if (!(newWidth > 0 && newHeight > 0))
        return image;
    return image.scaled(int(newWidth), int(newHeight), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
