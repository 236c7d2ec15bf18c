// The four arrange commands on the shared stacking order, and their undo.
#include "EditingTestSupport.h"

#include "editing/SiteSelectionManager.h"

#include <QSignalSpy>
#include <QUndoStack>

using namespace testedit;

namespace {

using Command = void (SiteSelectionManager::*)(QUndoStack*);

struct Arrange {
    const char* name;
    Command command;
};

const Arrange bringToFront{"Bring to Front", &SiteSelectionManager::bringToFront};
const Arrange sendToBack{"Send to Back", &SiteSelectionManager::sendToBack};
const Arrange bringForward{"Bring Forward", &SiteSelectionManager::bringForward};
const Arrange sendBackward{"Send Backward", &SiteSelectionManager::sendBackward};

class StackingOrder : public ::testing::Test {
protected:
    void run(const Arrange& arrange, QUndoStack* stack) { (selection.*arrange.command)(stack); }

    NotificationCenter center;
    SiteSelectionManager selection{center};
    QUndoStack stack;
};

} // namespace

TEST_F(StackingOrder, ArrangeCommandsMoveTheSelectionAndUndoRestoresTheOrder)
{
    struct Case {
        Arrange arrange;
        QStringList order;
        QStringList selected;
        QStringList expected;
    };
    const Case cases[] = {
        {bringToFront, {"A", "B", "C", "D"}, {"B", "C"}, {"A", "D", "B", "C"}},
        {sendToBack, {"A", "B", "C", "D"}, {"B", "C"}, {"B", "C", "A", "D"}},
        {bringForward, {"A", "B", "C", "D"}, {"B", "C"}, {"A", "D", "B", "C"}},
        {sendBackward, {"A", "B", "C", "D"}, {"B", "C"}, {"B", "C", "A", "D"}},
        // Whole blocks keep their own order.
        {bringToFront, {"A", "B", "C", "D", "E"}, {"D", "B"}, {"A", "C", "E", "B", "D"}},
        {sendToBack, {"A", "B", "C", "D", "E"}, {"D", "B"}, {"B", "D", "A", "C", "E"}},
        {bringForward, {"A", "B", "C", "D", "E"}, {"A", "B", "D"}, {"C", "A", "B", "E", "D"}},
        {sendBackward, {"A", "B", "C", "D", "E"}, {"B", "D", "E"}, {"B", "A", "D", "E", "C"}},
        // At the end of the order the outermost site stays and the next one
        // passes it, as with one site at a time.
        {bringForward, {"A", "B", "C"}, {"B", "C"}, {"A", "C", "B"}},
        {sendBackward, {"A", "B", "C"}, {"A", "B"}, {"B", "A", "C"}},
        // Ids missing from the order go beyond the far end, or do not move.
        {bringToFront, {"A", "B"}, {"X", "A"}, {"B", "A", "X"}},
        {sendToBack, {"A", "B"}, {"B", "X"}, {"X", "B", "A"}},
        {bringForward, {"A", "B", "C"}, {"X", "A"}, {"B", "A", "C"}},
        {sendBackward, {"A", "B", "C"}, {"X", "C"}, {"A", "C", "B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.arrange.name) + " of " + c.selected.join(',').toStdString() + " in "
                     + c.order.join(',').toStdString());
        stack.clear();
        selection.setOrderedSiteIDs(c.order);
        selection.setSelectedSiteIDs(ids(c.selected));
        run(c.arrange, &stack);
        EXPECT_EQ(selection.orderedSiteIDs(), c.expected);
        ASSERT_EQ(stack.count(), 1);
        EXPECT_EQ(stack.text(0), QString::fromLatin1(c.arrange.name));

        stack.undo();
        EXPECT_EQ(selection.orderedSiteIDs(), c.order);
        stack.redo();
        EXPECT_EQ(selection.orderedSiteIDs(), c.expected);
        // Replaying registers nothing of its own.
        EXPECT_EQ(stack.count(), 1);
        // The selection is not the arrange commands' business.
        EXPECT_EQ(selection.selectedSiteIDs(), ids(c.selected));
    }
}

TEST_F(StackingOrder, NothingToMove)
{
    const QStringList order{"A", "B", "C"};
    for (const Arrange& arrange : {bringToFront, sendToBack, bringForward, sendBackward}) {
        SCOPED_TRACE(arrange.name);
        stack.clear();
        selection.setOrderedSiteIDs(order);
        selection.setSelectedSiteIDs({});
        QSignalSpy orderChanges(&selection, &SiteSelectionManager::orderedSiteIDsChanged);
        run(arrange, &stack);
        EXPECT_EQ(selection.orderedSiteIDs(), order);
        EXPECT_EQ(stack.count(), 0);
        EXPECT_EQ(orderChanges.count(), 0);
    }

    // The top site brought forward stays where it is, with an undo step all the same.
    stack.clear();
    selection.setSelectedSiteIDs({QStringLiteral("C")});
    run(bringForward, &stack);
    EXPECT_EQ(selection.orderedSiteIDs(), order);
    ASSERT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.text(0), QStringLiteral("Bring Forward"));

    // Without a stack the order changes and nothing is registered.
    stack.clear();
    selection.setSelectedSiteIDs({QStringLiteral("A")});
    run(bringForward, nullptr);
    EXPECT_EQ(selection.orderedSiteIDs(), QStringList({"B", "A", "C"}));
}

