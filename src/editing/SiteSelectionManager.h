#pragma once

#include "document/QMRFFile.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

class NotificationCenter;
class QUndoStack;

// The groups of one document: group id to the ids of its members. Each
// document keeps its own; the selection manager works on the key one's.
struct SiteGroupTable {
    QHash<QString, QSet<QString>> groups;
};

// The selection, stacking order and groups of the sites of one document
// (each document controller has its own); a save writes the stacking order
// and the groups, never the selection. Main thread only. The groups are those of the table in use
// (useGroupTable), the document's own.
//
// Selection commands of the keyboard and the canvas pass no undo stack. The
// four stacking commands, grouping and ungrouping register one step each on
// the stack they are given; undoing one restores the whole previous order,
// or takes out or puts back its own group, in its own document's table, with
// the selection of before (when that table is the one in use).
//
// Where several selected sites are moved, they are taken by their place in
// the stacking order, never in the selection set's own (unfixed) order, so a
// block of adjacent sites moves together and the outcome is the same every
// time. Selected ids missing from the order go beyond the far end of the move.
class SiteSelectionManager : public QObject {
    Q_OBJECT
public:
    // The eight keys of the arrange-menu state, in menu order.
    static const QStringList& arrangeMenuKeys();

    // Observes the deselect-all request and announces the arrange-menu state
    // (all false) at once.
    explicit SiteSelectionManager(NotificationCenter& center, QObject* parent = nullptr);

    // --- State ---------------------------------------------------------------

    const QSet<QString>& selectedSiteIDs() const { return m_selectedSiteIDs; }
    // Announces the change (selectedSiteIDsChanged, changed) unless the
    // selection is already `ids`.
    void setSelectedSiteIDs(QSet<QString> ids);

    // The shape or frame site whose content is being edited in place.
    const std::optional<QString>& editingShapeSiteID() const { return m_editingShapeSiteID; }
    void setEditingShapeSiteID(std::optional<QString> id);
    const std::optional<QString>& editingFrameSiteID() const { return m_editingFrameSiteID; }
    void setEditingFrameSiteID(std::optional<QString> id);

    // Stacking order, bottom first.
    const QStringList& orderedSiteIDs() const { return m_orderedSiteIDs; }
    void setOrderedSiteIDs(QStringList ids);

    // Group id to the ids of its members, in the table in use.
    const QHash<QString, QSet<QString>>& siteGroups() const { return m_groupTable->groups; }
    void setSiteGroups(QHash<QString, QSet<QString>> groups);
    // The table the groups are kept in, and taking another (a null one: a
    // fresh, empty table); announced as a change of the groups (the caller
    // posts the arrange-menu state). True when the table changed.
    const std::shared_ptr<SiteGroupTable>& groupTable() const { return m_groupTable; }
    bool useGroupTable(std::shared_ptr<SiteGroupTable> table);
    // Adds `added` to `table` and takes out the groups named in `removed`,
    // announced when the table is the one in use; no undo step.
    void changeGroupsIn(const std::shared_ptr<SiteGroupTable>& table, const QHash<QString, QSet<QString>>& added,
                        const QStringList& removed);

    // --- Selection -----------------------------------------------------------

    void toggleSelection(const QString& id);
    // Selects this one site; leaves the shape or frame edit mode of any other.
    void selectSite(const QString& id);
    // Nothing at all happens while nothing is selected.
    void deselectAll();
    // The selectable sites of one panel; nothing happens for a panel the
    // document does not have.
    void selectAll(int panelIndex, const QMRFFile& document, QUndoStack* undoStack = nullptr);
    void restoreSelection(const QSet<QString>& ids, QUndoStack* undoStack = nullptr);
    // Tab and Shift-Tab: the next or previous selectable site of the panel,
    // wrapping around at either end.
    void selectNext(int panelIndex, const QMRFFile& document, QUndoStack* undoStack = nullptr);
    void selectPrevious(int panelIndex, const QMRFFile& document, QUndoStack* undoStack = nullptr);

    // The members of the largest group that holds `id` (of nested groups,
    // the outermost).
    std::optional<QSet<QString>> groupMembers(const QString& id) const;
    // A click: the site's whole group, or the site alone.
    void selectWithGroup(const QString& id);
    // An extending click: the whole group in or out, or the site alone.
    void toggleSelectionWithGroup(const QString& id);

    // Two or more sites selected, all members of one group.
    bool isSelectionAGroup() const;
    // The enabled state of the eight arrange items for the current selection.
    QVariantMap arrangeMenuState() const;
    // Posts the arrange-menu state, on every call.
    void updateMenuState();

    // Asks the site views of the selected sites to centre them on the page.
    void centerHorizontally();
    void centerVertically();
    void requestCentering(const QString& axis);

    // --- Stacking order ------------------------------------------------------

    void appendToOrder(const QString& id);
    void moveSiteToTop(const QString& id);
    void bringToFront(QUndoStack* undoStack = nullptr);
    void sendToBack(QUndoStack* undoStack = nullptr);
    void bringForward(QUndoStack* undoStack = nullptr);
    void sendBackward(QUndoStack* undoStack = nullptr);
    void setSiteOrder(const QStringList& order, QUndoStack* undoStack = nullptr);

    // --- Groups --------------------------------------------------------------

    // Each registers one step ("Group", "Ungroup") on `undoStack` when given.
    void groupSelection(QUndoStack* undoStack = nullptr);
    // Removes the smallest group holding the whole selection; nothing while
    // nothing is selected.
    void ungroupSelection(QUndoStack* undoStack = nullptr);

    // The selected ids by their place in the stacking order, bottom first,
    // then those missing from the order, sorted.
    QStringList selectionInStackingOrder() const;

    // What the stacking and grouping steps are registered under: a save
    // writes the order and the groups, so those steps edit the document,
    // while the selection's steps do not.
    const QObject* arrangementSteps() const { return &m_arrangementSteps; }

signals:
    void selectedSiteIDsChanged();
    void orderedSiteIDsChanged();
    void siteGroupsChanged();
    void changed();

private:
    void handleDeselectAllRequest();
    // The ids of the panel's selectable sites in panel order; empty for a
    // panel the document does not have.
    static QStringList selectableSiteIDs(int panelIndex, const QMRFFile& document);
    void registerSelectionStep(QUndoStack* undoStack, const QString& actionName, const QSet<QString>& before,
                               const QSet<QString>& after);
    void changeOrder(const QStringList& order, QUndoStack* undoStack, const QString& actionName);
    // One step that adds `added` and removes `removed` in the table in use,
    // undone and redone in that table alone.
    void changeGroups(const QHash<QString, QSet<QString>>& added, const QHash<QString, QSet<QString>>& removed,
                      QUndoStack* undoStack, const QString& actionName);

    NotificationCenter& m_center;
    QSet<QString> m_selectedSiteIDs;
    std::optional<QString> m_editingShapeSiteID;
    std::optional<QString> m_editingFrameSiteID;
    QStringList m_orderedSiteIDs;
    std::shared_ptr<SiteGroupTable> m_groupTable = std::make_shared<SiteGroupTable>();
    QObject m_arrangementSteps;
};
