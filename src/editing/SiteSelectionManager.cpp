/*
 * Turns clicks and menu commands into changes of selection, stacking order and groups. Commands
 * work out a new value from the current one and pass it to a setter, which stores first and emits
 * afterwards, so a directly connected slot reads the new state. The setters do not post the
 * arrange-menu state, so selection commands call updateMenuState once the new selection is in
 * place. Undoable commands hand EditUndo a pair of closures, with selection steps registered under
 * the manager and order and group steps under m_arrangementSteps. Groups sit in a shared,
 * exchangeable table, so a group step remembers the table it was made in.
 */
#include "editing/SiteSelectionManager.h"

#include "editing/EditUndo.h"
#include "editing/NotificationNames.h"
#include "platform/NotificationCenter.h"

#include <QUndoStack>
#include <QUuid>

#include <algorithm>

namespace {

using Site = QMRFFile::GreetingCard::Panel::Site;

// Text, graphic, shape and frame sites; never group sites, and never a
// graphic drawn from an EPS file (an exact, case-sensitive test of the name).
bool isSelectable(const Site& site)
{
    switch (site.type) {
    case 8:
    case 512:
    case 1024:
    case 2560:
        break;
    default:
        return false;
    }
    // A site with no graphic name passes. The text is looked for anywhere in the name, and for all
    // four types let through above.
    return !site.miscGraphicFile || !site.miscGraphicFile->contains(QLatin1String(".eps"));
}

} // namespace

const QStringList& SiteSelectionManager::arrangeMenuKeys()
{
    // Built on the first call and kept, so the returned reference stays valid. arrangeMenuState
    // spells the same eight keys out again, and a key renamed here must be renamed there too. The
    // menu order can be read only from this list, because a QVariantMap sorts by key.
    static const QStringList keys{
        QStringLiteral("Bring to Front"),
        QStringLiteral("Send to Back"),
        QStringLiteral("Bring Forward"),
        QStringLiteral("Send Backward"),
        QStringLiteral("Group"),
        QStringLiteral("Ungroup"),
        QStringLiteral("Move to Horizontal Center"),
        QStringLiteral("Move to Vertical Center"),
    };
    return keys;
}

SiteSelectionManager::SiteSelectionManager(NotificationCenter& center, QObject* parent)
    : QObject(parent), m_center(center)
{
    updateMenuState();
    m_center.addObserver(NotificationNames::requestDeselectAll, this,
                         [this](const Notification&) { handleDeselectAllRequest(); });
}

// --- State ------------------------------------------------------------------

void SiteSelectionManager::setSelectedSiteIDs(QSet<QString> ids)
{
    // Every window, menu and canvas follows the selection: a selection made
    // again as it is (Select All twice) must not wake them.
    if (ids == m_selectedSiteIDs)
        return;
    // Stored before the signals go out, since slots read the selection back through the getter.
    // The menu state is not posted here; the caller does that.
    m_selectedSiteIDs = std::move(ids);
    emit selectedSiteIDsChanged();
    emit changed();
}

// Has no signal of its own and no test for an unchanged value: each call emits changed, even when
// it clears what was already clear.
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
    // Written through the shared pointer, so whoever else holds this table sees the new groups as
    // well. Neither the menu state nor an undo step follows from here.
    m_groupTable->groups = std::move(groups);
    emit siteGroupsChanged();
    emit changed();
}

bool SiteSelectionManager::useGroupTable(std::shared_ptr<SiteGroupTable> table)
{
    // Replacing null by an empty table keeps m_groupTable non-null at all times, which siteGroups
    // relies on when it dereferences the pointer unchecked.
    if (!table)
        table = std::make_shared<SiteGroupTable>();
    // Compares the pointers, not the contents: a different table with equal groups still counts as
    // a change and is announced.
    if (table == m_groupTable)
        return false;
    m_groupTable = std::move(table);
    emit siteGroupsChanged();
    emit changed();
    return true;
}

