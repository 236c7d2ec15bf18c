/*
 * Opens real editor windows on a 72-dpi Letter page and checks their rulers, their guides and the
 * read-out of the selected sites. The switch for the rulers, the list of guides and the selection
 * belong to the services behind root->editing(), so a test changes them there and then looks for
 * the effect in the windows. What a window shows is read back through accessors, accessible names
 * or grabbed pixels. Short waits let the views catch up with the shared state; where a test checks
 * without waiting, the change has to arrive at once. Guides and rulers must leave the document's
 * undo stack and edited flag alone.
 */
#include "EditorWindowFixture.h"

#include "app/AppServices.h"
#include "app/EditorWindowManager.h"
#include "app/WindowManager.h"
#include "editing/EditingServices.h"
#include "editing/EditorWrapper.h"
#include "editing/GuideManager.h"
#include "editing/PanelStateManager.h"
#include "editing/QMRFFileHandler.h"
#include "editing/SiteSelectionManager.h"
#include "editor/EditorBottomBar.h"
#include "editor/EditorCanvasView.h"
#include "editor/EditorDocument.h"
#include "editor/EditorMainContentView.h"
#include "editor/EditorView.h"
#include "editor/EditorWindowController.h"
#include "editor/GuideView.h"
#include "editor/RulerView.h"
#include "editor/SiteStatsOverlayView.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsStore.h"
#include "WaitFor.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

using namespace testeditor;

namespace {

using testwait::waitFor;

// A mouse event at the screen position `global` sent to `widget`, which may
// have moved since the drag began.
void mouse(QWidget* widget, QEvent::Type type, QPointF global, Qt::MouseButtons buttons)
{
    // A move is caused by no button: it reports the held ones in `buttons` alone, while press and
    // release name the left button.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    // The local point is worked out anew for each event from where the widget is now; the global
    // point is the one that stays comparable through a drag.
    QMouseEvent event(type, widget->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
    // sendEvent delivers before it returns, so a test can check the effect on its next line.
    QApplication::sendEvent(widget, &event);
}

// A 72-dpi Letter page (612 × 792 canvas points) with two sites.
QMRFFile letter()
{
    // With 72 for both the dpi and the layout units to the inch, one unit is one canvas point and,
    // at zoom 1, one screen pixel: 612 / 72 = 8.5 inches, 792 / 72 = 11.
    QMRFFile file = makeCard(1, 72, 72, 612, 792, 2);
    auto& sites = file.zedocument.greetingCard.panels[0].sites;
    // The read-out test expects this site to be called "Text".
    sites[0].type = 8;
    // The pivot is the middle of the site: 100 × 50 around (100, 100) covers x 50 to 150 and y 75
    // to 125.
    sites[0].placement.pivot = {100, 100};
    sites[0].placement.length = 100;
    sites[0].placement.breadth = 50;
    // Covers x 275 to 325 and y 150 to 250. Together with the first site that is x 50 to 325 and y
    // 75 to 250, the 275 × 175 of the read-out test.
    sites[1].placement.pivot = {300, 200};
    sites[1].placement.length = 50;
    sites[1].placement.breadth = 100;
    return file;
}

} // namespace

class RulersGuidesTest : public EditorWindowFixture {
protected:
    void TearDown() override
    {
        // Guides belong to the run, not to a window.
        root->editing().guideManager().setGuides({});
        // Comes last because the line above still needs root, which the fixture provides.
        EditorWindowFixture::TearDown();
    }

    // The Letter page shown at 100 % in a window large enough to hold it.
    EditorWindowController* open(const QString& name = "letter.qmrf")
    {
        const QString path = folder.filePath(name);
        writeDocument(path, letter());
        EditorWindowController* window = editors->openEditor(path);
        // Null goes back to the test, which asserts on it before it touches the window.
        if (!window)
            return nullptr;
        window->document().settle(true);
        window->resize(1400, 1100);
        window->show();
        QTest::qWait(20);
        // Set after the window has its final size: a page opens fitted to the window, and the
        // pixel numbers in the tests need one canvas point to be one pixel.
        window->editorView()->setZoom(1.0);
        QTest::qWait(20);
        return window;
    }

