/*
 * Finds sites by their siteUUID with plain walks over the panels and their sites, keeping no state
 * between calls. A location is only a pair of indices, so it holds until the document changes, and
 * siteStandsAt tells whether a remembered one still does.
 */
#include "document/SiteLookup.h"

std::optional<SiteLocation> locateSite(const QString& id, const QMRFFile& document)
{
    const auto& panels = document.zedocument.greetingCard.panels;
    for (qsizetype p = 0; p < panels.size(); ++p) {
        const auto& sites = panels[p].sites;
        for (qsizetype s = 0; s < sites.size(); ++s) {
            if (sites[s].siteUUID && *sites[s].siteUUID == id)
                return SiteLocation{int(p), int(s)};
        }
    }
    return std::nullopt;
}

bool siteStandsAt(const QMRFFile& document, const SiteLocation& at, const QString& id)
{
    const auto& panels = document.zedocument.greetingCard.panels;
    // The indices may come from an earlier state of the document, so both are checked against the
    // present lists before use.
    if (at.panelIndex < 0 || at.panelIndex >= panels.size())
        return false;
    const auto& sites = panels[at.panelIndex].sites;
    // A site without a siteUUID compares unequal to any id, even an empty one.
    return at.siteIndex >= 0 && at.siteIndex < sites.size() && sites[at.siteIndex].siteUUID == id;
}

QHash<QString, SiteLocation> siteLocations(const QMRFFile& document)
{
    QHash<QString, SiteLocation> byID;
    const auto& panels = document.zedocument.greetingCard.panels;
    for (qsizetype p = 0; p < panels.size(); ++p) {
        const auto& sites = panels[p].sites;
        for (qsizetype s = 0; s < sites.size(); ++s) {
            // The first one stands, as locateSite returns it.
            if (sites[s].siteUUID && !byID.contains(*sites[s].siteUUID))
                byID.insert(*sites[s].siteUUID, SiteLocation{int(p), int(s)});
        }
    }
    return byID;
}

QSet<QString> siteIDs(const QMRFFile& document)
{
    QSet<QString> ids;
    for (const auto& panel : document.zedocument.greetingCard.panels) {
        for (const auto& site : panel.sites) {
            if (site.siteUUID)
                ids.insert(*site.siteUUID);
        }
    }
    return ids;
}

int clampPanelIndex(int index, const QMRFFile* document)
{
    if (!document)
        return 0;
    const qsizetype count = document->zedocument.greetingCard.panels.size();
    // With three panels, 1 stays 1 and 5 becomes 2; a negative index would pass through unchanged.
    if (index < count)
        return index;
    return count > 0 ? int(count - 1) : 0;
}
