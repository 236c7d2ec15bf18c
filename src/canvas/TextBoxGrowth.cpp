#include "canvas/TextBoxGrowth.h"

#include "text/TextFormatting.h"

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

double neededHeight(const RichText& text, const SiteGeometry& geometry)
{
    const PageGeometry& page = geometry.page();
    return std::min(TextFormatting::naturalSize(text).height() * page.pointScale, page.canvasSize.height());
}

QSizeF grown(const SiteGeometry& geometry, const RichText& text)
{
    QSizeF box = geometry.effectiveSize();
    double width = neededWidth(text, geometry);
    if (const double limit = widest(geometry); limit >= 0)
        width = std::min(width, limit);
    box.setWidth(std::max(box.width(), width));
    box.setHeight(std::max(box.height(), neededHeight(text, geometry)));
    return box;
}

} // namespace TextBoxGrowth
