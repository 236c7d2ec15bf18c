/*
 * Drives the picker of shapes and frames against an in-process server with a small Graphics
 * catalogue, from finding the category to posting the chosen picture for insertion. The fixture
 * serves thumbnails and one full picture, downloads the required files and then records what the
 * picker sends out: notifications, alerts, help anchors and close calls. Tests open a view, wait
 * for its face and its thumbnails, act on the grid or the buttons, and compare those records with
 * the server's list of requests. Two tests need no window and check the category lookup and the
 * search match on their own.
 */
#include "BrowsersTestSupport.h"

#include "browsers/BrowserWindowController.h"
#include "browsers/SearchFieldView.h"
#include "browsers/ShapesPicker.h"
#include "browsers/ShapesPickerView.h"
#include "browsers/ThumbnailGridModel.h"
#include "browsers/ThumbnailGridView.h"
#include "library/BackupService.h"
#include "library/DataHelper.h"
#include "library/FutureSupport.h"
#include "library/NotificationNames.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QAccessible>
#include <QTest>
#include <QToolButton>

using namespace browsertest;
using thumbtest::spinUntil;

namespace {

// Graphics: "Basic Shapes" (Triangle, Circle, Heart, and "Stars" with Star)
// and "_Photo Frames" (Gold). A basic shape is listed as ".jpg" and kept as
// ".pdf"; the server has no Heart.pdf.
const char* const graphicsCatalogue =
    R"(<ContentTree><category name="Graphics" path="" hascontent="yes">)"
    R"(<category name="Basic Shapes" path="Basic Shapes" hascontent="yes">)"
    R"(<contentfile name="Triangle.jpg"/><contentfile name="Circle.jpg"/><contentfile name="Heart.jpg"/>)"
    R"(<category name="Stars" path="Basic Shapes/Stars" hascontent="yes"><contentfile name="Star.jpg"/></category>)"
    R"(</category>)"
    R"(<category name="_Photo Frames" path="_Photo Frames" hascontent="yes"><contentfile name="Gold.jpg"/></category>)"
    R"(</category></ContentTree>)";

// Holds the recorders that the view's callbacks write to. These callbacks capture the fixture, so
// a view must not outlive it; the tests keep their views in local variables.
class ShapesPickerTest : public BrowserTest {
protected:
    // The order counts: the files are served first, then the required ones are downloaded and
    // awaited, so that a picker opened by a test finds them in place.
    void SetUp() override
    {
        BrowserTest::SetUp();
        // The content of the required files does not matter here, only that each can be
        // downloaded, so one byte will do.
        for (const auto& row : BackupService::requiredFiles())
            serve(row.appPath, "x");
        serve("Graphics/ContentTree.xml", graphicsCatalogue);
        // The four basic shapes have thumbnails, each with its own first argument, but Star alone
        // has a full picture as well. It is therefore the one that can be inserted, while Heart
        // shows in the grid and fails on insertion. Gold gets neither, so its cell ends in the
        // failure state.
        serve("Graphics/Basic Shapes/Triangle.jpg", thumbtest::pngBytes(1, QSize(30, 30)));
        serve("Graphics/Basic Shapes/Circle.jpg", thumbtest::pngBytes(2, QSize(30, 30)));
        serve("Graphics/Basic Shapes/Heart.jpg", thumbtest::pngBytes(4, QSize(30, 30)));
        serve("Graphics/Basic Shapes/Stars/Star.jpg", thumbtest::pngBytes(3, QSize(30, 30)));
        serve("Graphics/Basic Shapes/Stars/Star.pdf", pdfBytes(Qt::yellow));
        BackupService& backup = root->library().backup();
        backup.createBackupFolderIfNeeded();
        awaitFuture(backup.downloadRequiredFiles());
        ASSERT_TRUE(backup.requiredFilesDownloaded());
        // An insertion ends in this notification, so the list tells both whether a picture was
        // handed over and with what details.
        center.addObserver(QLatin1String(NotificationNames::InsertGraphic), &context,
                           [this](const Notification& n) { posted << n.userInfo; });
    }

