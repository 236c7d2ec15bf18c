#include "BrowsersTestSupport.h"
#include "EditorTestSupport.h"

#include "app/EditorWindowManager.h"
#include "app/WindowManager.h"
#include "browsers/CategoryItemView.h"
#include "browsers/CategoryTreeState.h"
#include "browsers/FocusRing.h"
#include "browsers/GraphicsPickerView.h"
#include "browsers/PlaceholderView.h"
#include "browsers/SearchFieldView.h"
#include "browsers/ThumbnailGridModel.h"
#include "browsers/ThumbnailCell.h"
#include "browsers/ThumbnailGridView.h"
#include "canvas/CanvasScene.h"
#include "document/QMRFFile.h"
#include "editing/EditingServices.h"
#include "editing/PanelStateManager.h"
#include "editing/QMRFFileHandler.h"
#include "editor/EditorCanvasView.h"
#include "editor/EditorMainContentView.h"
#include "editor/EditorView.h"
#include "editor/EditorWindowController.h"
#include "library/BackupService.h"
#include "library/DataHelper.h"
#include "library/FutureSupport.h"
#include "library/NotificationNames.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QDrag>
#include <QDropEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

using namespace browsertest;
using thumbtest::spinUntil;

namespace {

using Segment = GraphicsPickerView::PickerSegment;
using Face = GraphicsPickerView::LibraryFace;
using SiteType = QMRFFile::GreetingCard::Panel::Site::SiteType;

// The Graphics catalogue of the in-process server: Animals (Cat; Dogs > Puppies
// (Puppy); Birds (Robin)), "_Photo Frames", "Basic Shapes", "_Hidden",
// "Basic Shapes 2" (empty).
constexpr const char* catalogue =
    R"(<ContentTree><category name="Graphics" path="" hascontent="yes">)"
    R"(<category name="Animals" path="Animals" hascontent="yes"><contentfile name="Cat.png"/>)"
    R"(<category name="Dogs" path="Animals/Dogs" hascontent="yes">)"
    R"(<category name="Puppies" path="Animals/Dogs/Puppies" hascontent="yes"><contentfile name="Puppy.png"/>)"
    R"(</category></category>)"
    R"(<category name="Birds" path="Animals/Birds" hascontent="yes"><contentfile name="Robin.png"/></category>)"
    R"(</category>)"
    R"(<category name="_Photo Frames" path="_Photo Frames" hascontent="yes"><contentfile name="Oval.png"/></category>)"
    R"(<category name="Basic Shapes" path="Basic Shapes" hascontent="yes"><contentfile name="Circle.pdf"/></category>)"
    R"(<category name="_Hidden" path="_Hidden" hascontent="yes"></category>)"
    R"(<category name="Basic Shapes 2" path="Basic Shapes 2" hascontent="yes"></category>)"
    R"(</category></ContentTree>)";

class GraphicsPickerViewTest : public BrowserTest {
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        for (const auto& row : BackupService::requiredFiles())
            serve(row.appPath, "x");
        serve("Graphics/ContentTree.xml", catalogue);
        for (const char* path : {"Graphics/Animals/Cat.jpg", "Graphics/Animals/Dogs/Puppies/Puppy.jpg",
                                 "Graphics/Animals/Birds/Robin.jpg"})
            serve(QString::fromUtf8(path), thumbtest::pngBytes(2, QSize(40, 30)));
        center.addObserver(QLatin1String(NotificationNames::InsertGraphic), &observer,
                           [this](const Notification& n) { inserts.append(n.userInfo); });
    }

    void downloadRequiredFiles()
    {
        BackupService& backup = root->library().backup();
        backup.createBackupFolderIfNeeded();
        awaitFuture(backup.downloadRequiredFiles());
        ASSERT_TRUE(backup.requiredFilesDownloaded());
    }

    std::unique_ptr<GraphicsPickerView> make()
    {
        GraphicsPickerView::Environment env;
        env.center = &center;
        env.backup = &root->library().backup();
        env.contentTree = &root->library().contentTree();
        env.dataHelper = &root->library().dataHelper();
        env.openHelp = [this](const QString& anchor) { helpAnchors << anchor; };
        env.thumbnails = managerEnvironment();
        env.opening = openingEnvironment();
        env.alert = [this](const QString& title, const QString& text, const QString& reason) {
            alerts.append({title, text, reason});
        };
        auto view = std::make_unique<GraphicsPickerView>(std::move(env), [this] { ++closes; });
        view->resize(700, 600);
        return view;
    }

