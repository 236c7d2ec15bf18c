#include "editing/SiteSelectionManager.h"

#include "editing/NotificationNames.h"
#include "platform/NotificationCenter.h"

SiteSelectionManager::SiteSelectionManager(NotificationCenter& center, QObject* parent)
    : QObject(parent), m_center(center)
{
}

void SiteSelectionManager::setSelectedSiteIDs(QSet<QString> ids)
{
    m_selectedSiteIDs = std::move(ids);
    emit selectedSiteIDsChanged();
    emit changed();
}

void SiteSelectionManager::setEditingShapeSiteID(std::optional<QString> id)
{
    m_editingShapeSiteID = std::move(id);
    emit changed();
}

void SiteSelectionManager::setEditingFrameSiteID(std::optional<QString> id)
{
    m_editingFrameSiteID = std::move(id);
    emit changed();
}

void SiteSelectionManager::setOrderedSiteIDs(QStringList ids)
{
    m_orderedSiteIDs = std::move(ids);
    emit orderedSiteIDsChanged();
    emit changed();
}

void SiteSelectionManager::setSiteGroups(QHash<QString, QSet<QString>> groups)
{
    m_siteGroups = std::move(groups);
    emit siteGroupsChanged();
    emit changed();
}

bool SiteSelectionManager::isSelectionAGroup() const
{
    if (m_selectedSiteIDs.size() < 2)
        return false;
    for (const QSet<QString>& members : m_siteGroups) {
        if (members.contains(m_selectedSiteIDs))
            return true;
    }
    return false;
}

void SiteSelectionManager::updateMenuState()
{
    const bool any = !m_selectedSiteIDs.isEmpty();
    const bool several = m_selectedSiteIDs.size() >= 2;
    const bool group = several && isSelectionAGroup();
    const QVariantMap state{
        {QStringLiteral("Bring to Front"), any},
        {QStringLiteral("Send to Back"), any},
        {QStringLiteral("Bring Forward"), any},
        {QStringLiteral("Send Backward"), any},
        {QStringLiteral("Move to Horizontal Center"), any},
        {QStringLiteral("Move to Vertical Center"), any},
        {QStringLiteral("Group"), several && !group},
        {QStringLiteral("Ungroup"), group},
    };
    m_center.post(NotificationNames::ArrangeMenuStateChanged, {{QStringLiteral("menuState"), state}});
}
