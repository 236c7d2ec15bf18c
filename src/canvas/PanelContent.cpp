/*
 * Decides in two stages what a page shows: outline() settles the kind, message and ground, then
 * orderSites() fills the draw order, and build() runs both. orderSites() reads the kind and panel
 * index that outline() set, so it has to come second. A Memo passed along keeps the id table and
 * the finished order, and both are reused for as long as the caller's lists still share storage
 * with the copies it holds.
 */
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

// An id listed twice keeps its later, higher place, since insert() overwrites: [a, b, a] gives a 2
// and b 1.
QHash<QString, int> placesOf(const QStringList& stackingOrder)
{
    QHash<QString, int> places;
    places.reserve(stackingOrder.size());
    for (int i = 0; i < stackingOrder.size(); ++i)
        places.insert(stackingOrder[i], i);
    return places;
}

} // namespace

const QHash<QString, int>& PanelContent::Memo::places(const QStringList& stackingOrder)
{
    // Shared storage is compared, not the ids, so the test costs the same for a list of any
    // length. An equal list stored elsewhere just has its table made again.
    if (!m_hasPlaces || !m_order.isSharedWith(stackingOrder)) {
        m_places = placesOf(stackingOrder);
        m_order = stackingOrder;
        m_hasPlaces = true;
    }
    return m_places;
}

QStringList PanelContent::Memo::missingFromOrder(const ChunkedList<Site>& sites, const QStringList& stackingOrder)
{
    if (m_hasComplete && m_completeSites.isSharedWith(sites) && m_completeOrder.isSharedWith(stackingOrder))
        return {};
    const QHash<QString, int>& known = places(stackingOrder);
    QStringList missing;
    // Sites without an id are passed over. A missing id that two sites carry is listed twice.
    for (const Site& site : sites) {
        if (site.siteUUID && !known.contains(*site.siteUUID))
            missing.append(*site.siteUUID);
    }
    // Only an empty result is remembered, so while ids are missing each call goes through the
    // sites again.
    if (missing.isEmpty()) {
        m_completeSites = sites;
        m_completeOrder = stackingOrder;
        m_hasComplete = true;
    }
    return missing;
}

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
                                 const QStringList& stackingOrder, bool leaveOutText, Memo* memo)
{
    PanelContent content = outline(document, pageIndex, panelIndex);
    if (document)
        content.orderSites(*document, stackingOrder, leaveOutText, memo);
    return content;
}

PanelContent PanelContent::outline(const QMRFFile* document, qint64 pageIndex, int panelIndex)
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
    // Written as !(x > 0) so that NaN is refused along with zero and negatives. The back page
    // keeps its kind even then, but orderSites() makes the same test and gives it no sites.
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
    // Site 0 of the panel settles the ground, whatever the stacking order puts at the bottom.
    const auto& sites = card.panels[panelIndex].sites;
    // White under a first site that is drawn and is not text.
    content.whiteGround = !sites.isEmpty() && isDrawableType(sites[0].type) && !leftOut(sites[0], false)
                          && sites[0].type != qint64(Site::SiteType::text);
    return content;
}

void PanelContent::orderSites(const QMRFFile& document, const QStringList& stackingOrder, bool leaveOutText,
                              Memo* memo)
{
    const auto& card = document.zedocument.greetingCard;
    // Cleared before the checks, so an early return leaves no indices from an earlier call. The
    // layout is tested again because a back page passes drawsSites() without a usable one.
    drawOrder.clear();
    if (!drawsSites() || !(card.layoutInch > 0) || !(card.dpi > 0) || panelIndex < 0
        || panelIndex >= card.panels.size())
        return;
    const auto& sites = card.panels[panelIndex].sites;
    // The sites, the order and the text flag each change the result, so all three must match what
    // the memo last worked from.
    if (memo && memo->m_hasDrawOrder && memo->m_sites.isSharedWith(sites)
        && memo->m_drawnOrder.isSharedWith(stackingOrder) && memo->m_leaveOutText == leaveOutText) {
        drawOrder = memo->m_drawOrder;
        return;
    }
    // Declared out here because `place` refers to it for the rest of the method when there is no
    // memo.
    QHash<QString, int> ownPlaces;
    if (!memo)
        ownPlaces = placesOf(stackingOrder);
    const QHash<QString, int>& place = memo ? memo->places(stackingOrder) : ownPlaces;
    QList<std::pair<int, int>> ordered; // (place in the stacking order, site index)
    ordered.reserve(sites.size());
    for (int i = 0; i < sites.size(); ++i) {
        const Site& site = sites[i];
        if (!isDrawableType(site.type) || leftOut(site, leaveOutText))
            continue;
        ordered.append({site.siteUUID ? place.value(*site.siteUUID, 0) : 0, i});
    }
    // Stability keeps panel order among equal places. With the order [a, b] and the sites b, x, a,
    // the places are 1, 0, 0 and the draw order comes out as 1, 2, 0.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    drawOrder.reserve(ordered.size());
    for (const auto& [z, index] : ordered)
        drawOrder.append(index);
    if (memo) {
        memo->m_sites = sites;
        memo->m_drawnOrder = stackingOrder;
        memo->m_leaveOutText = leaveOutText;
        memo->m_drawOrder = drawOrder;
        memo->m_hasDrawOrder = true;
    }
}