    // Shown, with the catalogue loaded (or failed).
    std::unique_ptr<GraphicsPickerView> show()
    {
        downloadRequiredFiles();
        auto view = make();
        view->show();
        EXPECT_TRUE(spinUntil([&] { return !view->isLoadingLibrary(); }));
        return view;
    }

    static QStringList names(const QList<ContentCategory>& categories)
    {
        QStringList out;
        for (const ContentCategory& c : categories)
            out << c.name;
        return out;
    }

    static QStringList rowNames(GraphicsPickerView& view)
    {
        QStringList out;
        for (CategoryItemView* item : view.categoryList()->topLevelViews())
            out << item->category().name;
        return out;
    }

    static std::optional<ContentCategory> find(const QList<ContentCategory>& categories, const QString& name)
    {
        for (const ContentCategory& c : categories) {
            if (c.name == name)
                return c;
            if (auto found = find(c.children, name))
                return found;
        }
        return std::nullopt;
    }

    // The text of the label shown in the Library's right pane.
    static QStringList shownTexts(GraphicsPickerView& view)
    {
        QStringList texts;
        for (QLabel* label : view.findChildren<QLabel*>()) {
            if (label->isVisible() && !label->text().isEmpty())
                texts << label->text();
        }
        return texts;
    }

    void selectFile(GraphicsPickerView& view, const QString& name)
    {
        ThumbnailGridModel& model = view.grid()->gridModel();
        for (int row = 0; row < model.rowCount(); ++row) {
            if (model.index(row).data(ThumbnailGridModel::ItemRole).value<ThumbnailItem>().contentFile.name == name) {
                model.select(row);
                return;
            }
        }
        ADD_FAILURE() << "no cell " << qPrintable(name);
    }

    int downloadRequests() const
    {
        int count = 0;
        for (const auto& request : server->requests())
            count += request.operation == QLatin1String("DownloadImageDataMAC") ? 1 : 0;
        return count;
    }

    QObject observer;
    QList<QVariantMap> inserts;
    QStringList helpAnchors;
    int closes = 0;
};

TEST_F(GraphicsPickerViewTest, TheLibraryHidesUnderscoreAndBasicShapesAndSelectsTheFirst)
{
    auto view = show();
    EXPECT_EQ(names(view->library()), (QStringList{"Animals", "Basic Shapes 2"}));
    EXPECT_EQ(rowNames(*view), (QStringList{"Animals", "Basic Shapes 2"}));
    ASSERT_TRUE(view->selectedCategory());
    EXPECT_EQ(view->selectedCategory()->name, QStringLiteral("Animals"));
    EXPECT_EQ(view->libraryFace(), Face::grid);
    // The grid gathers the category's files and its descendants'.
    EXPECT_EQ(view->shownFiles().size(), 3);
    EXPECT_EQ(view->grid()->siteType(), SiteType::graphic);
    EXPECT_EQ(view->grid()->type(), ContentType::graphics);
    EXPECT_EQ(view->searchField()->placeholderText(), QStringLiteral("Search Graphics"));
    // The sidebar is between 100 and 200 wide.
    EXPECT_GE(view->categoryList()->width(), 100);
    EXPECT_LE(view->categoryList()->width(), 200);

    // An empty category.
    view->setSelectedCategory(find(view->library(), "Basic Shapes 2"));
    EXPECT_EQ(view->libraryFace(), Face::noGraphics);
    EXPECT_TRUE(shownTexts(*view).contains("No graphics in this category"));
}

TEST_F(GraphicsPickerViewTest, AnEmptyCatalogueAsksForACategory)
{
    serve("Graphics/ContentTree.xml", "<ContentTree></ContentTree>");
    auto view = show();
    EXPECT_TRUE(view->library().isEmpty());
    EXPECT_FALSE(view->selectedCategory());
    EXPECT_EQ(view->libraryFace(), Face::selectCategory);
    EXPECT_TRUE(shownTexts(*view).contains("Select a category"));
}

TEST_F(GraphicsPickerViewTest, AnUnparsableCatalogueShowsTheError)
{
    serve("Graphics/ContentTree.xml", "<ContentTree><category name=");
    auto view = show();
    EXPECT_TRUE(view->library().isEmpty());
    EXPECT_EQ(view->libraryFace(), Face::error);
    for (const char* text : {"Error loading content", "Failed to parse XML"})
        EXPECT_TRUE(shownTexts(*view).contains(text)) << qPrintable(shownTexts(*view).join(" | "));
}

