/*
 * Converts heights in canvas units to point sizes, and measures text before drawing it to choose
 * between the caller's layout and a single elided line.
 */
#include "canvas/PaintText.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>

namespace PaintText {

QFont fontOfSize(const QPainter& painter, double canvasUnits, QFont font)
{
    const int dpi = painter.device() ? painter.device()->logicalDpiY() : 72;
    // At 96 dpi a height of 20 becomes 15 points, which the device scales back to 20. The floor
    // keeps the size above zero, as Qt refuses anything lower.
    font.setPointSizeF(std::max(0.01, canvasUnits * 72.0 / (dpi > 0 ? dpi : 72)));
    return font;
}

QString drawFitted(QPainter& painter, const QRectF& box, int flags, const QString& words)
{
    const QFontMetricsF metrics(painter.font(), painter.device());
    const QRectF needed = metrics.boundingRect(box, flags, words);
    // A hair of slack: the metrics round where the drawing does not.
    const double slack = 0.01 * metrics.height();
    if (needed.width() <= box.width() + slack && needed.height() <= box.height() + slack) {
        painter.drawText(box, flags, words);
        return words;
    }
    const QString line = metrics.elidedText(QString(words).replace(QLatin1Char('\n'), QLatin1Char(' ')), Qt::ElideRight,
                                            box.width());
    // With the wrap flags left on, the shortened line could still break in two.
    painter.drawText(box, flags & ~(Qt::TextWordWrap | Qt::TextWrapAnywhere), line);
    return line;
}

} // namespace PaintText