void SiteSelectionManager::changeGroupsIn(const std::shared_ptr<SiteGroupTable>& table,
                                          const QHash<QString, QSet<QString>>& added, const QStringList& removed)
{
    if (!table)
        return;
    // Removal comes first, so a group id named in both arguments ends up with its added members
    // instead of vanishing.
    for (const QString& id : removed)
        table->groups.remove(id);
    for (auto it = added.cbegin(); it != added.cend(); ++it)
        table->groups.insert(it.key(), it.value());
    // A table that is not in use has been changed by now, but silently: the signals and the menu
    // state speak only for the table that siteGroups returns.
    if (table != m_groupTable)
        return;
    emit siteGroupsChanged();
    emit changed();
    updateMenuState();
}

// --- Selection --------------------------------------------------------------

void SiteSelectionManager::handleDeselectAllRequest()
{
    deselectAll();
}

void SiteSelectionManager::toggleSelection(const QString& id)
{
    QSet<QString> ids = m_selectedSiteIDs;
    // QSet::remove reports whether the id was there, so one call both tests and takes out. With
    // {a, b} selected, toggling b leaves {a}, and toggling c gives {a, b, c}. The work is done on
    // a copy because setSelectedSiteIDs compares it with the old set.
    if (!ids.remove(id))
        ids.insert(id);
    setSelectedSiteIDs(std::move(ids));
    updateMenuState();
}

void SiteSelectionManager::selectSite(const QString& id)
{
    setSelectedSiteIDs({id});
    if (m_editingShapeSiteID && *m_editingShapeSiteID != id)
        setEditingShapeSiteID(std::nullopt);
    if (m_editingFrameSiteID && *m_editingFrameSiteID != id)
        setEditingFrameSiteID(std::nullopt);
    updateMenuState();
}

void SiteSelectionManager::deselectAll()
{
    if (m_selectedSiteIDs.isEmpty())
        return;
    setSelectedSiteIDs({});
    setEditingShapeSiteID(std::nullopt);
    setEditingFrameSiteID(std::nullopt);
    updateMenuState();
}

QStringList SiteSelectionManager::selectableSiteIDs(int panelIndex, const QMRFFile& document)
{
    const auto& panels = document.zedocument.greetingCard.panels;
    QStringList ids;
    // Checked before panels is indexed, as an index out of range would be undefined behaviour. The
    // callers take the empty list as nothing to do.
    if (panelIndex < 0 || panelIndex >= panels.size())
        return ids;
    for (const Site& site : panels[panelIndex].sites) {
        // A site without an id gets a fresh one that nothing else carries.
        if (isSelectable(site))
            ids << site.id();
    }
    return ids;
}

// Captures both sets by value, so the step does not depend on the later selection. Undo and redo
// both go through restoreSelection with the same stack. A null stack is passed on as it is,
// leaving that case to EditUndo::registerStep.
void SiteSelectionManager::registerSelectionStep(QUndoStack* undoStack, const QString& actionName,
                                                 const QSet<QString>& before, const QSet<QString>& after)
{
    EditUndo::registerStep(
        undoStack, this, actionName, [this, before, undoStack] { restoreSelection(before, undoStack); },
        [this, after, undoStack] { restoreSelection(after, undoStack); });
}

void SiteSelectionManager::selectAll(int panelIndex, const QMRFFile& document, QUndoStack* undoStack)
{
    if (panelIndex < 0 || panelIndex >= document.zedocument.greetingCard.panels.size())
        return;
    // Straight into the set: a page of many sites is walked once.
    const auto& sites = document.zedocument.greetingCard.panels[panelIndex].sites;
    QSet<QString> ids;
    ids.reserve(sites.size());
    for (const Site& site : sites) {
        if (isSelectable(site))
            ids.insert(site.id());
    }
    // Copied before the setter runs, since undo needs the selection as it was. The step is
    // registered even if everything was selected already, and a panel with no selectable site ends
    // with an empty selection.
    const QSet<QString> before = m_selectedSiteIDs;
    setSelectedSiteIDs(ids);
    updateMenuState();
    registerSelectionStep(undoStack, QStringLiteral("Select All"), before, ids);
}

