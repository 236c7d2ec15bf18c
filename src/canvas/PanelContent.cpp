#include "canvas/PanelContent.h"

#include "canvas/BackPage.h"

#include <QHash>

#include <algorithm>

namespace {

using Site = QMRFFile::GreetingCard::Panel::Site;

bool leftOut(const Site& site, bool leaveOutText)
{
    if (leaveOutText && site.type == qint64(Site::SiteType::text))
        return true;
    return site.miscGraphicFile && site.miscGraphicFile->contains(QLatin1String(".eps"));
}

} // namespace

bool PanelContent::drawsSites() const
{
    return kind == Kind::sites || kind == Kind::backPage;
}

bool PanelContent::isDrawableType(qint64 type)
{
    return type == qint64(Site::SiteType::text) || type == qint64(Site::SiteType::graphic)
           || type == qint64(Site::SiteType::shape) || type == qint64(Site::SiteType::frame);
}

PanelContent PanelContent::build(const QMRFFile* document, qint64 pageIndex, int panelIndex,
                                 const QStringList& stackingOrder, bool leaveOutText)
{
    PanelContent content;
    content.panelIndex = panelIndex;
    if (!document) {
        content.kind = Kind::noDocument;
        content.message = QStringLiteral("Page %1").arg(pageIndex + 1);
        return content;
    }
    const auto& card = document->zedocument.greetingCard;
    if (panelIndex < 0 || panelIndex >= card.panels.size()) {
        content.kind = Kind::invalidPanel;
        content.message = QStringLiteral("Invalid Panel Index: %1").arg(panelIndex);
        return content;
    }
    // The back page keeps its logos and notice under whatever the user put on it.
    const bool backPage = BackPage::isBackPage(*document, panelIndex, pageIndex);
    if (!(card.layoutInch > 0) || !(card.dpi > 0)) {
        if (backPage) {
            content.kind = Kind::backPage;
            return content;
        }
        content.kind = Kind::invalidLayout;
        content.message = QString::asprintf("Invalid layoutInch (%lf) or DPI (%lf)", card.layoutInch, card.dpi);
        return content;
    }

    content.kind = backPage ? Kind::backPage : Kind::sites;
    const auto& sites = card.panels[panelIndex].sites;
    QHash<QString, int> place;
    place.reserve(stackingOrder.size());
    for (int i = 0; i < stackingOrder.size(); ++i)
        place.insert(stackingOrder[i], i);
    QList<std::pair<int, int>> ordered; // (place in the stacking order, site index)
    for (int i = 0; i < sites.size(); ++i) {
        const Site& site = sites[i];
        if (!isDrawableType(site.type) || leftOut(site, leaveOutText))
            continue;
        ordered.append({site.siteUUID ? place.value(*site.siteUUID, 0) : 0, i});
        if (i == 0 && site.type != qint64(Site::SiteType::text))
            content.whiteGround = true;
    }
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [z, index] : ordered)
        content.drawOrder.append(index);
    return content;
}
