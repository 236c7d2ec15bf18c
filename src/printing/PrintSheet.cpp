/*
 * Draws a sheet plan through QPainter. paint() does the drawing in points and restores the
 * painter's state afterwards, so a caller can go on using it. render() only prepares a white image
 * and a scale from points to pixels, then calls paint().
 */
#include "printing/PrintSheet.h"

#include <QPainter>

#include <cmath>

namespace PrintSheets {

void paint(QPainter& painter, const PrintSheet& sheet, const QList<PrintPage>& pages)
{
    const QRectF sheetRect(QPointF(0, 0), sheet.size);
    painter.save();
    painter.fillRect(sheetRect, Qt::white);
    painter.setClipRect(sheetRect, Qt::IntersectClip);
    for (const SheetPlacement& placement : sheet.placements) {
        if (placement.page < 0 || placement.page >= pages.size() || pages[placement.page].image.isNull())
            continue;
        // Brings the count into 0 to 3, negative ones too: -1 % 4 is -1 in C++, and adding 4 gives
        // 3.
        const int turns = ((placement.quarterTurns % 4) + 4) % 4;
        const QSizeF size = placement.rect.size();
        // In the page's own frame before it is turned: a quarter turn swaps
        // which side of the rectangle the page's width runs along.
        const QSizeF upright = turns % 2 ? size.transposed() : size;
        painter.save();
        painter.translate(placement.rect.center());
        painter.rotate(90.0 * turns);
        // Centred on the origin, so the turn keeps it over the placement's centre.
        painter.drawImage(QRectF(QPointF(-upright.width() / 2, -upright.height() / 2), upright),
                          pages[placement.page].image);
        painter.restore();
    }
    painter.restore();
}

QImage render(const PrintSheet& sheet, const QList<PrintPage>& pages, double pixelsPerPoint)
{
    const QSize pixels(qMax(1, qRound(sheet.size.width() * pixelsPerPoint)),
                       qMax(1, qRound(sheet.size.height() * pixelsPerPoint)));
    QImage image(pixels, QImage::Format_RGB32);
    image.fill(Qt::white);
    // Two pixels per point are 144 per inch, and 144 / 0.0254 rounds to 5669 per metre.
    const int dotsPerMeter = qRound(pixelsPerPoint * 72.0 / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(pixelsPerPoint, pixelsPerPoint);
    paint(painter, sheet, pages);
    return image;
}

} // namespace PrintSheets
