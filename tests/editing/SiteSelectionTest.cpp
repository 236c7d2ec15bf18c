// Selection, groups and centring on the shared selection manager.
#include "EditingTestSupport.h"

#include "editing/NotificationNames.h"
#include "editing/SiteSelectionManager.h"

#include <QHashSeed>
#include <QUndoStack>
#include <QUuid>

using namespace testedit;
namespace Names = NotificationNames;

namespace {

// A QSet has no fixed order, so its ids are sorted before they are compared with a written list.
QStringList sorted(const QSet<QString>& set)
{
    QStringList list = set.values();
    list.sort();
    return list;
}

// Texts come oldest first. count() includes commands that have been undone but can still be
// redone, so an undo does not shorten the list.
QStringList undoTexts(const QUndoStack& stack)
{
    QStringList texts;
    for (int i = 0; i < stack.count(); ++i)
        texts << stack.text(i);
    return texts;
}

// A manager on a centre of its own, with a recorder of what it posts.
class Selection : public ::testing::Test {
protected:
    // Panel 0: A, B, C selectable among a group site and an EPS graphic;
    // panel 1: group sites only.
    Selection()
    {
        // The site has the same type number as B, 512; what sets it apart is the graphic file
        // ending in ".eps".
        Site eps = makeSite(512, QStringLiteral("EPS"));
        eps.miscGraphicFile = QStringLiteral("art/star.eps");
        document = makeDocument({{makeSite(2048, QStringLiteral("G0")), makeSite(8, QStringLiteral("A")), eps,
                                  makeSite(512, QStringLiteral("B")), makeSite(1024, QStringLiteral("C"))},
                                 {makeSite(2048, QStringLiteral("G1")), makeSite(2048, QStringLiteral("G2"))}});
    }

    // Gives the newest state announced, or an empty map when none was recorded. A key read from
    // the empty map with toBool() is false, so a check for false alone does not prove that a post
    // was made.
    QVariantMap lastMenuState() const
    {
        const QList<Seen> posts = recorder.named(Names::ArrangeMenuStateChanged);
        return posts.isEmpty() ? QVariantMap() : posts.last().userInfo.value(QStringLiteral("menuState")).toMap();
    }

    NotificationCenter center;
    SiteSelectionManager selection{center};
    // Built after the manager, so the state the manager announces on construction is not in the
    // record. Swapping the two would add a post to every test.
    Recorder recorder{center};
    QMRFFile document;
    QUndoStack stack;
};

} // namespace

