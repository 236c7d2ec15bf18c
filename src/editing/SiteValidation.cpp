#include "editing/SiteValidation.h"

#include <cmath>
#include <initializer_list>

namespace {

using Site = QMRFFile::GreetingCard::Panel::Site;

bool allFinite(std::initializer_list<double> values)
{
    for (double v : values) {
        if (!std::isfinite(v))
            return false;
    }
    return true;
}

template <typename Colour>
bool isColour(const Colour& c)
{
    for (double v : {c.redComponent, c.greenComponent, c.blueComponent, c.alphaComponent}) {
        if (!(v >= 0.0 && v <= 1.0))
            return false;
    }
    return true;
}

} // namespace

QString unacceptableSiteReason(const Site& site)
{
    switch (site.type) {
    case qint64(Site::SiteType::text):
    case qint64(Site::SiteType::graphic):
    case qint64(Site::SiteType::shape):
    case qint64(Site::SiteType::group):
    case qint64(Site::SiteType::frame):
        break;
    default:
        return QStringLiteral("unknown site type %1").arg(site.type);
    }
    const auto& p = site.placement;
    if (!allFinite({p.length, p.breadth, p.pivot.x, p.pivot.y, p.baselineAngle, p.skew, p.angleRange}))
        return QStringLiteral("a placement value is not a finite number");
    if (!(p.length > 0 && p.breadth > 0 && p.length <= maximumSiteExtent && p.breadth <= maximumSiteExtent))
        return QStringLiteral("the size is not between 0 and %1").arg(maximumSiteExtent);
    if (std::abs(p.pivot.x) > maximumSiteExtent || std::abs(p.pivot.y) > maximumSiteExtent)
        return QStringLiteral("the site lies beyond any page");
    const auto& c = site.crop;
    if (!allFinite({c.left, c.right, c.top, c.bottom}))
        return QStringLiteral("a crop value is not a finite number");
    if (site.photoPlacement) {
        const auto& pp = *site.photoPlacement;
        if (!allFinite({pp.delta.x, pp.delta.y, pp.scale, pp.rotate}) || !(pp.scale > 0))
            return QStringLiteral("the photo placement is not usable");
    }
    if (site.outlineThickness && !(std::isfinite(*site.outlineThickness) && *site.outlineThickness >= 0))
        return QStringLiteral("the outline thickness is not usable");
    if ((site.fillColor && !isColour(*site.fillColor)) || (site.outlineColor && !isColour(*site.outlineColor)))
        return QStringLiteral("a colour component is not between 0 and 1");
    return {};
}