TEST_F(GraphicsPickerViewTest, SearchNarrowsTheListAndTheGridButKeepsTheSelection)
{
    auto view = show();
    ASSERT_EQ(view->libraryFace(), Face::grid);
    const QUuid animals = view->selectedCategory()->id;

    view->setSearchText("ANIM");
    EXPECT_EQ(rowNames(*view), QStringList{"Animals"});
    // The grid keeps cells whose name or category path holds the text.
    EXPECT_EQ(view->shownFiles().size(), 3);
    EXPECT_EQ(view->libraryFace(), Face::grid);

    view->setSearchText("robin");
    EXPECT_EQ(names(view->filteredLibrary()), QStringList{"Animals"});
    EXPECT_EQ(names(view->filteredLibrary().first().children), QStringList{"Birds"});
    ASSERT_EQ(view->shownFiles().size(), 1);
    EXPECT_EQ(view->shownFiles().first().name, QStringLiteral("Robin.jpg"));

    // Nothing matches: the list is empty, the selection stays, the pane says so.
    view->setSearchText("zz");
    EXPECT_TRUE(rowNames(*view).isEmpty());
    ASSERT_TRUE(view->selectedCategory());
    EXPECT_EQ(view->selectedCategory()->id, animals);
    EXPECT_EQ(view->libraryFace(), Face::noResults);
    EXPECT_TRUE(shownTexts(*view).contains(QStringLiteral("No results for \"zz\" in any category")));
    // Several words find what holds them all; a word no cell of the category shown holds names it.
    view->setSearchText("animals robin");
    ASSERT_EQ(view->shownFiles().size(), 1);
    EXPECT_EQ(view->shownFiles().first().name, QStringLiteral("Robin.jpg"));
    view->setSearchText("r\u00f3bin");
    EXPECT_EQ(view->shownFiles().size(), 1);

    // The clear button empties it.
    view->searchField()->clearAction()->trigger();
    EXPECT_TRUE(view->searchText().isEmpty());
    EXPECT_EQ(rowNames(*view), (QStringList{"Animals", "Basic Shapes 2"}));
    EXPECT_EQ(view->libraryFace(), Face::grid);
}

TEST_F(GraphicsPickerViewTest, PreviewSizeStepsAndClamps)
{
    auto view = make();
    const auto steps = [&](double from, int minus, int plus) {
        view->setPreviewScale(from);
        for (int i = 0; i < minus; ++i)
            view->decreasePreviewSize();
        for (int i = 0; i < plus; ++i)
            view->increasePreviewSize();
        return view->previewScale();
    };
    EXPECT_DOUBLE_EQ(view->previewScale(), 1.0);
    EXPECT_DOUBLE_EQ(steps(1.0, 2, 0), 0.5);
    EXPECT_DOUBLE_EQ(steps(1.0, 3, 0), 0.5);
    EXPECT_DOUBLE_EQ(steps(1.0, 0, 12), 4.0);
    EXPECT_DOUBLE_EQ(steps(1.0, 0, 13), 4.0);
    EXPECT_DOUBLE_EQ(steps(3.9, 0, 1), 4.0);
    EXPECT_DOUBLE_EQ(steps(0.6, 1, 0), 0.5);
    EXPECT_DOUBLE_EQ(steps(0.6, 0, 1), 0.85);
    // The slider moves in hundredths and sizes the grid.
    view->slider()->setValue(237);
    EXPECT_DOUBLE_EQ(view->previewScale(), 2.37);
    EXPECT_DOUBLE_EQ(view->grid()->gridScale(), 2.37);
    view->increasePreviewSize();
    EXPECT_EQ(view->slider()->value(), 262);
}

