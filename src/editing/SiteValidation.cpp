#include "editing/SiteValidation.h"

#include <cmath>
#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <utility>

#include <QStringList>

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

namespace {

bool drawablePlacement(const Site::Placement& p)
{
    for (double v : {p.length, p.breadth, p.pivot.x, p.pivot.y}) {
        if (!(std::isfinite(v) && std::abs(v) <= maximumSiteExtent))
            return false;
    }
    return true;
}

// The kind of a site as the user knows it, singular and plural.
std::pair<const char*, const char*> kindWords(qint64 type)
{
    switch (type) {
    case qint64(Site::SiteType::text):
        return {"text", "texts"};
    case qint64(Site::SiteType::graphic):
        return {"picture", "pictures"};
    case qint64(Site::SiteType::shape):
        return {"shape", "shapes"};
    case qint64(Site::SiteType::frame):
        return {"photo frame", "photo frames"};
    case qint64(Site::SiteType::group):
        return {"group", "groups"};
    default:
        return {"object of an unknown kind", "objects of an unknown kind"};
    }
}

} // namespace

QString removeUndrawableSites(QMRFFile& document)
{
    // Counted by kind in a fixed order, so the note reads the same each time.
    static constexpr qint64 order[] = {qint64(Site::SiteType::text), qint64(Site::SiteType::graphic),
                                       qint64(Site::SiteType::shape), qint64(Site::SiteType::frame),
                                       qint64(Site::SiteType::group), -1};
    int counts[std::size(order)] = {};
    int total = 0;
    for (auto& panel : document.zedocument.greetingCard.panels) {
        const qsizetype before = panel.sites.size();
        panel.sites.removeIf([&](const Site& site) {
            if (drawablePlacement(site.placement))
                return false;
            const auto* kind = std::find(std::begin(order), std::end(order) - 1, site.type);
            ++counts[kind - std::begin(order)];
            return true;
        });
        total += int(before - panel.sites.size());
    }
    if (total == 0)
        return {};
    QStringList parts;
    for (std::size_t i = 0; i < std::size(order); ++i) {
        if (counts[i] == 0)
            continue;
        const auto [one, many] = kindWords(order[i]);
        parts << QStringLiteral("%1 %2").arg(counts[i]).arg(QLatin1String(counts[i] == 1 ? one : many));
    }
    QString list = parts.takeLast();
    if (!parts.isEmpty())
        list = parts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + list;
    return QStringLiteral("%1 %2 left out: %3 position or size is not a number or lies beyond any page. "
                          "Saving the document will leave %4 out.")
        .arg(list, QLatin1String(total == 1 ? "was" : "were"), QLatin1String(total == 1 ? "its" : "their"),
             QLatin1String(total == 1 ? "it" : "them"));
}
