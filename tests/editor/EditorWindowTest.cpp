#include "EditorWindowFixture.h"

#include "platform/LastFolders.h"
#include "Alerts.h"
#include "TestFiles.h"

#include "app/AppDelegate.h"
#include "app/AppMenus.h"
#include "app/AppServices.h"
#include "app/EditorWindowEnvironment.h"
#include "app/EditorWindowManager.h"
#include "app/WindowManager.h"
#include "browsers/GraphicsPickerView.h"
#include "editing/EditingServices.h"
#include "editing/EditorWrapper.h"
#include "editing/MenuState.h"
#include "editing/NotificationNames.h"
#include "editing/PanelStateManager.h"
#include "editing/QMRFFileHandler.h"
#include "editing/SitePositionManager.h"
#include "editing/SiteSelectionManager.h"
#include "editor/EditorBottomBar.h"
#include "editor/RulerView.h"
#include "canvas/CanvasScene.h"
#include "canvas/HandleItems.h"
#include "canvas/SiteItem.h"
#include "canvas/TextEditing.h"
#include "canvas/TextEditorItem.h"
#include "text/TextFormatting.h"
#include "editor/EditorCanvasView.h"
#include "editor/EditorDocument.h"
#include "editor/EditorFileDialogs.h"
#include "editor/EditorMainContentView.h"
#include "export/JpegExport.h"
#include "editor/SiteStatsOverlayView.h"
#include "canvas/PageSource.h"
#include "canvas/PanelContent.h"
#include "export/PdfExporter.h"
#include "printing/PdfPrintBackend.h"
#include "printing/PrintFlow.h"
#include "printing/PrintTipWindowController.h"
#include "editor/EditorToolbar.h"
#include "editor/EditorToolbarItems.h"
#include "editor/EditorToolbarState.h"
#include "editor/EditorView.h"
#include "editor/EditorWindowController.h"
#include "editor/ThumbnailView.h"
#include "library/BackupService.h"
#include "library/ContentType.h"
#include "library/DataHelper.h"
#include "library/LibraryServices.h"
#include "library/ThumbnailItem.h"
#include "library/NotificationNames.h"
#include "library/SiteArtwork.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsStore.h"
#include "Screenshot.h"
#include "FileDialogAnswer.h"
#include "WaitFor.h"

#include <QAbstractButton>
#include <QProgressBar>
#include <QApplication>
#include <QMainWindow>
#include <QGraphicsSceneMouseEvent>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMutex>
#include <QScrollArea>
#include <QScrollBar>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <future>
#include <optional>

using namespace testeditor;

namespace {

QAbstractButton* buttonNamed(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

using testwait::waitFor;

// The file dialogs as a test answers them: each records what it was asked.
class ScriptedDialogs : public EditorFileDialogs {
public:
    std::optional<QString> chooseSaveFile(QWidget* window, const QString& title, const QString& message,
                                          const QString& folder, const QString& name, const QString&) override
    {
        asked << Asked{window, title, message, folder, name};
        return answer;
    }
    bool confirmRevert(QWidget*, const QString& designName) override
    {
        revertAsked << designName;
        return revert;
    }
    bool confirmReplace(QWidget*, const QString& question, const QString&) override
    {
        replaceAsked << question;
        return replace;
    }

    struct Asked {
        QWidget* window;
        QString title, message, folder, name;
    };
    QList<Asked> asked;
    std::optional<QString> answer;
    QStringList revertAsked;
    bool revert = false;
    QStringList replaceAsked;
    bool replace = false;
};

} // namespace

// The shared editor fixture, counting the beeps and answering the file
// dialogs from a script.
class EditorWindowTest : public EditorWindowFixture {
protected:
    void SetUp() override
    {
        EditorWindowFixture::SetUp();
        ASSERT_TRUE(editors);
        editors->setFileDialogs(&dialogs);
    }

    void configure(AppServices::Options& options) override { options.beep = [this] { ++beeps; }; }

    // Until what the last step set going is done, rather than a while: each
    // open window's document has done its queued and background work and its
    // canvas is built, and the events posted meanwhile are handled (deferred
    // deletions too). A timer set to go off later is not waited for.
    void settled()
    {
        for (const QPointer<EditorWindowController>& window : editors->editorWindows()) {
            if (!window)
                continue;
            window->document().settle(true);
            EXPECT_TRUE(waitFor([&] { return !window || !window->editorView()->mainContent().scene().isBuilding(); }));
        }
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    // Opens `path` in a window and waits for the document, its pictures and
    // thumbnails.
    EditorWindowController* open(const QString& path)
    {
        EditorWindowController* window = editors->openEditor(path);
        if (!window)
            return nullptr;
        window->document().settle(true);
        settled();
        return window;
    }

    // A card of `sites` sites on one page opened and shown, once its page is
    // built; none when it could not be had.
    EditorWindowController* openBuiltLargePage(int sites)
    {
        EditorWindowController* window = open(write("big.qmrf", makeCard(1, 300, 1000, 5000, 7000, sites)));
        if (!window)
            return nullptr;
        window->show();
        const CanvasScene& scene = window->editorView()->mainContent().scene();
        if (!waitFor([&] { return window->document().handler().qmrfFile() && !scene.isBuilding(); }))
            return nullptr;
        return window;
    }

    // `path` opened in the key, active window, with a new text on its first
    // page; the window or the text's id is missing when it could not be had.
    struct NewText {
        EditorWindowController* window = nullptr;
        std::optional<QString> id;
    };
    NewText openWithNewText(const QString& path)
    {
        NewText opened;
        opened.window = open(path);
        if (!opened.window)
            return opened;
        makeKey(opened.window);
        QApplication::setActiveWindow(opened.window);
        opened.id = opened.window->document().insertNewText(0, QStringLiteral("Helvetica"));
        settled();
        return opened;
    }

    // Marks the document edited with one step on the window's own stack.
    void edit(EditorWindowController* window)
    {
        EditorDocument& document = window->document();
        ASSERT_TRUE(document.handler().moveSite(QStringLiteral("site-0-0"), 10, 10, &document.undoStack()));
        settled();
    }

    // The sites of page `page` of the window's document.
    static qsizetype siteCount(EditorWindowController* window, int page = 0)
    {
        const auto& document = window->document().handler().qmrfFile();
        return document ? document->zedocument.greetingCard.panels[page].sites.size() : -1;
    }

    int beeps = 0;
    ScriptedDialogs dialogs;

    // Opens a calendar of a kind this program does not know and waits for
    // the alert that says so; `window` stays null when it does not open.
    void openWeeklyCalendar(EditorWindowController*& window)
    {
        QMRFFile weekly = makeCard(1, 300, 1000, 5000, 7000, 1);
        weekly.zedocument.calendarSetup =
            QMRFFile::CalendarSetup{QStringLiteral("weekly"), {}, QStringLiteral("2027-05")};
        window = open(write("weekly.qmrf", weekly));
        ASSERT_TRUE(window);
        window->document().settle(true);
        ASSERT_TRUE(waitFor([] { return !alerts("Calendar Cannot Be Drawn").isEmpty(); }));
    }
};

TEST_F(EditorWindowTest, FourPanelCardOpensInItsOwnWindow)
{
    const QString path = write("card.qmrf", makeCard(5, 300, 1000, 5000, 7000, 1));
    EditorWindowController* window = open(path);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->designName(), QStringLiteral("Untitled"));
    EXPECT_EQ(window->accessibleName(), QStringLiteral("card"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("card[*]"));
    EXPECT_EQ(window->size(), QSize(1024, 800));
    EXPECT_EQ(window->minimumSize(), QSize(800, 600));
    EXPECT_TRUE(editors->editorWindows().contains(QStringLiteral("Untitled")));

    EditorView* view = window->editorView();
    ASSERT_TRUE(view);
    ASSERT_TRUE(waitFor([&] { return view->pageTiles().size() == 5; }));
    QStringList names;
    for (ThumbnailView* tile : view->pageTiles())
        names << tile->accessibleName();
    // Five pages make no folded card: its pages go by their numbers.
    EXPECT_EQ(names, (QStringList{"Page 1", "Page 2", "Page 3", "Page 4", "Page 5"}));
    EXPECT_EQ(view->physicalCanvasSize(), QSizeF(1500, 2100));
    EditorBottomBar& bar = view->mainContent().bottomBar();
    EXPECT_EQ(bar.statusLabel()->text(), QStringLiteral("W: 5.0 \" × H: 7.0 \" (1500×2100px) @ 300 DPI"));
    settings->setString(QStringLiteral("measurements"), QStringLiteral("Centimiters"));
    view->calculatePhysicalCanvasSize();
    EXPECT_EQ(bar.statusLabel()->text(), QStringLiteral("W: 12.7 cm × H: 17.8 cm (1500×2100px) @ 300 DPI"));
    // The page frame: zoom × size and a pixel a side.
    const double zoom = view->zoom();
    EXPECT_EQ(view->mainContent().pageFrameSize(), QSizeF(1500 * zoom + 2, 2100 * zoom + 2));

    // Choosing a tile shows its page and tells the menus, this being the key editor.
    makeKey(window);
    QTest::mouseClick(view->pageTiles()[2], Qt::LeftButton);
    EXPECT_EQ(view->selectedPage(), 2);
    EXPECT_TRUE(view->pageTiles()[2]->isSelected());
    EXPECT_EQ(root->editing().menuState().currentPage(), 2);
    EXPECT_EQ(root->editing().menuState().totalPages(), 5);

    // A second window takes the next name; a closed window's frame is kept.
    EditorWindowController* second = open(write("other.qmrf", makeCard(1, 300, 1000, 5000, 7000, 1)));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->designName(), QStringLiteral("Untitled 2"));
    QSignalSpy closedDocument(window, &EditorWindowController::documentClosed);
    window->close();
    EXPECT_EQ(closedDocument.count(), 1);
    EXPECT_FALSE(editors->editorWindows().contains(QStringLiteral("Untitled")));
    EXPECT_TRUE(settings->contains(EditorWindowController::frameKey(path)));
    EXPECT_EQ(editors->nextWindowName(), QStringLiteral("Untitled"));
}

TEST_F(EditorWindowTest, LetterPageAtFullSizeShowsItsPixels)
{
    EditorWindowController* window = open(write("letter.qmrf", makeCard(1, 72, 1000, 612, 792)));
    ASSERT_TRUE(window);
    // Opened, the page is fitted into the visible area of the scroll view as shown.
    EditorView* view = window->editorView();
    EXPECT_EQ(view->scrollViewSize(), QSizeF(view->mainContent().canvasView().size()));
    EXPECT_GT(view->scrollViewSize().height(), 500);
    EXPECT_DOUBLE_EQ(view->zoom(), EditorZoom::zoomToFit({612, 792}, view->scrollViewSize()));
    window->resize(1400, 1100);
    window->show();
    settled();
    view->setZoom(1.0);
    settled();
    EditorCanvasView& canvas = view->mainContent().canvasView();
    ASSERT_GE(canvas.viewport()->height(), 794);
    const QImage shot = canvas.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int left = shot.width(), right = -1, top = shot.height(), bottom = -1;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            if (shot.pixel(x, y) == qRgb(255, 255, 255)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    const qreal ratio = shot.devicePixelRatio();
    EXPECT_EQ((right - left + 1) / ratio, 612);
    EXPECT_EQ((bottom - top + 1) / ratio, 792);
    // Smaller than the viewport: centred.
    EXPECT_NEAR((left + right) / 2.0, shot.width() / 2.0, 2.0);
}

// At the window's least width the bottom bar still shows everything: in
// centimetres and inches, with the page's text or a selection's read-out,
// each text is whole or cut short with "…" (the whole text then its tooltip
// and name), nothing overlaps and the zoom's percentage stands clear of the
// slider.
TEST_F(EditorWindowTest, AtTheLeastWidthTheBottomBarCutsNothingShort)
{
    EditorWindowController* window = open(write("card.qmrf", makeCard(4, 96, 1000, 4250, 5500, 1)));
    ASSERT_TRUE(window);
    window->resize(EditorWindowController::minimumContentSize);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_EQ(window->width(), EditorWindowController::minimumContentSize.width());
    EditorView* view = window->editorView();
    EditorBottomBar& bar = view->mainContent().bottomBar();
    const auto frameIn = [&](const QWidget* w) { return QRect(w->mapTo(&bar, QPoint(0, 0)), w->size()); };

    for (const char* unit : {"Centimiters", "Inches"}) {
        settings->setString(QStringLiteral("measurements"), QString::fromLatin1(unit));
        view->refreshMeasurements();
        for (const bool selected : {false, true}) {
            SCOPED_TRACE(std::string(unit) + (selected ? ", a selection" : ", the page"));
            root->editing().selectionManager().restoreSelection(
                selected ? QSet<QString>{QStringLiteral("site-0-0")} : QSet<QString>{});
            ASSERT_TRUE(waitFor([&] { return bar.showsSelectionStats() == selected; }));
            settled();
            QList<QWidget*> shown;
            for (QLabel* label : bar.findChildren<QLabel*>()) {
                if (!label->isVisibleTo(&bar) || label->text().isEmpty())
                    continue;
                shown << label;
                const bool whole = label->width() >= label->sizeHint().width();
                EXPECT_TRUE(whole || label->toolTip() == label->text()) << qPrintable(label->text());
                EXPECT_EQ(label->accessibleName().isEmpty() ? label->text() : label->accessibleName(), label->text());
            }
            EXPECT_GE(shown.size(), selected ? 4 : 2);
            shown << bar.zoomPicker() << bar.zoomOutButton() << bar.zoomSlider() << bar.zoomInButton();
            std::sort(shown.begin(), shown.end(),
                      [&](QWidget* a, QWidget* b) { return frameIn(a).left() < frameIn(b).left(); });
            for (qsizetype i = 0; i < shown.size(); ++i) {
                const QRect frame = frameIn(shown[i]);
                EXPECT_TRUE(bar.rect().contains(frame)) << qPrintable(shown[i]->accessibleName());
                if (i > 0) {
                    EXPECT_GT(frame.left(), frameIn(shown[i - 1]).right())
                        << qPrintable(shown[i - 1]->accessibleName() + " / " + shown[i]->accessibleName());
                }
            }
            QLabel* percentage = bar.zoomPercentage();
            const int textLeft = frameIn(percentage).center().x()
                                 - percentage->fontMetrics().horizontalAdvance(percentage->text()) / 2;
            EXPECT_GE(textLeft - frameIn(bar.zoomSlider()).right(), 6) << qPrintable(percentage->text());
        }
    }
    if (const QString shots = qEnvironmentVariable("QUILLORY_SCREENSHOT_DIR"); !shots.isEmpty())
        window->grab().save(shots + "/editor-least-width.png");
}

TEST_F(EditorWindowTest, AtTheDefaultWidthTheBottomBarAndThePageTilesFit)
{
    EditorWindowController* window = open(write("card.qmrf", makeCard(5, 300, 1000, 5000, 7000, 1)));
    ASSERT_TRUE(window);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_EQ(window->width(), 1024);
    EditorView* view = window->editorView();
    EditorBottomBar& bar = view->mainContent().bottomBar();

    // The fit lies between the picker's rows: the box shows it all the same.
    ASSERT_EQ(bar.zoomPicker()->currentIndex(), -1);
    EXPECT_EQ(bar.zoomPicker()->placeholderText(), bar.zoomPercentage()->text());
    EXPECT_TRUE(bar.zoomPercentage()->text().endsWith('%'));

    // The longest read-out (centimetres), beside the rulers: every text of
    // the bar whole, every control inside it.
    settings->setString(QStringLiteral("measurements"), QStringLiteral("Centimiters"));
    view->refreshMeasurements();
    root->editing().panelState().setShowRulers(true);
    root->editing().selectionManager().restoreSelection({QStringLiteral("site-0-0")});
    ASSERT_TRUE(waitFor([&] { return bar.showsSelectionStats(); }));
    settled();
    int texts = 0;
    for (QLabel* label : bar.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&bar) || label->text().isEmpty())
            continue;
        ++texts;
        EXPECT_GE(label->width(), label->sizeHint().width()) << qPrintable(label->text());
        EXPECT_TRUE(bar.rect().contains(QRect(label->mapTo(&bar, QPoint(0, 0)), label->size())))
            << qPrintable(label->text());
    }
    EXPECT_EQ(texts, 4); // the kind, the pivot, the size and the zoom's percentage
    for (QWidget* control : std::initializer_list<QWidget*>{bar.zoomPicker(), bar.zoomSlider(), bar.zoomInButton()})
        EXPECT_TRUE(bar.rect().contains(QRect(control->mapTo(&bar, QPoint(0, 0)), control->size())))
            << qPrintable(control->accessibleName());
    // A grab for the eye, when QUILLORY_SCREENSHOT_DIR names a folder.
    if (const QString shots = qEnvironmentVariable("QUILLORY_SCREENSHOT_DIR"); !shots.isEmpty())
        window->grab().save(shots + "/editor-1024.png");
    root->editing().panelState().setShowRulers(false);