    // Both accessors lead to the run's services, not to one window's, so a change made through
    // them concerns all open windows.
    PanelStateManager& panelState() { return root->editing().panelState(); }
    GuideManager& guides() { return root->editing().guideManager(); }

};

TEST_F(RulersGuidesTest, RulersFollowTheRunsSwitchInEveryWindow)
{
    EditorWindowController* first = open("one.qmrf");
    EditorWindowController* second = open("two.qmrf");
    ASSERT_TRUE(first && second);
    // The horizontal ruler comes first; the indexes 0 and 1 below rely on that order.
    auto rulers = [](EditorWindowController* window) {
        EditorMainContentView& content = window->editorView()->mainContent();
        return QList<RulerView*>{&content.horizontalRuler(), &content.verticalRuler()};
    };
    for (RulerView* ruler : rulers(first) + rulers(second))
        EXPECT_FALSE(ruler->isVisible());

    // Nothing waits between the switch and the checks, so both windows must have followed by the
    // time the setter returns.
    panelState().setShowRulers(true);
    for (RulerView* ruler : rulers(first) + rulers(second))
        EXPECT_TRUE(ruler->isVisible());
    RulerView* across = rulers(first)[0];
    RulerView* upright = rulers(first)[1];
    EXPECT_EQ(across->accessibleName(), QStringLiteral("Horizontal Ruler"));
    EXPECT_EQ(upright->accessibleName(), QStringLiteral("Vertical Ruler"));
    EXPECT_EQ(across->height(), 25);
    EXPECT_EQ(upright->width(), 25);
    // The upright ruler runs the pane's full height, beside the other ruler and the bottom bar.
    EditorMainContentView& content = first->editorView()->mainContent();
    // The upright ruler owns the top left corner: the horizontal one starts 25 to the right of it,
    // and the canvas 25 in and 25 down.
    EXPECT_EQ(upright->height(), content.height());
    EXPECT_EQ(across->mapTo(&content, QPoint(0, 0)), QPoint(25, 0));
    EXPECT_EQ(content.canvasView().mapTo(&content, QPoint(0, 0)), QPoint(25, 25));

    // Hover shows the button after the delay; the last of a quick succession wins.
    across->hover(true);
    across->hover(false);
    across->hover(true);
    // Still false directly after hover(true), because the change waits for the delay.
    EXPECT_FALSE(across->isHovering());
    ASSERT_TRUE(waitFor([&] { return across->isHovering(); }));
    EXPECT_TRUE(across->addGuideButton()->isVisible());
    EXPECT_EQ(across->addGuideButton()->accessibleName(), QStringLiteral("Add Horizontal Guide"));
    EXPECT_EQ(upright->addGuideButton()->accessibleName(), QStringLiteral("Add Vertical Guide"));
    // Drawn turned: taller than wide.
    EXPECT_GT(upright->addGuideButton()->sizeHint().height(), upright->addGuideButton()->sizeHint().width());
    across->hover(false);
    ASSERT_TRUE(waitFor([&] { return !across->isHovering(); }));

    // The context menu; "Hide Rulers" hides both rulers in every window.
    QStringList items;
    // Separators have no text worth comparing and are written as "-", so the list also fixes their
    // place. Tests trigger entries by index: 0 hides the rulers, 2 clears the guides.
    for (QAction* action : across->contextMenu()->actions())
        items << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(items, (QStringList{"Hide Rulers", "-", "Clear All Guides"}));
    // Triggered on the upright ruler of the first window, yet the loop below also expects the
    // horizontal rulers and the second window's to go.
    upright->contextMenu()->actions()[0]->trigger();
    EXPECT_FALSE(panelState().showRulers());
    for (RulerView* ruler : rulers(first) + rulers(second))
        EXPECT_FALSE(ruler->isVisible());
}

TEST_F(RulersGuidesTest, ButtonsAddGuidesThatEveryWindowShows)
{
    EditorWindowController* window = open();
    ASSERT_TRUE(window);
    // Shown before the buttons are used: the rulers take room from the canvas, and the position of
    // a new guide depends on the visible size.
    panelState().setShowRulers(true);
    QTest::qWait(10);
    EditorMainContentView& content = window->editorView()->mainContent();
    RulerView& across = content.horizontalRuler();
    const RulerView::State& state = across.state();
    EXPECT_EQ(state.scrollViewSize, QSizeF(content.canvasView().viewport()->size()));

    // Twice: two guides, two ids, one position: 25 above the middle of the visible area.
    across.addGuideButton()->click();
    across.addGuideButton()->click();
    content.verticalRuler().addGuideButton()->click();
    // Guides keep the order in which they were added, and the views below follow it: 0 and 1 are
    // horizontal, 2 is vertical.
    ASSERT_EQ(guides().guides().size(), 3);
    const Guide a = guides().guides()[0];
    const Guide b = guides().guides()[1];
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.orientation, Guide::GuideOrientation::horizontal);
    EXPECT_EQ(a.position, b.position);
    // The expected place comes from the layout function itself, called with the state the ruler
    // holds, so the test does not depend on the window's real size. In a visible area of 500 ×
    // 600, unscrolled, it would be 300 - 25 - 1 = 274.
    EXPECT_DOUBLE_EQ(a.position, RulerLayout::newGuidePosition(RulerOrientation::horizontal, 1, state.scrollOffset, 1,
                                                               state.scrollViewSize, state.canvasSize));
    EXPECT_EQ(guides().guides()[2].orientation, Guide::GuideOrientation::vertical);

