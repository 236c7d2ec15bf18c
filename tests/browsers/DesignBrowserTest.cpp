#include "BrowsersTestSupport.h"

#include "app/SessionStorageService.h"
#include "browsers/CategoryItemView.h"
#include "browsers/CategoryTreeState.h"
#include "browsers/DesignBrowserView.h"
#include "browsers/FocusRing.h"
#include "browsers/SearchFieldView.h"
#include "browsers/ThumbnailGridModel.h"
#include "browsers/ThumbnailGridView.h"
#include "editing/NotificationNames.h"
#include "library/BackupService.h"
#include "library/FutureSupport.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace browsertest;
using thumbtest::spinUntil;

namespace {

// A browser over the in-process server's catalogues:
// Layouts: Birthday (Balloons) > Kids (Dinosaur, Pirate); Holidays > Winter (Sled).
// Blanks: Cards > Folded (Half Fold).
class DesignBrowserTest : public BrowserTest {
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        serveBirthdayLayouts(served);
        serve("Blanks/ContentTree.xml",
              R"(<ContentTree><category name="Blanks" path="" hascontent="yes">)"
              R"(<category name="Cards" path="Cards" hascontent="yes">)"
              R"(<category name="Folded" path="Cards/Folded" hascontent="yes"><contentfile name="Half Fold.qmrf"/>)"
              R"(</category></category></category></ContentTree>)");
        serve("Layouts/Birthday/Kids/Dinosaur.jpg", thumbtest::pngBytes(3, QSize(30, 40)));
        serve("Layouts/Birthday/Kids/Pirate.jpg", thumbtest::pngBytes(4, QSize(30, 40)));
        serve("Layouts/Birthday/Kids/Dinosaur.qmrf", fixture("greeting-card.qmrf"));
        BackupService& backup = root->library().backup();
        backup.createBackupFolderIfNeeded();
        awaitFuture(backup.downloadRequiredFiles());
        ASSERT_TRUE(backup.requiredFilesDownloaded());
    }

    std::unique_ptr<DesignBrowserView> show(DesignBrowserView::Catalogue catalogue,
                                            std::function<bool(const QString&)> isArcTextDesign = {})
    {
        DesignBrowserView::Environment env;
        env.center = &center;
        env.backup = &root->library().backup();
        env.contentTree = &root->library().contentTree();
        env.storedCategory = catalogue == DesignBrowserView::Catalogue::blanks
                                 ? &session.lastSelectedDesignCreatorCategoryID
                                 : &session.lastSelectedDesignBrowserCategoryID;
        env.openHelp = [this](const QString& anchor) { helpAnchors << anchor; };
        env.thumbnails = managerEnvironment();
        env.thumbnails.isArcTextDesign = std::move(isArcTextDesign);
        env.opening = openingEnvironment();
        env.schedule = [this](std::chrono::milliseconds delay, QObject*, std::function<void()> work) {
            scheduled.push_back({delay, std::move(work)});
        };
        auto view = std::make_unique<DesignBrowserView>(catalogue, std::move(env), [this] { ++closes; });
        view->resize(1000, 800);
        view->show();
        EXPECT_TRUE(spinUntil([&] { return view->face() != DesignBrowserView::Face::loading
                                           && !view->categories().isEmpty(); }));
        return view;
    }

    static CategoryItemView* row(DesignBrowserView& view, const QString& name)
    {
        for (CategoryItemView* item : view.categoryList()->findChildren<CategoryItemView*>()) {
            if (item->category().name == name && item->isVisible())
                return item;
        }
        return nullptr;
    }
    static void click(CategoryItemView* item)
    {
        ASSERT_TRUE(item);
        QTest::mouseClick(item->row(), Qt::LeftButton, {}, item->row()->rect().center());
    }

    void waitForOpens(size_t documents)
    {
        EXPECT_TRUE(spinUntil([&] { return opened.size() >= documents; }));
    }

    SessionStorageService session;
    QStringList helpAnchors;
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> scheduled;
    int closes = 0;
};

