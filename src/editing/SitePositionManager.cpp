/*
 * Holds pivot overrides and positions for sites, replacing each set whole and emitting its
 * specific signal, then changed(), after the new value is stored.
 */
#include "editing/SitePositionManager.h"

#include <utility>

SitePositionManager::SitePositionManager(QObject* parent) : QObject(parent) {}

void SitePositionManager::setSitePivots(QHash<QString, Pivot> pivots)
{
    m_sitePivots = std::move(pivots);
    emit sitePivotsChanged();
    emit changed();
}

void SitePositionManager::setSitePositions(QHash<QString, QPointF> positions)
{
    m_sitePositions = std::move(positions);
    emit sitePositionsChanged();
    emit changed();
}

QHash<QString, QPointF> SitePositionManager::forgetSitePositions(QHash<QString, QPointF> published)
{
    // Sharing is tested by storage, not by equal contents: a hash that was modified or built
    // separately comes back untouched, with no signal.
    if (published.isEmpty() || !m_sitePositions.isSharedWith(published))
        return published;
    // Dropping this reference first leaves the returned hash one owner fewer, which can spare the
    // caller a deep copy when changing it.
    published = {};
    QHash<QString, QPointF> gone = std::exchange(m_sitePositions, {});
    emit sitePositionsChanged();
    emit changed();
    return gone;
}

SitePositionManager::Pivot SitePositionManager::effectivePivot(const QMRFFile::GreetingCard::Panel::Site& site) const
{
    if (site.siteUUID) {
        auto it = m_sitePivots.constFind(*site.siteUUID);
        if (it != m_sitePivots.constEnd())
            return *it;
    }
    return site.placement.pivot;
}

void SitePositionManager::resetPivots()
{
    if (m_sitePivots.isEmpty())
        return;
    setSitePivots({});
}

#include "moc_SitePositionManager.cpp"
