/*
 * Drives a shown thumbnail grid, fed by a test content server, and checks what a user, a screen
 * reader and the rest of the program get from it: layout, painting, selection, previews, retries
 * and opening. Most tests call show(), which builds the grid on the fixture's manager, sets the
 * "Birthday" category and waits until loading is idle. They then act through mouse, keyboard,
 * posted notifications or the model, and read the outcome from the view, the model or the records
 * opened, alerts, downloads() and batchRequests. Downloads end asynchronously, so results are
 * awaited with spinUntil. A served file or a fault must be in place before the action whose
 * request it should affect.
 */
#include "BrowsersTestSupport.h"

#include "browsers/ThumbnailCell.h"
#include "browsers/ThumbnailGridModel.h"
#include "browsers/ThumbnailGridView.h"
#include "editing/NotificationNames.h"
#include "editing/QMRFFileHandler.h"
#include "library/ThumbnailKeys.h"

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <QScrollBar>
#include <QTest>

#include <cstdlib>

using namespace browsertest;
using thumbtest::spinUntil;

namespace {

using SiteType = ThumbnailGridView::SiteType;

// Asks for the default display role, so the list holds what a view shows: "Dinosaur", not the file
// name "Dinosaur.qmrf".
QStringList names(const ThumbnailGridModel& model)
{
    QStringList result;
    for (int row = 0; row < model.rowCount(); ++row)
        result << model.index(row).data().toString();
    return result;
}

} // namespace

// Holds the manager and the grid of one test. Each test gets a new manager in SetUp(); the grid
// stays null until show() or the test itself makes one, so centreOf() may be called only after
// that.
class ThumbnailGridTest : public BrowserTest {
protected:
    void SetUp() override
    {
        // The base goes first, so that its state is ready when the manager's environment is taken
        // from it.
        BrowserTest::SetUp();
        manager = std::make_unique<ThumbnailManager>(managerEnvironment());
    }
    void TearDown() override
    {
        // The reverse of the order of construction: the grid was built on *manager, and the
        // manager on the environment of the base fixture, so each goes before what it was given.
        grid.reset();
        manager.reset();
        BrowserTest::TearDown();
    }

    // A shown grid of `type` over "Birthday", its thumbnails loaded.
    ThumbnailGridView& show(ContentType type = ContentType::layouts, QSize size = QSize(600, 420))
    {
        grid = std::make_unique<ThumbnailGridView>(*manager, type, SiteType::unknown, center, openingEnvironment());
        grid->setAccessibleName(QStringLiteral("Designs"));
        grid->resize(size);
        grid->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
        // Set once the window is exposed, because a grid that is not on screen puts its load off.
        // The load thus starts here, and waitIdle() below has something to wait for.
        grid->setCategory(birthday);
        EXPECT_TRUE(thumbtest::waitIdle(*manager));
        return *grid;
    }

    // The point is in the viewport's coordinates, as visualRect() gives them, so mouse events made
    // from it must go to view.viewport() and not to the view.
    QPoint centreOf(int row) const { return grid->visualRect(grid->gridModel().index(row)).center(); }

    void waitForOpens(size_t documents)
    {
        // At least this many, not exactly: a test that forbids one open too many has to check
        // opened.size() itself afterwards.
        EXPECT_TRUE(spinUntil([&] { return opened.size() >= documents; }));
    }

    std::unique_ptr<ThumbnailManager> manager;
    // Declared after the manager, so that plain member destruction also takes the grid first.
    std::unique_ptr<ThumbnailGridView> grid;
};

TEST_F(ThumbnailGridTest, ShowsTheLoadedItemsInNameOrderAndNamesThem)
{
    ThumbnailGridView& view = show();
    const ThumbnailGridModel& model = view.gridModel();
    // "Rocket & Stars", whose thumbnail failed, is shown too (to be tried again).
    EXPECT_EQ(names(model), (QStringList{"Balloons", "Cake", "Dinosaur", "Rocket & Stars"}));
    EXPECT_EQ(manager->allThumbnails().size(), 4);

    // The PDF thumbnail shows its red page.
    const QImage cake = model.item(1).image;
    ASSERT_FALSE(cake.isNull());
    const QColor middle = cake.pixelColor(cake.width() / 2, cake.height() / 2);
    // Bounds instead of one exact colour leave room for small shifts when the page is rendered and
    // scaled.
    EXPECT_GT(middle.red(), 200);
    EXPECT_LT(middle.green(), 60);
    // The page is half as high again as it is wide. For an image 100 wide the tolerance allows
    // heights of 148 to 152, enough for rounding to whole pixels.
    EXPECT_NEAR(double(cake.height()) / cake.width(), 1.5, 0.02);

    // What a screen reader finds: the grid by its owner's name, each item by
    // its name with its cell as its extents.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view.viewport());
    // The list role may sit on the viewport or on the view. The viewport is asked first, and the
    // view only if that gives nothing or something with another role.
    if (!list || list->role() != QAccessible::List)
        list = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->text(QAccessible::Name), "Designs");
    ASSERT_EQ(list->childCount(), 4);
    // The fourth row is left out: its thumbnail failed, and a failed cell's accessible name has
    // more in it than the display name compared here.
    for (int row = 0; row < 3; ++row) {
        QAccessibleInterface* item = list->child(row);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(QAccessible::Name), names(model)[row]);
        const QRect cell = view.visualRect(model.index(row));
        // Accessible rectangles are in screen coordinates and visualRect() is in the viewport's,
        // so the corner is mapped while the size stays as it is.
        EXPECT_EQ(item->rect(), QRect(view.viewport()->mapToGlobal(cell.topLeft()), cell.size()));
    }

    // Pictures are written only when the variable names a folder. The selection is made for the
    // picture alone, after all checks, so it cannot change their outcome.
    if (const QByteArray shot = qgetenv("QUILLORY_SCREENSHOT_DIR"); !shot.isEmpty()) {
        grid->gridModel().select(1);
        QApplication::processEvents();
        grid->grab().save(QString::fromLocal8Bit(shot) + "/thumbnail-grid.png");
    }
}