    // The page list scrolls, and each picture with its outline stays left of
    // the scroll bar.
    QScrollArea* list = nullptr;
    for (QScrollArea* area : window->findChildren<QScrollArea*>()) {
        if (area->accessibleName() == QLatin1String("Page List"))
            list = area;
    }
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->verticalScrollBar()->isVisible());
    for (ThumbnailView* tile : view->pageTiles()) {
        const QRect frame = tile->pictureFrame().adjusted(-1, -1, 1, 1);
        const QRect shown(tile->mapTo(list->viewport(), frame.topLeft()), frame.size());
        EXPECT_LE(shown.right(), list->viewport()->width() - 1) << qPrintable(tile->title());
        EXPECT_GE(shown.left(), 0) << qPrintable(tile->title());
    }
}

namespace {

// Keeps a widget from hearing that its font changed.
class FontChangeUnheard : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::FontChange; }
};

} // namespace

// A tile keeps its caption's height per width and its shadow per frame size:
// a narrower tile wraps its caption again, and the shadow still lies round
// the frame, darker below it than at its side, the frame itself white.
TEST(PageTileTest, CaptionHeightFollowsWidthAndShadowLiesUnderFrame)
{
    ThumbnailView tile(QImage(), QStringLiteral("Inside Right of a card with a long page name"), 1.25);
    const int wide = tile.heightForWidth(240);
    const int narrow = tile.heightForWidth(60);
    EXPECT_GT(narrow, wide);
    EXPECT_EQ(tile.heightForWidth(240), wide);

    // A caption spaced far wider, which the tile is not told of: a height
    // kept is the one measured before; told, it measures again.
    QFont spaced = tile.font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 12);
    {
        FontChangeUnheard unheard;
        tile.installEventFilter(&unheard);
        tile.setFont(spaced);
        EXPECT_EQ(tile.heightForWidth(240), wide) << "measured again: the height is not kept";
        tile.removeEventFilter(&unheard);
    }
    QEvent changed(QEvent::FontChange);
    QCoreApplication::sendEvent(&tile, &changed);
    EXPECT_GT(tile.heightForWidth(240), wide);
    tile.setFont(QFont());

    for (const int width : {132, 90}) {
        tile.resize(width, tile.heightForWidth(width));
        const QImage shot = tile.grab().toImage();
        const QRect frame = tile.pictureFrame();
        const int x = frame.center().x();
        const QColor inside = shot.pixelColor(x, frame.center().y());
        const QColor below = shot.pixelColor(x, frame.bottom() + 3);
        const QColor beside = shot.pixelColor(0, frame.center().y());
        EXPECT_EQ(inside, QColor(Qt::white)) << width;
        EXPECT_LT(below.lightness(), beside.lightness()) << width;
    }
}

TEST_F(EditorWindowTest, ZoomControlsKeepTheirRanges)
{
    EditorWindowController* window = open(write("card.qmrf", makeCard(1, 300, 1000, 5000, 7000, 1)));
    ASSERT_TRUE(window);
    EditorView* view = window->editorView();
    EditorBottomBar& bar = view->mainContent().bottomBar();
    EXPECT_EQ(bar.zoomPicker()->accessibleName(), QStringLiteral("Zoom Level Selector"));
    EXPECT_EQ(bar.zoomPicker()->toolTip(), QStringLiteral("Select a predefined zoom level"));
    EXPECT_EQ(bar.zoomSlider()->accessibleName(), QStringLiteral("Zoom Slider"));
    EXPECT_EQ(bar.zoomInButton()->toolTip(), QStringLiteral("Increase canvas zoom level"));
    EXPECT_EQ(bar.zoomOutButton()->toolTip(), QStringLiteral("Decrease canvas zoom level"));
    EXPECT_EQ(bar.zoomPicker()->count(), 12);
    EXPECT_EQ(bar.zoomPicker()->itemText(11), QStringLiteral("1600%"));

    int announcements = 0;
    QObject context;
    center.addObserver(NotificationNames::requestZoomChanged, &context, [&](const Notification&) { ++announcements; });

    // 1600 % lies beyond the slider, which must not clamp it; Zoom In then gives 4.
    bar.zoomPicker()->activated(11);
    EXPECT_DOUBLE_EQ(view->zoom(), 16.0);
    EXPECT_EQ(bar.zoomSlider()->value(), 400);
    EXPECT_EQ(bar.zoomPercentage()->text(), QStringLiteral("1600%"));
    EXPECT_EQ(announcements, 1);
    bar.zoomInButton()->click();
    EXPECT_DOUBLE_EQ(view->zoom(), 4.0);

    view->setZoom(0.9995);
    EXPECT_EQ(bar.zoomPicker()->currentText(), QStringLiteral("100%"));
    view->setZoom(0.998);
    EXPECT_EQ(bar.zoomPicker()->currentIndex(), -1);
    EXPECT_EQ(bar.zoomPicker()->placeholderText(), QStringLiteral("99%"));
    view->setZoom(0.333);
    EXPECT_EQ(bar.zoomPercentage()->text(), QStringLiteral("33%"));

    bar.zoomSlider()->setValue(150);
    EXPECT_DOUBLE_EQ(view->zoom(), 1.5);
    EXPECT_EQ(bar.zoomPicker()->currentText(), QStringLiteral("150%"));

    // The page group follows the zoom.
    EXPECT_EQ(view->mainContent().pageFrameSize(), QSizeF(1500 * 1.5 + 2, 2100 * 1.5 + 2));
    EXPECT_EQ(view->mainContent().canvasView().sceneRect(), QRectF(-1, -1, 1500 * 1.5 + 2, 2100 * 1.5 + 2));

    // The adjustment after a save comes in the user information, for this window only.
    center.post(NotificationNames::preserveCanvasSizeAfterSave,
                {{QStringLiteral("zoomAdjustment"), 0.05}, {QStringLiteral("objectScaleAdjustment"), 1.0}},
                &window->document().handler());
    settled();
    EXPECT_DOUBLE_EQ(view->zoom(), 0.1);
    center.post(NotificationNames::preserveCanvasSizeAfterSave, {{QStringLiteral("zoomAdjustment"), 2.0}});
    settled();
    EXPECT_DOUBLE_EQ(view->zoom(), 0.1);
}

TEST_F(EditorWindowTest, UnsavedChangesSheet)
{
    const QString path = write("card.qmrf", makeCard(1, 300, 1000, 5000, 7000, 1));
    EditorWindowController* window = open(path);
    ASSERT_TRUE(window);
    window->show();
    edit(window);
    ASSERT_TRUE(window->isWindowModified());
    QSignalSpy closedDocument(window, &EditorWindowController::documentClosed);

    // Cancel keeps everything.
    window->close();
    QMessageBox* sheet = window->unsavedChangesSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->text(), QStringLiteral("Do you want to save the changes made to the document \"card\"?"));
    EXPECT_EQ(sheet->informativeText(), QStringLiteral("Your changes will be lost if you don't save them."));
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    ASSERT_TRUE(buttonNamed(sheet, "Save") && buttonNamed(sheet, "Cancel") && buttonNamed(sheet, "Don't Save"));
    buttonNamed(sheet, "Cancel")->click();
    settled();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_TRUE(editors->editorWindows().contains("Untitled"));

    // A write that fails says so; window, mark and file stay.
    const QByteArray before = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    ASSERT_TRUE(QDir().rename(folder.path() + "/card.qmrf", folder.path() + "/card.keep"));
    ASSERT_TRUE(QDir().mkpath(path)); // a folder where the file was: it cannot be written over
    window->close();
    buttonNamed(window->unsavedChangesSheet(), "Save")->click();
    ASSERT_TRUE(waitFor([] { return !alerts("Save Failed").isEmpty(); }));
    QMessageBox* failed = alerts("Save Failed").first();
    EXPECT_EQ(failed->text(), QStringLiteral("The document \"card\" could not be saved."));
    EXPECT_FALSE(failed->informativeText().isEmpty());
    settled();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindowModified());
    failed->close();
    ASSERT_TRUE(QDir(path).removeRecursively());
    ASSERT_TRUE(QDir().rename(folder.path() + "/card.keep", path));

    // Save writes and closes 0.3 s later, without closing the document.
    window->close();
    buttonNamed(window->unsavedChangesSheet(), "Save")->click();
    QPointer<EditorWindowController> guard(window);
    EXPECT_TRUE(guard && guard->isVisible());
    ASSERT_TRUE(waitFor([&] { return !guard || !guard->isVisible(); }));
    EXPECT_EQ(closedDocument.count(), 0);
    EXPECT_FALSE(editors->editorWindows().contains("Untitled"));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_NE(written.readAll(), before);
}

namespace {

// A one-page card written into the library's "Layouts/Cards" folder; empty
// when there is no library folder.
QString libraryDesign(const QString& name)
{
    const std::optional<QString> library = BackupService::backupFolderURL();
    if (!library)
        return {};
    const QString path = *library + "/Layouts/Cards/" + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    writeDocument(path, makeCard(1, 300, 1000, 5000, 7000, 1));
    return path;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST_F(EditorWindowTest, DesignOfTheLibraryIsSavedUnderANewName)
{
    const QString path = libraryDesign("card.qmrf");
    ASSERT_FALSE(path.isEmpty());
    const QByteArray before = readAll(path);

    EditorWindowController* window = open(path);
    ASSERT_TRUE(window);
    edit(window);
    QSignalSpy saveAs(window, &EditorWindowController::saveAsRequested);
    EXPECT_FALSE(window->saveCurrentDocument());
    EXPECT_EQ(saveAs.count(), 1);
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_EQ(readAll(path), before);
}

TEST_F(EditorWindowTest, DontSaveClosesWithoutClosingTheDocument)
{
    EditorWindowController* window = open(write("card.qmrf", makeCard(1, 300, 1000, 5000, 7000, 1)));
    ASSERT_TRUE(window);
    window->show();
    edit(window);
    QSignalSpy closedDocument(window, &EditorWindowController::documentClosed);
    QSignalSpy closedWindow(window, &EditorWindowController::windowClosed);
    window->close();
    buttonNamed(window->unsavedChangesSheet(), "Don't Save")->click();
    EXPECT_EQ(closedWindow.count(), 1);
    EXPECT_EQ(closedDocument.count(), 0);
    EXPECT_TRUE(editors->editorWindows().isEmpty());
}

TEST_F(EditorWindowTest, EachWindowFollowsItsOwnDocument)
{
    EditorWindowController* a = open(write("a.qmrf", makeCard(1, 300, 1000, 5000, 7000, 1)));
    EditorWindowController* b = open(write("b.qmrf", makeCard(1, 300, 1000, 5000, 7000, 1)));
    ASSERT_TRUE(a && b);
    edit(a);
    edit(b);
    ASSERT_TRUE(a->isWindowModified() && b->isWindowModified());
    QSignalSpy saved(b, &EditorWindowController::saveFinished);
    EXPECT_TRUE(b->saveCurrentDocument());
    ASSERT_TRUE(saved.wait(10000));
    EXPECT_TRUE(saved.first().first().toBool());
    EXPECT_FALSE(b->isWindowModified());
    EXPECT_TRUE(a->isWindowModified());
    // The name a screen reader announces is the title as shown, mark and all.
    EXPECT_EQ(a->accessibleName(), a->shownName() + QLatin1Char('*'));
    EXPECT_EQ(b->accessibleName(), b->shownName());

    // A zoom request and an inserted picture change the key window only.
    makeKey(a);
    const double zoomA = a->editorView()->zoom();
    const double zoomB = b->editorView()->zoom();
    center.post(NotificationNames::requestZoomIn);
    EXPECT_DOUBLE_EQ(a->editorView()->zoom(), EditorZoom::zoomIn(zoomA));
    EXPECT_DOUBLE_EQ(b->editorView()->zoom(), zoomB);

    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString picturePath = folder.filePath("picture.png");
    ASSERT_TRUE(picture.save(picturePath));
    const auto sitesOf = [](EditorWindowController* w) {
        return w->document().handler().qmrfFile()->zedocument.greetingCard.panels[0].sites.size();
    };
    const qsizetype beforeA = sitesOf(a);
    const qsizetype beforeB = sitesOf(b);
    center.post(QLatin1String(NotificationNames::InsertGraphic),
                {{QStringLiteral("filePath"), picturePath},
                 {QStringLiteral("contentType"), QVariant::fromValue(ContentType::graphics)}});
    ASSERT_TRUE(waitFor([&] { return sitesOf(a) == beforeA + 1; }));
    settled();
    EXPECT_EQ(sitesOf(b), beforeB);

    // A content type given as text is no content type: nothing happens.
    center.post(QLatin1String(NotificationNames::InsertGraphic),
                {{QStringLiteral("filePath"), picturePath}, {QStringLiteral("contentType"), QStringLiteral("graphics")}});
    settled();
    EXPECT_EQ(sitesOf(a), beforeA + 1);

    // A missing picture is reported, naming it.
    center.post(QLatin1String(NotificationNames::InsertGraphic),
                {{QStringLiteral("filePath"), folder.filePath("missing.png")},
                 {QStringLiteral("contentType"), QVariant::fromValue(ContentType::graphics)}});
    ASSERT_TRUE(waitFor([] { return !alerts("Cannot Insert Picture").isEmpty(); }));
    EXPECT_EQ(alerts("Cannot Insert Picture").first()->text(),
              QStringLiteral("The picture \"missing.png\" could not be inserted."));
    EXPECT_EQ(alerts("Cannot Insert Picture").first()->parentWidget(), a);
}

TEST_F(EditorWindowTest, CalendarDesignSchedulesItsSetupOnce)
{
    EditorWindowController* window =
        editors->openEditor(write("Backup/Blanks/Calendars/cal.qmrf", makeCard(1, 300, 1000, 5000, 7000, 1)));
    ASSERT_TRUE(window);
    QSignalSpy presented(window, &EditorWindowController::calendarSetupPresented);
    window->document().settle(true);
    ASSERT_TRUE(waitFor([&] { return presented.count() == 1; }));
    edit(window);
    settled();
    EXPECT_EQ(presented.count(), 1);
    EXPECT_TRUE(window->didPresentCalendarSetup());
    EXPECT_EQ(window->originalLayoutWidth(), 5000.0);
    EXPECT_EQ(window->originalLayoutInch(), 1000.0);

    EditorWindowController* other = open(write("Backup/Layouts/Cards/card.qmrf", makeCard(1, 300, 1000, 5000, 7000, 1)));
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->didPresentCalendarSetup());
}

// A calendar whose setup names a kind this program does not know is said
// so once, in the words of the tool, instead of showing a blank page.
TEST_F(EditorWindowTest, ACalendarSetupOfAnUnknownKindIsReportedOnce)
{
    EditorWindowController* window = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWeeklyCalendar(window));
    QMessageBox* alert = alerts("Calendar Cannot Be Drawn").first();
    EXPECT_EQ(alert->parentWidget(), window);
    EXPECT_EQ(alert->informativeText(),
              QStringLiteral("\"weekly\" is a calendar of a kind this program does not know, so it cannot be drawn"));
    edit(window);
    settled();
    EXPECT_EQ(alerts("Calendar Cannot Be Drawn").size(), 1);
}