void SiteSelectionManager::restoreSelection(const QSet<QString>& ids, QUndoStack* undoStack)
{
    // The counterpart step returns to what is selected at this moment, which need not be the set
    // the first step ended with.
    const QSet<QString> before = m_selectedSiteIDs;
    setSelectedSiteIDs(ids);
    updateMenuState();
    registerSelectionStep(undoStack, QString(), before, ids);
}

void SiteSelectionManager::selectNext(int panelIndex, const QMRFFile& document, QUndoStack* undoStack)
{
    const QStringList selectable = selectableSiteIDs(panelIndex, document);
    if (selectable.isEmpty())
        return;
    const QSet<QString> before = m_selectedSiteIDs;
    const qsizetype n = selectable.size();

    // -1 stands for no starting point, so that (-1 + 1) % n picks the first site. The same happens
    // when the single selected site is not on this panel, because indexOf then returns -1.
    qsizetype position = -1;
    if (before.size() == 1) {
        position = selectable.indexOf(*before.begin());
    } else if (before.size() >= 2) {
        // Searched from the end, so the move starts after the last selected site in panel order:
        // with a, b, c, d on the panel and {a, c} selected, the next one is d. From d, (3 + 1) % 4
        // wraps to a.
        for (qsizetype i = n - 1; i >= 0; --i) {
            if (before.contains(selectable[i])) {
                position = i;
                break;
            }
        }
    }
    const QString next = selectable[(position + 1) % n];
    selectSite(next);
    registerSelectionStep(undoStack, QStringLiteral("Select Next"), before, {next});
}

void SiteSelectionManager::selectPrevious(int panelIndex, const QMRFFile& document, QUndoStack* undoStack)
{
    const QStringList selectable = selectableSiteIDs(panelIndex, document);
    if (selectable.isEmpty())
        return;
    const QSet<QString> before = m_selectedSiteIDs;
    const qsizetype n = selectable.size();

    // Starting one past the end makes the last site the answer when there is no starting point:
    // with four sites, (4 - 1 + 4) % 4 is 3.
    qsizetype position = n;
    if (before.size() == 1) {
        // The result is kept apart because -1 must not reach the formula below: with four sites,
        // (-1 - 1 + 4) % 4 would give 2, the third site, instead of the last.
        const qsizetype found = selectable.indexOf(*before.begin());
        if (found >= 0)
            position = found;
    } else if (before.size() >= 2) {
        // With several selected, the move starts from the first of them in panel order. If none is
        // on this panel, 0 remains and the step wraps to the last site.
        position = 0;
        for (qsizetype i = 0; i < n; ++i) {
            if (before.contains(selectable[i])) {
                position = i;
                break;
            }
        }
    }
    // Adding n keeps the left side from going negative, as % in C++ keeps the sign: from the first
    // of four, (0 - 1 + 4) % 4 is 3, where -1 % 4 would be -1 and no valid index.
    const QString previous = selectable[(position - 1 + n) % n];
    selectSite(previous);
    registerSelectionStep(undoStack, QStringLiteral("Select Previous"), before, {previous});
}

std::optional<QSet<QString>> SiteSelectionManager::groupMembers(const QString& id) const
{
    // Of nested groups, the outermost: a click takes the whole of what was
    // grouped last around the site. The same one every time, whatever the
    // table's order (a hash's, which differs from run to run): of groups of
    // one size that overlap there, the one whose ids, sorted, come first.
    const auto sortedIDs = [](const QSet<QString>& members) {
        QStringList list = members.values();
        list.sort();
        return list;
    };
    std::optional<QSet<QString>> found;
    for (const QSet<QString>& members : siteGroups()) {
        if (!members.contains(id))
            continue;
        if (!found || members.size() > found->size()) {
            found = members;
            continue;
        }
        // Lists are sorted only for a tie in size. For site a in {a, d} and {a, c}, the list a, c
        // comes before a, d, so {a, c} wins whichever was visited first.
        if (members.size() == found->size()) {
            const QStringList mine = sortedIDs(members);
            const QStringList theirs = sortedIDs(*found);
            if (std::lexicographical_compare(mine.begin(), mine.end(), theirs.begin(), theirs.end()))
                found = members;
        }
    }
    return found;
}