TEST_F(ThumbnailGridTest, CellsFollowTheScaleAndColumnsTheWidth)
{
    ThumbnailGridView& view = show();
    // The edge is 120 at scale 1 and follows the scale in both directions: 0.5 gives 60, 4.0 gives
    // 480.
    for (const auto& [scale, edge] : {std::pair{0.5, 60}, {1.0, 120}, {4.0, 480}}) {
        view.setGridScale(scale);
        EXPECT_EQ(view.visualRect(view.gridModel().index(0)).size(), QSize(edge, edge)) << scale;
    }

    // Cells of 120 at least 16 apart inside 8 of padding: 136 a column.
    struct Case {
        int width, cell, columns;
    };
    // The pairs sit on either side of a step. 272 / 136 is exactly 2, and 271 falls one pixel
    // short. Cells of 60 take 76 a column, so 13 need 988: 1000 has room, 987 only for 12. Widths
    // of 100 and 400 are too small for even one cell with its spacing, yet the count never drops
    // to 0.
    for (const Case& c : {Case{100, 120, 1}, Case{271, 120, 1}, Case{272, 120, 2}, Case{600, 120, 4},
                          Case{1000, 60, 13}, Case{987, 60, 12}, Case{1000, 480, 2}, Case{400, 480, 1}}) {
        EXPECT_EQ(ThumbnailGridView::columnCount(c.width, c.cell), c.columns) << c.width << " " << c.cell;
    }

    // On screen: three cells side by side, the leftover width shared out, centred.
    view.setGridScale(1.0);
    // Lets pending layout events run, so that the width and the rectangles read below belong to
    // the new scale.
    QApplication::processEvents();
    const int width = view.viewport()->width();
    // Stops the test on a mismatch, since the step between cells below is worked out by dividing
    // by this count.
    ASSERT_EQ(view.columns(), ThumbnailGridView::columnCount(width, 120));
    const QRect first = view.visualRect(view.gridModel().index(0));
    const QRect second = view.visualRect(view.gridModel().index(1));
    EXPECT_EQ(first.top(), second.top());
    // The step is a whole number of pixels. A viewport 580 wide holds 4 columns, which gives 580 /
    // 4 = 145 from one left edge to the next, 25 more than the cell.
    EXPECT_EQ(second.left() - first.left(), width / view.columns());
    // QRect::right() is the last pixel inside the rectangle, hence the extra 1. A first cell from
    // 12 to 131 and a second from 157 leave 157 - 131 - 1 = 25 free pixels.
    EXPECT_GE(second.left() - first.right() - 1, ThumbnailGridView::columnSpacing);
    // A click between cells hits none; one inside hits its cell.
    EXPECT_FALSE(view.indexAt(QPoint(first.right() + 4, first.center().y())).isValid());
    EXPECT_EQ(view.indexAt(second.center()).row(), 1);
}

// A row filled to its last column: every cell is drawn when only it is
// repainted (as when its thumbnail arrives), the same as in a whole frame.
TEST_F(ThumbnailGridTest, EachCellPaintsAloneAsInTheWholeFrame)
{
    ThumbnailGridView& view = show(ContentType::layouts, QSize(420, 400));
    // Each width shares the leftover out differently, so the cells stand at other offsets and the
    // last column ends at another distance from the right edge.
    for (const QSize size : {QSize(420, 400), QSize(550, 400), QSize(600, 400)}) {
        view.resize(size);
        QApplication::processEvents();
        const int count = view.gridModel().rowCount();
        ASSERT_EQ(count, 4) << "the failed cell too";
        const QImage whole = view.viewport()->grab().toImage();
        for (int row = 0; row < count; ++row) {
            const QRect cell = view.visualRect(view.gridModel().index(row));
            // A cell that is partly outside could not be compared fairly, because QImage::copy()
            // fills whatever lies beyond the image.
            ASSERT_TRUE(view.viewport()->rect().contains(cell)) << row << " of " << view.columns() << " columns";
            // grab(cell) asks the viewport to render that rectangle alone. A cell that the view
            // wrongly leaves out for so small a region comes out blank here, while the whole frame
            // still shows it.
            EXPECT_EQ(view.viewport()->grab(cell).toImage(), whole.copy(cell))
                << "cell " << row << " of " << view.columns() << " columns, " << size.width() << " wide";
        }
    }
}