TEST_F(DesignBrowserTest, SearchSelectAndFinishOnce)
{
    auto view = show(DesignBrowserView::Catalogue::designs);
    EXPECT_EQ(view->selectedCategory()->name, "Birthday");
    EXPECT_EQ(session.lastSelectedDesignBrowserCategoryID, view->selectedCategory()->id);
    EXPECT_EQ(view->finishButton()->accessibleName(), "Finish design selection");
    EXPECT_FALSE(view->finishButton()->isEnabled());

    QTest::keyClicks(view->searchField(), "birth");
    // The first match's designs show at once.
    EXPECT_EQ(view->face(), DesignBrowserView::Face::grid);
    ASSERT_TRUE(view->selectedCategory());
    EXPECT_EQ(view->selectedCategory()->name, "Birthday");
    ASSERT_EQ(view->shownCategories().size(), 1);
    EXPECT_EQ(view->shownCategories()[0].name, "Birthday");
    EXPECT_TRUE(view->expandedCategories().contains(view->shownCategories()[0].id));
    EXPECT_FALSE(view->finishButton()->isEnabled());

    // Collapsing a kept category while searching is undone.
    click(row(*view, "Birthday"));
    QTRY_VERIFY(view->expandedCategories().contains(view->shownCategories()[0].id));

    ASSERT_TRUE(spinUntil([&] { return !view->thumbnailManager().isBusy(); }));
    const int before = batchRequests;
    click(row(*view, "Kids"));
    EXPECT_EQ(view->face(), DesignBrowserView::Face::grid);
    QTRY_COMPARE(view->grid()->gridModel().rowCount(), 2);
    ASSERT_TRUE(spinUntil([&] { return !view->thumbnailManager().isBusy(); }));
    // One load for the new category, however often the grid came on screen.
    EXPECT_LE(batchRequests - before, 1);

    if (const QString folder = qEnvironmentVariable("QUILLORY_SCREENSHOT_DIR"); !folder.isEmpty())
        view->grab().save(folder + QStringLiteral("/design-browser.png"));

    int requests = 0;
    QObject context;
    center.addObserver(NotificationNames::requestOpenSelectedFileNotification_DesignBrowser, &context,
                       [&](const auto&) { ++requests; });
    view->grid()->gridModel().select(0);  // Dinosaur
    ASSERT_TRUE(view->finishButton()->isEnabled());
    view->activateWindow();
    QTest::keyClick(view.get(), Qt::Key_Return);
    QTest::keyClick(view.get(), Qt::Key_Return);  // within the 3 s: nothing
    EXPECT_EQ(requests, 1);
    EXPECT_FALSE(view->finishButton()->isEnabled());
    waitForOpens(1);
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].first, DesignBrowserView::finishingDelay);
    scheduled[0].second();
    EXPECT_TRUE(view->finishButton()->isEnabled());
    EXPECT_EQ(opened.size(), 1u);

    // Reopening in the same run: "Kids" again, its parent expanded.
    const QUuid kids = view->selectedCategory()->id;
    view.reset();
    auto again = show(DesignBrowserView::Catalogue::designs);
    EXPECT_EQ(again->selectedCategory()->id, kids);
    EXPECT_EQ(again->selectedCategory()->name, "Kids");
    EXPECT_TRUE(again->expandedCategories().contains(again->categories()[0].id));
    EXPECT_FALSE(again->expandedCategories().contains(kids));
}

TEST_F(DesignBrowserTest, TheGridEmptiesWithoutACategoryAndLoadsAgainWhenShown)
{
    auto view = show(DesignBrowserView::Catalogue::designs);
    QTest::keyClicks(view->searchField(), "kids");
    EXPECT_EQ(view->selectedCategory()->name, "Kids");
    QTRY_COMPARE(view->grid()->gridModel().rowCount(), 2);

    // A search that finds nothing drops the selection: nothing of Kids is kept behind the placeholder.
    QTest::keyClick(view->searchField(), Qt::Key_S);
    EXPECT_FALSE(view->selectedCategory());
    EXPECT_TRUE(view->thumbnailManager().allThumbnails().isEmpty());
    EXPECT_FALSE(view->thumbnailManager().currentCategoryPathKey());

    // Shown again (the window reopened): the stored category loads afresh.
    QTest::keyClick(view->searchField(), Qt::Key_Backspace);
    click(row(*view, "Kids"));
    QTRY_COMPARE(view->grid()->gridModel().rowCount(), 2);
    view->hide();
    view->show();
    EXPECT_TRUE(spinUntil([&] { return view->grid()->gridModel().rowCount() == 2; }));
    EXPECT_EQ(view->selectedCategory()->name, "Kids");
}