void SiteSelectionManager::selectWithGroup(const QString& id)
{
    const auto members = groupMembers(id);
    if (!members) {
        selectSite(id);
        return;
    }
    // Replaces the whole selection, so sites outside the group drop out even if they were selected
    // before.
    setSelectedSiteIDs(*members);
    // A frame in image edit mode keeps it, as a plain click on a group does.
    if (m_editingShapeSiteID && !members->contains(*m_editingShapeSiteID))
        setEditingShapeSiteID(std::nullopt);
    updateMenuState();
}

void SiteSelectionManager::toggleSelectionWithGroup(const QString& id)
{
    const auto members = groupMembers(id);
    if (!members) {
        toggleSelection(id);
        updateMenuState();
        return;
    }
    QSet<QString> ids = m_selectedSiteIDs;
    // Tests whether the whole group is selected; a partly selected group is completed, not
    // removed. With group {a, b, c} and {a, x} selected, the first click gives {a, b, c, x} and
    // the second leaves {x}.
    if (ids.contains(*members))
        ids.subtract(*members);
    else
        ids.unite(*members);
    setSelectedSiteIDs(std::move(ids));
    updateMenuState();
}

bool SiteSelectionManager::isSelectionAGroup() const
{
    if (m_selectedSiteIDs.size() < 2)
        return false;
    for (const QSet<QString>& members : siteGroups()) {
        // A subset is enough: two selected members of a group of three count as a group. This
        // matches ungroupSelection, which also looks for a group containing the selection.
        if (members.contains(m_selectedSiteIDs))
            return true;
    }
    return false;
}

QVariantMap SiteSelectionManager::arrangeMenuState() const
{
    const bool any = !m_selectedSiteIDs.isEmpty();
    const bool several = m_selectedSiteIDs.size() >= 2;
    // Group and Ungroup are never enabled together, and both are off below two selected sites.
    // Sites from two separate groups enable Group, unless a larger group holds them all.
    const bool group = several && isSelectionAGroup();
    return {
        {QStringLiteral("Bring to Front"), any},
        {QStringLiteral("Send to Back"), any},
        {QStringLiteral("Bring Forward"), any},
        {QStringLiteral("Send Backward"), any},
        {QStringLiteral("Move to Horizontal Center"), any},
        {QStringLiteral("Move to Vertical Center"), any},
        {QStringLiteral("Group"), several && !group},
        {QStringLiteral("Ungroup"), group},
    };
}

// The state is worked out at the moment of the call, so this must come after the selection and the
// groups have been changed; called earlier, it would announce the old state.
void SiteSelectionManager::updateMenuState()
{
    // Named by its manager: the menu takes the key document's word alone.
    m_center.post(NotificationNames::ArrangeMenuStateChanged, {{QStringLiteral("menuState"), arrangeMenuState()}},
                  this);
}

void SiteSelectionManager::centerHorizontally()
{
    requestCentering(QStringLiteral("horizontal"));
}

void SiteSelectionManager::centerVertically()
{
    requestCentering(QStringLiteral("vertical"));
}

// Moves nothing itself: it posts the axis and the ids, and changed is emitted although no member
// here has changed. The ids go out in stacking order so that receivers get them in a fixed
// sequence.
void SiteSelectionManager::requestCentering(const QString& axis)
{
    if (m_selectedSiteIDs.isEmpty())
        return;
    // The site views move the sites; each makes its own "Move Object" step.
    m_center.post(NotificationNames::SitesWillBeCentered,
                  {{QStringLiteral("axis"), axis}, {QStringLiteral("siteIDs"), selectionInStackingOrder()}}, this);
    emit changed();
}

// --- Stacking order ---------------------------------------------------------