TEST_F(ThumbnailGridTest, ANewCategoryStartsAtTheTopWithOneLoad)
{
    // Sixty designs whose thumbnails take their time: all loading.
    QStringList many = thumbtest::designNames(60);
    const ContentCategory big = thumbtest::category("Big", many);
    // The delay keeps the thumbnails unfinished during the checks below, which shows that rows
    // appear and can be scrolled before their images arrive.
    setFaults([](ContentServer::Faults& f) { f.delay = std::chrono::milliseconds(300); });
    // Built by hand and not with show(), because the category has to be set while the grid is
    // still hidden.
    grid = std::make_unique<ThumbnailGridView>(*manager, ContentType::layouts, SiteType::unknown, center,
                                               openingEnvironment());
    grid->resize(400, 300);
    int loads = 0;
    QObject::connect(manager.get(), &ThumbnailManager::thumbnailsReset, [&] { ++loads; });
    grid->setCategory(big);
    EXPECT_EQ(loads, 0); // not on screen yet
    grid->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    // The category given to the hidden grid is loaded when it comes on screen, and just once,
    // although showing a window brings several events.
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(grid->gridModel().rowCount(), 60);
    // Moved to the end first, so that the 0 expected below proves a return to the top. The
    // assertion after it makes sure there was something to scroll.
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    ASSERT_GT(grid->verticalScrollBar()->value(), 0);

    grid->setCategory(birthday);
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(grid->verticalScrollBar()->value(), 0);
    grid->setCategory(birthday); // the same category again: nothing
    EXPECT_EQ(loads, 2);
    // Waits out the delayed requests of both categories before TearDown() takes the grid and the
    // manager apart.
    EXPECT_TRUE(thumbtest::waitIdle(*manager));
}

TEST_F(ThumbnailGridTest, AScaleChangeCentresTheSelectionLater)
{
    ThumbnailGridView& view = show(ContentType::layouts, QSize(300, 200));
    std::vector<std::function<void()>> scheduled;
    // Keeps the scroll instead of running it, so the test can look at the view between the scale
    // change and the scroll, and then run the scroll itself.
    view.setScrollScheduler([&](std::function<void()> scroll) { scheduled.push_back(std::move(scroll)); });

    view.setGridScale(2.0); // nothing selected: nothing scheduled
    EXPECT_TRUE(scheduled.empty());
    view.gridModel().select(2);
    // At 1.5 a cell is 180 wide and takes 196 a column, so a view 300 wide has a single column.
    // Row 2 then has a full row below it and can reach the middle before the scroll bar hits its
    // end.
    view.setGridScale(1.5);
    ASSERT_EQ(scheduled.size(), 1u);
    // The scale change alone has not scrolled; only the stored function, called next, does.
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
    scheduled.front()();
    const QRect cell = view.visualRect(view.gridModel().index(2));
    EXPECT_NEAR(cell.center().y(), view.viewport()->rect().center().y(), 2);

    // A selection the grid does not show scrolls nowhere.
    view.gridModel().setSelectedFile(thumbtest::file("Elsewhere.qmrf"));
    view.setGridScale(1.0);
    // The count is still the one from the earlier change, so this change scheduled nothing.
    EXPECT_EQ(scheduled.size(), 1u);
}

TEST_F(ThumbnailGridTest, ClicksSelectAndTheMenuAndTipsAreTheCells)
{
    ThumbnailGridView& view = show();
    std::optional<ContentFile> followed;
    QObject::connect(&view.gridModel(), &ThumbnailGridModel::selectedFileChanged,
                     [&](const std::optional<ContentFile>& file) { followed = file; });
    // Two cells are clicked in turn, so that the test also sees the first lose its selection to
    // the second.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, centreOf(0));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, centreOf(2));
    ASSERT_TRUE(followed);
    EXPECT_EQ(followed->name, "Dinosaur.qmrf");
    EXPECT_TRUE(view.gridModel().index(2).data(ThumbnailGridModel::SelectedRole).toBool());
    EXPECT_FALSE(view.gridModel().index(0).data(ThumbnailGridModel::SelectedRole).toBool());

    EXPECT_EQ(view.toolTipAt(centreOf(0)), "Double-click to open");
    // The preview button shows on a hovered cell, and a click on it asks for the preview.
    const QRect cell = view.visualRect(view.gridModel().index(0));
    const QPoint button = ThumbnailCell::previewButtonRect(cell).center();
    QTest::mouseMove(view.viewport(), button);
    // The point lies in the cell as well as in its button, and the button's tip wins over the
    // cell's "Double-click to open".
    EXPECT_EQ(view.toolTipAt(button), "Preview this item");
    QVariantMap previewed;
    center.addObserver(NotificationNames::showThumbnailPreview, &view,
                       [&](const Notification& note) { previewed = note.userInfo; });
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, button);
    // If no notification came, the map is empty and value() gives a default ContentFile, so the
    // test fails on the name instead of crashing.
    EXPECT_EQ(previewed.value("contentFile").value<ContentFile>().name, "Balloons.qmrf");
    EXPECT_EQ(previewed.value("category").value<ContentCategory>().id, birthday.id);

    // The menu is built but not run, so no menu loop blocks the test. The caller owns it, hence
    // the unique_ptr.
    std::unique_ptr<QMenu> menu(view.makeContextMenu(0));
    QStringList titles;
    for (QAction* action : menu->actions())
        titles << action->text();
    EXPECT_EQ(titles, (QStringList{"Preview Item...", "Open"}));
}

