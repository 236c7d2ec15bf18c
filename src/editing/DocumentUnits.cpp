#include "editing/DocumentUnits.h"

#include <QSizeF>

#include <algorithm>

namespace DocumentUnits {

bool scaleSitePlacements(QMRFFile::ZEDocument& body, double oldInch, double oldDpi)
{
    if (!(oldInch > 0) || !(oldDpi > 0))
        return false;
    const double k = body.greetingCard.layoutInch / oldInch;
    // Nothing to scale: the sites are not written to, so a copy of the
    // document converted keeps sharing them with the document it came from
    // rather than holding a page of many sites twice.
    if (k == 1.0)
        return true;
    for (auto& panel : body.greetingCard.panels) {
        panel.layoutWidth *= k;
        panel.layoutHeight *= k;
        for (auto& site : panel.sites) {
            auto& placement = site.placement;
            placement.length *= k;
            placement.breadth *= k;
            placement.pivot.x *= k;
            placement.pivot.y *= k;
            if (site.photoPlacement) {
                site.photoPlacement->delta.x *= k;
                site.photoPlacement->delta.y *= k;
            }
        }
    }
    return true;
}

Conversion convertToCurrentFormat(QMRFFile& document)
{
    auto& body = document.zedocument;
    auto& card = body.greetingCard;
    const double oldInch = card.layoutInch;
    const double oldDpi = card.dpi;
    // The first page's size on screen before, at the old resolution.
    std::optional<QSizeF> before;
    if (!card.panels.isEmpty() && oldInch > 0 && oldDpi > 0)
        before = QSizeF(card.panels[0].layoutWidth / oldInch * oldDpi, card.panels[0].layoutHeight / oldInch * oldDpi);

    body.xmlns = QMRFFile::defaultNamespace();
    body.version = QStringLiteral("1.2");
    card.printFlags = 0;
    card.layoutInch = currentLayoutInch;
    card.dpi = currentDotsPerInch;

    Conversion conversion;
    conversion.scaled = scaleSitePlacements(body, oldInch, oldDpi);
    if (conversion.scaled)
        conversion.factor = currentLayoutInch / oldInch;
    if (before && !card.panels.isEmpty()) {
        const QSizeF after(card.panels[0].layoutWidth / currentLayoutInch * currentDotsPerInch,
                           card.panels[0].layoutHeight / currentLayoutInch * currentDotsPerInch);
        if (after.width() > 0 && after.height() > 0)
            conversion.zoomAdjustment =
                std::min(before->width() / after.width(), before->height() / after.height());
    }
    return conversion;
}

} // namespace DocumentUnits