    // Each a widget of the viewport, named by its kind and described by its label.
    QTest::qWait(10);
    QList<GuideView*> views = content.guides().guideViews();
    ASSERT_EQ(views.size(), 3);
    EXPECT_EQ(views[0]->accessibleName(), QStringLiteral("Horizontal Guide"));
    EXPECT_EQ(views[2]->accessibleName(), QStringLiteral("Vertical Guide"));
    EXPECT_EQ(views[0]->parentWidget(), content.canvasView().viewport());
    EXPECT_EQ(views[0]->accessibleDescription(), RulerLayout::guideLabel(a.position, 72, "Inches"));

    // A second window shows the guides too, and on every page; nothing of them is an edit.
    EditorWindowController* other = open("other.qmrf");
    // This window is opened after the guides were added, so it has to pick up the existing list
    // and not just later changes.
    ASSERT_TRUE(other);
    EXPECT_EQ(other->editorView()->mainContent().guides().guideViews().size(), 3);
    // Three guides were added, yet there is no undo step and no edited flag: guides are no part of
    // the document.
    EXPECT_EQ(window->document().undoStack().count(), 0);
    EXPECT_FALSE(window->document().handler().isDocumentEdited());

    // "Clear All Guides" removes them all, everywhere.
    across.contextMenu()->actions()[2]->trigger();
    QTest::qWait(10);
    EXPECT_TRUE(guides().guides().isEmpty());
    EXPECT_TRUE(content.guides().guideViews().isEmpty());
    EXPECT_TRUE(other->editorView()->mainContent().guides().guideViews().isEmpty());
}

