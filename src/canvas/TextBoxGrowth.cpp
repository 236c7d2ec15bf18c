#include "canvas/TextBoxGrowth.h"

#include "text/TextFormatting.h"
#include "text/TextSitePainter.h"

#include <algorithm>

namespace TextBoxGrowth {

double widest(const SiteGeometry& geometry)
{
    const double pageWidth = geometry.page().canvasSize.width();
    const double centre = geometry.effectiveX();
    return pageWidth > 0 ? 2 * std::clamp(std::min(centre, pageWidth - centre), 0.0, pageWidth / 2) : -1.0;
}

double neededWidth(const RichText& text, const SiteGeometry& geometry)
{
    return TextFormatting::requiredSize(text).width() * geometry.page().pointScale;
}

double neededHeight(const RichText& text, const SiteGeometry& geometry, double width)
{
    const PageGeometry& page = geometry.page();
    if (!(page.pointScale > 0))
        return 0.0;
    // The lines as the painters wrap them in the box: a line that wraps
    // takes the height of a line more.
    TextSiteLayout lines;
    lines.prepare(text, width / page.pointScale, false);
    const double height = lines.height() * page.pointScale;
    const double pageHeight = page.canvasSize.height();
    return pageHeight > 0 ? std::min(height, pageHeight) : height;
}

QPointF shiftOntoPage(const SiteGeometry& geometry, QSizeF size)
{
    const QSizeF page = geometry.page().canvasSize;
    const auto along = [](double centre, double extent, double pageExtent) {
        if (!(pageExtent > 0) || extent > pageExtent)
            return 0.0;
        if (centre + extent / 2 > pageExtent)
            return pageExtent - extent / 2 - centre;
        if (centre - extent / 2 < 0)
            return extent / 2 - centre;
        return 0.0;
    };
    return {along(geometry.effectiveX(), size.width(), page.width()),
            along(geometry.effectiveY(), size.height(), page.height())};
}

Grown grown(const SiteGeometry& geometry, const RichText& text)
{
    QSizeF box = geometry.effectiveSize();
    double width = neededWidth(text, geometry);
    if (const double limit = widest(geometry); limit >= 0)
        width = std::min(width, limit);
    box.setWidth(std::max(box.width(), width));
    box.setHeight(std::max(box.height(), neededHeight(text, geometry, box.width())));
    return {box, shiftOntoPage(geometry, box)};
}

} // namespace TextBoxGrowth