// Such a calendar is refused by every command that draws its pages, in the
// same words, before a file is asked for: a blank page was written and
// reported as exported or printed.
TEST_F(EditorWindowTest, EveryDrawingCommandRefusesACalendarOfAnUnknownKind)
{
    EditorWindowController* window = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWeeklyCalendar(window));
    delete alerts("Calendar Cannot Be Drawn").first();
    makeKey(window);
    const QString printed = folder.filePath("printed.pdf");
    PdfPrintBackend printer(printed);
    ASSERT_TRUE(window->printFlow());
    window->printFlow()->setBackend(&printer);
    dialogs.answer = folder.filePath("Weekly.jpg");
    // A file dialog is a step too far: it is turned down and noted.
    QStringList fileDialogs;
    QTimer turnDown;
    QObject::connect(&turnDown, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
                fileDialogs << dialog->windowTitle();
                dialog->reject();
            }
        }
    });
    turnDown.start(20);

    const QList<std::pair<const char*, QLatin1String>> commands = {
        {"Save as JPEG", NotificationNames::requestSaveAsJPEG},
        {"Export as PDF", NotificationNames::requestExportAsPDF},
        {"Print", NotificationNames::requestPrintDocument},
    };
    for (const auto& [name, request] : commands) {
        SCOPED_TRACE(name);
        center.post(request);
        ASSERT_TRUE(waitFor([] { return !alerts("Calendar Cannot Be Drawn").isEmpty(); }, 10000));
        QMessageBox* alert = alerts("Calendar Cannot Be Drawn").first();
        EXPECT_EQ(alert->informativeText(),
                  QStringLiteral("\"weekly\" is a calendar of a kind this program does not know, so it cannot be drawn"));
        delete alert;
    }
    turnDown.stop();
    EXPECT_TRUE(dialogs.asked.isEmpty());
    EXPECT_TRUE(fileDialogs.isEmpty()) << qPrintable(fileDialogs.join(", "));
    EXPECT_FALSE(QFileInfo::exists(printed));
    EXPECT_EQ(QDir(folder.path()).entryList({"*.jpg", "*.pdf"}, QDir::Files), QStringList());
}

// A calendar that keeps its kind but no first month it can use (a year
// before 1 was drawn on the wrong weekdays) is given one in Calendar Setup,
// wherever its file lies; until then its pages are not drawn for a file.
TEST_F(EditorWindowTest, ACalendarKeptWithoutAUsableMonthAsksForOneAndDrawsNothingMeanwhile)
{
    for (const char* start : {"-2027-05", "2027-13", "0000-05", ""}) {
        SCOPED_TRACE(start);
        QMRFFile yearly = makeCard(1, 300, 1000, 5000, 7000, 1);
        yearly.zedocument.calendarSetup = QMRFFile::CalendarSetup{QStringLiteral("yearly"), {}, QString(start)};
        EditorWindowController* window = open(write(QStringLiteral("cal%1.qmrf").arg(start), yearly));
        ASSERT_TRUE(window);
        window->document().settle(true);
        ASSERT_TRUE(waitFor([&] { return window->calendarSetupController() != nullptr; }));
        dialogs.answer = folder.filePath("Yearly.jpg");
        EXPECT_FALSE(window->exportPagesAsJPEG());
        ASSERT_EQ(alerts("Calendar Cannot Be Drawn").size(), 1);
        QMessageBox* alert = alerts("Calendar Cannot Be Drawn").first();
        EXPECT_EQ(alert->informativeText(),
                  QStringLiteral("\"cal%1\" is a calendar without a first month; choose one in Calendar Setup").arg(start));
        delete alert;
        EXPECT_TRUE(dialogs.asked.isEmpty());
    }
    EXPECT_EQ(QDir(folder.path()).entryList({"*.jpg"}, QDir::Files), QStringList());
}

TEST_F(EditorWindowTest, TheOtherWindowsAreReachedThroughTheEnvironment)
{
    // The window runs the application's window operations it was given, and
    // no others: its toolbar's, its page's graphics request, and once its
    // page is on screen the close of the browser it was opened from.
    QStringList ran;
    EditorWindowController::Environment environment = editorWindowEnvironment(*root, *windowManager);
    environment.showWelcomeScreen = [&] { ran << QStringLiteral("welcome"); };
    environment.openGraphicsPicker = [&] { ran << QStringLiteral("graphics"); };
    environment.openShapesPicker = [&] { ran << QStringLiteral("shapes"); };
    environment.openFramesPicker = [&] { ran << QStringLiteral("frames"); };
    environment.closeBrowsers = [&] { ran << QStringLiteral("close browsers"); };
    auto* window = new EditorWindowController(QStringLiteral("Untitled"), std::move(environment));
    ASSERT_TRUE(window->openDocument(write("card.qmrf", makeCard(1, 300, 1000, 5000, 7000, 1))));
    window->document().settle(true);
    window->show();
    ASSERT_TRUE(waitFor([&] { return !ran.isEmpty(); }));
    EXPECT_EQ(ran, QStringList{QStringLiteral("close browsers")});
    ran.clear();
    for (const char* item : {"new", "graphics", "shapes", "frame", "text"})
        window->triggerToolbarItem(QLatin1String(item));
    emit window->editorView()->mainContent().graphicsPickerRequested();
    EXPECT_EQ(ran, (QStringList{QStringLiteral("welcome"), QStringLiteral("graphics"), QStringLiteral("shapes"),
                                QStringLiteral("frames"), QStringLiteral("graphics")}));
    delete window;
}

TEST_F(EditorWindowTest, OverlayWhileOpeningAndFailedParse)
{
    const QString path = write("card.qmrf", makeCard(1, 300, 1000, 5000, 7000, 1));
    auto* window = new EditorWindowController(QStringLiteral("Untitled"), editorWindowEnvironment(*root, *windowManager));
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    window->document().handler().setBackgroundOpenHook([released] { released.wait(); });
    ASSERT_TRUE(window->openDocument(path));
    window->show();
    settled();
    EditorMainContentView& content = window->editorView()->mainContent();
    EXPECT_EQ(content.overlayText(), QStringLiteral("Opening file..."));
    QString afterParse;
    QObject::connect(&window->document().handler(), &QMRFFileHandler::qmrfFileChanged, window,
            [&] { afterParse = content.overlayText(); });
    release.set_value();
    window->document().settle(true);
    settled();
    EXPECT_EQ(afterParse, QStringLiteral("Rendering content..."));
    EXPECT_EQ(content.overlayText(), QString());
    delete window;

    // A truncated file is found out in the background: its window closes.
    QFile whole(path);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    whole.close();
    const QString truncated = folder.filePath("truncated.qmrf");
    QFile cut(truncated);
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(bytes.left(bytes.size() / 2));
    cut.close();
    QPointer<EditorWindowController> opened = editors->openEditor(truncated);
    ASSERT_TRUE(opened);
    ASSERT_TRUE(waitFor([] { return !alerts("Cannot Open Document").isEmpty(); }));
    EXPECT_EQ(alerts("Cannot Open Document").first()->text(),
              QStringLiteral("The document \"truncated.qmrf\" could not be opened."));
    EXPECT_FALSE(alerts("Cannot Open Document").first()->informativeText().isEmpty());
    ASSERT_TRUE(waitFor([&] { return !opened || !opened->isVisible(); }));
    EXPECT_TRUE(editors->editorWindows().isEmpty());
}

TEST_F(EditorWindowTest, FilesThatCannotBeOpenedAreReportedAndTheRestOpen)
{
    const QString good = write("card.qmrf", makeCard(1, 300, 1000, 5000, 7000, 1));
    editors->openFiles({folder.filePath("missing.qmrf"), good});
    // The good one takes its name once its document is in; the alert follows the batch.
    ASSERT_TRUE(waitFor([&] { return editors->editorWindows().size() == 1; }));
    ASSERT_TRUE(waitFor([] { return !alerts("Cannot Open Document").isEmpty(); }));
    const QList<QMessageBox*> boxes = alerts("Cannot Open Document");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.first()->text(), QStringLiteral("The document \"missing.qmrf\" could not be opened."));
    EXPECT_FALSE(boxes.first()->informativeText().isEmpty());
}

TEST_F(EditorWindowTest, MenusComeFromOneTable)
{
    EditorWindowController* window = open(write("card.qmrf", makeCard(2, 300, 1000, 5000, 7000, 1)));
    ASSERT_TRUE(window);
    QHash<QString, QAction*> actions;
    QStringList menus;
    for (QAction* menu : window->menuBar()->actions()) {
        menus << QString(menu->text()).remove(QLatin1Char('&'));
        for (QAction* item : menu->menu()->actions()) {
            if (!item->isSeparator())
                actions.insert(item->text(), item);
        }
    }
    EXPECT_EQ(menus, (QStringList{"Tallowby Quillory", "File", "Edit", "View", "Insert", "Arrange", "Font", "Help"}));
    ASSERT_TRUE(actions.contains("Close") && actions.contains("Zoom In") && actions.contains("Zoom Out")
                && actions.contains("Zoom To Fit") && actions.contains("Next Panel")
                && actions.contains("Previous Panel"));
    EXPECT_EQ(actions["Close"]->shortcut(), QKeySequence("Ctrl+W"));
    EXPECT_EQ(actions["Zoom In"]->shortcut(), QKeySequence("Ctrl++"));
    EXPECT_EQ(actions["Zoom Out"]->shortcut(), QKeySequence("Ctrl+-"));
    EXPECT_EQ(actions["Zoom To Fit"]->shortcut(), QKeySequence("Ctrl+="));

    // The requests reach the key editor.
    makeKey(window);
    EditorView* view = window->editorView();
    view->setZoom(1.0);
    actions["Zoom In"]->trigger();
    EXPECT_DOUBLE_EQ(view->zoom(), 1.25);
    actions["Next Panel"]->trigger();
    EXPECT_EQ(view->selectedPage(), 1);
    actions["Next Panel"]->trigger();
    EXPECT_EQ(view->selectedPage(), 1);
    actions["Previous Panel"]->trigger();
    EXPECT_EQ(view->selectedPage(), 0);
    QSignalSpy closed(window, &EditorWindowController::windowClosed);
    actions["Close"]->trigger();
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(EditorWindowTest, ToolbarFollowsTheWindowAndRoutesItsButtons)
{
    EditorWindowController* window = open(write("card.qmrf", makeCard(2, 300, 1000, 5000, 7000, 1)));
    ASSERT_TRUE(window);
    EditorToolbar* toolbar = window->toolbar();
    ASSERT_TRUE(toolbar);
    EXPECT_EQ(toolbar->identifiers(), EditorToolbarItems::defaultIdentifiers());
    // The panel state sees the key window's own toolbar.
    makeKey(window);
    EXPECT_EQ(EditorWindowController::toolbarOf(window->windowHandle()), &toolbar->windowToolbar());
    EXPECT_TRUE(root->editing().panelState().isToolbarVisible());
    settled();
    EXPECT_TRUE(toolbar->state().windowIsKey);
    EXPECT_TRUE(toolbar->state().hasDocument);
    EXPECT_FALSE(toolbar->button("undo")->isEnabled());

    // "Text" inserts through the window; Undo becomes usable and undoes it.
    const qsizetype before = siteCount(window);
    toolbar->button("text")->click();
    EXPECT_EQ(siteCount(window), before + 1);
    settled();
    ASSERT_TRUE(toolbar->button("undo")->isEnabled());
    toolbar->button("undo")->click();
    EXPECT_EQ(siteCount(window), before);

    // One arrangement for every window: a change shows in a new window too.
    editors->toolbarArrangement().setIdentifiers({"save", "print"});
    EXPECT_EQ(toolbar->identifiers(), (QStringList{"save", "print"}));
    EditorWindowController* second = open(write("other.qmrf", makeCard(1, 300, 1000, 5000, 7000, 1)));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->toolbar()->identifiers(), (QStringList{"save", "print"}));
}

TEST_F(EditorWindowTest, InsertTextUndoAndRedoActInTheKeyEditorOnly)
{
    EditorWindowController* first = open(write("a.qmrf", makeCard(2, 300, 1000, 5000, 7000, 1)));
    EditorWindowController* second = open(write("b.qmrf", makeCard(2, 300, 1000, 5000, 7000, 1)));
    ASSERT_TRUE(first && second);
    makeKey(second);
    second->editorView()->selectPage(1);
    const qsizetype firstBefore = siteCount(first, 1);
    const qsizetype secondBefore = siteCount(second, 1);
    center.post(NotificationNames::requestInsertTextObject);
    settled();
    EXPECT_EQ(siteCount(first, 1), firstBefore);
    ASSERT_EQ(siteCount(second, 1), secondBefore + 1);
    const auto& added = second->document().handler().qmrfFile()->zedocument.greetingCard.panels[1].sites.last();
    ASSERT_TRUE(added.keyedData.has_value());
    EXPECT_EQ(added.keyedData->plainText(), QStringLiteral("New Text"));
    const RichText::Attributes& attributes = added.keyedData->runs().first().attributes;
    EXPECT_DOUBLE_EQ(attributes.size, 24.0);
    EXPECT_EQ(attributes.foreground.value_or(Qt::red), QColor(Qt::black));
    EXPECT_EQ(second->document().undoStack().undoText(), QStringLiteral("Add Object"));
    EXPECT_TRUE(first->document().undoStack().count() == 0);

    second->undo();
    EXPECT_EQ(siteCount(second, 1), secondBefore);
    EXPECT_EQ(beeps, 0);
    second->undo(); // nothing left
    EXPECT_EQ(beeps, 1);
    second->redo();
    EXPECT_EQ(siteCount(second, 1), secondBefore + 1);
    second->redo();
    EXPECT_EQ(beeps, 2);

    // A family that no font stands for adds nothing.
    settings->setString(QStringLiteral("defaultFont"), QStringLiteral("Qzxwv Nonesuch Display"));
    EXPECT_FALSE(second->insertText());
    EXPECT_EQ(siteCount(second, 1), secondBefore + 1);
}