// The panel is a third of the screen, down to its least width: there the
// bottom bar shows each control whole, none over another, "Preview Size"
// uncut beside its slider.
TEST_F(GraphicsPickerViewTest, TheBottomBarShowsEveryControlWholeDownToTheLeastWidth)
{
    auto view = show();
    QLabel* caption = nullptr;
    for (QLabel* label : view->findChildren<QLabel*>()) {
        if (label->text() == "Preview Size")
            caption = label;
    }
    ASSERT_TRUE(caption);
    QWidget* bar = caption->parentWidget();
    // The panel's width on screens 1200, 1440 and 1920 wide, and its least.
    for (const int width : {view->minimumWidth(), 400, 480, 640}) {
        SCOPED_TRACE(width);
        view->resize(width, 600);
        ASSERT_EQ(view->width(), width);
        QList<QWidget*> controls;
        for (QWidget* control : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (control->isVisible())
                controls << control;
        }
        // Help, smaller, the caption, the slider, larger, Cancel, Insert.
        ASSERT_EQ(controls.size(), 7);
        for (QWidget* control : controls) {
            const QString name = control->accessibleName().isEmpty() ? caption->text() : control->accessibleName();
            EXPECT_TRUE(bar->rect().contains(control->geometry())) << qPrintable(name);
            EXPECT_GE(control->width(), control->minimumSizeHint().width()) << qPrintable(name);
            for (QWidget* other : controls) {
                if (other != control) {
                    EXPECT_FALSE(control->geometry().intersects(other->geometry()))
                        << qPrintable(name) << " under " << qPrintable(other->accessibleName());
                }
            }
        }
        EXPECT_GE(caption->contentsRect().width(), caption->fontMetrics().horizontalAdvance(caption->text()));
        if (const QString shots = qEnvironmentVariable("QUILLORY_SCREENSHOT_DIR"); !shots.isEmpty())
            view->grab().save(QStringLiteral("%1/graphics-picker-%2.png").arg(shots).arg(width));
    }
}

TEST_F(GraphicsPickerViewTest, InsertFollowsTheSourceShown)
{
    auto view = show();
    ASSERT_EQ(view->libraryFace(), Face::grid);
    EXPECT_FALSE(view->canInsert());
    EXPECT_FALSE(view->insertButton()->isEnabled());
    EXPECT_TRUE(view->insertButton()->isDefault());

    // A file of Animals, then Birds chosen: Insert stays on and does nothing.
    selectFile(*view, "Cat.jpg");
    EXPECT_TRUE(view->canInsert());
    view->setSelectedCategory(find(view->library(), "Birds"));
    EXPECT_TRUE(view->insertButton()->isEnabled());
    QTest::mouseClick(view->insertButton(), Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_TRUE(inserts.isEmpty());
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(view->pendingInsertions(), 0);

    // Each other source follows its own field; a change of source clears the
    // Library's file and search. A source is chosen by a click or by a screen
    // reader's "Toggle", which checks the button without clicking it.
    view->setSearchText("cat");
    const struct {
        Segment source;
        std::function<void()> select;
        bool byAccessibleToggle;
    } sources[] = {
        {Segment::camera, [&] { view->setSelectedCapturedPhotoID(QUuid::createUuid()); }, false},
        {Segment::photos, [&] { view->setSelectedPhotoPath(folder.filePath("photo-1.jpg")); }, true},
        {Segment::computer, [&] { view->setSelectedComputerPath(folder.filePath("scan.png")); }, false},
    };
    for (const auto& row : sources) {
        QAbstractButton* button = view->sourceButtons()->button(int(row.source));
        if (row.byAccessibleToggle) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
            ASSERT_TRUE(accessible && accessible->actionInterface());
            accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        } else {
            button->click();
        }
        EXPECT_EQ(view->selectedSegment(), row.source);
        EXPECT_TRUE(view->sourcePage(row.source)->isVisibleTo(view.get())) << int(row.source);
        EXPECT_FALSE(view->canInsert()) << int(row.source);
        row.select();
        EXPECT_TRUE(view->canInsert()) << int(row.source);
        EXPECT_TRUE(view->insertButton()->isEnabled());
    }
    EXPECT_TRUE(view->searchText().isEmpty());
    EXPECT_FALSE(view->selectedFile());

    // Back to the Library: the list is kept, the pane asks for a category.
    view->setSelectedSegment(Segment::graphics);
    EXPECT_FALSE(view->canInsert());
    EXPECT_EQ(rowNames(*view), (QStringList{"Animals", "Basic Shapes 2"}));
    EXPECT_EQ(view->libraryFace(), Face::selectCategory);

    // The Computer source inserts its path at once and closes.
    view->setSelectedSegment(Segment::computer);
    view->insertSelectedItem();
    ASSERT_EQ(inserts.size(), 1);
    EXPECT_EQ(inserts[0].value("filePath").toString(), folder.filePath("scan.png"));
    EXPECT_EQ(inserts[0].value("contentType").value<ContentType>(), ContentType::graphics);
    EXPECT_EQ(closes, 1);
}