    // Wires the view to the real library services of the fixture's root, while what would reach
    // the user or the rest of the program goes to recorders. Each call builds a fresh environment,
    // yet all of them write to the same lists and counters, so the totals run on across several
    // views in one test.
    ShapesPickerView::Environment environment()
    {
        ShapesPickerView::Environment env;
        env.center = &center;
        env.backup = &root->library().backup();
        env.contentTree = &root->library().contentTree();
        env.dataHelper = &root->library().dataHelper();
        env.workers = &root->library().workers();
        env.openHelp = [this](const QString& anchor) { helpAnchors << anchor; };
        env.thumbnails = managerEnvironment();
        env.opening = openingEnvironment();
        env.alert = [this](const QString& title, const QString& text, const QString& reason) {
            alerts.append({title, text, reason});
        };
        env.removeTemporaryThumbnails = [this] { ++temporaryCleanups; };
        return env;
    }

    // Returns as soon as the view has left its loading face, which may mean the grid or the error:
    // the caller checks which. Closing merely raises the counter, so the view still exists
    // afterwards and the test can go on looking at it.
    std::unique_ptr<ShapesPickerView> show(ShapesPicker::Kind kind)
    {
        auto view = std::make_unique<ShapesPickerView>(kind, environment(), [this] { ++closes; });
        view->resize(800, 600);
        view->show();
        EXPECT_TRUE(spinUntil([&] { return view->face() != ShapesPickerView::Face::loading; }));
        return view;
    }

    // The grid's rows once every thumbnail has arrived.
    static void waitForImages(ShapesPickerView& view, int rows)
    {
        // The row count is compared first, so no row is asked for before the model has it. A
        // failed wait returns from this helper alone; the calling test carries on.
        ASSERT_TRUE(spinUntil([&] {
            ThumbnailGridModel& model = view.grid()->gridModel();
            if (model.rowCount() != rows)
                return false;
            for (int row = 0; row < rows; ++row) {
                if (!model.item(row).hasImage())
                    return false;
            }
            return true;
        }));
    }

    // Looks a picture up by its catalogue name, extension included, and gives -1 when the grid
    // does not have it. Tests use it so as not to depend on the sort order.
    static int rowNamed(ShapesPickerView& view, const QString& name)
    {
        ThumbnailGridModel& model = view.grid()->gridModel();
        for (int row = 0; row < model.rowCount(); ++row) {
            if (model.item(row).contentFile.name == name)
                return row;
        }
        return -1;
    }

    // The single downloads since the mark (the required files come before).
    void markRequests() { mark = server->requests().size(); }
    // Keeps just the requests of the single-picture operation made after the mark, in the order
    // the server lists them. Without a call to markRequests the mark is 0 and everything since the
    // start of the test is looked at.
    QStringList singleDownloads() const
    {
        QStringList paths;
        for (const auto& request : server->requests().mid(mark)) {
            if (request.operation == QLatin1String("DownloadImageDataMAC"))
                paths << request.paths;
        }
        return paths;
    }