// The ring is A, B, C: the group site and the EPS graphic are stepped over. Each case runs once
// forwards and once backwards.
TEST_F(Selection, NextAndPreviousWrapAroundTheSelectableSitesOfThePanel)
{
    struct Case {
        QStringList selected;
        QString next;
        QString previous;
    };
    // With A and B selected, Next goes on from B to C, and Previous goes back from A and wraps to
    // C as well. With X and B, the unknown X is ignored and B alone decides.
    const Case cases[] = {
        {{}, "A", "C"},
        {{"A"}, "B", "C"},
        {{"B"}, "C", "A"},
        {{"C"}, "A", "B"},
        // Several: after the last selected one, before the first.
        {{"A", "C"}, "A", "C"},
        {{"A", "B"}, "C", "C"},
        // Ids no selectable site of the panel carries count as nothing selected.
        {{"X"}, "A", "C"},
        {{"EPS"}, "A", "C"},
        {{"X", "Y"}, "A", "C"},
        {{"X", "B"}, "C", "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected.join(',').toStdString());
        selection.setSelectedSiteIDs(ids(c.selected));
        selection.selectNext(0, document);
        EXPECT_EQ(sorted(selection.selectedSiteIDs()), QStringList{c.next});
        // The selection is set again because selectNext() has just replaced it.
        selection.setSelectedSiteIDs(ids(c.selected));
        selection.selectPrevious(0, document);
        EXPECT_EQ(sorted(selection.selectedSiteIDs()), QStringList{c.previous});
    }
}

TEST_F(Selection, NextAndPreviousWithAnUndoStackAreUndoneAndRedone)
{
    // Next goes on from C, the last selected, and wraps to A. Previous then steps back from A and
    // wraps to C. Two undos pass through A and return to the pair.
    selection.setSelectedSiteIDs(ids({"A", "C"}));
    selection.selectNext(0, document, &stack);
    selection.selectPrevious(0, document, &stack);
    EXPECT_EQ(sorted(selection.selectedSiteIDs()), QStringList{"C"});
    EXPECT_EQ(undoTexts(stack), QStringList({"Select Next", "Select Previous"}));
    stack.undo();
    EXPECT_EQ(sorted(selection.selectedSiteIDs()), QStringList{"A"});
    stack.undo();
    EXPECT_EQ(sorted(selection.selectedSiteIDs()), QStringList({"A", "C"}));
    stack.redo();
    EXPECT_EQ(sorted(selection.selectedSiteIDs()), QStringList{"A"});
    // Undo and redo move within the stack and add no commands of their own.
    EXPECT_EQ(stack.count(), 2);
}

// Covers three kinds of panel in turn: one with selectable sites, one with group sites only, and
// one that does not exist.
TEST_F(Selection, SelectAllTakesTheSelectableSitesOfOnePanelWithUndo)
{
    Site upper = makeSite(512, QStringLiteral("UPPER"));
    upper.miscGraphicFile = QStringLiteral("art/STAR.EPS"); // the test is case-sensitive
    document.zedocument.greetingCard.panels[0].sites.append(upper);
    // A site of type 4096 is not selectable, so ODD must be missing from the result below.
    Site odd = makeSite(4096, QStringLiteral("ODD"));
    document.zedocument.greetingCard.panels[0].sites.append(odd);

    // Starting from a site of the other panel shows that Select All replaces the selection, and
    // that undo brings back what was there before, whatever its panel.
    selection.setSelectedSiteIDs(ids({"G1"}));
    selection.selectAll(0, document, &stack);
    EXPECT_EQ(sorted(selection.selectedSiteIDs()), QStringList({"A", "B", "C", "UPPER"}));
    EXPECT_EQ(undoTexts(stack), QStringList{"Select All"});
    EXPECT_TRUE(lastMenuState().value(QStringLiteral("Group")).toBool());
    stack.undo();
    EXPECT_EQ(sorted(selection.selectedSiteIDs()), QStringList{"G1"});
    stack.redo();
    EXPECT_EQ(selection.selectedSiteIDs().size(), 4);

    // A panel of group sites only: Select All empties the selection, Next and
    // Previous change nothing.
    selection.setSelectedSiteIDs(ids({"A"}));
    // The selection does change here, from A to nothing, yet no command is pushed: the count stays
    // at the two entries already on the stack.
    selection.selectAll(1, document, &stack);
    EXPECT_TRUE(selection.selectedSiteIDs().isEmpty());
    EXPECT_EQ(stack.count(), 2);
    selection.setSelectedSiteIDs(ids({"A"}));
    selection.selectNext(1, document, &stack);
    selection.selectPrevious(1, document, &stack);
    EXPECT_EQ(sorted(selection.selectedSiteIDs()), QStringList{"A"});
    EXPECT_EQ(stack.count(), 2);

    // A panel the document does not have: nothing at all.
    recorder.seen.clear();
    // The document has panels 0 and 1, so 2 is just past the end and -1 just before the start.
    // Neither may change the selection, push a command or post.
    selection.selectAll(2, document, &stack);
    selection.selectNext(2, document, &stack);
    selection.selectPrevious(-1, document, &stack);
    EXPECT_EQ(sorted(selection.selectedSiteIDs()), QStringList{"A"});
    EXPECT_EQ(stack.count(), 2);
    EXPECT_TRUE(recorder.seen.isEmpty());
}

TEST_F(Selection, SelectingAndDeselectingLeaveEditModesOnlyForOtherSites)
{
    // Both modes are set on different sites. Selecting C keeps the shape mode, which is on C, and
    // ends the frame mode, which is on F.
    selection.setEditingShapeSiteID(QStringLiteral("C"));
    selection.setEditingFrameSiteID(QStringLiteral("F"));
    selection.selectSite(QStringLiteral("C"));
    EXPECT_EQ(selection.editingShapeSiteID(), QStringLiteral("C"));
    EXPECT_EQ(selection.editingFrameSiteID(), std::nullopt);

    selection.setEditingFrameSiteID(QStringLiteral("F"));
    selection.selectSite(QStringLiteral("B"));
    EXPECT_EQ(selection.editingShapeSiteID(), std::nullopt);
    EXPECT_EQ(selection.editingFrameSiteID(), std::nullopt);

    // With nothing selected, deselecting keeps the edit modes and posts nothing.
    selection.setSelectedSiteIDs({});
    selection.setEditingShapeSiteID(QStringLiteral("C"));
    selection.setEditingFrameSiteID(QStringLiteral("F"));
    // Cleared so that a post found afterwards can only come from deselectAll().
    recorder.seen.clear();
    selection.deselectAll();
    EXPECT_EQ(selection.editingShapeSiteID(), QStringLiteral("C"));
    EXPECT_TRUE(recorder.seen.isEmpty());

    // The Deselect All request reaches the manager through the bus.
    selection.setSelectedSiteIDs(ids({"A", "B"}));
    // The result is checked on the next line without waiting, so the request has to be handled
    // before post() returns.
    center.post(Names::requestDeselectAll);
    EXPECT_TRUE(selection.selectedSiteIDs().isEmpty());
    EXPECT_EQ(selection.editingShapeSiteID(), std::nullopt);
    EXPECT_EQ(selection.editingFrameSiteID(), std::nullopt);
    // Compared without toBool(), so the key must really be in the map; a missing one would not
    // pass for false.
    EXPECT_EQ(lastMenuState().value(QStringLiteral("Bring to Front")), false);
}

// Clicks are tried on a member of a group first and then on sites outside any group, where the
// edit modes are treated differently.
TEST_F(Selection, ClicksSelectAndDeselectWholeGroups)
{
    selection.setSiteGroups({{QStringLiteral("G"), ids({"A", "B", "C"})}});
    selection.setEditingShapeSiteID(QStringLiteral("S"));
    selection.setEditingFrameSiteID(QStringLiteral("F"));
    // B pulls in A and C. Shape editing on S ends, but frame editing on F stays, although F is not
    // in the group; the plain click on X further down ends it.
    selection.selectWithGroup(QStringLiteral("B"));
    EXPECT_EQ(sorted(selection.selectedSiteIDs()), QStringList({"A", "B", "C"}));
    EXPECT_EQ(selection.editingShapeSiteID(), std::nullopt);
    EXPECT_EQ(selection.editingFrameSiteID(), QStringLiteral("F"));

    // B is selected, so the whole group goes out.
    selection.toggleSelectionWithGroup(QStringLiteral("B"));
    EXPECT_TRUE(selection.selectedSiteIDs().isEmpty());
    selection.setSelectedSiteIDs(ids({"A", "X"}));
    // Only A of the group is selected and B is not, so the click completes the group instead of
    // removing it. X, which is outside, stays selected.
    selection.toggleSelectionWithGroup(QStringLiteral("B"));
    EXPECT_EQ(sorted(selection.selectedSiteIDs()), QStringList({"A", "B", "C", "X"}));

    // Sites of no group behave as plain clicks.
    selection.selectWithGroup(QStringLiteral("X"));
    EXPECT_EQ(sorted(selection.selectedSiteIDs()), QStringList{"X"});
    EXPECT_EQ(selection.editingFrameSiteID(), std::nullopt);
    // Y is added beside X, then X is taken out, which leaves Y.
    selection.toggleSelectionWithGroup(QStringLiteral("Y"));
    selection.toggleSelectionWithGroup(QStringLiteral("X"));
    EXPECT_EQ(sorted(selection.selectedSiteIDs()), QStringList{"Y"});
}

// Groups of one size that overlap at the site clicked: the click takes the
// same one whatever order the table's hash lists them in, which differs
// from process to process (here, from seed to seed).
TEST_F(Selection, OfOverlappingGroupsOfOneSizeAClickTakesTheSameOneInEveryRun)
{
    QHash<QString, QSet<QString>> groups;
    // Makes the pairs S1 with S2 up to S1 with S9. The ninth group, S0 with S1, is the one
    // expected: its members sort first, while its key "group-8" sorts last, so a choice by key
    // order would fail.
    for (int i = 0; i < 8; ++i)
        groups.insert(QStringLiteral("group-%1").arg(i), ids({"S1", QStringLiteral("S%1").arg(i + 2)}));
    groups.insert(QStringLiteral("group-8"), ids({"S0", "S1"}));
    for (int run = 0; run < 16; ++run) {
        SCOPED_TRACE(run);
        // The seed has to change before the table is made, since a QHash takes its seed when it
        // sets up its storage. Resetting it later would leave the table's order as it was.
        QHashSeed::resetRandomGlobalSeed();
        // A table made anew, as each process makes it, in the order of its hash.
        QHash<QString, QSet<QString>> table;
        for (auto it = groups.cbegin(); it != groups.cend(); ++it)
            table.insert(it.key(), it.value());
        selection.setSiteGroups(table);
        selection.selectWithGroup(QStringLiteral("S1"));
        EXPECT_EQ(sorted(selection.selectedSiteIDs()), QStringList({"S0", "S1"}));
    }
}

// Each row gives the groups before, a selection and one action, and then the groups and menu state
// that must follow.
TEST_F(Selection, GroupAndUngroupTruthTable)
{
    using Groups = QList<QStringList>;
    enum class Act { group, ungroup };
    struct Case {
        const char* name;
        Groups before;
        QStringList selected;
        Act act;
        Groups after;
        // These two flags are compared only when the number of groups changed; in the other rows
        // nothing is posted, so they are not checked.
        bool groupEnabled; // the menu state announced afterwards
        bool ungroupEnabled;
    };
    // After grouping A and B the selection is itself a group, so Group is off and Ungroup on.
    // Ungrouping leaves the sites selected, which turns the two around. With A and C selected, the
    // group of A and B stays because it does not hold C.
    const Case cases[] = {
        {"group two", {}, {"A", "B"}, Act::group, {{"A", "B"}}, false, true},
        {"group one does nothing", {}, {"A"}, Act::group, {}, false, false},
        {"group nothing does nothing", {}, {}, Act::group, {}, false, false},
        {"groups may overlap", {{"A", "B"}}, {"B", "C"}, Act::group, {{"A", "B"}, {"B", "C"}}, false, true},
        {"grouping a part of a group makes a group of its own", {{"A", "B", "C"}}, {"A", "B"}, Act::group,
         {{"A", "B"}, {"A", "B", "C"}}, false, true},
        {"ungroup removes the group holding the selection", {{"A", "B", "C"}, {"D", "E"}}, {"A", "B"}, Act::ungroup,
         {{"D", "E"}}, true, false},
        {"ungroup with a selection in no group", {{"A", "B"}}, {"A", "C"}, Act::ungroup, {{"A", "B"}}, true, false},
        {"ungroup with nothing selected does nothing", {{"A", "B"}, {"C", "D"}}, {}, Act::ungroup,
         {{"A", "B"}, {"C", "D"}}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QHash<QString, QSet<QString>> groups;
        // The keys are random, so the comparison below looks at the members only.
        for (const QStringList& members : c.before)
            groups.insert(QUuid::createUuid().toString(QUuid::WithoutBraces), ids(members));
        selection.setSiteGroups(groups);
        selection.setSelectedSiteIDs(ids(c.selected));
        // Brings the menu state in line with the new groups and selection first; the record is
        // then cleared, so what it holds afterwards comes from the action.
        selection.updateMenuState();
        recorder.seen.clear();

        c.act == Act::group ? selection.groupSelection() : selection.ungroupSelection();
        Groups after;
        for (const QSet<QString>& members : selection.siteGroups())
            after << sorted(members);
        // The hash lists groups in no fixed order. Sorting puts A, B ahead of A, B, C, and the
        // expected lists are written in that order.
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, c.after);
        // The number of groups is enough to tell: grouping adds one, ungrouping removes one, and
        // no row changes the groups while keeping their number.
        const bool changed = after.size() != c.before.size();
        // A real change announces the new menu state; no change posts nothing.
        EXPECT_EQ(recorder.named(Names::ArrangeMenuStateChanged).size(), changed ? 1 : 0);
        if (changed) {
            EXPECT_EQ(lastMenuState().value(QStringLiteral("Group")).toBool(), c.groupEnabled);
            EXPECT_EQ(lastMenuState().value(QStringLiteral("Ungroup")).toBool(), c.ungroupEnabled);
        }
    }
    // A new group's id is a UUID in its plain 36-character form.
    selection.setSiteGroups({});
    selection.setSelectedSiteIDs(ids({"A", "B"}));
    selection.groupSelection();
    ASSERT_EQ(selection.siteGroups().size(), 1);
    const QString id = selection.siteGroups().begin().key();
    // 32 hex digits and four hyphens make 36; with braces it would be 38.
    EXPECT_EQ(id.size(), 36);
    EXPECT_FALSE(QUuid::fromString(id).isNull());
}

TEST_F(Selection, MenuStateHasTheEightKeysInMenuOrder)
{
    EXPECT_EQ(SiteSelectionManager::arrangeMenuKeys(),
              QStringList({"Bring to Front", "Send to Back", "Bring Forward", "Send Backward", "Group", "Ungroup",
                           "Move to Horizontal Center", "Move to Vertical Center"}));
    // A new manager announces all eight false at once.
    NotificationCenter other;
    // This recorder is made before its manager, because the first announcement goes out from the
    // manager's constructor.
    Recorder early(other);
    SiteSelectionManager fresh(other);
    ASSERT_EQ(early.named(Names::ArrangeMenuStateChanged).size(), 1);
    const QVariantMap state = early.seen[0].userInfo.value(QStringLiteral("menuState")).toMap();
    EXPECT_EQ(state.size(), 8);
    for (const QString& key : SiteSelectionManager::arrangeMenuKeys())
        EXPECT_EQ(state.value(key), false) << key.toStdString();
}

// The manager only posts a request with the axis and the ids; the order of those ids is what needs
// care.
TEST_F(Selection, CentringAsksTheSiteViewsWithTheSelectedIds)
{
    selection.setOrderedSiteIDs({"C", "A", "B"});
    // Nothing is selected yet, so no request may go out even though an order is known.
    selection.centerHorizontally();
    EXPECT_TRUE(recorder.named(Names::SitesWillBeCentered).isEmpty());

    selection.setSelectedSiteIDs(ids({"A", "C", "X"}));
    int changes = 0;
    // The lambda holds a reference to changes. The connection ends with context, which is declared
    // later and so destroyed before changes is.
    QObject context;
    QObject::connect(&selection, &SiteSelectionManager::changed, &context, [&] { ++changes; });
    selection.centerHorizontally();
    selection.centerVertically();
    const QList<Seen> posts = recorder.named(Names::SitesWillBeCentered);
    ASSERT_EQ(posts.size(), 2);
    EXPECT_EQ(posts[0].object, &selection);
    EXPECT_EQ(posts[0].userInfo.value(QStringLiteral("axis")), QStringLiteral("horizontal"));
    // The order is C, A, B and the selection A, C, X: C and A come in that order, B is left out as
    // unselected, and X, which the order lacks, goes last.
    EXPECT_EQ(posts[1].userInfo.value(QStringLiteral("axis")), QStringLiteral("vertical"));
    // Bottom first, then ids missing from the order.
    EXPECT_EQ(posts[0].userInfo.value(QStringLiteral("siteIDs")).toStringList(), QStringList({"C", "A", "X"}));
    // Each centring call emits changed once, though neither the selection nor the order is
    // altered.
    EXPECT_EQ(changes, 2);
    // The manager moves nothing itself.
    EXPECT_EQ(selection.orderedSiteIDs(), QStringList({"C", "A", "B"}));
}