TEST_F(GraphicsPickerViewTest, ADoubleClickInsertsAndCloses)
{
    auto view = show();
    ASSERT_EQ(view->libraryFace(), Face::grid);
    ASSERT_TRUE(thumbtest::waitIdle(view->thumbnailManager()));
    // Cat is on disk already; Robin is not.
    writeFile(libraryFile("Graphics/Animals/Cat.jpg"), thumbtest::pngBytes(5, QSize(20, 20)));
    const int before = downloadRequests();

    ThumbnailGridView* grid = view->grid();
    const auto cellOf = [&](const QString& name) {
        ThumbnailGridModel& model = grid->gridModel();
        for (int row = 0; row < model.rowCount(); ++row) {
            if (model.index(row).data(ThumbnailGridModel::ItemRole).value<ThumbnailItem>().contentFile.name == name)
                return grid->visualRect(model.index(row)).center();
        }
        return QPoint(-1, -1);
    };
    // Another file selected first: the double-clicked one is inserted.
    selectFile(*view, "Robin.jpg");
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cellOf("Cat.jpg"));
    ASSERT_TRUE(spinUntil([&] { return closes == 1; }));
    ASSERT_EQ(inserts.size(), 1);
    EXPECT_EQ(inserts[0].value("filePath").toString(), libraryFile("Graphics/Animals/Cat.jpg"));
    EXPECT_EQ(inserts[0].value("contentType").value<ContentType>(), ContentType::graphics);
    EXPECT_EQ(inserts[0].value("siteType").value<SiteType>(), SiteType::graphic);
    EXPECT_EQ(downloadRequests(), before);

    // A missing file is fetched first, then inserted; the picker closes after.
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cellOf("Robin.jpg"));
    ASSERT_TRUE(spinUntil([&] { return closes == 2; }));
    ASSERT_EQ(inserts.size(), 2);
    EXPECT_EQ(inserts[1].value("filePath").toString(), libraryFile("Graphics/Animals/Birds/Robin.jpg"));
    EXPECT_TRUE(QFileInfo(libraryFile("Graphics/Animals/Birds/Robin.jpg")).isFile());
    EXPECT_EQ(downloadRequests(), before + 1);
}