TEST_F(RulersGuidesTest, GuidesAreDraggedAndCommittedOnce)
{
    EditorWindowController* window = open();
    ASSERT_TRUE(window);
    EditorMainContentView& content = window->editorView()->mainContent();
    Guide guide;
    guide.orientation = Guide::GuideOrientation::horizontal;
    // 144 points at 72 dpi are 2.00 inches or 5.08 cm, the two labels checked below.
    guide.position = 144;
    guides().setGuides({guide});
    QTest::qWait(10);
    ASSERT_EQ(content.guides().guideViews().size(), 1);
    GuideView* view = content.guides().guideViews()[0];
    EXPECT_EQ(view->accessibleDescription(), QStringLiteral("2.00\""));
    // The label changes on the existing view; the same pointer is used for the rest of the test.
    content.setMeasurements(QStringLiteral("Centimiters"));
    EXPECT_EQ(view->accessibleDescription(), QStringLiteral("5.08cm"));
    content.setMeasurements(QStringLiteral("Inches"));

    // At zoom 2 the guide follows the page and its line stays one pixel.
    window->editorView()->setZoom(2.0);
    QTest::qWait(20);
    // The scene grows with the zoom, so canvas point 144 lies at 288 in the scene; the viewport
    // transform then adds the scrolling.
    const QPoint lineAt = content.canvasView().viewportTransform().map(QPointF(0, 144 * 2)).toPoint();
    // The view is a band to grab, thicker than its line, with the line in the middle of it.
    EXPECT_EQ(view->y() + GuideView::grabAreaThickness / 2, lineAt.y());
    EXPECT_EQ(view->height(), GuideView::grabAreaThickness);
    const QImage band = view->grab().toImage();
    int coloured = 0;
    // Counts the pixels of the band's middle column that are strong in blue and weak in red, which
    // is the line; the rest of the band must not match.
    for (int y = 0; y < band.height(); ++y)
        coloured += qRed(band.pixel(band.width() / 2, y)) < 100 && qBlue(band.pixel(band.width() / 2, y)) > 150 ? 1 : 0;
    EXPECT_EQ(coloured, 1);

    // The pointer beside the band reaches the canvas.
    QWidget* viewport = content.canvasView().viewport();
    EXPECT_EQ(viewport->childAt(view->geometry().center()), view);
    // Null means that no child of the viewport lies 40 below the line, so the canvas itself gets
    // the mouse there.
    EXPECT_EQ(viewport->childAt(view->geometry().center() + QPoint(0, 40)), nullptr);

    // Dragged 30 down at zoom 2: live in this window's feedback, moved by 15 at release.
    QSignalSpy flipped(&guides(), &GuideManager::guideDidChangeChanged);
    // Kept as a global point: the view follows the drag, and a point local to it would shift
    // along.
    const QPointF grip = view->mapToGlobal(QPointF(view->width() / 2.0, 10));
    mouse(view, QEvent::MouseButtonPress, grip, Qt::LeftButton);
    mouse(view, QEvent::MouseMove, grip + QPointF(0, 12), Qt::LeftButton);
    // The distance counts from the press, not from the previous move: 30 / 2 = 15, so 144 becomes
    // 159. Adding both moves would give 42 / 2 = 21 and end at 165.
    mouse(view, QEvent::MouseMove, grip + QPointF(0, 30), Qt::LeftButton);
    const auto& wrapper = window->document().wrapper();
    ASSERT_TRUE(wrapper->liveGuideFeedback().contains(guide.id));
    EXPECT_EQ(wrapper->liveGuideFeedback()[guide.id].position, 159);
    // The shared guide still has its old place; during the drag the new one exists just in this
    // window's feedback, under the guide's id.
    EXPECT_EQ(guides().guides()[0].position, 144);
    EXPECT_TRUE(view->isDragging());
    EXPECT_EQ(view->lineOpacity(), 1.0);
    // The held buttons are those after the event, so a release of the one held button carries
    // none.
    mouse(view, QEvent::MouseButtonRelease, grip + QPointF(0, 30), Qt::NoButton);
    EXPECT_EQ(guides().guides()[0].position, 159);
    EXPECT_TRUE(wrapper->liveGuideFeedback().isEmpty());
    EXPECT_EQ(flipped.count(), 1);
    EXPECT_FALSE(view->isDragging());

    // A click without motion commits the guide as it is.
    mouse(view, QEvent::MouseButtonPress, grip, Qt::LeftButton);
    mouse(view, QEvent::MouseButtonRelease, grip, Qt::NoButton);
    EXPECT_EQ(guides().guides()[0].position, 159);
    // The click counts as a commit of its own and signals again, although the position is the
    // same.
    EXPECT_EQ(flipped.count(), 2);

    // Beyond the page it keeps its negative position.
    view->updateDrag(-400);
    // The distance is in screen pixels: -400 / 2 = -200, and 159 - 200 = -41, which is kept and
    // not cut off at 0.
    view->endDrag();
    EXPECT_EQ(guides().guides()[0].position, -41);
    EXPECT_EQ(window->document().undoStack().count(), 0);
    EXPECT_FALSE(window->document().handler().isDocumentEdited());
}