// A screen reader hears which cell is chosen: the cell of the owner's
// selection reports "selected", whichever way it was chosen, and no other does.
TEST_F(ThumbnailGridTest, AScreenReaderHearsWhichCellIsSelected)
{
    ThumbnailGridView& view = show();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->childCount(), 4);
    // Asks each cell again on every call, so the result is what a screen reader would be told at
    // that moment. A cell must report that it is selectable even when it is not selected.
    const auto selectedCells = [&] {
        QList<int> rows;
        for (int row = 0; row < list->childCount(); ++row) {
            const QAccessible::State state = list->child(row)->state();
            EXPECT_TRUE(state.selectable) << row;
            if (state.selected)
                rows << row;
        }
        return rows;
    };
    EXPECT_TRUE(selectedCells().isEmpty());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, centreOf(2));
    EXPECT_EQ(selectedCells(), QList<int>{2});
    view.setFocus();
    // The click left row 2 as the current cell, so Left goes to row 1. The selection has to follow
    // the keyboard, not stay where the mouse put it.
    QTest::keyClick(&view, Qt::Key_Left);
    EXPECT_EQ(selectedCells(), QList<int>{1});
    view.gridModel().select(3);
    EXPECT_EQ(selectedCells(), QList<int>{3});
    ASSERT_TRUE(list->tableInterface());
    // This count comes from the table interface and not from the cells' states; both paths must
    // agree.
    EXPECT_EQ(list->tableInterface()->selectedCellCount(), 1);
    view.gridModel().setSelectedFile(std::nullopt);
    EXPECT_TRUE(selectedCells().isEmpty());
}

