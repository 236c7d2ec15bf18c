#include "browsers/CategoryItemView.h"
#include "browsers/CategoryTreeState.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

ContentCategory category(const QString& name, QList<ContentCategory> children = {}, int files = 0)
{
    ContentCategory made;
    made.id = QUuid::createUuid();
    made.name = name;
    made.path = name;
    made.children = std::move(children);
    for (int i = 0; i < files; ++i) {
        ContentFile file;
        file.id = QUuid::createUuid();
        file.name = QStringLiteral("%1 %2").arg(name).arg(i);
        made.contentFiles << file;
    }
    return made;
}

void click(CategoryItemView* view)
{
    ASSERT_TRUE(view);
    QTest::mouseClick(view->row(), Qt::LeftButton, {}, view->row()->rect().center());
}

TEST(CategoryRows, CountsChevronsAndIndents)
{
    CategoryTreeState state;
    const ContentCategory kids = category("Kids", {}, 12);
    const ContentCategory parent = category("Birthday", {kids, category("Empty")}, 3);
    CategoryListView list(state);
    list.setCategories({parent});
    list.resize(300, 400);
    list.show();

    CategoryItemView* top = list.topLevelViews().value(0);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->row()->accessibleName(), "Birthday");
    EXPECT_EQ(top->countText(), "");  // a parent shows no count, files or not
    EXPECT_TRUE(top->childViews().isEmpty());

    click(top);
    EXPECT_EQ(state.selected()->id, parent.id);
    EXPECT_TRUE(state.isExpanded(parent.id));
    ASSERT_EQ(top->childViews().size(), 2);
    CategoryItemView* leaf = top->childViews()[0];
    EXPECT_EQ(leaf->countText(), "(12)");
    EXPECT_EQ(top->childViews()[1]->countText(), "");  // a leaf without files: neither
    EXPECT_EQ(leaf->mapTo(&list, QPoint()).x() - top->mapTo(&list, QPoint()).x(), CategoryItemView::indent);
    QTRY_COMPARE(top->chevronAngle(), 90.0);

    // A leaf is selected, never expanded; one row is selected at a time.
    click(leaf);
    EXPECT_EQ(state.selected()->id, kids.id);
    EXPECT_FALSE(state.isExpanded(kids.id));

    // Clicking the selected, expanded parent collapses it and keeps it selected.
    click(top);  // selects it, collapses it
    click(top);  // opens it again
    click(top);
    EXPECT_EQ(state.selected()->id, parent.id);
    EXPECT_FALSE(state.isExpanded(parent.id));
    QTRY_COMPARE(top->chevronAngle(), 0.0);
}

TEST(CategoryRows, CollapsingAParentKeepsItsDescendantsExpansion)
{
    CategoryTreeState state;
    const ContentCategory grandchild = category("Snow Day", {}, 1);
    const ContentCategory child = category("Winter", {grandchild});
    const ContentCategory parent = category("Holidays", {child});
    CategoryListView list(state);
    list.setCategories({parent});
    list.resize(300, 400);
    list.show();

    click(list.topLevelViews().value(0));
    click(list.viewFor(child.id));
    EXPECT_EQ(state.expanded(), (QSet<QUuid>{parent.id, child.id}));
    click(list.topLevelViews().value(0));  // collapse the parent
    click(list.topLevelViews().value(0));  // and open it again
    EXPECT_EQ(state.expanded(), (QSet<QUuid>{parent.id, child.id}));
    CategoryItemView* winter = list.viewFor(child.id);
    ASSERT_TRUE(winter);
    ASSERT_EQ(winter->childViews().size(), 1);
    EXPECT_TRUE(winter->childViews()[0]->isVisible());

    // Rebuilt rows (a narrowed list) find their state again by id.
    list.setCategories({parent});
    CategoryItemView* again = list.viewFor(grandchild.id);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->isVisible());
}