TEST_F(EditorWindowTest, EditMenuFollowsTheKeyEditorsStack)
{
    EditorWindowController* window = open(write("card.qmrf", makeCard(2, 300, 1000, 5000, 7000, 1)));
    EditorWindowController* other = open(write("other.qmrf", makeCard(2, 300, 1000, 5000, 7000, 1)));
    ASSERT_TRUE(window && other);
    AppMenus& menus = editors->menus();
    // One action per command, in every window's menu bar.
    const auto actionsOf = [](QMainWindow* w) {
        QList<QAction*> all;
        for (QAction* menu : w->menuBar()->actions())
            all << menu->menu()->actions();
        return all;
    };
    EXPECT_EQ(actionsOf(window), actionsOf(other));
    QSet<QKeySequence> keys;
    for (QAction* action : actionsOf(window)) {
        if (action->shortcut().isEmpty())
            continue;
        EXPECT_FALSE(keys.contains(action->shortcut())) << action->text().toStdString();
        keys.insert(action->shortcut());
    }
    struct Expected {
        const char* title;
        const char* keys;
    };
    for (const Expected& item : {Expected{"Save", "Ctrl+S"}, Expected{"Save As...", "Shift+Ctrl+S"},
                                 Expected{"Print...", "Ctrl+P"}, Expected{"Undo", "Ctrl+Z"},
                                 Expected{"Redo", "Shift+Ctrl+Z"}, Expected{"Cut", "Ctrl+X"},
                                 Expected{"Copy", "Ctrl+C"}, Expected{"Paste", "Ctrl+V"},
                                 Expected{"Select All", "Ctrl+A"}, Expected{"Deselect All", "Shift+Ctrl+A"}}) {
        ASSERT_TRUE(menus.action(item.title)) << item.title;
        EXPECT_EQ(menus.action(item.title)->shortcut(), QKeySequence(QString::fromLatin1(item.keys))) << item.title;
    }
    for (const char* title : {"Save as JPEG...", "Export as PDF...", "Send by Email...", "Revert To Saved",
                              "Customize Toolbar..."})
        EXPECT_TRUE(menus.action(title)) << title;

    // Nothing key: the document items are off.
    root->editing().panelState().updateKeyWindow(nullptr);
    menus.refresh();
    EXPECT_FALSE(menus.action("Save As...")->isEnabled());
    EXPECT_FALSE(menus.action("Undo")->isEnabled());

    makeKey(window);
    center.post(NotificationNames::requestInsertTextObject);
    settled();
    // The new text is being typed into: "Select All" takes all of its words,
    // as Ctrl+A typed there does, and the page's objects stay as they were.
    {
        TextEditing& typing = window->editorView()->mainContent().textEditing();
        ASSERT_TRUE(typing.session() && typing.editor());
        const QSet<QString> selected = root->editing().selectionManager().selectedSiteIDs();
        typing.editor()->setSelection({0, 0});
        menus.refresh();
        ASSERT_TRUE(menus.action("Select All")->isEnabled());
        menus.action("Select All")->trigger();
        settled();
        ASSERT_TRUE(typing.session() && typing.editor()) << "still typing";
        const int characters = typing.editor()->document()->characterCount() - 1;
        ASSERT_GT(characters, 0);
        EXPECT_EQ(typing.editor()->selection(), (TextFormatting::Range{0, characters}));
        EXPECT_EQ(root->editing().selectionManager().selectedSiteIDs(), selected);
    }
    // Once the typing ends, Undo takes the insertion back.
    window->editorView()->mainContent().textEditing().commit();
    menus.refresh();
    EXPECT_EQ(menus.action("Undo")->text(), QStringLiteral("Undo Add Object"));
    EXPECT_TRUE(menus.action("Save")->isEnabled());
    EXPECT_TRUE(menus.action("Revert To Saved")->isEnabled());
    EXPECT_TRUE(menus.action("Save As...")->isEnabled());
    EXPECT_TRUE(menus.action("Deselect All")->isEnabled()); // the new text is selected
    EXPECT_EQ(other->document().undoStack().count(), 0);
    // "Select All" selects every object of the key editor's page shown, as
    // Ctrl+A on the canvas does.
    {
        SiteSelectionManager& selection = root->editing().selectionManager();
        menus.action("Deselect All")->trigger();
        settled();
        ASSERT_TRUE(selection.selectedSiteIDs().isEmpty());
        ASSERT_TRUE(menus.action("Select All")->isEnabled());
        menus.action("Select All")->trigger();
        settled();
        const int panel = window->editorView()->mainContent().scene().panelIndex();
        ASSERT_GE(panel, 0);
        EXPECT_EQ(selection.selectedSiteIDs().size(),
                  window->document().handler().qmrfFile()->zedocument.greetingCard.panels[panel].sites.size());
        EXPECT_FALSE(selection.selectedSiteIDs().isEmpty());
    }

    ASSERT_TRUE(menus.action("Undo"));
    menus.action("Undo")->trigger();
    menus.refresh();
    EXPECT_EQ(window->document().undoStack().index(), 0);
    EXPECT_EQ(menus.action("Undo")->text(), QStringLiteral("Undo"));
    EXPECT_FALSE(menus.action("Undo")->isEnabled());
    EXPECT_EQ(menus.action("Redo")->text(), QStringLiteral("Redo Add Object"));

    // "Customize Toolbar..." opens the key window's dialog, window-modal.
    menus.action("Customize Toolbar...")->trigger();
    QDialog* customize = nullptr;
    for (QDialog* dialog : window->findChildren<QDialog*>()) {
        if (dialog->isVisible() && dialog->windowTitle() == QStringLiteral("Customize Toolbar"))
            customize = dialog;
    }
    ASSERT_TRUE(customize);
    EXPECT_EQ(customize->windowModality(), Qt::WindowModal);
    customize->close();
}

// Two copies of one design share their sites' ids. A selection made in one
// window is that window's: the other, made key by its title bar, has nothing
// selected for Cut or Delete to take, and the first has its own back.
TEST_F(EditorWindowTest, ASelectionStaysWithItsWindowWhenAnotherBecomesKey)
{
    const QMRFFile card = makeCard(1, 300, 1000, 5000, 7000, 2);
    EditorWindowController* first = open(write("card.qmrf", card));
    EditorWindowController* copy = open(write("copy.qmrf", card));
    ASSERT_TRUE(first && copy);
    AppMenus& menus = editors->menus();
    // The selection the editing root hands out is the key (or last key)
    // editor's own.
    const auto selection = [&]() -> SiteSelectionManager& { return root->editing().selectionManager(); };
    makeKey(first);
    settled();
    selection().selectSite(QStringLiteral("site-0-1"));
    menus.refresh();
    EXPECT_TRUE(menus.action("Cut")->isEnabled());

    makeKey(copy);
    settled();
    menus.refresh();
    EXPECT_TRUE(selection().selectedSiteIDs().isEmpty());
    EXPECT_EQ(first->document().handler().selectionManager().selectedSiteIDs(),
              QSet<QString>{QStringLiteral("site-0-1")});
    EXPECT_FALSE(menus.action("Cut")->isEnabled());
    copy->document().handler().deleteSelectedSites(&copy->document().undoStack());
    settled();
    EXPECT_EQ(siteCount(copy), 2) << "a site selected in another window was taken from this one";
    EXPECT_FALSE(copy->isWindowModified());

    makeKey(first);
    settled();
    menus.refresh();
    EXPECT_EQ(selection().selectedSiteIDs(), QSet<QString>{QStringLiteral("site-0-1")});
    EXPECT_TRUE(menus.action("Cut")->isEnabled());
    menus.action("Cut")->trigger();
    settled();
    ASSERT_EQ(siteCount(first), 1);
    EXPECT_EQ(sitesOf(first).first().siteUUID, QStringLiteral("site-0-0"));
    EXPECT_EQ(siteCount(copy), 2);

    // A picker in front inserts into the window that was key last and
    // selects what it added: that window has it selected when key again.
    makeKey(copy);
    selection().selectSite(QStringLiteral("site-0-1"));
    QWindow picker;
    root->editing().panelState().updateKeyWindow(&picker);
    selection().selectSite(QStringLiteral("site-0-0"));
    makeKey(copy);
    settled();
    EXPECT_EQ(selection().selectedSiteIDs(), QSet<QString>{QStringLiteral("site-0-0")});

    // Closed with a site selected, the welcome window key, and opened
    // again, key before its document arrives as an activated window is:
    // nothing is selected.
    makeKey(copy);
    selection().selectSite(QStringLiteral("site-0-0"));
    const QString copyPath = *copy->document().handler().currentFilePath();
    ASSERT_EQ(selection().selectedSiteIDs(), QSet<QString>{QStringLiteral("site-0-0")});
    copy->close();
    settled();
    root->editing().panelState().updateKeyWindow(nullptr);
    EditorWindowController* again = editors->openEditor(copyPath);
    ASSERT_TRUE(again);
    makeKey(again);
    again->document().settle(true);
    settled();
    ASSERT_EQ(siteCount(again), 2);
    EXPECT_TRUE(selection().selectedSiteIDs().isEmpty());
    menus.refresh();
    EXPECT_FALSE(menus.action("Cut")->isEnabled());
}

TEST_F(EditorWindowTest, SaveAsRenamesOnlyAfterTheWrite)
{
    const QString documents = folder.filePath("Documents");
    QDir().mkpath(documents);
    EditorWindowController* window = open(write("card.qmrf", makeCard(1, 300, 1000, 5000, 7000, 1)));
    EditorWindowController* other = open(write("other.qmrf", makeCard(1, 300, 1000, 5000, 7000, 1)));
    ASSERT_TRUE(window && other);

    // A failed write: "Save Failed", the name kept.
    dialogs.answer = folder.filePath("no/such/folder/Birthday.qmrf");
    EXPECT_FALSE(window->showSaveAsPanel());
    ASSERT_EQ(dialogs.asked.size(), 1);
    EXPECT_EQ(dialogs.asked[0].title, QStringLiteral("Save As"));
    EXPECT_EQ(dialogs.asked[0].name, window->shownName() + ".qmrf");
    EXPECT_EQ(dialogs.asked[0].window, window);
    EXPECT_EQ(window->designName(), QStringLiteral("Untitled"));
    EXPECT_TRUE(editors->editorWindows().contains("Untitled"));
    EXPECT_EQ(alerts("Save Failed").size(), 1);

    // Written: window and entry take the name; a later Save writes there.
    const QString birthday = folder.filePath("Documents/Birthday.qmrf");
    dialogs.answer = birthday;
    ASSERT_TRUE(window->showSaveAsPanel());
    EXPECT_TRUE(QFile::exists(birthday));
    EXPECT_EQ(window->designName(), QStringLiteral("Birthday"));
    EXPECT_EQ(window->editorView()->designName(), QStringLiteral("Birthday"));
    EXPECT_EQ(editors->editorWindows().values("Birthday"), (QList<QPointer<EditorWindowController>>{window}));
    EXPECT_FALSE(editors->editorWindows().contains("Untitled"));
    EXPECT_TRUE(window->windowTitle().startsWith("Birthday"));
    edit(window);
    QFile::remove(birthday);
    QSignalSpy saved(window, &EditorWindowController::saveFinished);
    ASSERT_TRUE(window->saveCurrentDocument());
    ASSERT_TRUE(saved.wait(10000));
    EXPECT_TRUE(QFile::exists(birthday));

    // A second window saved under the same name: both stay registered, and
    // each close forgets only its own window.
    dialogs.answer = birthday;
    ASSERT_TRUE(other->showSaveAsPanel());
    EXPECT_EQ(editors->editorWindows().values("Birthday").size(), 2);
    EXPECT_EQ(editors->editorWindows().size(), 2);
    other->closeKeepingDocument();
    EXPECT_EQ(editors->editorWindows().values("Birthday"), (QList<QPointer<EditorWindowController>>{window}));
}

// Save As of a design of thousands of sites writes it away from the window:
// the window's event loop goes on turning while the file is written, and the
// name changes once it is whole.
TEST_F(EditorWindowTest, SaveAsWritesWhileTheWindowsLoopGoesOn)
{
    EditorWindowController* window = open(write("big.qmrf", makeCard(2, 300, 1000, 5000, 7000, 2000)));
    ASSERT_TRUE(window);
    makeKey(window);
    const QString saved = folder.filePath("Saved.qmrf");
    dialogs.answer = saved;
    int turns = 0;
    QTimer turning;
    turning.setInterval(0);
    QObject::connect(&turning, &QTimer::timeout, [&] { ++turns; });
    turning.start();
    ASSERT_TRUE(window->showSaveAsPanel());
    turning.stop();
    EXPECT_GT(turns, 0) << "the window's loop stood still while the design was written";
    EXPECT_EQ(window->designName(), QStringLiteral("Saved"));
    EXPECT_EQ(window->document().handler().currentFilePath().value_or(QString()), saved);
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto reread = QMRFFile::parse(file.readAll());
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->zedocument.greetingCard.panels.size(), 2);
    EXPECT_EQ(reread->zedocument.greetingCard.panels[1].sites.size(), 2000);
}

TEST_F(EditorWindowTest, SaveOfALibraryDesignAsksForANameLater)
{
    const QString path = libraryDesign("later.qmrf");
    ASSERT_FALSE(path.isEmpty());
    const QByteArray before = readAll(path);
    EditorWindowController* window = open(path);
    ASSERT_TRUE(window);
    edit(window);
    dialogs.answer.reset();
    EXPECT_FALSE(window->saveCurrentDocument());
    settled();
    EXPECT_TRUE(dialogs.asked.isEmpty());
    EXPECT_TRUE(waitFor([&] { return !dialogs.asked.isEmpty(); }, 2000));
    EXPECT_EQ(dialogs.asked.first().title, QStringLiteral("Save As"));
    EXPECT_EQ(dialogs.asked.first().folder, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    EXPECT_EQ(readAll(path), before);
}

// A library design reached through a link, to the file or to a folder on
// its way, is still the library's: Save asks for a new name instead of
// writing over it through the link.
TEST_F(EditorWindowTest, ALibraryDesignOpenedThroughALinkIsNotWrittenOver)
{
    const QString byFile = libraryDesign("by-file.qmrf");
    const QString byFolder = libraryDesign("by-folder.qmrf");
    ASSERT_FALSE(byFile.isEmpty());
    ASSERT_TRUE(QFile::link(byFile, folder.filePath("favourite.qmrf")));
    ASSERT_TRUE(QFile::link(QFileInfo(byFolder).absolutePath(), folder.filePath("cards")));
    const QList<std::pair<QString, QString>> ways = {{folder.filePath("favourite.qmrf"), byFile},
                                                     {folder.filePath("cards/by-folder.qmrf"), byFolder}};
    for (const auto& [opened, design] : ways) {
        SCOPED_TRACE(opened.toStdString());
        const QByteArray before = readAll(design);
        EditorWindowController* window = open(opened);
        ASSERT_TRUE(window);
        edit(window);
        dialogs.asked.clear();
        dialogs.answer.reset();
        EXPECT_FALSE(window->saveCurrentDocument());
        EXPECT_TRUE(waitFor([&] { return !dialogs.asked.isEmpty(); }, 2000));
        settled();
        EXPECT_EQ(readAll(design), before);
    }
}

TEST_F(EditorWindowTest, JpegExportFromTheWindow)
{
    EditorWindowController* window = open(write("card.qmrf", makeCard(4, 300, 1000, 5000, 7000, 1)));
    ASSERT_TRUE(window);
    makeKey(window);
    const QString out = folder.filePath("out");
    QDir().mkpath(out);
    dialogs.answer = out + "/Card.jpg";
    QSignalSpy finished(window, &EditorWindowController::jpegExportFinished);
    center.post(NotificationNames::requestSaveAsJPEG);
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }, 60000));
    ASSERT_EQ(dialogs.asked.size(), 1);
    EXPECT_EQ(dialogs.asked[0].title, JpegExport::dialogTitle());
    EXPECT_EQ(dialogs.asked[0].message, JpegExport::dialogMessage());
    for (int page = 1; page <= 4; ++page) {
        const QImage image(out + QStringLiteral("/Card_Page%1.jpg").arg(page));
        EXPECT_EQ(image.size(), QSize(1500, 2100)) << page;
    }
    const QList<QMessageBox*> done = alerts("JPEG Export Successful");
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(done.first()->informativeText().section('\n', 1), QDir(out).absolutePath());
    EXPECT_EQ(done.first()->icon(), QMessageBox::Information) << "news of a success, not a warning";
}

// What the user puts on the back page of a folded card is drawn over its logos
// and notice: in the window, where a click selects it, and in the export.
// Before, it was saved and never drawn.
TEST_F(EditorWindowTest, APictureInsertedOnTheBackPageIsDrawnSelectedAndExported)
{
    QMRFFile card = makeCard(4, 96, 4096, 17408, 22528, 0);
    card.zedocument.greetingCard.projectType = ProjectType::greetingCard;
    EditorWindowController* window = open(write("card.qmrf", card));
    ASSERT_TRUE(window);
    makeKey(window);
    window->resize(1000, 800);
    window->editorView()->selectPage(3);
    EditorMainContentView& content = window->editorView()->mainContent();
    ASSERT_TRUE(waitFor([&] { return content.scene().content().kind == PanelContent::Kind::backPage; }));

    QImage picture(120, 90, QImage::Format_RGB32);
    picture.fill(QColor(220, 0, 0));
    const QString picturePath = folder.filePath("picture.png");
    ASSERT_TRUE(picture.save(picturePath));
    center.post(QLatin1String(NotificationNames::InsertGraphic),
                {{QStringLiteral("filePath"), picturePath},
                 {QStringLiteral("contentType"), QVariant::fromValue(ContentType::graphics)}});
    ASSERT_TRUE(waitFor([&] { return siteCount(window, 3) == 1; }));
    const QString id = window->document().handler().qmrfFile()->zedocument.greetingCard.panels[3].sites[0].siteUUID.value_or(QString());
    ASSERT_TRUE(waitFor([&] { return content.scene().siteItem(id) != nullptr; }));

    // A click on it, after clicking the page beside it, selects it.
    SiteSelectionManager& selection = root->editing().selectionManager();
    EditorCanvasView& view = content.canvasView();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.mapFromScene(QPointF(5, 5)));
    ASSERT_TRUE(waitFor([&] { return selection.selectedSiteIDs().isEmpty(); }));
    // The window's page drawn as the view draws it: the picture in the middle,
    // unselected.
    window->document().settle(true);
    settled();
    QImage shown(content.scene().sceneRect().size().toSize(), QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::transparent);
    {
        QPainter painter(&shown);
        content.scene().render(&painter, QRectF(QPointF(0, 0), shown.size()), content.scene().sceneRect());
    }
    const QColor shownMiddle = shown.pixelColor(shown.width() / 2, shown.height() / 2);
    EXPECT_GT(shownMiddle.red(), 180) << qPrintable(shownMiddle.name());
    EXPECT_LT(shownMiddle.green(), 60) << qPrintable(shownMiddle.name());

    QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                      view.mapFromScene(content.scene().siteItem(id)->geometry().effectiveCentre()));
    ASSERT_TRUE(waitFor([&] { return selection.selectedSiteIDs() == QSet<QString>{id}; }));
    EXPECT_EQ(content.siteStats().texts().value(0), QStringLiteral("Graphic"));

    // Exported: the picture over the page, the notice still at its foot.
    const QString out = folder.filePath("out");
    QDir().mkpath(out);
    dialogs.answer = out + "/Card.jpg";
    QSignalSpy finished(window, &EditorWindowController::jpegExportFinished);
    center.post(NotificationNames::requestSaveAsJPEG);
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }, 60000));
    const QImage back(out + QStringLiteral("/Card_Page4.jpg"));
    ASSERT_FALSE(back.isNull());
    const QColor middle = back.pixelColor(back.width() / 2, back.height() / 2);
    EXPECT_GT(middle.red(), 180) << qPrintable(middle.name());
    EXPECT_LT(middle.green(), 60) << qPrintable(middle.name());
    int noticeInk = 0;
    for (int y = back.height() * 85 / 100; y < back.height() * 95 / 100; ++y) {
        for (int x = 0; x < back.width(); ++x)
            noticeInk += qGray(back.pixel(x, y)) < 100;
    }
    EXPECT_GT(noticeInk, 50) << "the notice under the logos";
}

