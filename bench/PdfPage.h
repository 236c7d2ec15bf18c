#pragma once

// Vector artwork for the benchmarks: one-page PDFs drawn in memory.

#include <QBuffer>
#include <QByteArray>
#include <QMarginsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSizeF>

#include <functional>

// A one-page PDF of `points` (no margins, a unit a point), drawn by `draw`
// with antialiasing on.
inline QByteArray onePagePdf(QSizeF points, const std::function<void(QPainter&)>& draw)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(points, QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    painter.end();
    return bytes;
}