// The chevron points down whenever its category is open, also when it was
// closed while out of sight (its parent closed) and is opened again.
TEST(CategoryRows, TheChevronPointsDownEachTimeItsCategoryIsOpen)
{
    CategoryTreeState state;
    const ContentCategory child = category("Winter", {category("Snow Day", {}, 1)});
    const ContentCategory parent = category("Holidays", {child});
    CategoryListView list(state);
    list.setCategories({parent});
    list.resize(300, 400);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));

    state.setExpanded({parent.id, child.id});
    CategoryItemView* winter = list.viewFor(child.id);
    ASSERT_TRUE(winter);
    QTRY_COMPARE(winter->chevronAngle(), 90.0);
    state.setExpanded({});              // both closed: Winter out of sight
    state.setExpanded({parent.id});     // Holidays open, Winter shown closed
    QTRY_COMPARE(winter->chevronAngle(), 0.0);
    state.setExpanded({parent.id, child.id});
    EXPECT_TRUE(winter->isVisible());
    QTRY_COMPARE(winter->chevronAngle(), 90.0);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(winter->row())->state().expanded);
}

TEST(CategoryRows, NarrowingAndWideningKeepTheRowsInTheNewOrder)
{
    CategoryTreeState state;
    ContentCategory dogs = category("Dogs", {}, 4);
    const ContentCategory cats = category("Cats", {}, 2);
    const ContentCategory animals = category("Animals", {dogs, cats});
    const ContentCategory birds = category("Birds", {}, 1);
    CategoryListView list(state);
    list.resize(300, 400);
    list.show();
    state.setExpanded({animals.id});
    list.setCategories({animals, birds});
    CategoryItemView* animalsRow = list.viewFor(animals.id);
    CategoryItemView* dogsRow = list.viewFor(dogs.id);
    CategoryItemView* birdsRow = list.viewFor(birds.id);
    ASSERT_TRUE(animalsRow && dogsRow && birdsRow);

    // Narrowed: Animals with only some of Dogs' files, Birds gone.
    ContentCategory fewerDogs = dogs;
    fewerDogs.contentFiles.resize(1);
    ContentCategory narrowed = animals;
    narrowed.children = {fewerDogs};
    list.setCategories({narrowed});
    EXPECT_EQ(list.topLevelViews(), (QList<CategoryItemView*>{animalsRow}));
    EXPECT_EQ(animalsRow->childViews(), (QList<CategoryItemView*>{dogsRow}));
    EXPECT_EQ(dogsRow->countText(), "(1)");
    EXPECT_EQ(dogsRow->row()->accessibleDescription(), "(1)");
    EXPECT_FALSE(birdsRow->isVisible());
    EXPECT_EQ(list.viewFor(cats.id), nullptr);

    // Widened again in another order: the same rows, shown in that order.
    list.setCategories({birds, animals});
    EXPECT_EQ(list.topLevelViews(), (QList<CategoryItemView*>{birdsRow, animalsRow}));
    EXPECT_TRUE(birdsRow->isVisible());
    ASSERT_EQ(animalsRow->childViews().size(), 2);
    EXPECT_EQ(animalsRow->childViews()[0], dogsRow);
    EXPECT_EQ(dogsRow->countText(), "(4)");
    EXPECT_EQ(animalsRow->childViews()[1]->category().name, "Cats");
    EXPECT_LT(birdsRow->y(), animalsRow->y());
}

// What a screen reader reads of a row: selected, and expanded or collapsed.
struct RowStates {
    bool selected;
    bool expandable;
    bool expanded;
    bool collapsed;
    bool operator==(const RowStates&) const = default;
};

RowStates statesOf(CategoryItemView* view)
{
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(view->row());
    if (!row)
        return {};
    const QAccessible::State state = row->state();
    return {bool(state.selected), bool(state.expandable), bool(state.expanded), bool(state.collapsed)};
}