// Page files of another design under the same base name: one question
// naming how many before any is replaced; Cancel keeps them all.
TEST_F(EditorWindowTest, JpegExportAsksOnceBeforeReplacingPageFiles)
{
    EditorWindowController* window = open(write("card.qmrf", makeCard(4, 300, 1000, 5000, 7000, 1)));
    ASSERT_TRUE(window);
    makeKey(window);
    struct Case {
        const char* what;
        QList<int> existing; // pages of another design already there
        bool replace;        // the answer
        QString question;    // none: not asked
    };
    const Case cases[] = {
        {"three of four there, cancelled", {1, 2, 4}, false,
         "3 page files already exist in \"out\". Do you want to replace them?"},
        {"one there, replaced", {3}, true, "\"Card_Page3.jpg\" already exists. Do you want to replace it?"},
        {"none there", {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString out = folder.filePath("out");
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        for (int page : c.existing)
            writeImage(out + QStringLiteral("/Card_Page%1.jpg").arg(page), QSize(10, 10), "JPEG");
        dialogs.asked.clear();
        dialogs.replaceAsked.clear();
        dialogs.answer = out + "/Card.jpg";
        dialogs.replace = c.replace;
        QSignalSpy finished(window, &EditorWindowController::jpegExportFinished);
        center.post(NotificationNames::requestSaveAsJPEG);
        ASSERT_TRUE(waitFor([&] { return dialogs.asked.size() == 1; }));
        const bool exports = c.existing.isEmpty() || c.replace;
        if (exports)
            ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }, 60000));
        else
            settled();
        EXPECT_EQ(dialogs.replaceAsked, c.question.isEmpty() ? QStringList() : QStringList{c.question});
        for (int page = 1; page <= 4; ++page) {
            const QImage image(out + QStringLiteral("/Card_Page%1.jpg").arg(page));
            if (exports)
                EXPECT_EQ(image.size(), QSize(1500, 2100)) << page;
            else if (c.existing.contains(page))
                EXPECT_EQ(image.size(), QSize(10, 10)) << page << " kept";
            else
                EXPECT_TRUE(image.isNull()) << page << " not written";
        }
        EXPECT_EQ(finished.count(), exports ? 1 : 0);
        for (QMessageBox* box : alerts("JPEG Export Successful"))
            box->close();
    }
}

TEST_F(EditorWindowTest, RevertReloadsOrChangesNothing)
{
    const QString path = write("card.qmrf", makeCard(1, 300, 1000, 5000, 7000, 1));
    EditorWindowController* window = open(path);
    ASSERT_TRUE(window);
    makeKey(window);
    const QMRFFile saved = *window->document().handler().qmrfFile();
    edit(window);
    const QMRFFile edited = *window->document().handler().qmrfFile();

    dialogs.revert = false;
    center.post(NotificationNames::requestRevertToSaved);
    settled();
    EXPECT_EQ(dialogs.revertAsked, QStringList{"card"});
    EXPECT_TRUE(window->document().handler().isDocumentEdited());
    EXPECT_TRUE(window->document().handler().qmrfFile()->zedocument.greetingCard.panels[0].hasSameContent(
        edited.zedocument.greetingCard.panels[0]));
    EXPECT_TRUE(window->document().undoStack().canUndo());

    dialogs.revert = true;
    center.post(NotificationNames::requestRevertToSaved);
    settled();
    window->document().settle();
    settled();
    EXPECT_EQ(dialogs.revertAsked.size(), 2);
    EXPECT_FALSE(window->document().handler().isDocumentEdited());
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_FALSE(window->document().undoStack().canUndo());
    EXPECT_TRUE(window->document().handler().qmrfFile()->zedocument.greetingCard.panels[0].hasSameContent(
        saved.zedocument.greetingCard.panels[0]));
    EXPECT_FALSE(saved.zedocument.greetingCard.panels[0].hasSameContent(edited.zedocument.greetingCard.panels[0]));
}

TEST_F(EditorWindowTest, WhileATextIsEditedTheEditItemsActOnThatText)
{
    const NewText opened = openWithNewText(write("card.qmrf", makeCard(1, 300, 1000, 5000, 7000, 1)));
    EditorWindowController* window = opened.window;
    const std::optional<QString> id = opened.id;
    ASSERT_TRUE(window && id);
    EditorMainContentView& content = window->editorView()->mainContent();
    SiteItem* item = content.scene().siteItem(*id);
    ASSERT_TRUE(item);
    content.textEditing().begin(item);
    content.canvasView().setFocus();
    settled();
    ASSERT_TRUE(root->editing().menuState().isTextEditingActive());
    auto* text = dynamic_cast<QGraphicsTextItem*>(content.scene().focusItem());
    ASSERT_TRUE(text);
    const QString before = text->toPlainText();
    QTest::keyClicks(content.canvasView().viewport(), "xyz");
    ASSERT_TRUE(text->toPlainText().contains("xyz"));

    // Undo from the menu, and its key, undo the typing; the window's own
    // stack keeps its one step done, the words undone a step Redo gives back.
    AppMenus& menus = editors->menus();
    menus.refresh();
    ASSERT_TRUE(menus.action("Undo")->isEnabled());
    menus.action("Undo")->trigger();
    EXPECT_EQ(text->toPlainText(), before);
    EXPECT_EQ(window->document().undoStack().count(), 2);
    EXPECT_EQ(window->document().undoStack().index(), 1);
    QTest::keyClicks(content.canvasView().viewport(), "q");
    QTest::keySequence(content.canvasView().viewport(), QKeySequence("Ctrl+Z"));
    EXPECT_EQ(text->toPlainText(), before);
    EXPECT_EQ(window->document().undoStack().index(), 1);
    content.textEditing().cancel();
}

TEST_F(EditorWindowTest, PrintReachesTheKeyWindowsFlowOnly)
{
    // Four-page cards: the tip is about the second side of a folded card.
    QMRFFile card = makeCard(4, 300, 1000, 5000, 7000, 1);
    card.zedocument.greetingCard.projectType = ProjectType::greetingCard;
    EditorWindowController* first = open(write("a.qmrf", card));
    EditorWindowController* second = open(write("b.qmrf", card));
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(first->printFlow() && second->printFlow() && first->pdfExporter() && second->pdfExporter());
    makeKey(second);
    // The tip about test printing comes first, on the window that prints.
    editors->menus().action("Print...")->trigger();
    settled();
    EXPECT_FALSE(first->printFlow()->printTipController());
    QPointer<PrintTipWindowController> tip = second->printFlow()->printTipController();
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->parentWidget(), second);
    // Closing the window closes its tip.
    second->closeKeepingDocument();
    settled();
    EXPECT_TRUE(!tip || !tip->isVisible());
}

TEST_F(EditorWindowTest, AHandleDragIsOneUndoStepNamedInTheEditMenu)
{
    QMRFFile card = makeCard(1, 72, 72, 612, 792, 1);
    auto& site = card.zedocument.greetingCard.panels[0].sites[0];
    site.placement.length = 100;
    site.placement.breadth = 50;
    site.placement.baselineAngle = 0.5;
    site.placement.skew = 0.2;
    EditorWindowController* window = open(write("turned.qmrf", card));
    ASSERT_TRUE(window);
    makeKey(window);
    window->show();
    EditorMainContentView& content = window->editorView()->mainContent();
    CanvasScene& scene = content.scene();
    root->editing().selectionManager().restoreSelection({QStringLiteral("site-0-0")});
    settled();
    HandleFrameItem* frame = scene.handleFrame(QStringLiteral("site-0-0"));
    ASSERT_TRUE(frame);
    // The window's own zoom sets the handles' size: 10 pixels on screen.
    const double zoom = window->editorView()->zoom();
    EXPECT_NEAR(scene.sceneUnitsPerCanvasPoint(), zoom, 1e-9);
    EXPECT_NEAR(scene.handleDiameter(), 10 / zoom, 1e-9);

    QPointF corner;
    for (QGraphicsItem* child : frame->childItems()) {
        if (static_cast<HandleItem*>(child)->handleType() == HandleType::bottomRight)
            corner = child->scenePos();
    }
    const auto mouse = [&scene](QEvent::Type type, QPointF at) {
        QGraphicsSceneMouseEvent event(type);
        event.setScenePos(at);
        event.setButton(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : Qt::LeftButton);
        event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::LeftButton);
        QCoreApplication::sendEvent(&scene, &event);
    };
    const QPointF by = QPointF(20, 40) * zoom;
    mouse(QEvent::GraphicsSceneMousePress, corner);
    mouse(QEvent::GraphicsSceneMouseMove, corner + by / 2);
    mouse(QEvent::GraphicsSceneMouseMove, corner + by);
    mouse(QEvent::GraphicsSceneMouseRelease, corner + by);
    settled();

    AppMenus& menus = editors->menus();
    menus.refresh();
    EXPECT_EQ(menus.action("Undo")->text(), QStringLiteral("Undo Resize Object"));
    EXPECT_EQ(window->document().undoStack().count(), 1);
    // What the read-out shows of the selection: the new size, once.
    ASSERT_EQ(content.siteTransforms().size(), 1);
    const QSizeF size = content.siteTransforms().first().size / zoom;
    EXPECT_GT(size.width(), 100);
    EXPECT_GT(size.height(), 50);
    const auto& placement = window->document().handler().qmrfFile()->zedocument.greetingCard.panels[0].sites[0].placement;
    EXPECT_NEAR(size.width(), placement.length, 1e-9);
    EXPECT_NEAR(size.height(), placement.breadth, 1e-9);
}

TEST_F(EditorWindowTest, APanelInFrontInsertsIntoTheEditorActiveLast)
{
    EditorWindowController* a = open(write("a.qmrf", makeCard(1, 300, 1000, 5000, 7000, 1)));
    EditorWindowController* b = open(write("b.qmrf", makeCard(1, 300, 1000, 5000, 7000, 1)));
    ASSERT_TRUE(a && b);
    makeKey(b);
    makeKey(a);
    makeKey(b);

    // The graphics picker takes the key window; no editor is key then.
    GraphicsPickerView::Environment env;
    env.center = &center;
    env.dataHelper = &root->library().dataHelper();
    int closes = 0;
    GraphicsPickerView picker(std::move(env), [&closes] { ++closes; });
    picker.show();
    keyWindow = picker.windowHandle();
    root->editing().panelState().updateKeyWindow(keyWindow);
    ASSERT_EQ(root->editing().panelState().keyEditor(), nullptr);

    // A catalogue graphic already in the library folder.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const QString library = *BackupService::backupFolderURL();
    ASSERT_TRUE(QDir().mkpath(library + "/Graphics/Animals"));
    ASSERT_TRUE(picture.save(library + "/Graphics/Animals/Cat.png", "PNG"));
    ThumbnailItem item;
    item.contentFile.id = QUuid::createUuid();
    item.contentFile.name = QStringLiteral("Cat.png");
    item.relativeCategoryPath = QStringLiteral("Animals");

    const qsizetype beforeA = siteCount(a);
    const qsizetype beforeB = siteCount(b);
    picker.handleLibraryDoubleClick(item);
    ASSERT_TRUE(waitFor([&] { return siteCount(b) == beforeB + 1 && closes == 1; }));
    settled();
    EXPECT_EQ(siteCount(a), beforeA);
    EXPECT_EQ(siteCount(b), beforeB + 1);
    EXPECT_EQ(b->document().handler().qmrfFile()->zedocument.greetingCard.panels[0].sites.last().siteType(),
              QMRFFile::GreetingCard::Panel::Site::SiteType::graphic);

    // With an editor key again, that one takes the request, and only it.
    makeKey(a);
    picker.handleLibraryDoubleClick(item);
    ASSERT_TRUE(waitFor([&] { return siteCount(a) == beforeA + 1; }));
    settled();
    EXPECT_EQ(siteCount(b), beforeB + 1);
}

// Print, the exports and the saves take the text being typed: print and the
// exports end the edit as a click outside would, before they read the
// document; a save stores the words and the typing goes on.
TEST_F(EditorWindowTest, PrintExportAndSaveFinishTheTextBeingTyped)
{
    const QString path = write("card.qmrf", makeCard(1, 300, 1000, 5000, 7000, 1));
    const QString savedAs = folder.filePath("renamed.qmrf");
    for (const char* command : {"Save", "Save As...", "Save as JPEG...", "Print...", "Export as PDF..."}) {
        SCOPED_TRACE(command);
        const NewText opened = openWithNewText(path);
        EditorWindowController* window = opened.window;
        const std::optional<QString> id = opened.id;
        ASSERT_TRUE(window && id);
        EditorMainContentView& content = window->editorView()->mainContent();
        SiteItem* item = content.scene().siteItem(*id);
        ASSERT_TRUE(item);
        content.textEditing().begin(item);
        content.canvasView().setFocus();
        settled();
        QTest::keySequence(content.canvasView().viewport(), QKeySequence::SelectAll);
        QTest::keyClicks(content.canvasView().viewport(), "Jo Park");
        ASSERT_TRUE(content.textEditing().session());

        dialogs.answer = QString::fromLatin1(command) == QLatin1String("Save As...")
                             ? std::optional<QString>(savedAs)
                             : std::nullopt;
        // The PDF's own file dialog is cancelled once it shows.
        QTimer cancelDialogs;
        QObject::connect(&cancelDialogs, &QTimer::timeout, [] {
            if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                modal->reject();
        });
        cancelDialogs.start(10);
        editors->menus().refresh();
        QAction* action = editors->menus().action(command);
        ASSERT_TRUE(action && action->isEnabled());
        action->trigger();
        settled();
        cancelDialogs.stop();
        const bool save = QString::fromLatin1(command).startsWith(QLatin1String("Save"))
                          && !QString::fromLatin1(command).contains(QLatin1String("JPEG"));
        EXPECT_EQ(content.textEditing().session() != nullptr, save)
            << (save ? "the save ended the typing" : "the edit did not end");

        const auto sites = sitesOf(window);
        const auto typed = std::find_if(sites.begin(), sites.end(), [&](const auto& site) {
            return site.keyedData && site.keyedData->plainText() == QLatin1String("Jo Park");
        });
        EXPECT_NE(typed, sites.end()) << "the document holds the typed text";
        if (QString::fromLatin1(command).startsWith(QLatin1String("Save"))
            && !QString::fromLatin1(command).contains(QLatin1String("JPEG"))) {
            window->document().settle(true);
            ASSERT_TRUE(waitFor([&] { return !window->document().handler().isSaving(); }));
            const QString written = QString::fromLatin1(command) == QLatin1String("Save") ? path : savedAs;
            QFile file(written);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QMRFResult<QMRFFile> reread = QMRFFile::parse(file.readAll());
            ASSERT_TRUE(reread);
            bool found = false;
            for (const auto& site : reread->zedocument.greetingCard.panels[0].sites)
                found = found || (site.keyedData && site.keyedData->plainText() == QLatin1String("Jo Park"));
            EXPECT_TRUE(found) << "the file holds the typed text";
        }
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && widget != window && widget->parentWidget() == window)
                widget->close();
        }
        content.textEditing().commit();
        window->setWindowModified(false);
        window->closeKeepingDocument();
        settled();
        // The next round starts from the card as written at first.
        write("card.qmrf", makeCard(1, 300, 1000, 5000, 7000, 1));
    }
}