TEST_F(RulersGuidesTest, ShownRulersTakeTheZoomAndScrollOfTheMomentBoth)
{
    // A portrait page, then a landscape one, which waits for the next change
    // of the visible size to be fitted: showing the rulers is that change.
    QMRFFile file = makeCard(2, 72, 72, 612, 792, 1);
    // 1584 × 1224 is 22 × 17 inches: another shape and size than the first page, so fitting it
    // needs another zoom.
    file.zedocument.greetingCard.panels[1].layoutWidth = 1584;
    file.zedocument.greetingCard.panels[1].layoutHeight = 1224;
    const QString path = folder.filePath("two-pages.qmrf");
    writeDocument(path, file);
    // Opened without the fixture's open(), which would set the zoom to 1 and hide the fitting that
    // this test is about.
    EditorWindowController* window = editors->openEditor(path);
    ASSERT_TRUE(window);
    window->document().settle(true);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EditorView* view = window->editorView();
    EditorMainContentView& content = view->mainContent();
    // Compares the two rulers with each other and with the view, so neither may hold values from
    // before the last fit. The trace names the moment in a failure.
    const auto expectCurrent = [&](const char* when) {
        SCOPED_TRACE(when);
        const RulerView::State& across = content.horizontalRuler().state();
        const RulerView::State& upright = content.verticalRuler().state();
        EXPECT_EQ(upright, across);
        EXPECT_DOUBLE_EQ(across.zoom, view->zoom());
        EXPECT_DOUBLE_EQ(upright.zoom, view->zoom());
        EXPECT_EQ(upright.scrollViewSize, content.visibleCanvasSize());
        EXPECT_EQ(upright.scrollOffset, content.scrollOffset());
    };

    view->selectPage(1);
    const double before = view->zoom();
    panelState().setShowRulers(true);
    ASSERT_TRUE(content.verticalRuler().isVisible());
    // Makes sure there was a new fit at all; with the zoom unchanged, a ruler holding the old
    // value would pass the checks below.
    EXPECT_NE(view->zoom(), before) << "the landscape page was fitted as the rulers took their room";
    expectCurrent("shown with a new fit");
    if (const QString shots = qEnvironmentVariable("QUILLORY_SCREENSHOT_DIR"); !shots.isEmpty())
        content.grab().save(shots + "/rulers-shown.png");

    panelState().setShowRulers(false);
    view->selectPage(0);
    // Between hiding and showing the page has changed, so the rulers must take the present zoom
    // and scroll offset and not those they last had.
    panelState().setShowRulers(true);
    expectCurrent("shown again");
}

TEST_F(RulersGuidesTest, ReadOutFollowsSelectionUnitAndPlacement)
{
    EditorWindowController* window = open();
    ASSERT_TRUE(window);
    EditorMainContentView& content = window->editorView()->mainContent();
    SiteStatsOverlayView& stats = content.siteStats();
    EXPECT_EQ(content.bottomBar().selectionStatsRow(), &stats);
    EXPECT_EQ(stats.height(), 16);
    EXPECT_TRUE(stats.texts().isEmpty());

    root->editing().selectionManager().restoreSelection({QStringLiteral("site-0-0")});
    // The row appears with some delay after the first selection; the later changes of selection
    // are checked directly.
    ASSERT_TRUE(waitFor([&] { return content.bottomBar().showsSelectionStats(); }));
    // The (Doc) lines are inches: 100 / 72 = 1.39 and 50 / 72 = 0.69. At zoom 1 the (Screen)
    // numbers equal the (QMRF) ones.
    const QStringList one{"Text",
                          "Pivot: X 100.0, Y 100.0 (QMRF)",
                          "X 1.39in, Y 1.39in (Doc)",
                          "X 100.0, Y 100.0 (Screen)",
                          "Size: W 100.0, H 50.0 (QMRF)",
                          "W 1.39in, H 0.69in (Doc)",
                          "W 100.0, H 50.0 (Screen)"};
    EXPECT_EQ(stats.texts(), one);
    // The row: the name, the pivot and the size in the user's unit, each a
    // label named by itself; the whole read-out in the tooltip.
    const QStringList shown{"Text", "Pivot X 1.39 in, Y 1.39 in", "Size W 1.39 in, H 0.69 in"};
    EXPECT_EQ(stats.shownTexts(), shown);
    QStringList names;
    // Hidden labels are skipped, so the names must match the texts shown in number and order.
    for (QLabel* label : stats.findChildren<QLabel*>()) {
        if (label->isVisible())
            names << label->accessibleName();
    }
    EXPECT_EQ(names, shown);
    EXPECT_EQ(stats.toolTip(), one.join('\n'));

    root->editing().selectionManager().restoreSelection({QStringLiteral("site-0-0"), QStringLiteral("site-0-1")});
    EXPECT_EQ(stats.texts().value(0), QStringLiteral("Selection (2 items)"));
    // The size of the box around both sites: x 50 to 325 is 275 wide, y 75 to 250 is 175 high.
    EXPECT_EQ(stats.texts().value(4), QStringLiteral("Size: W 275.0, H 175.0 (QMRF)"));
    // Grouped, the same two read as a group, and as two again once ungrouped.
    root->editing().selectionManager().groupSelection();
    EXPECT_EQ(stats.texts().value(0), QStringLiteral("Group (2 items)"));
    root->editing().selectionManager().ungroupSelection();
    EXPECT_EQ(stats.texts().value(0), QStringLiteral("Selection (2 items)"));

    // The unit, read again from the settings, changes only the (Doc) texts.
    const QStringList before = stats.texts();
    settings->setString(QStringLiteral("measurements"), QStringLiteral("Centimiters"));
    // Writing the setting alone is not relied on; this call makes the window read the unit again.
    window->editorView()->refreshMeasurements();
    const QStringList after = stats.texts();
    // These are the lines without document units; 2 and 5 are the (Doc) ones and are left out.
    for (int i : {0, 1, 3, 4, 6})
        EXPECT_EQ(after[i], before[i]);
    EXPECT_TRUE(after[2].endsWith(QStringLiteral("cm (Doc)")));
    EXPECT_EQ(content.horizontalRuler().state().unit, QStringLiteral("Centimiters"));

    // Moving a site recomputes the read-out.
    ASSERT_TRUE(window->document().handler().moveSite(QStringLiteral("site-0-1"), 100, 0,
                                                      &window->document().undoStack()));
    ASSERT_TRUE(waitFor([&] { return stats.texts().value(4) == QStringLiteral("Size: W 375.0, H 175.0 (QMRF)"); }));

    root->editing().selectionManager().deselectAll();
    EXPECT_TRUE(stats.texts().isEmpty());
}

