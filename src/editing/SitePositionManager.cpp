#include "editing/SitePositionManager.h"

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