// Each file dialog starts in the folder last used for its kind of file, and
// still does after a restart; a kind never used starts in Documents.
TEST_F(EditorWindowTest, FileDialogsStartInTheFolderLastUsedForTheirKindAcrossARestart)
{
    // Documents, or the home folder when there is no Documents folder.
    const QString documents = LastFolders::defaultFolder(LastFolders::FileKind::design);
    const QString labels = folder.filePath("Documents-elsewhere/labels");
    const QString pictures = folder.filePath("jpegs");
    QDir().mkpath(labels);
    QDir().mkpath(pictures);
    const QString path = write("card.qmrf", makeCard(1, 300, 1000, 5000, 7000, 1));
    {
        EditorWindowController* window = open(path);
        ASSERT_TRUE(window);
        makeKey(window);
        editors->menus().refresh();
        dialogs.answer = QDir(labels).filePath("Address.qmrf");
        editors->menus().action("Save As...")->trigger();
        ASSERT_TRUE(waitFor([&] { return dialogs.asked.size() == 1; }));
        EXPECT_EQ(dialogs.asked[0].folder, documents);
        dialogs.answer = std::nullopt;
        editors->menus().action("Save as JPEG...")->trigger();
        ASSERT_TRUE(waitFor([&] { return dialogs.asked.size() == 2; }));
        EXPECT_EQ(dialogs.asked[1].folder, documents) << "a JPEG's folder is its own";
        editors->menus().action("Save As...")->trigger();
        ASSERT_TRUE(waitFor([&] { return dialogs.asked.size() == 3; }));
        EXPECT_EQ(dialogs.asked[2].folder, labels) << "within the run";
        dialogs.answer = QDir(pictures).filePath("Address");
        editors->menus().action("Save as JPEG...")->trigger();
        ASSERT_TRUE(waitFor([&] { return dialogs.asked.size() == 4; }));
        ASSERT_TRUE(waitFor([&] { return !window->jpegExporter()->isBusy(); }, 30000));
        settled();
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox*>(widget))
                widget->close();
        }
        window->closeKeepingDocument();
        settled();
    }

    // The program started again over the same settings file.
    TearDown();
    SetUp();
    dialogs.asked.clear();
    dialogs.answer = std::nullopt;
    EditorWindowController* window = open(path);
    ASSERT_TRUE(window);
    makeKey(window);
    editors->menus().refresh();
    editors->menus().action("Save As...")->trigger();
    editors->menus().action("Save as JPEG...")->trigger();
    ASSERT_TRUE(waitFor([&] { return dialogs.asked.size() == 2; }));
    EXPECT_EQ(dialogs.asked[0].folder, labels);
    EXPECT_EQ(dialogs.asked[1].folder, pictures);
}

// The README's keys for Bigger and Smaller work while a text is typed, the
// keypad's plus and minus too, and a Ctrl or Alt combination never types its
// character into the text.
TEST_F(EditorWindowTest, BiggerAndSmallerByTheirKeysWhileTyping)
{
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int direction;
    };
    const Case cases[] = {
        {"Shift+Ctrl+Plus", Qt::Key_Plus, Qt::ShiftModifier | Qt::ControlModifier, +1},
        {"Ctrl+Plus", Qt::Key_Plus, Qt::ControlModifier, +1},
        {"Ctrl+keypad Plus", Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, +1},
        {"Shift+Ctrl+keypad Plus", Qt::Key_Plus, Qt::ShiftModifier | Qt::ControlModifier | Qt::KeypadModifier, +1},
        {"Shift+Ctrl+Minus", Qt::Key_Minus, Qt::ShiftModifier | Qt::ControlModifier, -1},
        {"Ctrl+Minus", Qt::Key_Minus, Qt::ControlModifier, -1},
        {"Ctrl+keypad Minus", Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier, -1},
        {"Shift+Ctrl+keypad Minus", Qt::Key_Minus, Qt::ShiftModifier | Qt::ControlModifier | Qt::KeypadModifier,
         -1},
        {"Alt+keypad Plus", Qt::Key_Plus, Qt::AltModifier | Qt::KeypadModifier, 0},
        {"Ctrl+keypad 5", Qt::Key_5, Qt::ControlModifier | Qt::KeypadModifier, 0},
    };
    const NewText opened = openWithNewText(write("card.qmrf", makeCard(1, 300, 1000, 5000, 7000, 1)));
    EditorWindowController* window = opened.window;
    const std::optional<QString> id = opened.id;
    ASSERT_TRUE(window && id);
    EditorMainContentView& content = window->editorView()->mainContent();
    const auto sizeNow = [&] {
        for (const auto& site : sitesOf(window)) {
            if (site.id() == *id && site.keyedData && !site.keyedData->runs().isEmpty())
                return std::make_pair(site.keyedData->plainText(), site.keyedData->runs().first().attributes.size);
        }
        return std::make_pair(QString(), 0.0);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [textBefore, sizeBefore] = sizeNow();
        SiteItem* item = content.scene().siteItem(*id);
        ASSERT_TRUE(item);
        content.textEditing().begin(item);
        content.canvasView().setFocus();
        settled();
        QTest::keySequence(content.canvasView().viewport(), QKeySequence::SelectAll);
        QTest::keyClick(content.canvasView().viewport(), c.key, c.modifiers);
        settled();
        content.textEditing().commit();
        settled();
        const auto [textAfter, sizeAfter] = sizeNow();
        EXPECT_EQ(textAfter, textBefore) << "nothing typed";
        if (c.direction > 0)
            EXPECT_GT(sizeAfter, sizeBefore);
        else if (c.direction < 0)
            EXPECT_LT(sizeAfter, sizeBefore);
        else
            EXPECT_EQ(sizeAfter, sizeBefore);
    }
}

// A text of three lines typed into a one-line box: the box grows with its
// lines, so the canvas shows every line the page prints, also once saved
// and opened again.
TEST_F(EditorWindowTest, ATextOfThreeLinesIsShownWholeOnTheCanvas)
{
    const QString path = write("label.qmrf", makeCard(1, 300, 1000, 5000, 7000, 1));
    const NewText opened = openWithNewText(path);
    EditorWindowController* window = opened.window;
    const std::optional<QString> id = opened.id;
    ASSERT_TRUE(window && id);
    EditorMainContentView& content = window->editorView()->mainContent();
    SiteItem* item = content.scene().siteItem(*id);
    ASSERT_TRUE(item);
    const double oneLine = item->geometry().effectiveHeight();
    content.textEditing().begin(item);
    content.canvasView().setFocus();
    settled();
    QTest::keySequence(content.canvasView().viewport(), QKeySequence::SelectAll);
    QTest::keyClicks(content.canvasView().viewport(), "Jo Park");
    QTest::keyClick(content.canvasView().viewport(), Qt::Key_Return);
    QTest::keyClicks(content.canvasView().viewport(), "12 Elm Street");
    QTest::keyClick(content.canvasView().viewport(), Qt::Key_Return);
    QTest::keyClicks(content.canvasView().viewport(), "Springfield");
    // Clicked outside at once, before the box was measured on its own.
    content.textEditing().commit();
    settled();

    const auto shownWhole = [&](EditorWindowController* shown) -> ::testing::AssertionResult {
        EditorMainContentView& view = shown->editorView()->mainContent();
        SiteItem* text = view.scene().siteItem(*id);
        if (!text)
            return ::testing::AssertionFailure() << "no item";
        std::optional<RichText> stored;
        for (const auto& site : sitesOf(shown)) {
            if (site.id() == *id)
                stored = site.keyedData;
        }
        if (!stored || stored->plainText() != QStringLiteral("Jo Park\n12 Elm Street\nSpringfield"))
            return ::testing::AssertionFailure() << "the text was not stored";
        const double needed = TextFormatting::naturalSize(*stored).height() * text->geometry().page().pointScale;
        if (text->geometry().effectiveHeight() + 0.5 < needed)
            return ::testing::AssertionFailure() << "box " << text->geometry().effectiveHeight() << " for lines "
                                                 << needed;
        return ::testing::AssertionSuccess();
    };
    EXPECT_TRUE(shownWhole(window));
    screenshot(*window, QStringLiteral("three-line-text"));
    EXPECT_GT(content.scene().siteItem(*id)->geometry().effectiveHeight(), oneLine);

    // Saved, closed and opened again.
    ASSERT_TRUE(window->saveCurrentDocument());
    ASSERT_TRUE(waitFor([&] { return !window->document().handler().isDocumentEdited(); }));
    window->closeKeepingDocument();
    settled();
    EditorWindowController* again = open(path);
    ASSERT_TRUE(again);
    EXPECT_TRUE(shownWhole(again));
    screenshot(*again, QStringLiteral("three-line-text-reopened"));
}

namespace {

// The embedded picture a graphic names ("Leaf.png?ResID=ID"), as a list.
QStringList embeddedPictures(const QMRFFile::GreetingCard::Panel::Site& site)
{
    const QString file = site.miscGraphicFile.value_or(QString());
    const qsizetype at = file.indexOf(QStringLiteral("?ResID="));
    return at < 0 ? QStringList() : QStringList{file.mid(at + 7)};
}

// Pixels of the leaf's green in `image`.
int leafGreenPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += c.alpha() > 200 && c.green() > 140 && c.red() < 120 && c.blue() < 110 ? 1 : 0;
        }
    }
    return count;
}

// The window's first page as its scene draws it.
QImage sceneImage(EditorWindowController* window)
{
    CanvasScene& scene = window->editorView()->mainContent().scene();
    QImage shown(scene.sceneRect().size().toSize(), QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::white);
    QPainter painter(&shown);
    scene.render(&painter, QRectF(QPointF(0, 0), shown.size()), scene.sceneRect());
    return shown;
}

// The first page as the thumbnails, print and the exports draw it, with the
// pieces that could not be drawn (the library's shapes are not in the test's
// library: only the graphics count).
struct DrawnPage {
    QImage image;
    QStringList missing;
};
DrawnPage drawnPage(EditorWindowController* window)
{
    DrawnPage drawn;
    auto missing = std::make_shared<QStringList>();
    auto lock = std::make_shared<QMutex>();
    const PageSource page = window->document().pages(SiteArtwork::Download::never,
                                                     [missing, lock](int, const QString& piece) {
                                                         QMutexLocker locked(lock.get());
                                                         *missing << piece;
                                                     });
    drawn.image = page(0, 72);
    QMutexLocker locked(lock.get());
    drawn.missing = *missing;
    return drawn;
}

} // namespace

// Clip art added to a business card, selected and copied there, then pasted
// into a certificate in another window: the pasted graphic is drawn there
// (page and canvas), saved with the certificate and drawn again once it is
// opened. Pasted into its own card it shares the picture the card holds.
TEST_F(EditorWindowTest, ClipArtCopiedIntoAnotherDesignArrivesWithItsPicture)
{
    using DataEntry = QMRFFile::Resource::GraphicData::DataEntry;
    const QString samples = QStringLiteral(QUILLORY_BINARY_DIR "/sample-content/");
    ASSERT_TRUE(QFileInfo::exists(samples + QStringLiteral("Graphics/Clip Art/Nature/Leaf.png")))
        << "build the sample-content target";
    // The clip art as the library keeps it.
    const std::optional<QString> library = BackupService::backupFolderURL();
    ASSERT_TRUE(library && !library->isEmpty());
    const QString leaf = *library + QStringLiteral("/Graphics/Clip Art/Nature/Leaf.png");
    QDir().mkpath(QFileInfo(leaf).absolutePath());
    QFile::remove(leaf);
    ASSERT_TRUE(QFile::copy(samples + QStringLiteral("Graphics/Clip Art/Nature/Leaf.png"), leaf));
    const QString cardPath = folder.filePath("Modern.qmrf");
    const QString certificatePath = folder.filePath("Achievement.qmrf");
    ASSERT_TRUE(QFile::copy(samples + QStringLiteral("Layouts/Business Cards/Modern.qmrf"), cardPath));
    ASSERT_TRUE(QFile::copy(samples + QStringLiteral("Layouts/Certificates/Achievement.qmrf"), certificatePath));
    EditorWindowController* card = open(cardPath);
    EditorWindowController* certificate = open(certificatePath);
    ASSERT_TRUE(card && certificate);
    const auto entriesOf = [](EditorWindowController* window) {
        return window->document().handler().qmrfFile()->zedocument.resource.graphicData.entries;
    };
    const auto entryNamed = [](const QList<DataEntry>& entries, const QString& id) -> std::optional<DataEntry> {
        for (const DataEntry& entry : entries) {
            if (entry.resID == id)
                return entry;
        }
        return std::nullopt;
    };
    const qsizetype certificateEntries = entriesOf(certificate).size();
    const qsizetype certificateSites = siteCount(certificate);
    const int certificateGreen = leafGreenPixels(drawnPage(certificate).image);

    // The leaf added to the card from the clip art.
    makeKey(card);
    QApplication::setActiveWindow(card);
    card->resize(1000, 800);
    const qsizetype cardSites = siteCount(card);
    const auto idsOf = [](EditorWindowController* window) {
        QStringList ids;
        for (const auto& site : sitesOf(window))
            ids << site.id();
        return ids;
    };
    // The site of `window` whose id is not among `before`.
    const auto added = [&](EditorWindowController* window, const QStringList& before) {
        for (const auto& site : sitesOf(window)) {
            if (!before.contains(site.id()))
                return site;
        }
        return QMRFFile::GreetingCard::Panel::Site();
    };
    const QStringList cardIDs = idsOf(card);
    center.post(QLatin1String(NotificationNames::InsertGraphic),
                {{QStringLiteral("filePath"), leaf},
                 {QStringLiteral("contentType"), QVariant::fromValue(ContentType::graphics)}});
    ASSERT_TRUE(waitFor([&] { return siteCount(card) == cardSites + 1; }));
    const auto inserted = added(card, cardIDs);
    const QString leafID = inserted.siteUUID.value_or(QString());
    const QStringList leafPictures = embeddedPictures(inserted);
    ASSERT_EQ(leafPictures.size(), 1) << inserted.type << " " << qPrintable(inserted.miscGraphicFile.value_or("-"));
    const std::optional<DataEntry> leafEntry = entryNamed(entriesOf(card), leafPictures.first());
    ASSERT_TRUE(leafEntry) << "the clip art is embedded in the card";
    const qsizetype cardEntries = entriesOf(card).size();

    // Clicked on the canvas, copied by the Edit menu's item.
    EditorMainContentView& cardContent = card->editorView()->mainContent();
    ASSERT_TRUE(waitFor([&] { return cardContent.scene().siteItem(leafID) != nullptr; }));
    card->document().settle(true);
    EditorCanvasView& view = cardContent.canvasView();
    SiteSelectionManager& selection = root->editing().selectionManager();
    AppMenus& menus = editors->menus();
    menus.refresh();
    menus.action("Deselect All")->trigger();
    ASSERT_TRUE(waitFor([&] { return selection.selectedSiteIDs().isEmpty(); }));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                      view.mapFromScene(cardContent.scene().siteItem(leafID)->geometry().effectiveCentre()));
    ASSERT_TRUE(waitFor([&] { return selection.selectedSiteIDs() == QSet<QString>{leafID}; }));
    menus.refresh();
    ASSERT_TRUE(menus.action("Copy")->isEnabled());
    menus.action("Copy")->trigger();

    // Pasted into the card itself: a second leaf sharing the card's picture.
    menus.refresh();
    ASSERT_TRUE(menus.action("Paste")->isEnabled());
    const QStringList withLeaf = idsOf(card);
    menus.action("Paste")->trigger();
    ASSERT_TRUE(waitFor([&] { return siteCount(card) == cardSites + 2; }));
    EXPECT_EQ(embeddedPictures(added(card, withLeaf)), leafPictures);
    EXPECT_EQ(entriesOf(card).size(), cardEntries) << "no second copy of the picture in the card";

    // The certificate brought to the front and pasted into.
    makeKey(certificate);
    QApplication::setActiveWindow(certificate);
    certificate->resize(1000, 800);
    menus.refresh();
    ASSERT_TRUE(menus.action("Paste")->isEnabled());
    const QStringList certificateIDs = idsOf(certificate);
    menus.action("Paste")->trigger();
    ASSERT_TRUE(waitFor([&] { return siteCount(certificate) == certificateSites + 1; }));
    EXPECT_EQ(siteCount(card), cardSites + 2) << "only the front window pastes";
    const auto pasted = added(certificate, certificateIDs);
    const QStringList pastedPictures = embeddedPictures(pasted);
    ASSERT_EQ(pastedPictures.size(), 1);
    const std::optional<DataEntry> carried = entryNamed(entriesOf(certificate), pastedPictures.first());
    ASSERT_TRUE(carried) << "the certificate holds the pasted graphic's picture";
    EXPECT_EQ(carried->dataBase64.bytes(), leafEntry->dataBase64.bytes());
    EXPECT_EQ(entriesOf(certificate).size(), certificateEntries + 1);

    // Drawn: on its page as the thumbnails draw it, nothing missing, and on
    // the canvas rather than a box waiting for its picture.
    const DrawnPage page = drawnPage(certificate);
    EXPECT_EQ(page.missing.filter(QStringLiteral("graphic")), QStringList());
    EXPECT_GT(leafGreenPixels(page.image), certificateGreen + 50);
    certificate->document().settle(true);
    EXPECT_TRUE(waitFor([&] { return leafGreenPixels(sceneImage(certificate)) > certificateGreen + 50; }));
    screenshot(*certificate, QStringLiteral("leaf-pasted-into-certificate"));

    // Saved under a new name, closed, and opened again.
    const QString savedPath = folder.filePath("Achievement with leaf.qmrf");
    dialogs.answer = savedPath;
    menus.refresh();
    menus.action("Save As...")->trigger();
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(savedPath) && !certificate->isWindowModified(); }));
    QPointer<EditorWindowController> closing = certificate;
    certificate->close();
    ASSERT_TRUE(waitFor([&] { return !closing || !closing->isVisible(); }));
    QFile saved(savedPath);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QMRFResult<QMRFFile> stored = QMRFFile::parse(saved.readAll());
    ASSERT_TRUE(stored);
    const auto& data = stored->zedocument.resource.graphicData;
    EXPECT_EQ(data.dataCount, certificateEntries + 1);
    ASSERT_TRUE(entryNamed(data.entries, pastedPictures.first()));
    EXPECT_EQ(entryNamed(data.entries, pastedPictures.first())->dataBase64.bytes(), leafEntry->dataBase64.bytes());

    EditorWindowController* again = open(savedPath);
    ASSERT_TRUE(again);
    const DrawnPage reopened = drawnPage(again);
    EXPECT_EQ(reopened.missing.filter(QStringLiteral("graphic")), QStringList());
    EXPECT_GT(leafGreenPixels(reopened.image), certificateGreen + 50);
    if (!qEnvironmentVariableIsEmpty("QUILLORY_SCREENSHOTS"))
        reopened.image.save(QDir(qEnvironmentVariable("QUILLORY_SCREENSHOTS")).filePath("leaf-certificate-reopened-page.png"));
}