QStringList SiteSelectionManager::selectionInStackingOrder() const
{
    QStringList ids;
    // Guards against an id listed twice in the order: with a, b, a and a selected, a is returned
    // once, at its lowest place.
    QSet<QString> placed;
    for (const QString& id : m_orderedSiteIDs) {
        if (m_selectedSiteIDs.contains(id) && !placed.contains(id)) {
            placed.insert(id);
            ids << id;
        }
    }
    QStringList missing;
    for (const QString& id : m_selectedSiteIDs) {
        if (!placed.contains(id))
            missing << id;
    }
    // A QSet has no fixed iteration order; sorting makes the outcome for unlisted ids repeatable.
    missing.sort();
    return ids + missing;
}

void SiteSelectionManager::appendToOrder(const QString& id)
{
    // Keeps an id from being listed twice. The new id goes last, which is the top of the stack,
    // and no undo step is made.
    if (m_orderedSiteIDs.contains(id))
        return;
    setOrderedSiteIDs(m_orderedSiteIDs + QStringList{id});
}

void SiteSelectionManager::moveSiteToTop(const QString& id)
{
    if (!m_orderedSiteIDs.contains(id))
        return;
    QStringList order = m_orderedSiteIDs;
    // Takes out every occurrence before the id is put back once at the end. An id already on top
    // is still announced as a change of order.
    order.removeAll(id);
    order.append(id);
    setOrderedSiteIDs(std::move(order));
}

void SiteSelectionManager::changeOrder(const QStringList& order, QUndoStack* undoStack, const QString& actionName)
{
    // The step keeps two complete lists, not the single moves, so a replay puts back the whole
    // order, whatever was done to it in between. Both closures come back here through
    // setSiteOrder, with an empty name.
    const QStringList before = m_orderedSiteIDs;
    setOrderedSiteIDs(order);
    EditUndo::registerStep(
        undoStack, &m_arrangementSteps, actionName, [this, before, undoStack] { setSiteOrder(before, undoStack); },
        [this, order, undoStack] { setSiteOrder(order, undoStack); });
}

void SiteSelectionManager::setSiteOrder(const QStringList& order, QUndoStack* undoStack)
{
    changeOrder(order, undoStack, QString());
}

void SiteSelectionManager::bringToFront(QUndoStack* undoStack)
{
    if (m_selectedSiteIDs.isEmpty())
        return;
    QStringList order = m_orderedSiteIDs;
    // The selected ids are lifted out and put back as a block with their relative order kept: a,
    // b, c, d with {a, c} selected becomes b, d, a, c.
    order.removeIf([this](const QString& id) { return m_selectedSiteIDs.contains(id); });
    // Missing ids go on top of all.
    changeOrder(order + selectionInStackingOrder(), undoStack, QStringLiteral("Bring to Front"));
}

void SiteSelectionManager::sendToBack(QUndoStack* undoStack)
{
    if (m_selectedSiteIDs.isEmpty())
        return;
    const QStringList selected = selectionInStackingOrder();
    QStringList order = m_orderedSiteIDs;
    order.removeIf([this](const QString& id) { return m_selectedSiteIDs.contains(id); });
    // Missing ids go below all, in front of the listed ones.
    QStringList listed;
    // Example: with the order a, b, c and {c, x} selected, where x is not listed, the result is x,
    // c, a, b.
    QStringList missing;
    for (const QString& id : selected)
        (m_orderedSiteIDs.contains(id) ? listed : missing) << id;
    changeOrder(missing + listed + order, undoStack, QStringLiteral("Send to Back"));
}

void SiteSelectionManager::bringForward(QUndoStack* undoStack)
{
    if (m_selectedSiteIDs.isEmpty())
        return;
    QStringList order = m_orderedSiteIDs;
    // From the top down, so each site above a moved one has moved already.
    const QStringList selected = selectionInStackingOrder();
    for (auto it = selected.crbegin(); it != selected.crend(); ++it) {
        const qsizetype i = order.indexOf(*it);
        // Skips an id missing from the order (-1) and one already on top, which has no neighbour
        // above to swap with. With a, b, c, d and {b, c} selected, c moves first, giving a, b, d,
        // c, then b, giving a, d, b, c.
        if (i < 0 || i == order.size() - 1)
            continue;
        order.swapItemsAt(i, i + 1);
    }
    // The step is registered even when nothing moved.
    changeOrder(order, undoStack, QStringLiteral("Bring Forward"));
}