// "Sun" dragged out of the picker's grid and dropped near the lower right of
// a page lands there, at the size Insert gives the same graphic: the
// picture's own (4 inches at 300 dpi), never its thumbnail's, whether its file
// is fetched while it is dragged or is there already; on A4 and Letter, upright
// and turned, and shrunk alike onto a page smaller than itself. A graphic
// whose picture cannot be downloaded lands nowhere, as Insert inserts nothing.
TEST_F(GraphicsPickerViewTest, ADroppedGraphicLandsWhereDroppedAtTheSizeInsertGivesIt)
{
    serve("Graphics/ContentTree.xml",
          R"(<ContentTree><category name="Graphics" path="" hascontent="yes">)"
          R"(<category name="Nature" path="Nature" hascontent="yes"><contentfile name="Sun.png"/>)"
          R"(<contentfile name="Moon.png"/></category>)"
          R"(</category></ContentTree>)");
    QImage picture(1200, 1200, QImage::Format_ARGB32);
    picture.fill(Qt::yellow);
    picture.setDotsPerMeterX(11811);
    picture.setDotsPerMeterY(11811);
    QByteArray pictureBytes;
    QBuffer pictureBuffer(&pictureBytes);
    pictureBuffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&pictureBuffer, "PNG"));
    // The picture at print size under the name an insertion asks for; its
    // thumbnail, a small picture of its own, in the thumbnail batches.
    serve("Graphics/Nature/Sun.jpg", pictureBytes);
    serve("Thumbnails/Graphics/Nature/Sun.jpg", thumbtest::pngBytes(7, QSize(128, 128)));
    // "Moon" has a thumbnail and no picture: its download fails.
    serve("Thumbnails/Graphics/Nature/Moon.jpg", thumbtest::pngBytes(8, QSize(128, 128)));

    WindowManager windows(center);
    EditorWindowManager editors(*root, windows);
    auto view = show();
    ASSERT_EQ(view->libraryFace(), Face::grid);
    ASSERT_TRUE(thumbtest::waitIdle(view->thumbnailManager()));
    ThumbnailGridView* grid = view->grid();
    ASSERT_EQ(grid->gridModel().rowCount(), 2);
    const auto cellOf = [&](const QString& name) {
        for (int row = 0; row < grid->gridModel().rowCount(); ++row) {
            if (grid->gridModel().item(row).contentFile.name == name)
                return grid->gridModel().index(row);
        }
        return QModelIndex();
    };
    ASSERT_TRUE(grid->gridModel().item(cellOf("Sun.jpg").row()).hasImage());
    ASSERT_TRUE(grid->gridModel().item(cellOf("Moon.jpg").row()).hasImage());

    constexpr double unitsPerInch = 4096;
    const struct {
        const char* page;
        double width;   // inches
        double height;
        double side;    // the graphic's, inches
    } pages[] = {{"A4 upright", 8.27, 11.69, 4.0},
                 {"Letter turned", 11.0, 8.5, 4.0},
                 {"a card of 4.25 × 5.5 inches", 4.25, 5.5, 4.0},
                 {"a label of 3 × 2 inches", 3.0, 2.0, 1.9}};
    bool fetchedWhileDragged = false;
    for (const auto& page : pages) {
        SCOPED_TRACE(page.page);
        const QString path = folder.filePath(QStringLiteral("%1.qmrf").arg(page.page));
        testeditor::writeDocument(
            path, testeditor::makeCard(1, 96, unitsPerInch, page.width * unitsPerInch, page.height * unitsPerInch));
        EditorWindowController* editor = editors.openEditor(path);
        ASSERT_TRUE(editor);
        editor->resize(1100, 900);
        editor->show();
        editor->document().settle(true);
        root->editing().panelState().updateKeyWindow(editor->windowHandle());
        const auto sites = [&] { return editor->document().handler().qmrfFile()->zedocument.greetingCard.panels[0].sites; };
        EditorCanvasView& canvas = editor->editorView()->mainContent().canvasView();
        const QSizeF canvasSize = editor->editorView()->mainContent().scene().canvasSize();
        ASSERT_FALSE(canvasSize.isEmpty());

        // Dragged from its cell and dropped at 80 % across and down the page,
        // as the window system delivers the drag.
        const QPoint at = canvas.mapFromScene(QPointF(canvasSize.width() * 0.8, canvasSize.height() * 0.8));
        const auto dragOnto = [&](const QString& name) {
            bool accepted = false;
            grid->cell().setDragRunner([&](QDrag& drag) {
                QDragEnterEvent enter(at, Qt::CopyAction, drag.mimeData(), Qt::LeftButton, {});
                QCoreApplication::sendEvent(canvas.viewport(), &enter);
                QDragMoveEvent move(at, Qt::CopyAction, drag.mimeData(), Qt::LeftButton, {});
                QCoreApplication::sendEvent(canvas.viewport(), &move);
                QDropEvent drop(at, Qt::CopyAction, drag.mimeData(), Qt::LeftButton, {});
                QCoreApplication::sendEvent(canvas.viewport(), &drop);
                accepted = drop.isAccepted();
                return drop.dropAction();
            });
            const QPoint from = grid->visualRect(cellOf(name)).center();
            QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, from);
            QMouseEvent pull(QEvent::MouseMove, QPointF(from + QPoint(30, 0)),
                             grid->viewport()->mapToGlobal(QPointF(from + QPoint(30, 0))), Qt::NoButton,
                             Qt::LeftButton, {});
            QCoreApplication::sendEvent(grid->viewport(), &pull);
            QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, from + QPoint(30, 0));
            return accepted;
        };
        if (!fetchedWhileDragged) {
            ASSERT_FALSE(QFileInfo(libraryFile("Graphics/Nature/Sun.jpg")).isFile()) << "fetched while dragged";
        }
        EXPECT_TRUE(dragOnto("Sun.jpg"));
        ASSERT_TRUE(spinUntil([&] { return sites().size() == 1; }));
        fetchedWhileDragged = true;

        // A graphic whose picture cannot be had leaves the page as it was:
        // its thumbnail never lands in its place.
        EXPECT_FALSE(dragOnto("Moon.jpg"));
        spinUntil([] { return false; }, 200);
        EXPECT_EQ(sites().size(), 1);

        // The same graphic inserted with Insert.
        selectFile(*view, "Sun.jpg");
        QTest::mouseClick(view->insertButton(), Qt::LeftButton);
        ASSERT_TRUE(spinUntil([&] { return sites().size() == 2; }));

        const auto dropped = sites()[0].placement;
        const auto inserted = sites()[1].placement;
        EXPECT_NEAR(inserted.length, page.side * unitsPerInch, 1.0);
        EXPECT_NEAR(inserted.breadth, page.side * unitsPerInch, 1.0);
        EXPECT_EQ(dropped.length, inserted.length);
        EXPECT_EQ(dropped.breadth, inserted.breadth);
        EXPECT_EQ(sites()[0].miscGraphicName, sites()[1].miscGraphicName);
        // Its centre where it was dropped (a pivot counts from the page's
        // centre), within a pixel of the view; the inserted one's at the centre.
        const double pixel = page.width * unitsPerInch / canvasSize.width();
        EXPECT_NEAR(dropped.pivot.x, 0.3 * page.width * unitsPerInch, 2 * pixel);
        EXPECT_NEAR(dropped.pivot.y, 0.3 * page.height * unitsPerInch, 2 * pixel);
        EXPECT_EQ(inserted.pivot.x, 0.0);
        EXPECT_EQ(inserted.pivot.y, 0.0);
    }
}