// The search as a user types it: several words in any order and case, a
// search without match said so, and the browser back as it was once cleared.
TEST_F(DesignBrowserTest, SeveralWordsFindTheirCategoryNothingIsSaidAndClearingRestores)
{
    auto view = show(DesignBrowserView::Catalogue::designs);
    click(row(*view, "Holidays"));
    click(row(*view, "Winter"));
    ASSERT_EQ(view->selectedCategory()->name, "Winter");
    const QSet<QUuid> expandedBefore = view->expandedCategories();
    const auto placeholder = [&]() -> QString {
        for (QLabel* label : view->findChildren<QLabel*>()) {
            if (label->isVisible() && label->text().startsWith("No results"))
                return label->accessibleName();
        }
        return {};
    };

    for (const char* words : {"pirate kids", "KIDS  Dinosaur", "birthday-kids pirate"}) {
        SCOPED_TRACE(words);
        view->searchField()->clear();
        QTest::keyClicks(view->searchField(), words);
        ASSERT_TRUE(view->selectedCategory());
        EXPECT_EQ(view->selectedCategory()->name, "Kids");
        EXPECT_EQ(view->face(), DesignBrowserView::Face::grid);
        // The design the words name, not every design of its category.
        QTRY_COMPARE(view->grid()->gridModel().rowCount(), 1);
    }

    view->searchField()->clear();
    QTest::keyClicks(view->searchField(), "pirate sled");
    EXPECT_EQ(view->face(), DesignBrowserView::Face::searchPlaceholder);
    EXPECT_FALSE(view->selectedCategory());
    EXPECT_TRUE(view->shownCategories().isEmpty());
    EXPECT_EQ(placeholder(), "No results for \"pirate sled\" in any category");

    // Cleared: the category and the open branches of before the search.
    QTest::keyClick(view->searchField(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view->searchField(), Qt::Key_Backspace);
    ASSERT_TRUE(view->selectedCategory());
    EXPECT_EQ(view->selectedCategory()->name, "Winter");
    EXPECT_EQ(view->expandedCategories(), expandedBefore);
    EXPECT_EQ(view->shownCategories().size(), view->categories().size());
    EXPECT_EQ(view->face(), DesignBrowserView::Face::grid);
    EXPECT_TRUE(placeholder().isEmpty());
}

// A category counts the designs its grid shows: one held back (it bends its
// text) is not counted.
TEST_F(DesignBrowserTest, ACategoryCountsTheDesignsTheUserCanSee)
{
    auto view =
        show(DesignBrowserView::Catalogue::designs, [](const QString& id) { return id == birthdayHeldBackDesign; });
    click(row(*view, "Birthday"));
    CategoryItemView* kids = row(*view, "Kids");
    if (!kids) {
        click(row(*view, "Birthday"));
        kids = row(*view, "Kids");
    }
    ASSERT_TRUE(kids);
    EXPECT_EQ(kids->countText(), "(1)");
    click(kids);
    QTRY_COMPARE(view->grid()->gridModel().rowCount(), 1);

    // Nor is it found: the tool's search says the same (SearchCommandTest).
    QTest::keyClicks(view->searchField(), birthdayHeldBackDesign);
    EXPECT_EQ(view->face(), DesignBrowserView::Face::searchPlaceholder);
}

TEST_F(DesignBrowserTest, TheCreatorKeepsItsOwnCategoryAndNeedsFilesOfItsOwn)
{
    auto browser = show(DesignBrowserView::Catalogue::designs);
    const auto browserCategory = session.lastSelectedDesignBrowserCategoryID;
    auto creator = show(DesignBrowserView::Catalogue::blanks);
    EXPECT_EQ(creator->finishButton()->accessibleName(), "Finish design creation");
    // "Cards" holds only subcategories: no grid.
    EXPECT_EQ(creator->selectedCategory()->name, "Cards");
    EXPECT_EQ(creator->face(), DesignBrowserView::Face::emptyPlaceholder);
    click(row(*creator, "Cards"));  // opens it
    EXPECT_EQ(creator->face(), DesignBrowserView::Face::emptyPlaceholder);
    click(row(*creator, "Folded"));
    EXPECT_EQ(creator->face(), DesignBrowserView::Face::grid);
    EXPECT_EQ(session.lastSelectedDesignBrowserCategoryID, browserCategory);
    EXPECT_EQ(session.lastSelectedDesignCreatorCategoryID, creator->selectedCategory()->id);

    // One zoom request of the View menu reaches both.
    center.post(NotificationNames::requestZoomIn);
    EXPECT_EQ(browser->previewScale(), 1.25);
    EXPECT_EQ(creator->previewScale(), 1.25);
    for (int i = 0; i < 20; ++i)
        browser->zoomIn();
    EXPECT_EQ(browser->previewScale(), 4.0);
    for (int i = 0; i < 20; ++i)
        browser->zoomOut();
    EXPECT_EQ(browser->previewScale(), 0.5);

    QTest::keyClick(creator.get(), Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
}

TEST_F(DesignBrowserTest, AnUnreadableCatalogueShowsTheErrorFace)
{
    // A folder where the catalogue should be: it cannot be read.
    ASSERT_TRUE(QFile::remove(libraryFile("Layouts/ContentTree.xml")));
    ASSERT_TRUE(QDir().mkpath(libraryFile("Layouts/ContentTree.xml")));
    DesignBrowserView::Environment env;
    env.center = &center;
    env.backup = &root->library().backup();
    env.contentTree = &root->library().contentTree();
    env.storedCategory = &session.lastSelectedDesignBrowserCategoryID;
    env.thumbnails = managerEnvironment();
    env.opening = openingEnvironment();
    DesignBrowserView view(DesignBrowserView::Catalogue::designs, std::move(env), [] {});
    view.show();
    ASSERT_TRUE(spinUntil([&] { return view.loadingError().has_value(); }));
    EXPECT_FALSE(view.isLoadingCategories());
    EXPECT_EQ(view.face(), DesignBrowserView::Face::error);
    EXPECT_FALSE(view.loadingError()->isEmpty());
}

// The keyboard alone: Tab reaches every control in order (the category rows
// made after the bottom bar no longer send it back to the search field), the
// focused control is ringed plainly, the arrow keys move the selection in the
// grid, Return opens the selected design as Finish does, Return on a focused
// button presses that button, and Escape closes.
TEST_F(DesignBrowserTest, TheKeyboardAloneReachesEveryControlMovesInTheGridAndFinishes)
{
    // Seven designs in one category, in a grid three cells wide.
    QByteArray files;
    for (int i = 1; i <= 7; ++i)
        files += QStringLiteral(R"(<contentfile name="D%1.qmrf"/>)").arg(i).toUtf8();
    writeFile(libraryFile("Layouts/ContentTree.xml"),
              R"(<ContentTree><category name="Layouts" path="" hascontent="yes">)"
              R"(<category name="Many" path="Many" hascontent="yes">)" + files
                  + R"(</category><category name="Holidays" path="Holidays" hascontent="yes">)"
                    R"(<contentfile name="Sled.qmrf"/></category></category></ContentTree>)");
    for (int i = 1; i <= 7; ++i)
        serve(QStringLiteral("Layouts/Many/D%1.qmrf").arg(i), fixture("greeting-card.qmrf"));
    auto view = show(DesignBrowserView::Catalogue::designs);
    view->resize(700, 600);
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    ThumbnailGridView* grid = view->grid();
    QTRY_COMPARE(grid->gridModel().rowCount(), 7);
    QTRY_COMPARE(grid->columns(), 3);
    auto* ring = view->findChild<FocusRing*>();
    ASSERT_TRUE(ring);

    view->searchField()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(view->searchField()->hasFocus());
    // Finish is left out while no design is selected.
    EXPECT_EQ(tabStops(9), (QStringList{"Many", "Preview", "Open Help", "Decrease preview size", "Preview grid size",
                                        "Increase preview size", "Cancel", "Search", "Many"}));
    EXPECT_EQ(ring->target(), view->categoryList());
    EXPECT_EQ(tabStops(2, false), (QStringList{"Search", "Cancel"}));

    // Every stop is ringed in the focus colour, plainly: the ring all round it.
    const QColor highlight = view->palette().color(QPalette::Active, QPalette::Highlight);
    view->searchField()->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 8; ++i) {
        QWidget* focus = QApplication::focusWidget();
        QWidget* ringed = FocusRing::ringedFor(focus, view.get());
        ASSERT_TRUE(ringed) << focus->accessibleName().toStdString();
        EXPECT_EQ(ring->target(), ringed);
        EXPECT_TRUE(ring->isVisible());
        const QRect around(ringed->mapTo(view.get(), QPoint(0, 0)), ringed->size());
        const int perimeter = 2 * (around.width() + around.height());
        const QImage shot = view->grab().toImage();
        if (const QString folder = qEnvironmentVariable("QUILLORY_SCREENSHOT_DIR"); !folder.isEmpty())
            shot.save(folder + QStringLiteral("/design-browser-focus-%1.png").arg(i));
        EXPECT_GT(pixelsNear(shot, around.adjusted(-4, -4, 4, 4), highlight), perimeter)
            << focus->accessibleName().toStdString();
        QTest::keyClick(focus, Qt::Key_Tab);
    }

    // The grid: the first arrow selects the first cell, then each moves by
    // cells and rows; down from above a shorter last row lands on its end.
    grid->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(grid->hasFocus());
    EXPECT_FALSE(view->finishButton()->isEnabled());
    const auto selectedRow = [&] {
        return view->selectedFile() ? grid->gridModel().rowOf(view->selectedFile()->id) : -1;
    };
    const struct {
        Qt::Key key;
        int row;
    } moves[] = {
        {Qt::Key_Down, 0},  {Qt::Key_Right, 1}, {Qt::Key_Down, 4}, {Qt::Key_Down, 6},  {Qt::Key_Down, 6},
        {Qt::Key_Up, 3},    {Qt::Key_Left, 2},  {Qt::Key_Up, 2},   {Qt::Key_Left, 1},  {Qt::Key_Left, 0},
        {Qt::Key_Left, 0},  {Qt::Key_End, 6},   {Qt::Key_Right, 6}, {Qt::Key_Home, 0}, {Qt::Key_Right, 1},
        {Qt::Key_Down, 4},
    };
    for (const auto& move : moves) {
        QTest::keyClick(grid, move.key);
        EXPECT_EQ(selectedRow(), move.row) << "after key " << move.key;
    }
    EXPECT_TRUE(view->finishButton()->isEnabled());
    // The focused grid rings the selected cell in the focus colour.
    const QRect cell = grid->visualRect(grid->gridModel().index(4));
    const QImage focused = grid->viewport()->grab().toImage();
    if (const QString folder = qEnvironmentVariable("QUILLORY_SCREENSHOT_DIR"); !folder.isEmpty())
        view->grab().save(folder + QStringLiteral("/design-browser-focus-cell.png"));
    view->searchField()->setFocus(Qt::TabFocusReason);
    const QImage unfocused = grid->viewport()->grab().toImage();
    const QRect band = cell.adjusted(-7, -7, 7, 7);
    EXPECT_GT(pixelsNear(focused, band, highlight), 2 * (cell.width() + cell.height()));
    EXPECT_LT(pixelsNear(unfocused, band, highlight), 40);

    // Return on a focused button presses it; Finish is then in the chain.
    view->searchField()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(tabStops(9).mid(6), (QStringList{"Cancel", "Finish design selection", "Search"}));
    tabStops(3);  // the help button
    ASSERT_EQ(QApplication::focusWidget()->accessibleName(), "Open Help");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(helpAnchors, QStringList{"2903"});
    EXPECT_EQ(closes, 0);

    // Return on the grid opens the selected design, as Finish does.
    int requests = 0;
    QObject context;
    center.addObserver(NotificationNames::requestOpenSelectedFileNotification_DesignBrowser, &context,
                       [&](const auto&) { ++requests; });
    grid->setFocus(Qt::TabFocusReason);
    QTest::keyClick(grid, Qt::Key_Enter);
    EXPECT_EQ(requests, 1);
    waitForOpens(1);
    EXPECT_EQ(closes, 0);

    // Escape from the grid closes the window, as Cancel does.
    QTest::keyClick(grid, Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
}

// Tab into the grid rings its first design before any is chosen: Space
// chooses the ringed design (Finish comes on), and Return with none chosen
// opens the ringed one, as a button's Space and Return do.
TEST_F(DesignBrowserTest, SpaceChoosesTheRingedDesignAndReturnOpensIt)
{
    writeFile(libraryFile("Layouts/ContentTree.xml"),
              R"(<ContentTree><category name="Layouts" path="" hascontent="yes">)"
              R"(<category name="Many" path="Many" hascontent="yes">)"
              R"(<contentfile name="D1.qmrf"/><contentfile name="D2.qmrf"/></category></category></ContentTree>)");
    for (int i = 1; i <= 2; ++i)
        serve(QStringLiteral("Layouts/Many/D%1.qmrf").arg(i), fixture("greeting-card.qmrf"));
    int requests = 0;
    QObject context;
    center.addObserver(NotificationNames::requestOpenSelectedFileNotification_DesignBrowser, &context,
                       [&](const auto&) { ++requests; });
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        SCOPED_TRACE(key == Qt::Key_Space ? "Space" : "Return");
        auto view = show(DesignBrowserView::Catalogue::designs);
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        ThumbnailGridView* grid = view->grid();
        QTRY_COMPARE(grid->gridModel().rowCount(), 2);
        grid->setFocus(Qt::TabFocusReason);
        ASSERT_FALSE(view->selectedFile().has_value());
        ASSERT_FALSE(view->finishButton()->isEnabled());
        const int before = requests;
        QTest::keyClick(grid, key);
        ASSERT_TRUE(view->selectedFile().has_value()) << "the ringed design is chosen";
        EXPECT_EQ(grid->gridModel().rowOf(view->selectedFile()->id), 0);
        EXPECT_EQ(requests, before + (key == Qt::Key_Return ? 1 : 0));
        if (key == Qt::Key_Space) {
            EXPECT_TRUE(view->finishButton()->isEnabled());
            EXPECT_TRUE(grid->hasFocus());
        } else {
            waitForOpens(1);
        }
    }
}

// The library never came (the content server was down at the start): the
// browser says why and offers Retry, which fetches it; then it lists.
class OfflineDesignBrowserTest : public DesignBrowserTest {
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        serveBirthdayLayouts(served);
    }
};

