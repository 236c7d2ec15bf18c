#include "canvas/PaintText.h"

#include <QPaintDevice>
#include <QPainter>

namespace PaintText {

QFont fontOfSize(const QPainter& painter, double canvasUnits, QFont font)
{
    const int dpi = painter.device() ? painter.device()->logicalDpiY() : 72;
    font.setPointSizeF(std::max(0.01, canvasUnits * 72.0 / (dpi > 0 ? dpi : 72)));
    return font;
}

} // namespace PaintText