    QObject context;
    QList<QVariantMap> posted;
    QStringList helpAnchors;
    // Raised by views made with show(). The view inside a BrowserWindowController gets the
    // window's own close callback instead and leaves this at 0.
    int closes = 0;
    int temporaryCleanups = 0;
    qsizetype mark = 0;
};

// The lookup compares the name exactly and goes a single level down. Each case puts the wanted
// category somewhere else, and a miss has to come back as the message text, not as an empty
// category.
TEST(ShapesPickerCatalogue, OnlyADirectChildOfTheRootNamedExactlyIsFound)
{
    using thumbtest::category;
    // Wraps the given categories in a top-level category named Graphics, like the one in the
    // served catalogue.
    auto root = [](QList<ContentCategory> children) {
        ContentCategory r = category("", {});
        r.name = "Graphics";
        r.children = std::move(children);
        return QList<ContentCategory>{r};
    };
    ContentCategory shapes = category("Basic Shapes", {"Star.jpg"});
    shapes.name = "Basic Shapes";
    // A copy differing in nothing but the name, so a miss can only come from the letter case.
    ContentCategory lower = shapes;
    lower.name = "basic shapes";
    ContentCategory frames = category("_Photo Frames", {"Gold.jpg"});
    frames.name = "_Photo Frames";
    ContentCategory holder = category("Clip Art", {});
    holder.name = "Clip Art";
    holder.children = {shapes};
    ContentCategory otherRoot = category("", {});
    otherRoot.children = {shapes};

    struct Case {
        const char* what;
        QList<ContentCategory> roots;
        ShapesPicker::Kind kind;
        QString found; // empty: the not-found text
    };
    // In the fifth case Graphics comes first and is empty, while the second top-level category
    // holds an exact match: that match must not be taken.
    const Case cases[] = {
        {"exact child", root({frames, shapes}), ShapesPicker::Kind::shapes, "Basic Shapes"},
        {"frames", root({shapes, frames}), ShapesPicker::Kind::frames, "_Photo Frames"},
        {"other letter case", root({lower}), ShapesPicker::Kind::shapes, {}},
        {"one level deeper", root({holder}), ShapesPicker::Kind::shapes, {}},
        {"under another top-level category", root({}) + QList<ContentCategory>{otherRoot}, ShapesPicker::Kind::shapes, {}},
        {"empty catalogue", {}, ShapesPicker::Kind::frames, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = ShapesPicker::findCategory(c.roots, c.kind);
        // The result is a variant holding either the category or the error text. The alternative
        // is asserted before it is read, since std::get throws on the wrong one.
        if (c.found.isEmpty()) {
            ASSERT_TRUE(std::holds_alternative<QString>(result));
            EXPECT_EQ(std::get<QString>(result),
                      QStringLiteral("Category '%1' not found").arg(ShapesPicker::categoryName(c.kind)));
        } else {
            ASSERT_TRUE(std::holds_alternative<ContentCategory>(result));
            EXPECT_EQ(std::get<ContentCategory>(result).name, c.found);
        }
    }
}

// An empty text matches everything. "pointy" occurs in the path alone, which shows that folders
// are searched as well. A single space is not trimmed to an empty text: it is looked for as it
// stands, and neither the name nor the path has one.
TEST(ShapesPickerCatalogue, SearchIgnoresCaseAndLooksAtNameAndPath)
{
    ThumbnailItem item;
    item.contentFile = thumbtest::file("Triangle.jpg");
    item.contentFile.path = "Shapes/Pointy/Triangle.jpg";
    EXPECT_TRUE(ShapesPicker::matchesSearch(item, ""));
    EXPECT_TRUE(ShapesPicker::matchesSearch(item, "TRI"));
    EXPECT_TRUE(ShapesPicker::matchesSearch(item, "pointy"));
    EXPECT_FALSE(ShapesPicker::matchesSearch(item, "star"));
    EXPECT_FALSE(ShapesPicker::matchesSearch(item, " "));
}

// Runs the picker inside its real window, where the size, the title and the closing belong to the
// window controller.
TEST_F(ShapesPickerTest, ShowsItsCategoryInAnEightHundredBySixHundredWindow)
{
    BrowserWindowController::Environment env;
    // The window's close callback is passed on to the view, so Escape in the view hides the window
    // at the end of this test.
    env.makeView = [this](std::function<void()> onClose) {
        return new ShapesPickerView(ShapesPicker::Kind::shapes, environment(), std::move(onClose));
    };
    BrowserWindowController window(WindowController::Kind::shapesPicker, std::move(env));
    window.setTitle("Shapes Picker");
    window.show();
    // The cast holds because makeView above creates exactly this type.
    auto* view = static_cast<ShapesPickerView*>(window.view());
    ASSERT_TRUE(spinUntil([&] { return view->face() == ShapesPickerView::Face::grid; }));
    EXPECT_EQ(window.windowWidget()->size(), QSize(800, 600));
    EXPECT_EQ(window.windowWidget()->accessibleName(), "Shapes Picker");
    EXPECT_EQ(view->grid()->accessibleName(), "Basic Shapes");
    // Opening the picker has cleared the temporary thumbnails once by the time the grid is shown.
    EXPECT_EQ(temporaryCleanups, 1);
    // Four rows: the three pictures of Basic Shapes itself and the one of its subcategory Stars.
    waitForImages(*view, 4);
    // The category and its subcategory, by name.
    QStringList names;
    for (int row = 0; row < 4; ++row)
        names << view->grid()->gridModel().item(row).contentFile.name;
    EXPECT_EQ(names, (QStringList{"Circle.jpg", "Heart.jpg", "Star.jpg", "Triangle.jpg"}));

    // The controls are looked up among all descendants by the name a screen reader gets, so a
    // control that loses its accessible name fails here even if it still shows.
    for (const char* name : {"Search", "Open Help", "Decrease preview size", "Increase preview size", "Cancel",
                             "Insert selected shape"}) {
        bool found = false;
        for (QWidget* child : view->findChildren<QWidget*>())
            found = found || child->accessibleName() == QLatin1String(name);
        EXPECT_TRUE(found) << name;
    }
    EXPECT_EQ(view->slider()->accessibleName(), "Preview grid size");
    EXPECT_EQ(view->insertButton()->toolTip(), "Insert the selected shape onto the canvas");
    // Nothing is selected yet, and the button becomes available with a selection.
    EXPECT_FALSE(view->insertButton()->isEnabled());
    for (QToolButton* button : view->findChildren<QToolButton*>()) {
        if (button->accessibleName() == "Open Help")
            button->click();
    }
    EXPECT_EQ(helpAnchors, QStringList{"shapes"}) << "the picker's own topic";

    // Return does nothing without a selection; Escape closes.
    markRequests();
    // Sent to the view itself, as is Escape below, so the keys have to work without a click into
    // the grid first.
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(singleDownloads(), QStringList{});
    // A picture is saved only when the variable names a folder. This comes before Escape, while
    // the window is still on screen.
    if (const QString folder = qEnvironmentVariable("QUILLORY_SCREENSHOT_DIR"); !folder.isEmpty())
        window.windowWidget()->grab().save(folder + QStringLiteral("/shapes-picker.png"));
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_FALSE(window.windowWidget()->isVisible());
}

// Both pickers read the same changed catalogue: one must fail with its message, the other must
// still open, so the error belongs to the missing category and not to the catalogue as a whole.
TEST_F(ShapesPickerTest, ACategoryNotFoundShowsTheErrorAndLogsIt)
{
    // "basic shapes" differs only in letter case; the frames picker's
    // category is there.
    QByteArray catalogue(graphicsCatalogue);
    // The name alone is changed and the path still reads "Basic Shapes", so a lookup by path would
    // wrongly succeed. The change goes into the library's own copy of the catalogue, not to the
    // server.
    catalogue.replace("name=\"Basic Shapes\"", "name=\"basic shapes\"");
    writeFile(libraryFile("Graphics/ContentTree.xml"), catalogue);
    // The capture has to surround show(), as the message is logged while the view loads. It ends
    // before the first check, so that later output is not swallowed.
    testing::internal::CaptureStdout();
    auto view = show(ShapesPicker::Kind::shapes);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(view->face(), ShapesPickerView::Face::error);
    EXPECT_EQ(view->errorMessage(), "Category 'Basic Shapes' not found");
    EXPECT_NE(out.find("❌ Error loading content: Category 'Basic Shapes' not found"), std::string::npos) << out;
    bool shown = false;
    // The stored message alone does not prove that the user sees it: a visible label must carry
    // the same text.
    for (QLabel* label : view->findChildren<QLabel*>())
        shown = shown || (label->isVisible() && label->accessibleName() == "Category 'Basic Shapes' not found");
    EXPECT_TRUE(shown);

    auto frames = show(ShapesPicker::Kind::frames);
    EXPECT_EQ(frames->face(), ShapesPickerView::Face::grid);
    EXPECT_EQ(frames->category()->name, "_Photo Frames");
    EXPECT_EQ(frames->siteType(), ShapesPicker::SiteType::frame);
}

// Both buttons read just "Insert", so the accessible name and the tool tip are what tells shapes
// from frames.
TEST_F(ShapesPickerTest, EachPickerNamesWhatItsInsertButtonInserts)
{
    const struct {
        ShapesPicker::Kind kind;
        const char* name;
        const char* tip;
    } cases[] = {
        {ShapesPicker::Kind::shapes, "Insert selected shape", "Insert the selected shape onto the canvas"},
        {ShapesPicker::Kind::frames, "Insert selected frame", "Insert the selected frame onto the canvas"},
    };
    for (const auto& c : cases) {
        auto view = show(c.kind);
        EXPECT_EQ(view->insertButton()->accessibleName(), c.name);
        EXPECT_EQ(view->insertButton()->toolTip(), c.tip);
        EXPECT_EQ(view->insertButton()->text(), "Insert");
    }
}

// A screen reader hears the pictures as their captions show them, without
// the file's extension, in a list named without the catalogue's underscore.
TEST_F(ShapesPickerTest, PicturesAndTheirListAreNamedAsShown)
{
    const struct {
        ShapesPicker::Kind kind;
        const char* list;
        int rows;
        QStringList names;
    } cases[] = {
        {ShapesPicker::Kind::shapes, "Basic Shapes", 4, {"Circle", "Heart", "Star", "Triangle"}},
        // The server has no thumbnail of Gold: its cell says so after its name.
        {ShapesPicker::Kind::frames, "Photo Frames", 1, {"Gold, thumbnail not loaded"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        auto view = show(c.kind);
        ASSERT_TRUE(spinUntil([&] { return view->face() == ShapesPickerView::Face::grid; }));
        // waitForImages would never finish for the frames, since Gold has no thumbnail to wait
        // for. A cell therefore counts as settled with either an image or a failure, and the names
        // are read only then, because the failure is part of the name.
        ASSERT_TRUE(spinUntil([&] {
            ThumbnailGridModel& model = view->grid()->gridModel();
            if (model.rowCount() != c.rows)
                return false;
            for (int row = 0; row < c.rows; ++row) {
                if (!model.item(row).hasImage() && !model.item(row).showsFailure())
                    return false;
            }
            return true;
        }));
        EXPECT_EQ(view->grid()->accessibleName(), c.list);
        // The list role may be answered by the viewport or by the grid itself, so the viewport is
        // asked first and the grid is the fallback.
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view->grid()->viewport());
        if (!list || list->role() != QAccessible::List)
            list = QAccessible::queryAccessibleInterface(view->grid());
        ASSERT_TRUE(list);
        QStringList names;
        for (int i = 0; i < list->childCount(); ++i)
            names << list->child(i)->text(QAccessible::Name);
        EXPECT_EQ(names, c.names);
    }
}

// Star lies in the subcategory Stars, so its full picture must be asked for under that folder and
// not directly under Basic Shapes. The view closes at once, and the notification follows when the
// download is done.
TEST_F(ShapesPickerTest, DoubleClickInsertsTheItemOfItsOwnSubcategoryAfterClosing)
{
    auto view = show(ShapesPicker::Kind::shapes);
    waitForImages(*view, 4);
    const int star = rowNamed(*view, "Star.jpg");
    ASSERT_GE(star, 0);
    // The answer is held: the window closes first.
    markRequests();
    // With the answer held back for 400 ms, the two checks right after the double click see the
    // view closed and nothing posted yet. An immediate answer could arrive too early to show that
    // order.
    setFaults([](ContentServer::Faults& f) { f.delay = std::chrono::milliseconds(400); });
    // visualRect is given in viewport coordinates, which is why the mouse events go to the
    // viewport and not to the grid.
    const QRect cell = view->grid()->visualRect(view->grid()->gridModel().index(star));
    QTest::mouseDClick(view->grid()->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(posted.isEmpty());
    ASSERT_TRUE(spinUntil([&] { return !posted.isEmpty(); }));
    const QString local = libraryFile("Graphics/Basic Shapes/Stars/Star.pdf");
    // The thumbnail is a .jpg, but the picture fetched for insertion is the .pdf of the same name,
    // and its local copy is the path that gets posted.
    EXPECT_EQ(singleDownloads(), QStringList{"Graphics/Basic Shapes/Stars/Star.pdf"});
    EXPECT_TRUE(QFileInfo(local).isFile());
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].value("filePath").toString(), local);
    EXPECT_EQ(posted[0].value("contentType").value<ContentType>(), ContentType::graphics);
    EXPECT_EQ(posted[0].value("siteType").value<DataHelper::SiteType>(), DataHelper::SiteType::shape);

    // Insert on the same item, selected with a click: the same path, not the
    // picker's own category's.
    ASSERT_TRUE(QFile::remove(local));
    setFaults([](ContentServer::Faults&) {});
    auto again = show(ShapesPicker::Kind::shapes);
    waitForImages(*again, 4);
    const QRect starCell = again->grid()->visualRect(again->grid()->gridModel().index(rowNamed(*again, "Star.jpg")));
    // One click only selects. It must enable the button, which does the inserting.
    QTest::mouseClick(again->grid()->viewport(), Qt::LeftButton, {}, starCell.center());
    ASSERT_TRUE(again->insertButton()->isEnabled());
    again->insertButton()->click();
    // The counter and the request list run on from the first view: the second insertion brings the
    // closes to 2 and repeats the same path in the list, as the mark was not moved.
    EXPECT_EQ(closes, 2);
    ASSERT_TRUE(spinUntil([&] { return posted.size() == 2; }));
    EXPECT_EQ(singleDownloads(),
              (QStringList{"Graphics/Basic Shapes/Stars/Star.pdf", "Graphics/Basic Shapes/Stars/Star.pdf"}));
    EXPECT_EQ(posted[1].value("filePath").toString(), local);
    EXPECT_TRUE(alerts.isEmpty());
}

// Heart has a thumbnail, so it can be chosen like the others, but the server cannot supply its
// full picture. The picker has closed by the time this is known, so the failure must reach the
// user as an alert.
TEST_F(ShapesPickerTest, AFailedInsertionIsShownAndLogged)
{
    auto view = show(ShapesPicker::Kind::shapes);
    waitForImages(*view, 4);
    testing::internal::CaptureStdout();
    // Activates the row through the model, without a mouse event. The capture begins before this
    // and ends after the wait, because the log line is written during the failing insertion.
    view->grid()->gridModel().activate(rowNamed(*view, "Heart.jpg"));
    EXPECT_EQ(closes, 1);
    const bool shown = spinUntil([&] { return !alerts.isEmpty(); });
    const std::string out = testing::internal::GetCapturedStdout();
    // Checked only after the capture has ended, so that a timeout does not leave the test with its
    // output still captured.
    ASSERT_TRUE(shown);
    EXPECT_EQ(alerts[0].title, "Cannot Insert Picture");
    EXPECT_EQ(alerts[0].text, "The picture \"Heart.jpg\" could not be inserted.");
    EXPECT_FALSE(alerts[0].reason.isEmpty());
    EXPECT_NE(out.find("Heart.jpg"), std::string::npos) << out;
    EXPECT_TRUE(posted.isEmpty());
}

// Covers the limits of the preview scale and the narrowing of the grid by the search field.
TEST_F(ShapesPickerTest, PreviewSizeStepsAndSearchNarrowsTheGrid)
{
    auto view = show(ShapesPicker::Kind::shapes);
    waitForImages(*view, 4);
    QList<double> scales;
    for (int i = 0; i < 3; ++i) {
        view->decreasePreviewSize();
        scales << view->previewScale();
    }
    // Two steps of 0.25 lead to 0.5, the smallest scale, and the third press stays there. These
    // values are exact in binary, so comparing them with == is sound.
    EXPECT_EQ(scales, (QList<double>{0.75, 0.5, 0.5}));
    EXPECT_EQ(view->grid()->gridScale(), 0.5);
    // One step from 3.9 would give 4.15, so the scale stops at its upper limit of 4.0. The slider
    // holds whole numbers, a hundred times the scale: 400.
    view->setPreviewScale(3.9);
    view->increasePreviewSize();
    EXPECT_EQ(view->previewScale(), 4.0);
    EXPECT_EQ(view->slider()->value(), 400);

    // Typed in capitals against "Triangle.jpg". The row count is read straight after the keys,
    // without a wait, so the filter has to apply at once; clearing the field brings back all four
    // rows the same way.
    QTest::keyClicks(view->searchField(), "TRI");
    ASSERT_EQ(view->grid()->gridModel().rowCount(), 1);
    EXPECT_EQ(view->grid()->gridModel().item(0).contentFile.name, "Triangle.jpg");
    view->searchField()->clear();
    EXPECT_EQ(view->grid()->gridModel().rowCount(), 4);
}

} // namespace