TEST(CategoryRows, ArrowKeysMoveThroughTheRowsAndTheBusSeesTheirStates)
{
    CategoryTreeState state;
    const ContentCategory kids = category("Kids", {}, 2);
    const ContentCategory empty = category("Empty");
    const ContentCategory birthday = category("Birthday", {kids, empty});
    const ContentCategory birds = category("Birds", {}, 1);
    CategoryListView list(state);
    list.setCategories({birthday, birds});
    list.resize(300, 400);
    list.show();
    QApplication::setActiveWindow(&list);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list));

    // The list is one tab stop; the focus goes on to its first row.
    list.setFocus(Qt::TabFocusReason);
    CategoryItemView* top = list.viewFor(birthday.id);
    ASSERT_TRUE(top);
    EXPECT_EQ(QApplication::focusWidget(), top->row());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(top->row())->role(), QAccessible::TreeItem);
    EXPECT_EQ(statesOf(top), (RowStates{false, true, false, true}));
    EXPECT_EQ(statesOf(list.viewFor(birds.id)), (RowStates{false, false, false, false}));

    const auto press = [](int key) { QTest::keyClick(QApplication::focusWidget(), Qt::Key(key)); };
    const auto at = [&] { return state.selected() ? state.selected()->name : QString(); };
    press(Qt::Key_Right);  // opens, selects nothing
    EXPECT_EQ(statesOf(top), (RowStates{false, true, true, false}));
    // The focused row, not selected, is ringed.
    if (const QString folder = qEnvironmentVariable("QUILLORY_SCREENSHOTS"); !folder.isEmpty())
        list.grab().save(folder + QStringLiteral("/category-rows-focus.png"));
    press(Qt::Key_Down);
    EXPECT_EQ(at(), "Kids");
    EXPECT_EQ(statesOf(list.viewFor(kids.id)), (RowStates{true, false, false, false}));
    EXPECT_EQ(QApplication::focusWidget(), list.viewFor(kids.id)->row());
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    press(Qt::Key_Down);  // past the last row: stays
    EXPECT_EQ(at(), "Birds");
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    EXPECT_EQ(at(), "Kids");
    press(Qt::Key_Left);  // from a child to its parent
    EXPECT_EQ(at(), "Birthday");
    EXPECT_EQ(statesOf(top), (RowStates{true, true, true, false}));
    press(Qt::Key_Left);  // closes it
    EXPECT_EQ(statesOf(top), (RowStates{true, true, false, true}));
    press(Qt::Key_Down);  // the closed parent's children are skipped
    EXPECT_EQ(at(), "Birds");

    // The row's accessible action is the click's: selects, opens.
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(top->row());
    ASSERT_TRUE(row && row->actionInterface());
    row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(at(), "Birthday");
    EXPECT_TRUE(state.isExpanded(birthday.id));
}

} // namespace

// A name too long for the sidebar ends in an ellipsis inside the row, and the
// row's tip gives the whole name; a name that fits has no tip.
TEST(CategoryRows, ANameThatDoesNotFitIsCutShortWithItsWholeNameInTheTip)
{
    CategoryTreeState state;
    const ContentCategory shapes = category("Basic Shapes 2", {}, 3);
    const ContentCategory animals = category("Animals", {}, 2);
    CategoryListView list(state);
    list.setCategories({shapes, animals});
    list.resize(130, 300);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));

    QWidget* longRow = list.topLevelViews().value(0)->row();
    QWidget* shortRow = list.topLevelViews().value(1)->row();
    ASSERT_LT(longRow->width(), longRow->sizeHint().width()) << "the name does not fit";
    EXPECT_EQ(longRow->toolTip(), "Basic Shapes 2");
    EXPECT_EQ(shortRow->toolTip(), "");
    if (const QByteArray shot = qgetenv("QUILLORY_SCREENSHOT_DIR"); !shot.isEmpty())
        list.grab().save(QString::fromLocal8Bit(shot) + "/category-rows-narrow.png");

    // Wide enough again: the whole name, no tip.
    list.resize(300, 300);
    QTRY_VERIFY(longRow->width() >= longRow->sizeHint().width());
    EXPECT_EQ(longRow->toolTip(), "");
}