TEST_F(GraphicsPickerViewTest, AFailedDownloadKeepsThePickerOpenWithTheAlert)
{
    auto view = show();
    ASSERT_EQ(view->libraryFace(), Face::grid);
    ASSERT_TRUE(thumbtest::waitIdle(view->thumbnailManager()));
    setFaults([](ContentServer::Faults& f) { f.failPaths.insert("Graphics/Animals/Dogs/Puppies/Puppy.jpg"); });
    // Insert with the selected file: its path is found below the selected category.
    selectFile(*view, "Puppy.jpg");
    view->insertSelectedItem();
    EXPECT_EQ(view->pendingInsertions(), 1);
    ASSERT_TRUE(spinUntil([&] { return !alerts.isEmpty(); }));
    EXPECT_EQ(alerts[0].title, QStringLiteral("Cannot Insert Picture"));
    EXPECT_EQ(alerts[0].text, QStringLiteral("The picture \"Puppy.jpg\" could not be inserted."));
    EXPECT_FALSE(alerts[0].reason.isEmpty());
    QTest::qWait(50);
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(inserts.isEmpty());
    EXPECT_TRUE(view->insertButton()->isEnabled());
    // The request named the path below the selected category.
    EXPECT_EQ(server->requests().last().paths, QStringList{"Graphics/Animals/Dogs/Puppies/Puppy.jpg"});
}

TEST_F(GraphicsPickerViewTest, RequiredFilesArrivingWhileAnotherSourceIsShownLoadOnReturn)
{
    auto view = make();
    view->setSelectedSegment(Segment::photos);
    view->show();
    QTest::qWait(20);
    EXPECT_TRUE(view->library().isEmpty());
    downloadRequiredFiles();
    QTest::qWait(20);
    EXPECT_TRUE(view->library().isEmpty());
    EXPECT_FALSE(view->isLoadingLibrary());
    view->setSelectedSegment(Segment::graphics);
    ASSERT_TRUE(spinUntil([&] { return !view->library().isEmpty(); }));
    EXPECT_EQ(view->selectedCategory()->name, QStringLiteral("Animals"));
}

TEST_F(GraphicsPickerViewTest, CameraSessionAndHelpAndAccessibleNames)
{
    auto view = make();
    QList<bool> sessions;
    QObject::connect(view.get(), &GraphicsPickerView::cameraSessionRequested,
                     [&](bool running) { sessions << running; });
    view->setSelectedSegment(Segment::camera);
    view->setSelectedSegment(Segment::graphics);
    view->setSelectedSegment(Segment::camera);
    view->setSelectedSegment(Segment::computer);
    view->show();
    view->hide();
    // Library leaves the session as it was; the panel closing stops it.
    EXPECT_EQ(sessions, (QList<bool>{true, true, false, false}));

    // The help button opens the graphics topic once.
    QAbstractButton* help = nullptr;
    for (QAbstractButton* button : view->findChildren<QAbstractButton*>()) {
        if (button->accessibleName() == QLatin1String("Open Help"))
            help = button;
    }
    ASSERT_TRUE(help);
    help->click();
    EXPECT_EQ(helpAnchors, QStringList{"graphics"});

    QStringList accessible;
    for (QWidget* widget : view->findChildren<QWidget*>())
        accessible << widget->accessibleName();
    for (const char* name : {"Content Source", "Insert Graphics", "Camera", "Photos", "Computer",
                             "Open Help", "Decrease preview size", "Increase preview size", "Preview item size",
                             "Insert selected file", "Categories"})
        EXPECT_TRUE(accessible.contains(QString::fromUtf8(name))) << name;
    EXPECT_EQ(view->searchField()->clearAction()->text(), QStringLiteral("Clear search text"));

    // The four sources are buttons named as they read, the one shown
    // pressed; a screen reader's Press or Toggle shows its source.
    view->setSelectedSegment(Segment::graphics);
    QStringList sources;
    QAccessibleInterface* photos = nullptr;
    for (QToolButton* button : view->findChildren<QToolButton*>()) {
        QAccessibleInterface* source = QAccessible::queryAccessibleInterface(button);
        if (!button->isCheckable() || !source)
            continue;
        const QString name = source->text(QAccessible::Name);
        sources << name;
        EXPECT_EQ(name, button->text());
        EXPECT_EQ(source->role(), QAccessible::Button) << name.toStdString();
        EXPECT_TRUE(source->state().checkable) << name.toStdString();
        EXPECT_EQ(source->state().checked, name == QLatin1String("Insert Graphics")) << name.toStdString();
        if (name == QLatin1String("Photos"))
            photos = source;
    }
    EXPECT_EQ(sources, (QStringList{"Insert Graphics", "Camera", "Photos", "Computer"}));
    ASSERT_TRUE(photos && photos->actionInterface());
    photos->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(view->selectedSegment(), Segment::photos);
    EXPECT_TRUE(photos->state().checked);
}