// The magnifier that previews a cell is a control of its own: the stop after
// the grid in the tab chain, named, over the keyboard's cell, listed where
// assistive tools look; Space on it asks for the preview.
TEST_F(ThumbnailGridTest, TheMagnifierIsAControlTheKeyboardAndScreenReadersReach)
{
    // Layouts have a preview and graphics have none, so the same window is built once for each,
    // with a new host every round.
    for (ContentType type : {ContentType::layouts, ContentType::graphics}) {
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        auto* before = new QPushButton(QStringLiteral("Before"), &host);
        layout->addWidget(before);
        auto* view = new ThumbnailGridView(*manager, type, SiteType::unknown, center, openingEnvironment(), &host);
        layout->addWidget(view);
        auto* after = new QPushButton(QStringLiteral("After"), &host);
        layout->addWidget(after);
        // It is created after the "After" button, so creation order would put it last in the tab
        // chain. The Tab presses below show that its stop comes right after the grid.
        QAbstractButton* magnifier = view->makePreviewButton(&host);
        ASSERT_TRUE(magnifier);
        host.resize(600, 500);
        host.show();
        host.activateWindow();
        // Being exposed is not enough here: hasFocus() is true only in the active window, and the
        // whole test turns on focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
        view->setCategory(birthday);
        ASSERT_TRUE(thumbtest::waitIdle(*manager));
        QTRY_COMPARE(view->gridModel().rowCount(), 4);
        before->setFocus(Qt::TabFocusReason);
        EXPECT_FALSE(magnifier->isVisible());

        QTest::keyClick(before, Qt::Key_Tab);
        ASSERT_TRUE(view->hasFocus());
        if (type == ContentType::graphics) {
            // A graphic has nothing to preview: Tab goes on past the grid.
            EXPECT_FALSE(magnifier->isVisible());
            QTest::keyClick(view, Qt::Key_Tab);
            EXPECT_TRUE(after->hasFocus());
            continue;
        }
        ASSERT_TRUE(magnifier->isVisible());
        // The magnifier is a child of the host, so the button's place in the cell is mapped from
        // the viewport to the host. It is worked out at each call and so follows any scrolling.
        const auto magnifierOf = [&](int row) {
            return view->viewport()->mapTo(&host, ThumbnailCell::previewButtonRect(
                                                      view->visualRect(view->gridModel().index(row))).center());
        };
        EXPECT_EQ(magnifier->geometry().center(), magnifierOf(0));
        // Two presses move the magnifier by one cell: it already stood over row 0 when Tab reached
        // the grid, and one press is spent before it goes on to row 1.
        QTest::keyClick(view, Qt::Key_Right);
        QTest::keyClick(view, Qt::Key_Right);
        EXPECT_EQ(magnifier->geometry().center(), magnifierOf(1));

        // On the bus: a named button among the host's children.
        QAccessibleInterface* shown = nullptr;
        QAccessibleInterface* hostAccessible = QAccessible::queryAccessibleInterface(&host);
        for (int i = 0; i < hostAccessible->childCount(); ++i) {
            // Matched by object and not by name, since the name is one of the things checked
            // afterwards.
            if (hostAccessible->child(i)->object() == magnifier)
                shown = hostAccessible->child(i);
        }
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->role(), QAccessible::Button);
        EXPECT_EQ(shown->text(QAccessible::Name), "Preview Item");
        // The name stays the same for every cell; the description tells which one the button
        // stands over, here row 1.
        EXPECT_EQ(shown->text(QAccessible::Description), "Cake");
        EXPECT_FALSE(shown->state().invisible);

        QTest::keyClick(view, Qt::Key_Tab);
        ASSERT_TRUE(magnifier->hasFocus());
        // The grid has just lost the focus, but the magnifier must stay, as it now holds the focus
        // itself.
        EXPECT_TRUE(magnifier->isVisible());
        if (const QString shots = qEnvironmentVariable("QUILLORY_SCREENSHOT_DIR"); !shots.isEmpty())
            host.grab().save(shots + "/grid-magnifier-focus.png");
        QVariantMap previewed;
        center.addObserver(NotificationNames::showThumbnailPreview, &host,
                           [&](const Notification& note) { previewed = note.userInfo; });
        QTest::keyClick(magnifier, Qt::Key_Space);
        EXPECT_EQ(previewed.value("contentFile").value<ContentFile>().name, "Cake.qmrf");
        QTest::keyClick(magnifier, Qt::Key_Tab);
        EXPECT_TRUE(after->hasFocus());
        EXPECT_FALSE(magnifier->isVisible());
        // Going back from "After" lands on the grid and not on the magnifier, which was hidden and
        // so no stop in the chain. With the focus in the grid it shows again.
        QTest::keyClick(after, Qt::Key_Backtab);
        EXPECT_TRUE(view->hasFocus());
        EXPECT_TRUE(magnifier->isVisible());
    }
}

TEST_F(ThumbnailGridTest, AFailedThumbnailSaysSoAndIsTriedAgain)
{
    // The server leaves out the thumbnail of "Rocket & Stars": its cell stays
    // in the grid, says so and offers to try again.
    ThumbnailGridView& view = show();
    const ThumbnailGridModel& model = view.gridModel();
    ASSERT_EQ(names(model), (QStringList{"Balloons", "Cake", "Dinosaur", "Rocket & Stars"}));
    const int row = 3;
    ASSERT_TRUE(model.item(row).showsFailure());
    EXPECT_EQ(ThumbnailCell::imageArea(model.item(row), 0), ThumbnailCell::ImageArea::failed);
    // The cell offers no preview button while it shows the failure, although "Preview Item..."
    // stays in its context menu, as checked below.
    EXPECT_FALSE(view.cell().offersPreview(model.item(row)));

    // What a screen reader finds: the cell's name says it, its menu offers
    // "Try Again".
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view.viewport());
    if (!list || list->role() != QAccessible::List)
        list = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->childCount(), 4);
    EXPECT_EQ(list->child(row)->text(QAccessible::Name), "Rocket & Stars, thumbnail not loaded");
    EXPECT_EQ(list->child(0)->text(QAccessible::Name), "Balloons");
    std::unique_ptr<QMenu> menu(view.makeContextMenu(row));
    QStringList titles;
    for (QAction* action : menu->actions()) {
        // Separators are skipped, so that only the titles that can be chosen are compared.
        if (!action->isSeparator())
            titles << action->text();
    }
    EXPECT_EQ(titles, (QStringList{"Try Again", "Preview Item...", "Open"}));
    std::unique_ptr<QMenu> loaded(view.makeContextMenu(0));
    EXPECT_EQ(loaded->actions().first()->text(), "Preview Item...") << "only a failed cell offers it";

    const QRect cell = view.visualRect(model.index(row));
    const QPoint retry = ThumbnailCell::retryButtonRect(cell).center();
    EXPECT_EQ(view.toolTipAt(retry), "Load this thumbnail again");
    QApplication::processEvents();
    // Grabbed with 4 pixels more on every side, so a point of the cell lies 4 further right and
    // down in this picture.
    const QImage shot = view.viewport()->grab(cell.adjusted(-4, -4, 4, 4)).toImage();
    if (const QByteArray dir = qgetenv("QUILLORY_SCREENSHOT_DIR"); !dir.isEmpty()) {
        view.grab().save(QString::fromLocal8Bit(dir) + "/thumbnail-grid-failed.png");
        shot.save(QString::fromLocal8Bit(dir) + "/thumbnail-cell-failed.png");
    }
    // The cell is drawn, not left blank: its button stands out of its ground.
    const QColor ground = shot.pixelColor(shot.width() / 2, 10);
    int differing = 0;
    for (int x = 0; x < shot.width(); ++x) {
        // The row through the middle of the button, with the margin of 4 added back. For a cell
        // whose top is at 200 and a button centred at 290, that is 290 - 200 + 4 = 94.
        const QColor c = shot.pixelColor(x, retry.y() - cell.top() + 4);
        // The comparison adds 1 or 0. Lightness runs from 0 to 255, so slight shading of the
        // ground does not count as a difference.
        differing += std::abs(c.lightness() - ground.lightness()) > 40;
    }
    EXPECT_GT(differing, 10);

    // The thumbnail is there now: "Try Again" on the cell brings it.
    serve("Layouts/Birthday/Kids/Rocket & Stars.jpg", thumbtest::pngBytes(4, QSize(30, 40)));
    const int before = batchRequests;
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, retry);
    // Checked without waiting: the click itself must put the cell into its loading state, before
    // the server can answer.
    EXPECT_TRUE(model.item(row).isLoading);
    ASSERT_TRUE(thumbtest::waitIdle(*manager));
    // One click costs exactly one batch request.
    EXPECT_EQ(batchRequests, before + 1);
    EXPECT_TRUE(model.item(row).hasImage());
    EXPECT_FALSE(model.item(row).showsFailure());
    EXPECT_EQ(list->child(row)->text(QAccessible::Name), "Rocket & Stars");
    EXPECT_FALSE(view.gridModel().index(row).data(ThumbnailGridModel::SelectedRole).toBool())
        << "the button does not select";
}