TEST_F(RulersGuidesTest, RulerTicksLineUpWithThePageOnScreen)
{
    EditorWindowController* window = open();
    ASSERT_TRUE(window);
    panelState().setShowRulers(true);
    Guide guide;
    guide.position = 144;
    guides().setGuides({guide});
    QTest::qWait(50);
    EditorMainContentView& content = window->editorView()->mainContent();
    EditorCanvasView& canvas = content.canvasView();

    // The page's left edge on screen: its first white column in the viewport.
    const QImage page = canvas.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int pageLeft = -1;
    // Walks along the row at half height and stops at the first white pixel; pageLeft stays -1
    // when there is none, and the assertion after the loop catches that.
    for (int x = 0; x < page.width() && pageLeft < 0; ++x) {
        if (page.pixel(x, page.height() / 2) == qRgb(255, 255, 255))
            pageLeft = x;
    }
    ASSERT_GE(pageLeft, 0);

    // The horizontal ruler's major ticks: dark columns 7 above its bottom.
    RulerView& across = content.horizontalRuler();
    const QImage ruler = across.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QList<int> majors;
    for (int x = 0; x < ruler.width(); ++x) {
        // At this height the major ticks alone should be dark: a minor tick reaching it would
        // break the spacing of 72 checked below.
        if (qGray(ruler.pixel(x, ruler.height() - 7)) < 100)
            majors << x;
    }
    ASSERT_GE(majors.size(), 5);
    // Both left edges are measured in the window. With a difference of 0, column x of the ruler's
    // picture and column x of the page's picture are the same place on screen.
    const int leftOfRuler = across.mapTo(window, QPoint(0, 0)).x() - canvas.viewport()->mapTo(window, QPoint(0, 0)).x();
    EXPECT_EQ(leftOfRuler, 0);
    EXPECT_TRUE(majors.contains(pageLeft)) << pageLeft;
    const int first = int(majors.indexOf(pageLeft));
    // Checks up to seven gaps from the page's edge, which stay within the 8.5 inches of the page.
    for (int i = first + 1; i < majors.size() && i < first + 8; ++i)
        EXPECT_EQ(majors[i] - majors[i - 1], 72);

    if (qEnvironmentVariableIsSet("QUILLORY_SCREENSHOT"))
        window->grab().save(qEnvironmentVariable("QUILLORY_SCREENSHOT"));
}
