#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class NotificationCenter;

// The selection, stacking order and groups of sites, shared by all editor
// windows for the run; none of it is written to a document. This holds the
// state and the arrange-menu announcement; the selection and arrange
// operations build on it. Main thread only.
class SiteSelectionManager : public QObject {
    Q_OBJECT
public:
    explicit SiteSelectionManager(NotificationCenter& center, QObject* parent = nullptr);

    const QSet<QString>& selectedSiteIDs() const { return m_selectedSiteIDs; }
    void setSelectedSiteIDs(QSet<QString> ids);

    // The shape or frame site whose content is being edited in place.
    const std::optional<QString>& editingShapeSiteID() const { return m_editingShapeSiteID; }
    void setEditingShapeSiteID(std::optional<QString> id);
    const std::optional<QString>& editingFrameSiteID() const { return m_editingFrameSiteID; }
    void setEditingFrameSiteID(std::optional<QString> id);

    // Stacking order, bottom first.
    const QStringList& orderedSiteIDs() const { return m_orderedSiteIDs; }
    void setOrderedSiteIDs(QStringList ids);

    // Group id to the ids of its members.
    const QHash<QString, QSet<QString>>& siteGroups() const { return m_siteGroups; }
    void setSiteGroups(QHash<QString, QSet<QString>> groups);

    // Two or more sites selected, all members of one group.
    bool isSelectionAGroup() const;

    // Posts the enabled state of the eight arrange items, on every call.
    void updateMenuState();

signals:
    void selectedSiteIDsChanged();
    void orderedSiteIDsChanged();
    void siteGroupsChanged();
    void changed();

private:
    NotificationCenter& m_center;
    QSet<QString> m_selectedSiteIDs;
    std::optional<QString> m_editingShapeSiteID;
    std::optional<QString> m_editingFrameSiteID;
    QStringList m_orderedSiteIDs;
    QHash<QString, QSet<QString>> m_siteGroups;
};