namespace {

// Answers the next file or print dialog the way a user does, recording where
// it started and what it offered: a file dialog gets `answer` typed in and
// its default button pressed (cancelled when `answer` is empty); a print
// dialog is cancelled.
class DialogWatch : public QObject {
public:
    explicit DialogWatch(QString answer = QString()) : m_answer(std::move(answer))
    {
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (!widget->isVisible())
                    continue;
                if (auto* print = qobject_cast<QPrintDialog*>(widget)) {
                    m_timer.stop();
                    title = print->windowTitle();
                    offered = print->printer()->docName();
                    // The file Print to File offers (filled in on X11 only).
                    if (auto* file = print->findChild<QLineEdit*>(QStringLiteral("filename")))
                        printFile = file->text();
                    seen = true;
                    screenshot(*print, QStringLiteral("print-dialog-") + offered);
                    print->reject();
                    return;
                }
                auto* dialog = qobject_cast<QFileDialog*>(widget);
                if (!dialog)
                    continue;
                m_timer.stop();
                title = dialog->windowTitle();
                folder = dialog->directory().absolutePath();
                offered = QFileInfo(dialog->selectedFiles().value(0)).fileName();
                seen = true;
                screenshot(*dialog, QStringLiteral("file-dialog-") + offered);
                if (m_answer.isEmpty()) {
                    dialog->reject();
                } else {
                    answerFileDialog(*dialog, m_answer);
                }
                return;
            }
        });
        m_timer.start(10);
    }

    bool seen = false;
    QString title;
    QString folder;
    // The file name a file dialog offered; the document name a print dialog
    // prints under.
    QString offered;
    // The file a print dialog's Print to File offers.
    QString printFile;

private:
    QString m_answer;
    QTimer m_timer;
};

// The file dialogs and print dialog as the application shows them, with the
// open panel of the application's own delegate.
class RealDialogsTest : public EditorWindowTest {
protected:
    void SetUp() override
    {
        EditorWindowTest::SetUp();
        ASSERT_TRUE(editors);
        editors->setFileDialogs(nullptr);
        settings->setBool(QLatin1String(PrintTip::settingKey), false);
        delegate = std::make_unique<AppDelegate>(*root, *windowManager, *editors, root->networkMonitor());
    }

    void TearDown() override
    {
        closeLeftovers();
        delegate.reset();
        EditorWindowTest::TearDown();
    }

    // Quits and starts again over the same settings file.
    void restart()
    {
        TearDown();
        SetUp();
    }

    static QStringList alertTexts()
    {
        QStringList texts;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget))
                texts << box->text() + " / " + box->informativeText();
        }
        return texts;
    }

    void closeLeftovers()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox*>(widget) || qobject_cast<QFileDialog*>(widget))
                widget->close();
        }
        settled();
    }

    // Runs the menu item `title` with `front` the key window while `watch`
    // answers its dialog; false when no dialog came.
    bool runDialog(EditorWindowController* front, const char* title, DialogWatch& watch)
    {
        // In front again: the last dialog had the focus.
        makeKey(front);
        QApplication::setActiveWindow(front);
        editors->menus().refresh();
        QAction* action = editors->menus().action(QLatin1String(title));
        if (!action || !action->isEnabled()) {
            ADD_FAILURE() << title << (action ? " is disabled" : " is missing");
            return false;
        }
        action->trigger();
        return waitFor([&] { return watch.seen; }, 30000);
    }

    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    std::unique_ptr<AppDelegate> delegate;
};

} // namespace

// Each of Save As, Export as PDF, Save as JPEG and Open starts in the folder
// last used for its kind of file (Open and Save As share the designs'),
// within the run and after a restart; a kind never used, or whose folder is
// gone, starts in Documents.
TEST_F(RealDialogsTest, EachFileDialogStartsInTheFolderLastUsedForItsKind)
{
    const QString opened = folder.filePath("elsewhere/opened.qmrf");
    write("elsewhere/opened.qmrf", makeCard(1, 300, 1000, 5000, 7000, 1));
    const QString labels = folder.filePath("labels");
    const QString exports = folder.filePath("exports");
    const QString pictures = folder.filePath("pictures");
    for (const QString& made : {labels, exports, pictures})
        QDir().mkpath(made);
    struct Case {
        const char* command;
        QString answer;
        // Where it starts the first time, the others of the table used
        // before it in the same run, and after the restart.
        QString withinTheRun, afterARestart;
    };
    const Case cases[] = {
        {"Save As...", QDir(labels).filePath("Address.qmrf"), documents, folder.filePath("elsewhere")},
        {"Export as PDF...", QDir(exports).filePath("Address.pdf"), documents, exports},
        {"Save as JPEG...", QDir(pictures).filePath("Address.jpg"), documents, pictures},
        {"Open...", opened, labels, folder.filePath("elsewhere")},
    };

    EditorWindowController* window = open(write("card.qmrf", makeCard(1, 300, 1000, 5000, 7000, 1)));
    ASSERT_TRUE(window);
    makeKey(window);
    // Never used: Documents, cancelled.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        DialogWatch watch;
        ASSERT_TRUE(runDialog(window, c.command, watch));
        EXPECT_EQ(watch.folder, documents);
        closeLeftovers();
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        DialogWatch watch(c.answer);
        ASSERT_TRUE(runDialog(window, c.command, watch));
        EXPECT_EQ(watch.folder, c.withinTheRun);
        // What was chosen is done before the next dialog.
        if (QString::fromLatin1(c.command) == QLatin1String("Export as PDF...")) {
            ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(c.answer); }, 30000)) << qPrintable(alertTexts().join("; "));
        }
        if (QString::fromLatin1(c.command) == QLatin1String("Save as JPEG...")) {
            ASSERT_TRUE(waitFor([&] { return !window->jpegExporter()->isBusy(); }, 30000));
        }
        if (QString::fromLatin1(c.command) == QLatin1String("Open...")) {
            ASSERT_TRUE(waitFor([&] { return editors->editorWindows().size() == 2; }));
        }
        closeLeftovers();
        makeKey(window);
    }

    restart();
    window = open(folder.filePath("card.qmrf"));
    ASSERT_TRUE(window);
    makeKey(window);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        DialogWatch watch;
        ASSERT_TRUE(runDialog(window, c.command, watch));
        EXPECT_EQ(watch.folder, c.afterARestart);
        closeLeftovers();
    }

    // The PDFs' folder removed since: its nearest parent still there.
    ASSERT_TRUE(QDir(exports).removeRecursively());
    DialogWatch watch;
    ASSERT_TRUE(runDialog(window, "Export as PDF...", watch));
    EXPECT_EQ(watch.folder, QDir::cleanPath(folder.path()));
    // The dialog is titled by what it does.
    EXPECT_EQ(watch.title, QStringLiteral("Export as PDF"));
}

// A design opened from a file keeps the file's name: its title after Ctrl+S,
// the name Save As, Export as PDF and Save as JPEG offer and the print
// dialog prints under (Print to File names its file after it), and the size
// of its window, kept for that file and not for another.
TEST_F(RealDialogsTest, TheDialogsOfADesignOpenedFromAFileOfferItsName)
{
    QMRFFile certificate = makeCard(1, 300, 1000, 11000, 8500, 1);
    certificate.zedocument.greetingCard.projectType = ProjectType::certificate;
    const QString path = write("address-label.qmrf", certificate);
    const QString other = write("Party Card.qmrf", certificate);

    EditorWindowController* window = open(path);
    ASSERT_TRUE(window);
    makeKey(window);
    QApplication::setActiveWindow(window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("address-label[*]"));
    edit(window);
    QSignalSpy saved(window, &EditorWindowController::saveFinished);
    EditorCanvasView& canvas = window->editorView()->mainContent().canvasView();
    canvas.setFocus();
    QTest::keyClick(&canvas, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return saved.count() == 1; }));
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("address-label[*]"));
    EXPECT_EQ(window->accessibleName(), QStringLiteral("address-label"));

    struct Case {
        const char* command;
        QString offered;
    };
    const Case cases[] = {
        {"Save As...", QStringLiteral("address-label.qmrf")},
        {"Export as PDF...", QStringLiteral("address-label.pdf")},
        // The page files are named from it ("address-label_Page1.jpg").
        {"Save as JPEG...", QStringLiteral("address-label")},
        {"Print...", QStringLiteral("address-label")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        DialogWatch watch;
        ASSERT_TRUE(runDialog(window, c.command, watch));
        EXPECT_EQ(watch.offered, c.offered);
        if (QGuiApplication::platformName() == QLatin1String("xcb") && !watch.printFile.isEmpty()) {
            EXPECT_TRUE(watch.printFile.endsWith(QLatin1String("/address-label.pdf"))) << qPrintable(watch.printFile);
        }
        closeLeftovers();
        settled();
    }

    // Each file's window comes back at its own size.
    window->resize(1000, 720);
    ASSERT_EQ(window->size(), QSize(1000, 720));
    window->close();
    EditorWindowController* party = open(other);
    ASSERT_TRUE(party);
    EXPECT_NE(party->size(), QSize(1000, 720));
    party->resize(1120, 780);
    ASSERT_EQ(party->size(), QSize(1120, 780));
    party->close();
    settled();
    EditorWindowController* again = open(path);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->size(), QSize(1000, 720));
    again->close();
    EditorWindowController* partyAgain = open(other);
    ASSERT_TRUE(partyAgain);
    EXPECT_EQ(partyAgain->size(), QSize(1120, 780));
}

TEST_F(EditorWindowTest, ALargeDesignOpensOverTurnsOfTheEventLoopShowingItsProgressAndCanBeCancelled)
{
    // Another design in use while the large one opens.
    EditorWindowController* other = openKey(write("small.qmrf", makeCard(2, 300, 1000, 5000, 7000, 1)));
    ASSERT_TRUE(other);
    other->show();
    EditorView* otherView = other->editorView();
    ASSERT_TRUE(waitFor([&] { return otherView->pageTiles().size() == 2; }));

    constexpr int sites = 3000;
    const QString big = write("big.qmrf", makeCard(1, 300, 1000, 5000, 7000, sites));
    const auto named = [](QWidget* window, const QString& name) -> QWidget* {
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            if (widget->accessibleName() == name)
                return widget;
        }
        return nullptr;
    };
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "opened whole");
        QPointer<EditorWindowController> window = editors->openEditor(big);
        ASSERT_TRUE(window);
        window->show();
        auto* progress = qobject_cast<QProgressBar*>(named(window, QStringLiteral("Opening")));
        ASSERT_TRUE(progress);
        auto* cancelButton = qobject_cast<QAbstractButton*>(named(progress->parentWidget(), QStringLiteral("Cancel")));
        ASSERT_TRUE(cancelButton);
        CanvasScene& scene = window->editorView()->mainContent().scene();
        QPointer<CanvasScene> watched(&scene);
        // Each step of the build comes on a turn of the event loop: the
        // window shows how far it has come, and the other window answers.
        int steps = 0;
        int stepsAtCancel = 0;
        bool opened = false;
        int otherPage = 0;
        QObject::connect(&scene, &CanvasScene::buildProgressed, window, [&](qsizetype done, qsizetype total) {
            ++steps;
            EXPECT_EQ(total, sites);
            if (opened)
                return;
            EXPECT_TRUE(progress->isVisible());
            EXPECT_EQ(progress->maximum(), sites);
            EXPECT_EQ(progress->value(), done);
            EXPECT_TRUE(cancelButton->isVisible());
            EXPECT_LT(scene.siteItems().size(), sites);
            otherPage = 1 - otherPage;
            QTest::mouseClick(otherView->pageTiles()[otherPage], Qt::LeftButton);
            EXPECT_EQ(otherView->selectedPage(), otherPage);
            // Cancel is pressed on a later turn, the page still half made.
            if (cancel && steps == 2) {
                QTimer::singleShot(0, cancelButton, [&, cancelButton] {
                    stepsAtCancel = steps;
                    QTest::mouseClick(cancelButton, Qt::LeftButton);
                });
            }
        });
        if (cancel) {
            ASSERT_TRUE(waitFor([&] { return !window || !window->isVisible(); }));
            EXPECT_EQ(steps, stepsAtCancel) << "no step after the cancel";
            EXPECT_LT(stepsAtCancel, sites / CanvasScene::itemsPerBuildStep);
            EXPECT_TRUE(!watched || !watched->isBuilding());
            EXPECT_EQ(editors->editorWindows().size(), 1);
            EXPECT_TRUE(other->isVisible());
            delete window.data();
            continue;
        }
        ASSERT_TRUE(waitFor([&] { return window->document().handler().qmrfFile() && !scene.isBuilding(); }));
        EXPECT_GE(steps, 5);
        EXPECT_EQ(scene.siteItems().size(), sites);
        EXPECT_FALSE(progress->isVisible());
        EXPECT_FALSE(cancelButton->isVisible());
        EXPECT_EQ(scene.siteItem(QStringLiteral("site-0-2999"))->siteIndex(), 2999);
        // The page answers as a small one does: Tab goes from the first site on.
        scene.selectNextSite(false);
        EXPECT_EQ(window->document().wrapper()->selectionManager().selectedSiteIDs(),
                  QSet<QString>{QStringLiteral("site-0-0")});
        // Built again at another zoom, the opened page asks nothing and offers no way out.
        const int stepsWhenOpened = steps;
        opened = true;
        scene.setZoom(scene.zoom() * 2);
        EXPECT_TRUE(scene.isBuilding());
        ASSERT_TRUE(waitFor([&] { return !scene.isBuilding(); }));
        EXPECT_GT(steps, stepsWhenOpened);
        EXPECT_FALSE(progress->isVisible());
        EXPECT_FALSE(cancelButton->isVisible());
        EXPECT_TRUE(window->isVisible());
    }
}

