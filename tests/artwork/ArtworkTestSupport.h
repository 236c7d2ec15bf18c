#pragma once

#include <QColor>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

#include <functional>

// One-page PDFs drawn by the tests: a page of `size` points, painted in points.
inline void writeTestPdf(const QString& path, QSizeF size, const std::function<void(QPainter&)>& paint)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(size, QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    QPainter painter(&writer);
    paint(painter);
}

// A page of `size` points with a rectangle `shape` (points) filled in `colour`.
inline void writeRectanglePdf(const QString& path, QSizeF size, QRectF shape, QColor colour = Qt::black)
{
    writeTestPdf(path, size, [&](QPainter& painter) { painter.fillRect(shape, colour); });
}

// A pixel as straight (unpremultiplied) colour.
inline QColor pixelAt(const QImage& image, int x, int y)
{
    return QColor::fromRgba(image.pixel(x, y));
}
