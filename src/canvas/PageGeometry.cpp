/*
 * Turns a panel's layout size into canvas units: layout units over layoutInch give inches, and
 * inches times the resolution give canvas units. Unusable input gives an empty optional, so
 * callers must check it before using a scale.
 */
#include "canvas/PageGeometry.h"

#include <cmath>

std::optional<PageGeometry> PageGeometry::of(const QMRFFile::GreetingCard::Panel& panel, double layoutInch,
                                             double resolution)
{
    // The negated comparisons also reject NaN, for which every ordering test is false.
    if (!(layoutInch > 0) || !(resolution > 0) || !std::isfinite(layoutInch) || !std::isfinite(resolution))
        return std::nullopt;
    PageGeometry page;
    page.resolution = resolution;
    page.pointScale = resolution / 72.0;
    page.canvasSize = QSizeF(panel.layoutWidth / layoutInch * resolution, panel.layoutHeight / layoutInch * resolution);
    page.scaleX = panel.layoutWidth > 0 ? page.canvasSize.width() / panel.layoutWidth : 1.0;
    page.scaleY = panel.layoutHeight > 0 ? page.canvasSize.height() / panel.layoutHeight : 1.0;
    return page;
}

std::optional<double> PageGeometry::canvasPointsPerLayoutUnit(const QMRFFile::GreetingCard& card)
{
    if (!(card.layoutInch > 0) || !(card.dpi > 0) || !std::isfinite(card.layoutInch) || !std::isfinite(card.dpi))
        return std::nullopt;
    // With dpi 144 and layoutInch 96, one layout unit is 1.5 canvas points; at exactly 72 dpi
    // layoutInch plays no part.
    return card.dpi == 72.0 ? 1.0 : card.dpi / card.layoutInch;
}

QSize PageGeometry::pixelSize() const
{
    const double w = std::round(canvasSize.width());
    const double h = std::round(canvasSize.height());
    // Sizes no image could have come back empty; the caller refuses them.
    if (!(w >= 0 && h >= 0 && w < 1e9 && h < 1e9))
        return {};
    return QSize(int(w), int(h));
}