TEST_F(ThumbnailGridTest, GraphicsCellsOfferNoButtonAndNeverOpen)
{
    // Graphics thumbnails live under their own folder: one is served there.
    serve("Graphics/Birthday/Balloons.jpg", thumbtest::pngBytes(1));
    ThumbnailGridView& view = show(ContentType::graphics);
    // Balloons first; the others, without thumbnails, say so.
    ASSERT_EQ(view.gridModel().rowCount(), 4);
    ASSERT_TRUE(view.gridModel().item(0).hasImage());
    EXPECT_EQ(view.toolTipAt(centreOf(0)), "Select and click Insert or Drag to insert");
    EXPECT_FALSE(view.cell().offersPreview(view.gridModel().item(0)));

    const QUuid id = view.gridModel().item(0).contentFile.id;
    // A notification, a double click and a direct open() each open a layout; for a graphic all
    // three must come to nothing.
    center.post(NotificationNames::requestOpenSelectedFileNotification_DesignBrowser, {{"selectedFileID", id}});
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, centreOf(0));
    view.gridModel().open(0);
    // Nothing tells when a request is refused, so a stray download gets a little time to show up
    // before the checks.
    QTest::qWait(50);
    EXPECT_TRUE(downloads().isEmpty());
    EXPECT_TRUE(opened.empty());
}