TEST_F(StackingOrder, TheOutcomeDoesNotDependOnTheSelectionSetsOrder)
{
    // Many names give the selection set many iteration orders; adjacent
    // selected sites must move as one block every time.
    for (int round = 0; round < 200; ++round) {
        const QString a = QStringLiteral("site-%1-a").arg(round);
        const QString b = QStringLiteral("site-%1-b").arg(round);
        const QString c = QStringLiteral("site-%1-c").arg(round);
        const QString d = QStringLiteral("site-%1-d").arg(round);
        selection.setOrderedSiteIDs({a, b, c, d});
        selection.setSelectedSiteIDs({a, b, c});
        selection.bringForward(nullptr);
        ASSERT_EQ(selection.orderedSiteIDs(), QStringList({d, a, b, c})) << round;
        selection.setSelectedSiteIDs({a, b, c});
        selection.sendBackward(nullptr);
        ASSERT_EQ(selection.orderedSiteIDs(), QStringList({a, b, c, d})) << round;
        selection.setSelectedSiteIDs({d, b});
        selection.bringToFront(nullptr);
        ASSERT_EQ(selection.orderedSiteIDs(), QStringList({a, c, b, d})) << round;
    }
}

TEST_F(StackingOrder, OrderHelpersAndSetSiteOrder)
{
    selection.setOrderedSiteIDs({"A", "B", "C"});
    selection.appendToOrder(QStringLiteral("B"));
    selection.appendToOrder(QStringLiteral("D"));
    EXPECT_EQ(selection.orderedSiteIDs(), QStringList({"A", "B", "C", "D"}));
    selection.moveSiteToTop(QStringLiteral("X"));
    EXPECT_EQ(selection.orderedSiteIDs(), QStringList({"A", "B", "C", "D"}));
    selection.moveSiteToTop(QStringLiteral("A"));
    EXPECT_EQ(selection.orderedSiteIDs(), QStringList({"B", "C", "D", "A"}));

    // setSiteOrder is undoable and redoable, without a name of its own.
    selection.setSiteOrder({"D", "C"}, &stack);
    ASSERT_EQ(stack.count(), 1);
    EXPECT_TRUE(stack.text(0).isEmpty());
    stack.undo();
    EXPECT_EQ(selection.orderedSiteIDs(), QStringList({"B", "C", "D", "A"}));
    stack.redo();
    EXPECT_EQ(selection.orderedSiteIDs(), QStringList({"D", "C"}));
}

TEST_F(StackingOrder, GroupAndUngroupAreUndoStepsThatBringBackTheSelection)
{
    selection.setOrderedSiteIDs({"A", "B", "C"});
    selection.setSelectedSiteIDs({QStringLiteral("A")});
    selection.bringToFront(&stack);
    selection.setSelectedSiteIDs({QStringLiteral("A"), QStringLiteral("B")});
    selection.groupSelection(&stack);
    ASSERT_EQ(stack.count(), 2);
    EXPECT_EQ(stack.undoText(), QStringLiteral("Group"));
    ASSERT_TRUE(selection.isSelectionAGroup());

    // Undo takes the group away, not the stacking step before it.
    stack.undo();
    EXPECT_TRUE(selection.siteGroups().isEmpty());
    EXPECT_FALSE(selection.isSelectionAGroup());
    EXPECT_EQ(selection.orderedSiteIDs(), QStringList({"B", "C", "A"}));
    EXPECT_EQ(stack.undoText(), QStringLiteral("Bring to Front"));
    stack.redo();
    EXPECT_TRUE(selection.isSelectionAGroup());

    // Ungroup with another selection: its undo brings back the group and the
    // selection it was taken from.
    selection.setSelectedSiteIDs({QStringLiteral("A"), QStringLiteral("B")});
    selection.ungroupSelection(&stack);
    EXPECT_EQ(stack.undoText(), QStringLiteral("Ungroup"));
    EXPECT_TRUE(selection.siteGroups().isEmpty());
    selection.setSelectedSiteIDs({QStringLiteral("C")});
    stack.undo();
    EXPECT_EQ(selection.siteGroups().size(), 1);
    EXPECT_EQ(selection.selectedSiteIDs(), (QSet<QString>{"A", "B"}));
    stack.redo();
    EXPECT_TRUE(selection.siteGroups().isEmpty());
    EXPECT_EQ(stack.count(), 3);
}