TEST_F(OfflineDesignBrowserTest, WithoutTheLibraryTheBrowserSaysWhyAndRetryFetchesIt)
{
    BackupService& backup = root->library().backup();
    ASSERT_FALSE(backup.requiredFilesDownloaded());
    int retries = 0;
    DesignBrowserView::Environment env;
    env.center = &center;
    env.backup = &backup;
    env.contentTree = &root->library().contentTree();
    env.storedCategory = &session.lastSelectedDesignBrowserCategoryID;
    env.thumbnails = managerEnvironment();
    env.opening = openingEnvironment();
    env.retry = [&] {
        ++retries;
        backup.createBackupFolderIfNeeded();
        backup.downloadRequiredFiles();
    };
    DesignBrowserView view(DesignBrowserView::Catalogue::designs, std::move(env), [] {});
    view.resize(1000, 800);
    view.show();
    EXPECT_EQ(view.face(), DesignBrowserView::Face::error);
    const StatusFaces::Pair& faces = view.statusFaces();
    EXPECT_TRUE(faces.errorText->isVisible());
    EXPECT_TRUE(faces.errorText->text().contains("not ready")) << qPrintable(faces.errorText->text());
    ASSERT_TRUE(faces.retry->isVisible());
    EXPECT_EQ(faces.retry->accessibleName(), "Retry");

    QTest::mouseClick(faces.retry, Qt::LeftButton);
    EXPECT_EQ(retries, 1);
    ASSERT_TRUE(spinUntil([&] { return !view.categories().isEmpty(); }));
    EXPECT_NE(view.face(), DesignBrowserView::Face::error);
}

} // namespace
