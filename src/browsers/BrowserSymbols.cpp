/*
 * Renders a named SVG resource as a one-colour pixmap and keeps it for later calls. The drawing's
 * darkness and opacity become the coverage of the requested colour, so the SVG's own colours never
 * show.
 */
#include "browsers/BrowserSymbols.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

namespace BrowserSymbols {

QPixmap pixmap(const QString& name, QSize size, const QColor& color, qreal ratio)
{
    if (size.isEmpty())
        return {};
    static QHash<QString, QPixmap> made;
    // Colour and ratio are part of the key because both are baked into the finished pixels.
    const QString key = QStringLiteral("%1|%2x%3|%4|%5")
                            .arg(name)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(color.rgba())
                            .arg(ratio);
    if (auto it = made.constFind(key); it != made.constEnd())
        return *it;
    QSvgRenderer renderer(QStringLiteral(":/browsers/%1.svg").arg(name));
    // A failed load is not kept, so the next call with that name tries again.
    if (!renderer.isValid())
        return {};
    // A size of 16x16 at ratio 2 gives 32x32 raster pixels.
    const QSize pixels = (QSizeF(size) * ratio).toSize();
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF fitted = renderer.defaultSize().scaled(pixels, Qt::KeepAspectRatio);
    QRectF target(QPointF(), fitted);
    target.moveCenter(QRectF(image.rect()).center());
    renderer.render(&painter, target);
    painter.end();
    // One colour: what the SVG draws dark is the symbol, what it draws white
    // is cut out of it (the glyph of a ".fill" symbol).
    const QRgb tint = color.rgba();
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Unpremultiplied first: half-transparent white is stored as mid grey and would
            // otherwise count as partly dark.
            const QRgb pixel = qUnpremultiply(line[x]);
            // Opaque black gives the tint's full alpha and white gives 0. Opaque grey 128 with
            // tint alpha 128 gives 127, then 63.
            const int coverage = qAlpha(pixel) * (255 - qGray(pixel)) / 255 * qAlpha(tint) / 255;
            line[x] = qPremultiply(qRgba(qRed(tint), qGreen(tint), qBlue(tint), coverage));
        }
    }
    QPixmap result = QPixmap::fromImage(image);
    result.setDevicePixelRatio(ratio);
    made.insert(key, result);
    return result;
}

} // namespace BrowserSymbols