TEST_F(ThumbnailGridTest, ADoubleClickDownloadsWritesAndOpensOnce)
{
    const QByteArray document = fixture("greeting-card.qmrf");
    serve("Layouts/Birthday/Kids/Dinosaur.qmrf", document);
    ThumbnailGridView& view = show();
    QList<double> progress;
    QObject::connect(&view.gridModel().opener(), &CatalogueOpener::progressChanged,
                     [&](const QUuid&, double fraction) { progress << fraction; });

    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, centreOf(2));
    // The first progress value is there as soon as the double click returns, so the cell shows
    // that something has begun before any byte arrives.
    EXPECT_EQ(view.gridModel().index(2).data(ThumbnailGridModel::ProgressRole).toDouble(), 0.01);
    waitForOpens(1);
    EXPECT_EQ(downloads(), QStringList{"Layouts/Birthday/Kids/Dinosaur.qmrf"});
    EXPECT_EQ(readAll(libraryFile("Layouts/Birthday/Kids/Dinosaur.qmrf")), document);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0]->wrapper());
    EXPECT_TRUE(opened[0]->handler().qmrfFile());
    EXPECT_EQ(view.gridModel().selectedFile()->name, "Dinosaur.qmrf");
    // Progress returns to 0 when the opening is over, which may be after the document appears in
    // opened, so it is awaited separately.
    ASSERT_TRUE(spinUntil([&] { return !progress.isEmpty() && progress.last() == 0.0; }));
    EXPECT_EQ(progress.first(), 0.01);
    EXPECT_TRUE(progress.contains(1.0));

    // Present now: opened from the library, nothing asked.
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, centreOf(2));
    waitForOpens(2);
    // Still the one download of the first double click: the second open was served by the file
    // written to the library.
    EXPECT_EQ(downloads().size(), 1);
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(ThumbnailGridTest, RequestsDuringADownloadAreIgnored)
{
    serve("Layouts/Birthday/Kids/Dinosaur.qmrf", fixture("greeting-card.qmrf"));
    ThumbnailGridView& view = show();
    // Set after show(), so that the thumbnails load quickly and only the download is slow. It then
    // still runs when the second and third requests arrive.
    setFaults([](ContentServer::Faults& f) { f.delay = std::chrono::milliseconds(400); });
    const QUuid id = view.gridModel().item(2).contentFile.id;
    center.post(NotificationNames::requestOpenSelectedFileNotification_DesignBrowser, {{"selectedFileID", id}});
    center.post(NotificationNames::requestOpenSelectedFileNotification_DesignCreator, {{"selectedFileID", id}});
    view.gridModel().open(2);
    waitForOpens(1);
    // A second open would come late, if at all, so the test waits a little before it counts.
    QTest::qWait(100);
    EXPECT_EQ(downloads().size(), 1);
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(ThumbnailGridTest, FailedDownloadsAlertAndLeaveNoFile)
{
    ThumbnailGridView& view = show();
    // Each lambda has its own type, so they are held as std::function to fit into one list. The
    // last one sets no fault: no document was ever served at that path.
    for (const auto& [what, fault] : std::vector<std::pair<const char*, std::function<void(ContentServer::Faults&)>>>{
             {"empty answer", [](ContentServer::Faults& f) { f.emptyData = true; }},
             {"invalid Base64", [](ContentServer::Faults& f) { f.invalidBase64 = true; }},
             {"missing on the server", [](ContentServer::Faults&) {}}}) {
        alerts.clear();
        setFaults(fault);
        view.gridModel().open(2);
        ASSERT_TRUE(spinUntil([&] { return !alerts.isEmpty(); })) << what;
        EXPECT_EQ(alerts[0].title, "Cannot Open Document") << what;
        EXPECT_EQ(alerts[0].text, "The document \"Dinosaur\" could not be opened.") << what;
        EXPECT_FALSE(alerts[0].reason.isEmpty()) << what;
        EXPECT_TRUE(opened.empty()) << what;
        // A file left behind would be taken for the document at the next open, which uses the
        // library copy without asking the server.
        EXPECT_FALSE(QFileInfo::exists(libraryFile("Layouts/Birthday/Kids/Dinosaur.qmrf"))) << what;
        // The next round must wait for this, because open() is ignored while the same item is
        // still in progress.
        ASSERT_TRUE(spinUntil([&] { return view.gridModel().progress(view.gridModel().item(2).contentFile.id) == 0; }));
    }
}

TEST_F(ThumbnailGridTest, AJunkDocumentIsRemovedAndFetchedAgain)
{
    serve("Layouts/Birthday/Kids/Dinosaur.qmrf", "this is no design");
    ThumbnailGridView& view = show();
    view.gridModel().open(2);
    // The download itself succeeds here; the failure comes when the received bytes are opened as a
    // document.
    ASSERT_TRUE(spinUntil([&] { return !alerts.isEmpty(); }));
    EXPECT_EQ(alerts[0].title, "Cannot Open Document");
    EXPECT_EQ(alerts[0].text, "The document \"Dinosaur\" could not be opened.");
    EXPECT_TRUE(opened.empty());
    // The removal may follow the alert, so it is awaited. If the file stayed, the second open
    // below would read the same junk from the library and never ask the server.
    ASSERT_TRUE(spinUntil([&] { return !QFileInfo::exists(libraryFile("Layouts/Birthday/Kids/Dinosaur.qmrf")); }));

    serve("Layouts/Birthday/Kids/Dinosaur.qmrf", fixture("greeting-card.qmrf"));
    view.gridModel().open(2);
    waitForOpens(1);
    EXPECT_EQ(downloads().size(), 2);
}

TEST_F(ThumbnailGridTest, OpenRequestsThatNameNothingHeldDoNothing)
{
    serve("Layouts/Birthday/Kids/Dinosaur.qmrf", fixture("greeting-card.qmrf"));
    ThumbnailGridView& view = show();
    const QUuid id = view.gridModel().item(2).contentFile.id;
    const QString name = NotificationNames::requestOpenSelectedFileNotification_DesignBrowser;
    // In turn: no entry at all, the id under another key, the right key with the id as text
    // instead of a QUuid, and a proper QUuid that belongs to no item of the grid.
    for (const QVariantMap& userInfo : {QVariantMap{}, QVariantMap{{"fileID", id}},
                                        QVariantMap{{"selectedFileID", id.toString()}},
                                        QVariantMap{{"selectedFileID", QUuid::createUuid()}}})
        center.post(name, userInfo);
    QTest::qWait(100);
    EXPECT_TRUE(downloads().isEmpty());
    EXPECT_TRUE(opened.empty());
    // A request that cannot be met must leave the selection alone too.
    EXPECT_FALSE(view.gridModel().selectedFile());

    // A cell scrolled far out of view still opens: the model answers.
    view.resize(200, 60);
    view.setGridScale(4.0);
    QApplication::processEvents();
    // Makes sure the cell really is out of view; otherwise the open below would prove nothing
    // about hidden rows.
    ASSERT_FALSE(view.viewport()->rect().intersects(view.visualRect(view.gridModel().index(2))));
    center.post(name, {{"selectedFileID", id}});
    waitForOpens(1);
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(ThumbnailGridTest, ADoubleClickActionOfTheOwnerReplacesTheOpen)
{
    ThumbnailGridView& view = show();
    QStringList handed;
    view.gridModel().setDoubleClickHandler([&](const ThumbnailItem& item) { handed << item.contentFile.name; });
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, centreOf(1));
    EXPECT_EQ(handed, QStringList{"Cake.qmrf"});
    // The owner's action replaces the opening only; the double click still selects the cell.
    EXPECT_EQ(view.gridModel().selectedFile()->name, "Cake.qmrf");
    QTest::qWait(50);
    EXPECT_TRUE(downloads().isEmpty());
}

TEST_F(ThumbnailGridTest, ProgressReportsAfterTheAnswerAreDropped)
{
    CatalogueOpener::Environment env = openingEnvironment();
    SOAPService::ProgressHandler report;
    auto promise = std::make_shared<QPromise<QByteArray>>();
    // The download is replaced by a promise that the test fulfils by hand, so it decides when
    // progress and the answer come and keeps the progress handler for use after the end.
    env.download = [&](const QString&, SOAPService::ProgressHandler progress) {
        report = std::move(progress);
        promise->start();
        return promise->future();
    };
    CatalogueOpener opener(env);
    QList<double> seen;
    QObject::connect(&opener, &CatalogueOpener::progressChanged, [&](const QUuid&, double fraction) { seen << fraction; });
    const ThumbnailItem item{thumbtest::file("Dinosaur.qmrf"), QStringLiteral("Birthday/Kids"), {}, false, false};
    ASSERT_TRUE(opener.open(ContentType::layouts, item));
    ASSERT_TRUE(report);
    report(0.5); // from the network thread, as it would be
    // The two values are the 0.01 from open() and the 0.5 just reported. The second may arrive
    // through the event loop, hence the wait.
    ASSERT_TRUE(spinUntil([&] { return seen.size() == 2; }));
    promise->addResult(fixture("greeting-card.qmrf"));
    promise->finish();
    waitForOpens(1);
    report(0.7);
    QTest::qWait(20);
    // Start, the report, the answer received, and back to idle. The late 0.7 is missing; had it
    // been let through, a finished item would show progress again with nothing left to clear it.
    EXPECT_EQ(seen, (QList<double>{0.01, 0.5, 1.0, 0.0}));
}

TEST_F(ThumbnailGridTest, ImagesFarFromTheViewComeBackFromTheCaches)
{
    // A memory cache of a few images: most come back from the disk cache.
    manager.reset();
    cache = std::make_unique<ThumbnailCache>(std::nullopt, [] { return QDateTime::currentDateTimeUtc(); }, 16 * 1024);
    // Made anew after the cache was replaced, so that its environment carries the small cache. The
    // old manager had to go before the cache it was given.
    manager = std::make_unique<ThumbnailManager>(managerEnvironment());
    const QStringList many = thumbtest::designNames(300);
    for (const QString& name : many)
        serve("Layouts/Many/" + ThumbnailKeys::thumbnailName(name), thumbtest::pngBytes(name.size(), QSize(16, 16)));
    const ContentCategory big = thumbtest::category("Many", many);
    manager->loadThumbnails(big, ContentType::layouts);
    manager->setResidentRange(0, 40);
    ASSERT_TRUE(thumbtest::waitIdle(*manager));
    const int requests = batchRequests;
    // 300 names in 6 requests come to 50 a request. All thumbnails are fetched, not only the 40 in
    // the resident range.
    EXPECT_EQ(requests, 6);
    // Counts over a half-open range: end itself is not looked at, so (0, 40) and (40, 300) cover
    // every item once.
    const auto withImages = [&](int first, int end) {
        int count = 0;
        for (int i = first; i < end; ++i)
            count += manager->allThumbnails()[i].hasImage();
        return count;
    };
    EXPECT_EQ(withImages(0, 40), 40);
    // These were fetched as well, but outside the resident range the items do not hold on to their
    // images.
    EXPECT_EQ(withImages(40, 300), 0);

    manager->setResidentRange(250, 300);
    ASSERT_TRUE(thumbtest::waitIdle(*manager));
    EXPECT_EQ(withImages(250, 300), 50);
    EXPECT_EQ(withImages(0, 250), 0);
    // No further request was made, so the 50 images now present can only have come from the
    // caches.
    EXPECT_EQ(batchRequests, requests);
}