TEST_F(GraphicsPickerViewTest, CancelEscapeAndTheCloseKeyCloseWithoutInserting)
{
    auto view = show();
    ASSERT_EQ(view->libraryFace(), Face::grid);
    selectFile(*view, "Robin.jpg");
    QPushButton* cancel = nullptr;
    for (QPushButton* button : view->findChildren<QPushButton*>()) {
        if (button->accessibleName() == QLatin1String("Cancel"))
            cancel = button;
    }
    ASSERT_TRUE(cancel);
    EXPECT_TRUE(cancel->isVisible());
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_EQ(closes, 1);

    // Escape from wherever the focus is: the search field, the grid.
    for (QWidget* focus : {static_cast<QWidget*>(view->searchField()), static_cast<QWidget*>(view->grid())}) {
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_Escape);
    }
    EXPECT_EQ(closes, 3);
    // The window has no menu bar: its Close key is the view's.
    QTest::keyClick(view->searchField(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(closes, 4);
    QTest::qWait(20);
    EXPECT_TRUE(inserts.isEmpty());
}

// The keyboard alone in the picker: Tab runs from the chosen source through
// the Library's search, categories and grid to the bottom bar (the bar is
// made before the pages), each stop ringed; an arrow key chooses a graphic,
// Return on a focused Cancel cancels and Return elsewhere inserts.
TEST_F(GraphicsPickerViewTest, TheKeyboardAloneReachesEveryControlChoosesAndInserts)
{
    auto view = show();
    ASSERT_EQ(view->libraryFace(), Face::grid);
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    QTRY_VERIFY(view->grid()->gridModel().rowCount() > 0);
    auto* ring = view->findChild<FocusRing*>();
    ASSERT_TRUE(ring);

    view->sourceButtons()->button(int(Segment::graphics))->setFocus(Qt::TabFocusReason);
    const QString category = view->selectedCategory()->name;
    // The sources are one stop, the chosen one (the arrow keys choose another).
    EXPECT_EQ(tabStops(9), (QStringList{"Search Graphics", category, "Graphics", "Open Help", "Decrease preview size",
                                        "Preview item size", "Increase preview size", "Cancel", "Insert Graphics"}));
    EXPECT_EQ(tabStops(1, false), QStringList{"Cancel"});
    EXPECT_EQ(ring->target(), view->cancelButton());
    EXPECT_TRUE(ring->isVisible());

    view->grid()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(ring->target(), view->grid());
    EXPECT_FALSE(view->insertButton()->isEnabled());
    QTest::keyClick(view->grid(), Qt::Key_Right);
    ASSERT_TRUE(view->selectedFile());
    EXPECT_EQ(view->grid()->gridModel().rowOf(view->selectedFile()->id), 0);
    EXPECT_TRUE(view->insertButton()->isEnabled());

    view->cancelButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view->cancelButton(), Qt::Key_Return);
    QTRY_COMPARE(closes, 1);
    EXPECT_TRUE(inserts.isEmpty());

    view->grid()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view->grid(), Qt::Key_Return);
    QTRY_COMPARE(inserts.size(), 1);
}

TEST_F(GraphicsPickerViewTest, SourcePagesCanBeInstalled)
{
    auto view = make();
    EXPECT_TRUE(qobject_cast<PlaceholderView*>(view->sourcePage(Segment::photos)));
    auto* page = new QLabel("photos page");
    view->setSelectedSegment(Segment::photos);
    view->setSourcePage(Segment::photos, page);
    EXPECT_EQ(view->sourcePage(Segment::photos), page);
    view->show();
    EXPECT_TRUE(page->isVisible());
}

} // namespace