void SiteSelectionManager::sendBackward(QUndoStack* undoStack)
{
    if (m_selectedSiteIDs.isEmpty())
        return;
    QStringList order = m_orderedSiteIDs;
    // From the bottom up, so each site below a moved one has moved already.
    for (const QString& id : selectionInStackingOrder()) {
        const qsizetype i = order.indexOf(id);
        // Covers both a missing id (-1) and the bottom site (0). With a, b, c, d and {b, c}
        // selected, b moves first, giving b, a, c, d, then c, giving b, c, a, d.
        if (i <= 0)
            continue;
        order.swapItemsAt(i, i - 1);
    }
    changeOrder(order, undoStack, QStringLiteral("Send Backward"));
}

// --- Groups -----------------------------------------------------------------

void SiteSelectionManager::groupSelection(QUndoStack* undoStack)
{
    if (m_selectedSiteIDs.size() < 2)
        return;
    // A fresh UUID as key means the insert does not replace an existing group. Groups already
    // holding these sites stay in the table, which is how nested groups arise.
    changeGroups({{QUuid::createUuid().toString(QUuid::WithoutBraces), m_selectedSiteIDs}}, {}, undoStack,
                 QStringLiteral("Group"));
}

void SiteSelectionManager::ungroupSelection(QUndoStack* undoStack)
{
    // The empty selection lies in every group; removing one of them would
    // remove an arbitrary group.
    if (m_selectedSiteIDs.isEmpty())
        return;
    // Of nested groups holding the selection, the innermost.
    const QHash<QString, QSet<QString>>& groups = siteGroups();
    // The end iterator means nothing found yet and must be tested before found.value() is read.
    // With {a, b} selected and groups {a, b} and {a, b, c}, the first is taken out and the larger
    // one stays.
    auto found = groups.cend();
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        if (it.value().contains(m_selectedSiteIDs) && (found == groups.cend() || it.value().size() < found.value().size()))
            found = it;
    }
    if (found != groups.cend())
        changeGroups({}, {{found.key(), found.value()}}, undoStack, QStringLiteral("Ungroup"));
}

void SiteSelectionManager::changeGroups(const QHash<QString, QSet<QString>>& added,
                                        const QHash<QString, QSet<QString>>& removed, QUndoStack* undoStack,
                                        const QString& actionName)
{
    // The step changes only its own groups, in the table of the document it
    // was made in, whichever document's table is in use when it is replayed;
    // it brings back the selection of its moment with them while its table
    // is in use, so what the menus and the bottom bar read matches the
    // objects selected.
    const std::shared_ptr<SiteGroupTable> table = m_groupTable;
    const QSet<QString> selected = m_selectedSiteIDs;
    changeGroupsIn(table, added, removed.keys());
    // A weak pointer, so that a step on the undo stack does not keep the table of a closed
    // document alive. Once the table is gone, lock returns null and the replay does nothing.
    const std::weak_ptr<SiteGroupTable> weak = table;
    const auto apply = [this, weak, selected](const QHash<QString, QSet<QString>>& in,
                                              const QHash<QString, QSet<QString>>& out) {
        const std::shared_ptr<SiteGroupTable> own = weak.lock();
        if (!own)
            return;
        changeGroupsIn(own, in, out.keys());
        if (own == m_groupTable) {
            // changeGroupsIn has already posted a menu state, but for the selection before this
            // line. The state is therefore posted again once the remembered selection is back.
            setSelectedSiteIDs(selected);
            updateMenuState();
        }
    };
    // Undo and redo are the same closure with the arguments exchanged. Undoing a grouping takes
    // out its group id, and redoing it puts back the same id with the same members.
    EditUndo::registerStep(
        undoStack, &m_arrangementSteps, actionName, [apply, added, removed] { apply(removed, added); },
        [apply, added, removed] { apply(added, removed); });
}

#include "moc_SiteSelectionManager.cpp"