// One site of a page built over several turns nudged with an arrow key: the
// page is built again keeping every other item as drawn, and the window draws
// the site's old and new places only, never the whole page again. A zoom
// still draws the whole page once it is whole.
TEST_F(EditorWindowTest, ANudgeOnALargePageDrawsOnlyTheNudgedSitesPlaces)
{
    constexpr int sites = 3 * int(CanvasScene::itemsPerBuildStep);
    EditorWindowController* window = openBuiltLargePage(sites);
    ASSERT_TRUE(window);
    CanvasScene& scene = window->editorView()->mainContent().scene();
    QWidget* viewport = window->editorView()->mainContent().canvasView().viewport();
    const QString nudged = QStringLiteral("site-0-%1").arg(sites - 1);
    window->document().wrapper()->selectionManager().setSelectedSiteIDs({nudged});
    ASSERT_TRUE(waitFor([&] { return !scene.isBuilding(); }));
    QCoreApplication::processEvents();

    struct PaintWatch : QObject {
        QRegion painted;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                painted += static_cast<QPaintEvent*>(event)->region();
            return false;
        }
    } watch;
    viewport->installEventFilter(&watch);
    const QRectF before = scene.siteItem(nudged)->sceneBoundingRect();
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QCoreApplication::sendEvent(&scene, &right);
    ASSERT_TRUE(waitFor([&] { return !scene.isBuilding(); }));
    // The views draw on the turn after the build ends.
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    const QRectF after = scene.siteItem(nudged)->sceneBoundingRect();
    ASSERT_GT(after.left(), before.left());
    const QGraphicsView& view = window->editorView()->mainContent().canvasView();
    // The frame's handles and turning dot reach a little beyond the site.
    const QRect places = view.mapFromScene(before | after).boundingRect().adjusted(-40, -40, 40, 40);
    EXPECT_FALSE(watch.painted.isEmpty());
    EXPECT_TRUE(places.contains(watch.painted.boundingRect()))
        << "drawn beyond the site's places: " << watch.painted.boundingRect().width() << " x "
        << watch.painted.boundingRect().height();

    watch.painted = QRegion();
    window->editorView()->setZoom(window->editorView()->zoom() * 2);
    ASSERT_TRUE(waitFor([&] { return !scene.isBuilding(); }));
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    EXPECT_TRUE(watch.painted.boundingRect().contains(viewport->rect()));
    viewport->removeEventFilter(&watch);
}

// A large page built again (a zoom) draws every item it shows once it is
// whole: on a turn of its own, so that what waits for the window at the end
// of the build's last step (a key, a click, a timer) is answered first.
TEST_F(EditorWindowTest, ALargePageBuiltAgainIsDrawnOnATurnAfterItsLastStep)
{
    constexpr int sites = 3 * int(CanvasScene::itemsPerBuildStep);
    EditorWindowController* window = openBuiltLargePage(sites);
    ASSERT_TRUE(window);
    CanvasScene& scene = window->editorView()->mainContent().scene();
    QWidget* viewport = window->editorView()->mainContent().canvasView().viewport();
    QCoreApplication::processEvents();

    struct FirstPaint : QObject {
        bool built = false;
        bool answered = false;
        std::optional<bool> answeredWhenPainted;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && built && !answeredWhenPainted)
                answeredWhenPainted = answered;
            return false;
        }
    } watch;
    viewport->installEventFilter(&watch);
    QObject::connect(&scene, &CanvasScene::rebuilt, viewport, [&] {
        watch.built = true;
        QTimer::singleShot(0, viewport, [&] { watch.answered = true; });
    });
    window->editorView()->setZoom(window->editorView()->zoom() * 2);
    ASSERT_TRUE(waitFor([&] { return !scene.isBuilding() && watch.answeredWhenPainted.has_value(); }));
    EXPECT_TRUE(*watch.answeredWhenPainted) << "drawn in the turn of the build's last step";
    viewport->removeEventFilter(&watch);
}

// A window of a large page closed: it and its document go at once, while
// the page's items go over later turns of the event loop and the scene last;
// nothing of the document reaches the scene meanwhile. A small page's scene
// goes with its window.
TEST_F(EditorWindowTest, AClosedWindowOfALargePageLetsItsItemsGoOverLaterTurns)
{
    for (const int sites : {int(CanvasScene::itemsPerRetireStep) / 2, 3 * int(CanvasScene::itemsPerRetireStep) + 7}) {
        SCOPED_TRACE(sites);
        const QString path = write(QStringLiteral("closed-%1.qmrf").arg(sites), makeCard(1, 300, 1000, 5000, 7000, sites));
        QPointer<EditorWindowController> window = editors->openEditor(path);
        ASSERT_TRUE(window);
        window->show();
        QPointer<CanvasScene> scene(&window->editorView()->mainContent().scene());
        ASSERT_TRUE(waitFor([&] { return window->document().handler().qmrfFile() && !scene->isBuilding(); }));
        ASSERT_EQ(scene->siteItems().size(), sites);
        window->document().wrapper()->selectionManager().restoreSelection({QStringLiteral("site-0-1")});
        ASSERT_TRUE(waitFor([&] { return !scene->isBuilding(); }));
        const qsizetype itemsBefore = scene->items().size();

        window->closeKeepingDocument();
        // One pass of the event loop at a time: a wait that turns it for
        // milliseconds on end could run every later turn of the retirement
        // before the scene is looked at.
        const auto onePass = [] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        };
        const QDeadlineTimer deadline(20000);
        while (window && !deadline.hasExpired())
            onePass();
        ASSERT_FALSE(window);
        if (sites <= CanvasScene::itemsPerRetireStep) {
            EXPECT_FALSE(scene) << "a small page's scene goes with its window";
            continue;
        }
        ASSERT_TRUE(scene) << "the items go after the window";
        EXPECT_TRUE(scene->views().isEmpty());
        EXPECT_GT(scene->items().size(), 0);
        // What the canvas listens to asks no build of the page gone.
        center.post(NotificationNames::requestCanvasRefresh);
        // The items go a part at a time, over several turns, and the scene
        // with the last of them.
        int fewer = 0;
        qsizetype left = itemsBefore;
        while (scene && !deadline.hasExpired()) {
            EXPECT_FALSE(scene->isBuilding());
            if (scene->items().size() < left) {
                ++fewer;
                left = scene->items().size();
            }
            onePass();
        }
        EXPECT_FALSE(scene) << "the scene goes with its last items";
        EXPECT_GE(fewer, 3) << "its items go over that many turns";
    }
}

// Where a page placed its sites is the application's table until its window
// closes: a closed design leaves none of its site ids there, whether its scene
// goes with the window or over later turns, nor do two windows closed together.
TEST_F(EditorWindowTest, AClosedWindowTakesItsSitesPositionsAlong)
{
    const QString other = write(QStringLiteral("other.qmrf"), makeCard(1, 300, 1000, 5000, 7000, 3));
    for (const int sites : {int(CanvasScene::itemsPerRetireStep) / 2, 3 * int(CanvasScene::itemsPerRetireStep) + 7}) {
        SCOPED_TRACE(sites);
        const QString path = write(QStringLiteral("placed-%1.qmrf").arg(sites), makeCard(1, 300, 1000, 5000, 7000, sites));
        QPointer<EditorWindowController> window = open(path);
        ASSERT_TRUE(window);
        SitePositionManager& positions = window->document().wrapper()->positionManager();
        ASSERT_EQ(positions.sitePositions().size(), sites);
        window->closeKeepingDocument();
        ASSERT_TRUE(waitFor([&] { return !window; }));
        EXPECT_TRUE(positions.sitePositions().isEmpty());

        QPointer<EditorWindowController> first = open(path);
        QPointer<EditorWindowController> second = open(other);
        ASSERT_TRUE(first && second);
        ASSERT_FALSE(positions.sitePositions().isEmpty());
        first->closeKeepingDocument();
        second->closeKeepingDocument();
        ASSERT_TRUE(waitFor([&] { return !first && !second; }));
        EXPECT_TRUE(positions.sitePositions().isEmpty());
    }
}

// Three files of one name in three folders: each window keeps its own place
// and state under its file's path, and windows without a place of their own
// open each a step below and right of the last.
TEST_F(EditorWindowTest, EachFileKeepsItsOwnWindowPlaceAndNewWindowsAreOffset)
{
    QStringList paths;
    for (const char* sub : {"a", "b", "c"})
        paths << write(QString::fromLatin1(sub) + "/Card.qmrf", makeCard(1, 300, 1000, 5000, 7000, 1));
    QList<QPointer<EditorWindowController>> windows;
    for (const QString& path : paths) {
        windows << open(path);
        ASSERT_TRUE(windows.last());
    }
    const int step = EditorWindowController::cascadeStep;
    EXPECT_EQ(windows[1]->pos(), windows[0]->pos() + QPoint(step, step));
    EXPECT_EQ(windows[2]->pos(), windows[1]->pos() + QPoint(step, step));

    // The middle one maximised, the others as they are; all closed.
    windows[1]->showMaximized();
    ASSERT_TRUE(waitFor([&] { return windows[1]->isMaximized(); }));
    for (const QPointer<EditorWindowController>& window : windows)
        window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(waitFor([&] { return editors->editorWindows().isEmpty(); }));
    QSet<QByteArray> kept;
    for (const QString& path : paths) {
        const QByteArray frame = settings->dataValue(EditorWindowController::frameKey(path));
        EXPECT_FALSE(frame.isEmpty()) << qPrintable(path);
        kept.insert(frame);
    }
    EXPECT_EQ(kept.size(), 3) << "one place per file, not one per name";

    // Opened again, the other way round: each comes back as it was.
    for (qsizetype i = paths.size() - 1; i >= 0; --i) {
        EditorWindowController* again = open(paths[i]);
        ASSERT_TRUE(again);
        ASSERT_TRUE(waitFor([&] { return again->isVisible(); }));
        EXPECT_EQ(again->isMaximized(), i == 1) << qPrintable(paths[i]);
        if (i != 1) {
            QMainWindow probe;
            probe.setMinimumSize(again->minimumSize());
            ASSERT_TRUE(probe.restoreGeometry(settings->dataValue(EditorWindowController::frameKey(paths[i]))));
            // The frame as the kept bytes give it (a pixel or two aside, which
            // a window on screen and one never shown place differently).
            const QRect shown = again->geometry();
            const QRect kept = probe.geometry();
            EXPECT_LE((shown.topLeft() - kept.topLeft()).manhattanLength(), 4) << qPrintable(paths[i]);
            EXPECT_LE(std::abs(shown.width() - kept.width()) + std::abs(shown.height() - kept.height()), 4)
                << qPrintable(paths[i]);
        }
    }
}

// A folder is remembered only once a design was written there: a Save As
// that failed leaves the folder of before.
TEST_F(EditorWindowTest, AFailedSaveAsLeavesTheRememberedFolderAsItWas)
{
    const QString good = folder.filePath("cards");
    QDir().mkpath(good);
    const QString path = write("card.qmrf", makeCard(1, 300, 1000, 5000, 7000, 1));
    EditorWindowController* window = open(path);
    ASSERT_TRUE(window);
    makeKey(window);
    dialogs.answer = QDir(good).filePath("Saved.qmrf");
    ASSERT_TRUE(window->showSaveAsPanel());
    EXPECT_EQ(settings->stringValue(LastFolders::lastFolderKey(LastFolders::FileKind::design)), good);

    // A folder that cannot be written: below a plain file, whoever runs the test.
    QFile blocker(folder.filePath("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    dialogs.answer = folder.filePath("not-a-folder/inside/Failed.qmrf");
    EXPECT_FALSE(window->showSaveAsPanel());
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMessageBox*>(widget))
            widget->close();
    }
    EXPECT_EQ(settings->stringValue(LastFolders::lastFolderKey(LastFolders::FileKind::design)), good);
    dialogs.answer = std::nullopt;
    window->showSaveAsPanel();
    EXPECT_EQ(dialogs.asked.last().folder, good);
}

// A graphic inserted from the picker, which opened without the keyboard and
// closes once it has asked: the editor is the active window again and its
// keys reach the page without a click.
TEST_F(EditorWindowTest, AfterAnInsertFromThePickerTheKeyboardIsBackOnThePage)
{
    EditorWindowController* window = open(write("card.qmrf", makeCard(1, 300, 1000, 5000, 7000, 1)));
    ASSERT_TRUE(window);
    makeKey(window);
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString picturePath = folder.filePath("picture.png");
    ASSERT_TRUE(picture.save(picturePath));

    auto picker = std::make_unique<QWidget>();
    picker->resize(300, 200);
    picker->show();
    picker->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(picker.get()));
    const qsizetype before = siteCount(window);
    center.post(QLatin1String(NotificationNames::InsertGraphic),
                {{QStringLiteral("filePath"), picturePath},
                 {QStringLiteral("contentType"), QVariant::fromValue(ContentType::graphics)}});
    picker->close();
    ASSERT_TRUE(waitFor([&] { return siteCount(window) == before + 1; }));
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == window; }));
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus && window->isAncestorOf(focus));
    // The menus follow the insert and the window's coming back a turn of
    // the event loop later; a busy machine may not have taken it yet.
    QAction* undo = editors->menus().action(QStringLiteral("Undo"));
    ASSERT_TRUE(waitFor([&] { return undo->isEnabled() && editors->menus().keyEditor() == window; }));
    // Its keys act on the page: Undo by its shortcut takes the picture out.
    QTest::keyClick(focus, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(waitFor([&] { return siteCount(window) == before; }));
}

// The unit chosen in Settings reaches the windows already open: the bottom
// bar and the rulers at once, without the window being activated again.
TEST_F(EditorWindowTest, AUnitChosenInSettingsReachesTheOpenWindowsAtOnce)
{
    EditorWindowController* window = open(write("card.qmrf", makeCard(1, 300, 1000, 5000, 7000, 1)));
    ASSERT_TRUE(window);
    EditorMainContentView& content = window->editorView()->mainContent();
    QLabel* status = content.bottomBar().statusLabel();
    EXPECT_EQ(status->text(), QStringLiteral("W: 5.0 \" × H: 7.0 \" (1500×2100px) @ 300 DPI"));
    settings->setString(QStringLiteral("measurements"), QStringLiteral("Centimiters"));
    EXPECT_TRUE(waitFor([&] { return status->text() == QStringLiteral("W: 12.7 cm × H: 17.8 cm (1500×2100px) @ 300 DPI"); }))
        << qPrintable(status->text());
    EXPECT_EQ(content.horizontalRuler().state().unit, QStringLiteral("Centimiters"));
    settings->setString(QStringLiteral("measurements"), QStringLiteral("Inches"));
    EXPECT_TRUE(waitFor([&] { return status->text().contains(QStringLiteral("5.0 \"")); }));
    EXPECT_EQ(content.horizontalRuler().state().unit, QStringLiteral("Inches"));
}

