// Working on the canvas: clicks, drags, keys, the requests the sites answer,
// the context menu and drops, driven by synthetic events on an offscreen scene.
#include "CanvasTestSupport.h"
#include "OpenedDocumentTest.h"

#include "canvas/CanvasScene.h"
#include "canvas/CanvasView.h"
#include "canvas/SiteItem.h"
#include "editing/EditingServices.h"
#include "editing/EditorWrapper.h"
#include "editing/ImageFile.h"
#include "editing/NotificationNames.h"
#include "editing/QMRFFileHandler.h"
#include "document/SiteLookup.h"
#include "editing/SiteSelectionManager.h"
#include "platform/NotificationCenter.h"

#include <QAction>
#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDropEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsTextItem>
#include <QHBoxLayout>
#include <QPushButton>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QMessageBox>
#include <QScrollBar>
#include <QTextCursor>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>

#include <numbers>

using namespace testcanvas;

namespace {

using Pivot = Site::Placement::Pivot;

// Fixture that puts a scene and a view on an opened document and feeds them synthetic input. Tests
// call open() first, act through the helpers, then read the outcome from three places: the
// document for placements, the selection manager for what is selected, and the undo stack for the
// steps registered.
class Interaction : public OpenedDocumentTest {
protected:
    // Can be called more than once in a test. The old canvas goes first, then the document is
    // replaced and its background work finished, and then the new scene and view are built. The
    // undo stack is not cleared here, so a test that opens several documents has to do that
    // itself.
    void open(QMRFFile document, EditingServices::Options options = {})
    {
        // The canvas of an earlier open must not outlive the services it draws from.
        view.reset();
        // Goes after the view, which was built on a plain pointer to this scene.
        scene.reset();
        openDocument(document, std::move(options));
        // The scene is null at this point, so this waits for the controller alone.
        settle();
        scene = std::make_unique<CanvasScene>(wrapper, center, pages());
        // Edits made through the scene land on the fixture's own stack, where steps() and count()
        // can see them.
        scene->setUndoStackLookup([this] { return &stack; });
        view = std::make_unique<CanvasView>(scene.get());
        settle();
    }

    // Runs the event loop until the controller's queued work is done, and
    // for at least `ms` milliseconds.
    void settle(int ms = 0)
    {
        // The condition is true while there is still work. Both pointers are tested because open()
        // settles once before the scene exists.
        settleUntil([this] { return (handler && handler->hasBackgroundWork()) || (scene && scene->hasPendingDrops()); },
                    ms);
    }

    // Sends the event straight to the scene, past the view, so the position is in scene
    // coordinates and no window has to be shown. It does not settle, which lets a test look at the
    // state in the middle of a drag.
    void mouse(QEvent::Type type, QPointF at, Qt::KeyboardModifiers modifiers = {})
    {
        QGraphicsSceneMouseEvent event(type);
        event.setScenePos(at);
        // button() names the button that caused the event and buttons() those still held. A move
        // is caused by none while the left one is down; a release is caused by the left one and
        // leaves none down.
        event.setButton(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : Qt::LeftButton);
        event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::LeftButton);
        event.setModifiers(modifiers);
        QCoreApplication::sendEvent(scene.get(), &event);
    }
    // Press and release at one point with no move between them, so it cannot turn into a drag.
    void click(QPointF at, Qt::KeyboardModifiers modifiers = {})
    {
        mouse(QEvent::GraphicsSceneMousePress, at, modifiers);
        mouse(QEvent::GraphicsSceneMouseRelease, at, modifiers);
        settle();
    }
    // Follows the order in which Qt reports a double click: press, release, double-click, release.
    // The first click settles on its own, so the second half meets the canvas as the new selection
    // left it.
    void doubleClick(QPointF at)
    {
        click(at);
        mouse(QEvent::GraphicsSceneMouseDoubleClick, at);
        mouse(QEvent::GraphicsSceneMouseRelease, at);
        settle();
    }

    QSet<QString> selected() const { return services->selectionManager().selectedSiteIDs(); }
    // Sets the selection through the manager instead of by clicks, then settles so that the canvas
    // has caught up before the test goes on.
    void select(const QSet<QString>& ids) { services->selectionManager().restoreSelection(ids); settle(); }

    // Looks the site up again on each call, because edits may replace or reorder what the file
    // holds. The result refers into the document itself, so don't keep it across an edit.
    const Site& site(const QString& id) const
    {
        const auto at = locateSite(id, *handler->qmrfFile());
        EXPECT_TRUE(at);
        return handler->qmrfFile()->zedocument.greetingCard.panels[at->panelIndex].sites[at->siteIndex];
    }
    // Returns a copy, so a pivot read before an edit can be compared with one read after it.
    Pivot pivot(const QString& id) const { return site(id).placement.pivot; }
    QStringList steps() const { return stepTexts(stack); }

    // Declared before the scene and the view so that it is destroyed after them; the scene's
    // lookup hands out its address.
    QUndoStack stack;
    std::unique_ptr<CanvasScene> scene;
    std::unique_ptr<CanvasView> view;
};

// Three sites on a Letter page given in points; ids a, b, c.
DocumentBuilder threeSites(double dpi = 300, double inch = 1000)
{
    // "a" and "b" share a row and "c" lies below "a". The point (500, 700) is on the page but
    // clear of all three, and the tests use it as empty paper. The kinds matter too: a double
    // click on "a" asks for the graphics picker, while one on "c" starts shape editing.
    DocumentBuilder doc(dpi, inch);
    doc.add(512, QRectF(50, 50, 100, 100)).siteUUID = "a";
    doc.add(512, QRectF(250, 50, 100, 100)).siteUUID = "b";
    doc.add(1024, QRectF(50, 300, 100, 100)).siteUUID = "c";
    return doc;
}

} // namespace

// The canvas has 72 units per inch times the zoom, so a drag of d canvas units is worth d * inch /
// (72 * zoom) layout units. The document's dpi differs between the cases and must not enter the
// result.
TEST_F(Interaction, ADragMovesTheSiteByTheScaleItIsDrawnWith)
{
    // Pages of fewer than 1000 layout units per inch at a dpi other than 72 as
    // well: the site lands under the pointer.
    struct Case {
        // Layout units per inch, the document's dpi and the canvas zoom.
        double inch, dpi, zoom;
        Pivot moved; // layout units for a drag of (30, -12) canvas units
    };
    // 144 / 72 = 2 layout units per canvas unit turns (30, -12) into (60, -24), and 288 / 72 = 4
    // turns it into (120, -48). In the last case zoom 2 gives 144 canvas units per inch, so 30
    // becomes 1000 * 30 / 144, about 208.33.
    for (const Case c : {Case{144, 300, 1.0, {60, -24}}, Case{288, 150, 1.0, {120, -48}},
                         Case{1000, 72, 2.0, {1000.0 * 30 / 144, -1000.0 * 12 / 144}}}) {
        SCOPED_TRACE(c.inch);
        open(threeSites(c.dpi, c.inch).file);
        scene->setZoom(c.zoom);
        const Pivot before = pivot("b");
        // Only the point is kept, not the item: the page is rebuilt during the drag, so the test
        // asks for the item by its id each time it needs it.
        const QPointF centre = scene->siteItem("b")->geometry().effectiveCentre();
        QSignalSpy transforms(scene.get(), &CanvasScene::siteTransformsChanged);

        mouse(QEvent::GraphicsSceneMousePress, centre);
        mouse(QEvent::GraphicsSceneMouseMove, centre + QPointF(10, -4));
        settle(); // the selection rebuilds the page mid-drag
        // Offsets count from the press, not from the previous move: the result is (30, -12) and
        // not the sum (40, -16) of both moves.
        mouse(QEvent::GraphicsSceneMouseMove, centre + QPointF(30, -12));
        // The drag selects the site, brings it to the front and draws it under the pointer.
        EXPECT_EQ(selected(), QSet<QString>{"b"});
        EXPECT_EQ(scene->frontmostSiteID(), "b");
        EXPECT_EQ(scene->siteItem("b")->dragOffset(), QPointF(30, -12));
        // The signal may come more than once during the drag, so the last emission is read; its
        // position already includes the drag offset.
        ASSERT_FALSE(transforms.isEmpty());
        EXPECT_EQ(transforms.last()[0].value<QList<SiteTransformData>>()[0].position, centre + QPointF(30, -12));
        mouse(QEvent::GraphicsSceneMouseRelease, centre + QPointF(30, -12));
        settle();

        // Two moves and a release still make one undo step, registered under the single-site name.
        EXPECT_EQ(steps(), QStringList{"Move Object"});
        EXPECT_NEAR(pivot("b").x - before.x, c.moved.x, 1e-9);
        EXPECT_NEAR(pivot("b").y - before.y, c.moved.y, 1e-9);
        // The release turns the temporary offset into a new placement. The centre stays where the
        // pointer left it and the offset returns to zero; if both applied, the site would jump by
        // a second (30, -12).
        EXPECT_EQ(scene->siteItem("b")->geometry().effectiveCentre(), centre + QPointF(30, -12));
        EXPECT_EQ(scene->siteItem("b")->dragOffset(), QPointF());
        // The next case opens another document on the same stack, and its steps() must not list
        // this case's move.
        stack.clear();
    }
}

// With 144 layout units per inch at zoom 1, five canvas units are ten layout units.
TEST_F(Interaction, DraggingOneOfSeveralSelectedSitesMovesThemAsOneGroupStep)
{
    DocumentBuilder doc = threeSites(300, 144);
    open(doc.file);
    select({"a", "b", "c"});
    const Pivot a = pivot("a");
    const Pivot c = pivot("c");
    const QPointF centre = scene->siteItem("b")->geometry().effectiveCentre();
    // The press hits a site that is already selected. It must keep the other two selected, or the
    // drag would move "b" alone and be named "Move Object".
    mouse(QEvent::GraphicsSceneMousePress, centre);
    mouse(QEvent::GraphicsSceneMouseMove, centre + QPointF(5, 5));
    mouse(QEvent::GraphicsSceneMouseRelease, centre + QPointF(5, 5));
    settle();
    EXPECT_EQ(steps(), QStringList{"Move Group"});
    // Neither "a" nor "c" is under the pointer, so these two lines show that the sites carried
    // along get the same shift, one checked across and the other down.
    EXPECT_DOUBLE_EQ(pivot("a").x - a.x, 10);
    EXPECT_DOUBLE_EQ(pivot("c").y - c.y, 10);
    // The release must not narrow the selection to the site that was pressed.
    EXPECT_EQ(selected(), (QSet<QString>{"a", "b", "c"}));
}

// One run of clicks in which each expectation starts from the selection the previous click left,
// so the order of the lines matters.
TEST_F(Interaction, ClicksSelectExtendAndClear)
{
    open(threeSites().file);
    const QPointF a = scene->siteItem("a")->geometry().effectiveCentre();
    const QPointF b = scene->siteItem("b")->geometry().effectiveCentre();
    const QPointF c = scene->siteItem("c")->geometry().effectiveCentre();

    click(a);
    EXPECT_EQ(selected(), QSet<QString>{"a"});
    EXPECT_EQ(scene->frontmostSiteID(), "a");
    click(b, Qt::ShiftModifier);
    EXPECT_EQ(selected(), (QSet<QString>{"a", "b"}));
    EXPECT_EQ(scene->frontmostSiteID(), "b");
    // Shift-click on a selected site takes it out and leaves the front site.
    click(a, Qt::ShiftModifier);
    EXPECT_EQ(selected(), QSet<QString>{"b"});
    EXPECT_EQ(scene->frontmostSiteID(), "b");
    EXPECT_TRUE(stack.count() == 0) << "clicks register no step";

    // A click on the shape being edited leaves its edit mode, keeping the selection.
    doubleClick(c);
    // The double click has no Shift, so it also replaced "b" with "c" in the selection.
    EXPECT_EQ(services->selectionManager().editingShapeSiteID(), "c");
    click(c);
    EXPECT_EQ(services->selectionManager().editingShapeSiteID(), std::nullopt);
    EXPECT_EQ(selected(), QSet<QString>{"c"});

    // Clears the front site along with the selection, whereas the Shift-click above left the front
    // site alone.
    click(QPointF(500, 700)); // empty paper
    EXPECT_TRUE(selected().isEmpty());
    EXPECT_EQ(scene->frontmostSiteID(), std::nullopt);
}

// What is seen takes the click: a click on a transparent part of a picture
// selects what lies beneath it, one on its visible part the picture. A
// photo's transparent pixels and the white of PDF clip art (drawn clear)
// alike.
TEST_F(Interaction, AClickOnATransparentPartOfAPictureSelectsWhatIsBeneath)
{
    // A PDF page left white but for its bottom right quarter.
    const QByteArray pdf = testcanvas::solidPdf(Qt::white, 100, QRectF(50, 50, 50, 50), Qt::red);
    // Holds the folder the artwork options point to, so it has to outlive the documents opened in
    // the loop below.
    Library library;
    library.put(QStringLiteral("Clip Art/cake.pdf"), pdf);
    EditingServices::Options fromLibrary;
    // The path is copied into the closure, so the options carry no reference to the library
    // object.
    fromLibrary.artwork.libraryFolder = [root = library.folder.path()] { return std::optional<QString>(root); };
    const QColor clear(Qt::transparent);
    for (const QString& cakePath : {QStringLiteral("cake.png?ResID=cake"), QStringLiteral("Clip Art/cake.pdf")}) {
        SCOPED_TRACE(cakePath.toStdString());
        DocumentBuilder doc(300, 1000);
        // Four blue quarters make an opaque picture, so a miss on the circle cannot be blamed on
        // its own transparency.
        doc.embed("circle", pngBytes(quadrants(QSize(2, 2), Qt::blue, Qt::blue, Qt::blue, Qt::blue)));
        Site& circle = doc.add(512, QRectF(60, 60, 60, 60));
        circle.siteUUID = "circle";
        circle.miscGraphicFile = QStringLiteral("circle.png?ResID=circle");
        // Just the bottom right quarter is painted, matching the PDF above, so both passes of the
        // loop can share one table of clicks.
        doc.embed("cake", pngBytes(quadrants(QSize(10, 10), clear, clear, clear, Qt::red)));
        // Added after the circle and therefore on top of it. It covers 50 to 250 both ways, which
        // puts the whole circle (60 to 120) under its clear top left quarter.
        Site& cake = doc.add(512, QRectF(50, 50, 200, 200));
        cake.siteUUID = "cake";
        cake.miscGraphicFile = cakePath;
        open(doc.file, fromLibrary);
        // The picture is decoded, or the PDF drawn, once a paint asks for it.
        const auto paint = [&] {
            // Renders the whole scene into an image that is thrown away; what counts is that the
            // items are asked to paint.
            QImage image(scene->canvasSize().toSize(), QImage::Format_ARGB32_Premultiplied);
            QPainter painter(&image);
            scene->render(&painter, QRectF(QPointF(0, 0), scene->canvasSize()), scene->sceneRect());
        };
        // The first paint starts the loading, the wait lets it finish, and the second paint draws
        // with the artwork present. The clicks come afterwards because the hit test depends on
        // what the picture shows.
        paint();
        settleUntil([&] { return scene->hasPendingArtwork() || handler->hasBackgroundWork(); });
        paint();

        const QRectF box = scene->siteItem("cake")->sceneBoundingRect();
        struct Case {
            const char* name;
            QPointF at;
            QSet<QString> selected;
        };
        // In page points the circle's centre is (90, 90), the red quarter is hit at (200, 200) and
        // the clear top right quarter at (200, 100), where no other site lies. The last click must
        // therefore select nothing at all.
        const Case cases[] = {
            {"the circle seen through the picture", scene->siteItem("circle")->geometry().effectiveCentre(),
             {"circle"}},
            {"the picture's red quarter", box.topLeft() + QPointF(0.75 * box.width(), 0.75 * box.height()), {"cake"}},
            {"nothing under the clear quarter", box.topLeft() + QPointF(0.75 * box.width(), 0.25 * box.height()), {}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Starts each click from an empty selection, so the result cannot be left over from
            // the case before.
            services->selectionManager().deselectAll();
            settle();
            click(c.at);
            EXPECT_EQ(selected(), c.selected);
        }
    }
}

TEST_F(Interaction, KeysWalkClearDeleteSelectAllAndMoveTheSelectionOnce)
{
    open(threeSites(300, 144).file);
    // QTest sends the keys directly to the view, so the view needn't be shown for this.
    view->setFocus();
    QTest::keyClick(view.get(), Qt::Key_Tab);
    EXPECT_EQ(selected(), QSet<QString>{"a"});
    QTest::keyClick(view.get(), Qt::Key_Tab);
    EXPECT_EQ(selected(), QSet<QString>{"b"});
    // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, not as Key_Tab.
    QTest::keyClick(view.get(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(selected(), QSet<QString>{"a"});
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_TRUE(selected().isEmpty());
    QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selected(), (QSet<QString>{"a", "b", "c"}));

    // One press of an arrow key: each selected site moves once, in one step.
    const Pivot a = pivot("a");
    const Pivot b = pivot("b");
    QTest::keyClick(view.get(), Qt::Key_Right);
    settle();
    EXPECT_EQ(steps(), QStringList{"Move Group"});
    // Ten canvas points: 10 / (300 dpi / 144 layout units per inch).
    EXPECT_NEAR(pivot("a").x - a.x, 4.8, 1e-9);
    EXPECT_NEAR(pivot("b").x - b.x, 4.8, 1e-9);
    EXPECT_DOUBLE_EQ(pivot("b").y, b.y);

    // The three sites are still selected from Ctrl+A, as the arrow key moved them without changing
    // the selection.
    QTest::keyClick(view.get(), Qt::Key_Delete);
    settle();
    // The group move and the delete are one step each, which is why a single undo below brings
    // back all three sites.
    EXPECT_EQ(stack.count(), 2);
    EXPECT_TRUE(handler->qmrfFile()->zedocument.greetingCard.panels[0].sites.isEmpty());
    stack.undo();
    EXPECT_EQ(handler->qmrfFile()->zedocument.greetingCard.panels[0].sites.size(), 3);
}

// Tab walks the objects, so the keyboard needs a way off the page: Ctrl+Tab
// and Ctrl+Shift+Tab reach the window's other controls whatever is selected,
// and Tab does once Escape is pressed with nothing selected.
TEST_F(Interaction, CtrlTabOrEscapeThenTabLeavesThePage)
{
    open(threeSites(300, 144).file);
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* before = new QPushButton(QStringLiteral("Before"), &window);
    row->addWidget(before);
    // Adopted between the creation of the two buttons, so that the window's focus chain runs
    // Before, view, Zoom. The tests of leaving forwards and backwards rely on that order.
    view->setParent(&window);
    row->addWidget(view.get());
    auto* after = new QPushButton(QStringLiteral("Zoom"), &window);
    row->addWidget(after);
    // Strong focus includes focus by Tab, so both buttons can receive it whatever the platform's
    // default for buttons is.
    for (QPushButton* button : {before, after})
        button->setFocusPolicy(Qt::StrongFocus);
    window.show();
    window.activateWindow();
    // Without an active window there is no focus widget, and the key helper below would have
    // nowhere to send its keys.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const auto focusCanvas = [&] {
        view->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), view.get());
    };
    // Sends to whichever widget has the focus at that moment, as a keyboard would. Once the focus
    // has left the page, further keys go to a button until focusCanvas() is called.
    const auto key = [](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
    };

    focusCanvas();
    key(Qt::Key_Tab);
    EXPECT_EQ(selected(), QSet<QString>{"a"});
    EXPECT_EQ(QApplication::focusWidget(), view.get()) << "Tab walks the objects";
    // "a" is still selected here, so leaving this way does not need an empty selection.
    key(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), after) << "Ctrl+Tab leaves the page forwards";
    focusCanvas();
    key(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), before) << "Ctrl+Shift+Tab leaves it backwards";

    focusCanvas();
    key(Qt::Key_Escape); // deselects "a"
    EXPECT_TRUE(selected().isEmpty());
    key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), view.get()) << "a first Escape only deselects";
    EXPECT_EQ(selected(), QSet<QString>{"a"});
    // After the Tab above, "a" is selected again. The first Escape merely deselects it, and the
    // second, pressed with nothing selected, is the one that makes the next Tab leave.
    key(Qt::Key_Escape);
    key(Qt::Key_Escape); // nothing selected now
    key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after) << "Tab after Escape with nothing selected leaves the page";
    EXPECT_TRUE(selected().isEmpty());
    // Coming back to the canvas resets that state; otherwise this Tab would move on to the button
    // again instead of selecting "a".
    focusCanvas();
    key(Qt::Key_Tab);
    EXPECT_EQ(selected(), QSet<QString>{"a"}) << "back on the page, Tab walks the objects again";

    view->setParent(nullptr);
}

TEST_F(Interaction, AnArrowMovesTheSelectionTenCanvasPointsOrScrollsTheView)
{
    open(threeSites(300, 1000).file);
    std::vector<QPointF> posted;
    QObject observer;
    // Records each move request as a (deltaX, deltaY) point. The document is still changed as
    // usual, which the later part of the test depends on.
    center.addObserver(NotificationNames::requestMoveSelection, &observer, [&](const Notification& n) {
        posted.emplace_back(n.userInfo.value("deltaX").toDouble(), n.userInfo.value("deltaY").toDouble());
    });
    // A doubled canvas in a 300 by 300 view leaves room to scroll; without a scroll range the
    // arrow test below could not show anything.
    scene->setZoom(2.0);
    view->resize(300, 300);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    view->setFocus();

    // Nothing selected: the arrows scroll the view.
    QScrollBar* across = view->horizontalScrollBar();
    ASSERT_GT(across->maximum(), 0);
    const int scrolled = across->value();
    QTest::keyClick(view.get(), Qt::Key_Right);
    EXPECT_GT(across->value(), scrolled);
    EXPECT_TRUE(posted.empty());

    // Each press posts once, ten canvas points whatever the zoom and the
    // modifiers (Shift aside: it sizes the selection); an auto-repeated press posts again.
    select({"a"});
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QPointF delta;
    };
    for (const Case c : {Case{Qt::Key_Left, {}, {-10, 0}}, Case{Qt::Key_Up, {}, {0, -10}},
                         Case{Qt::Key_Right, Qt::ControlModifier, {10, 0}}, Case{Qt::Key_Down, Qt::AltModifier, {0, 10}}}) {
        // Emptied before each key so that the size checked below counts this press alone.
        posted.clear();
        QTest::keyClick(view.get(), c.key, c.modifiers);
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0], c.delta);
    }
    posted.clear();
    // The last argument marks the event as an auto-repeat. It is sent by hand because keyClick()
    // delivers a fresh press followed by a release.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(view.get(), &repeat);
    EXPECT_EQ(posted.size(), 1u);
    // Lets the moves of "a" finish before the stack is cleared, so that none of them turns up
    // among the steps checked next.
    settle();

    // Three selected sites move once, in one step, by 10 / s layout units,
    // s being 300 / 1000 canvas points per layout unit.
    stack.clear();
    select({"a", "b", "c"});
    const Pivot a = pivot("a");
    const Pivot c = pivot("c");
    QTest::keyClick(view.get(), Qt::Key_Left);
    settle();
    EXPECT_EQ(steps(), QStringList{"Move Group"});
    // 10 / (300 / 1000) = 33.33 layout units, negative because the key is Left. The zoom is still
    // 2 here and does not change the distance.
    EXPECT_NEAR(pivot("a").x - a.x, -100.0 / 3, 1e-9);
    EXPECT_NEAR(pivot("c").x - c.x, -100.0 / 3, 1e-9);
    EXPECT_DOUBLE_EQ(pivot("c").y, c.y);

    // A text being edited keeps its arrows.
    posted.clear();
    auto* text = new QGraphicsTextItem(QStringLiteral("typing"));
    text->setTextInteractionFlags(Qt::TextEditorInteraction);
    scene->addItem(text);
    // Gives the item the scene's focus; that is what makes the view pass the arrow on instead of
    // posting a move.
    text->setFocus();
    ASSERT_EQ(scene->focusItem(), text);
    // textCursor() returns a copy, so the moved cursor has to be set back. "typing" has six
    // characters, so one Left from the end gives position 5.
    QTextCursor cursor = text->textCursor();
    cursor.movePosition(QTextCursor::End);
    text->setTextCursor(cursor);
    QTest::keyClick(view.get(), Qt::Key_Left);
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(text->textCursor().position(), 5) << "the cursor moved back from the end";
}

TEST_F(Interaction, EscapeInADialogReachesItsCancelWhileACanvasIsOnScreen)
{
    open(threeSites().file);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    select({"a"});
    QMessageBox alert(QMessageBox::Warning, QStringLiteral("Revert"), QStringLiteral("Revert?"),
                      QMessageBox::Ok | QMessageBox::Cancel);
    // Stays at -1 until the dialog finishes, so an Escape that never arrived cannot pass for an
    // answer.
    int answer = -1;
    QObject::connect(&alert, &QDialog::finished, [&](int result) { answer = result; });
    // open() returns at once, unlike exec(), which would block here until the dialog was closed
    // and leave no chance to send the key.
    alert.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&alert));
    // A message box with a Cancel button treats Escape as that button, provided the key reaches
    // the dialog and isn't caught by the canvas behind it.
    QTest::keyClick(&alert, Qt::Key_Escape);
    EXPECT_EQ(answer, QMessageBox::Cancel);
    EXPECT_FALSE(alert.isVisible());
    // The canvas's own Escape is not taken by the dialog's.
    EXPECT_EQ(selected(), QSet<QString>{"a"});
}

// The kind of site decides what a double click starts: "a" the graphics picker, "t" text editing,
// "f" frame editing and "c" shape editing.
TEST_F(Interaction, DoubleClickStartsTheEditOfEachKind)
{
    DocumentBuilder doc = threeSites();
    doc.add(8, QRectF(300, 300, 100, 40)).siteUUID = "t";
    doc.add(2560, QRectF(300, 500, 100, 100)).siteUUID = "f";
    open(doc.file);
    QSignalSpy picker(scene.get(), &CanvasScene::graphicsPickerRequested);
    // Lets the spy store the SiteItem pointer that the signal carries as an argument.
    qRegisterMetaType<SiteItem*>();
    QSignalSpy text(scene.get(), &CanvasScene::textEditingRequested);
    SiteSelectionManager& selection = services->selectionManager();

    doubleClick(scene->siteItem("a")->geometry().effectiveCentre());
    EXPECT_EQ(picker.count(), 1);
    doubleClick(scene->siteItem("t")->geometry().effectiveCentre());
    ASSERT_EQ(text.count(), 1);
    EXPECT_EQ(selected(), QSet<QString>{"t"});
    doubleClick(scene->siteItem("f")->geometry().effectiveCentre());
    EXPECT_EQ(selection.editingFrameSiteID(), "f");
    doubleClick(scene->siteItem("c")->geometry().effectiveCentre());
    EXPECT_EQ(selection.editingShapeSiteID(), "c");
    // The frame left the selection: its edit mode ends a moment later.
    settle(150);
    EXPECT_EQ(selection.editingFrameSiteID(), std::nullopt);

    // A site whose text is being edited takes no clicks of its own; its edit
    // ends when it leaves the selection.
    select({"t"});
    // Set by hand, since the request for a text edit is merely recorded by the spy here.
    scene->siteItem("t")->setEditingText(true);
    QSignalSpy ended(scene.get(), &CanvasScene::textEditingEndRequested);
    doubleClick(scene->siteItem("t")->geometry().effectiveCentre());
    // The count still includes the one request from the first double click on "t"; this double
    // click must add none.
    EXPECT_EQ(text.count(), 1);
    EXPECT_EQ(ended.count(), 0);
    // Empty paper clears the selection, and "t" leaving it is what asks for the end of the edit.
    click(QPointF(500, 700));
    ASSERT_EQ(ended.count(), 1);
    EXPECT_EQ(ended[0][0].toString(), "t");
}

TEST_F(Interaction, ShapeColoursReachTheDocumentOnceWhateverTheEditMode)
{
    open(threeSites().file);
    doubleClick(scene->siteItem("c")->geometry().effectiveCentre());
    ASSERT_EQ(services->selectionManager().editingShapeSiteID(), "c");
    QSignalSpy toolbars(scene.get(), &CanvasScene::siteToolbarsChanged);

    // Posts a change that differs between calls in the fill alone; the outline stays black and two
    // units thick. It doesn't settle, so consecutive calls fall within one pause.
    auto request = [&](QColor fill) {
        ShapeAttributes attributes{fill, QColor(Qt::black), 2.0};
        center.post(NotificationNames::requestShapeAttributeChange,
                    {{"siteID", "c"}, {"attributes", QVariant::fromValue(attributes)}}, handler);
    };
    request(Qt::red);
    request(Qt::green);
    request(Qt::blue);
    // Read before any waiting: the toolbar already shows the last colour, although the write to
    // the document is held back until the requests pause.
    ASSERT_FALSE(toolbars.isEmpty());
    const auto shown = toolbars.last()[0].value<QList<SiteToolbarData>>();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(std::get<SiteToolbarData::Shape>(shown[0].type).attributes.fillColor, QColor(Qt::blue));
    // Leaving the edit mode at once does not lose the colours.
    click(QPointF(500, 700));
    EXPECT_EQ(services->selectionManager().editingShapeSiteID(), std::nullopt);
    // Waits out the full pause plus a margin of 100 ms, so a second, late write would have been
    // counted too.
    settle(SiteRequests::shapeColourPauseMs + 100);

    EXPECT_EQ(stack.count(), 1) << "a burst is one edit";
    ASSERT_TRUE(site("c").fillColor);
    // Red and green were overtaken within the burst, so the document holds the last fill, blue.
    EXPECT_DOUBLE_EQ(site("c").fillColor->blueComponent, 1.0);
    EXPECT_DOUBLE_EQ(*site("c").outlineThickness, 2.0);

    // The same colours again write nothing; a request for another site or
    // without attributes changes nothing.
    request(Qt::blue);
    center.post(NotificationNames::requestShapeAttributeChange, {{"siteID", "c"}}, handler);
    center.post(NotificationNames::requestShapeAttributeChange,
                {{"siteID", "nowhere"}, {"attributes", QVariant::fromValue(ShapeAttributes{Qt::red, {}, 1})}}, handler);
    // Waits as long as a real change would need; checking at once would pass even if one of these
    // requests were still to be written.
    settle(SiteRequests::shapeColourPauseMs + 100);
    EXPECT_EQ(stack.count(), 1);
}

TEST_F(Interaction, CentringMovesEachNamedSiteWithItsOwnStep)
{
    DocumentBuilder doc = threeSites();
    doc.add(512, QRectF(0, 0, 10, 10)).siteUUID = "nearly";
    open(doc.file);
    // Sets the pivot in the file directly, as the test needs an exact distance from the centre
    // line. The new site is at index 3, after "a", "b" and "c", and the file has to be handed to
    // the handler again to take effect.
    doc.file.zedocument.greetingCard.panels[0].sites[3].placement.pivot = {0.0005, 7};
    handler->setQmrfFile(doc.file);
    settle();
    const Pivot a = pivot("a");
    const Pivot b = pivot("b");

    center.post(NotificationNames::SitesWillBeCentered,
                {{"axis", "horizontal"}, {"siteIDs", QStringList{"a", "b", "nearly"}}}, &wrapper->selectionManager());
    settle();
    // Three sites are named but two steps appear: "nearly" is 0.0005 from the centre and counts as
    // centred, so it is neither moved nor given a step.
    EXPECT_EQ(steps(), (QStringList{"Move Object", "Move Object"}));
    // A pivot of 0 lies on the page's centre line. Horizontal centring sets x and leaves y as it
    // was.
    EXPECT_EQ(pivot("a").x, 0);
    EXPECT_EQ(pivot("a").y, a.y);
    EXPECT_EQ(pivot("b").x, 0);
    EXPECT_EQ(pivot("b").y, b.y);
    EXPECT_EQ(pivot("nearly").x, 0.0005);

    // An axis that is neither horizontal nor vertical, and a request without site ids, are both
    // ignored: the count stays at the two steps above.
    center.post(NotificationNames::SitesWillBeCentered, {{"axis", "diagonal"}, {"siteIDs", QStringList{"c"}}}, &wrapper->selectionManager());
    center.post(NotificationNames::SitesWillBeCentered, {{"axis", "vertical"}}, &wrapper->selectionManager());
    settle();
    EXPECT_EQ(stack.count(), 2);
}

TEST_F(Interaction, FrameRequestsChangeOnlyTheirFrame)
{
    DocumentBuilder doc(300, 1000);
    doc.add(2560, QRectF(50, 50, 100, 100)).siteUUID = "f1";
    doc.add(2560, QRectF(300, 50, 100, 100)).siteUUID = "f2";
    open(doc.file);
    QStringList chosen;
    // Notes each time the scene asks for a picture, so the number of dialogs can be counted
    // without showing one.
    scene->setFrameImageChooser([&] {
        chosen << "asked";
        return QString();
    });
    // Zoom factors multiply, so two requests of 2.0 give a scale of 4.0. The rotation comes in
    // degrees and is kept in radians: 90 becomes pi / 2.
    center.post(NotificationNames::requestFrameZoom, {{"siteID", "f1"}, {"factor", 2.0}}, handler);
    center.post(NotificationNames::requestFrameZoom, {{"siteID", "f1"}, {"factor", 2.0}}, handler);
    center.post(NotificationNames::requestFrameRotation, {{"siteID", "f1"}, {"degrees", 90.0}}, handler);
    // dy is a string here. The whole nudge is dropped, the valid dx of 3 included, and the offset
    // stays (0, 0).
    center.post(NotificationNames::requestFrameNudge, {{"siteID", "f1"}, {"dx", 3.0}, {"dy", "4"}}, handler);
    // Checked without settling first, while the frame still counts as being worked on; that state
    // ends once the hold time has passed without another request.
    EXPECT_TRUE(scene->requests().isProcessingFrame("f1"));
    EXPECT_EQ(selected(), QSet<QString>{"f1"});
    const auto live = scene->requests().liveFrameAttributes("f1");
    ASSERT_TRUE(live);
    EXPECT_DOUBLE_EQ(live->scale, 4.0);
    EXPECT_DOUBLE_EQ(live->rotation, std::numbers::pi / 2);
    EXPECT_EQ(live->offset, QSizeF(0, 0)) << "a nudge with a number that is not a number does nothing";
    EXPECT_EQ(scene->siteItem("f2")->frameAttributes().scale, 1.0);
    settle(SiteRequests::frameOperationHoldMs + 50);
    EXPECT_FALSE(scene->requests().isProcessingFrame("f1"));

    // The text toolbar's formatting goes to the text editor of the named site only.
    QSignalSpy formatting(scene.get(), &CanvasScene::textAttributeChangeRequested);
    TextAttributeChange toBold;
    toBold.attribute = TextAttribute::bold;
    toBold.value.isBold = true;
    // Of these three requests one gets through: the second names a site that does not exist, and
    // the third carries a bool where a TextAttributeChange is expected.
    center.post(NotificationNames::requestTextAttributeChange, {{"siteID", "f1"}, {"change", QVariant::fromValue(toBold)}}, handler);
    center.post(NotificationNames::requestTextAttributeChange, {{"siteID", "x"}, {"change", QVariant::fromValue(toBold)}}, handler);
    center.post(NotificationNames::requestTextAttributeChange, {{"siteID", "f1"}, {"change", true}}, handler);
    ASSERT_EQ(formatting.count(), 1);
    EXPECT_TRUE(formatting[0][1].value<TextAttributeChange>().value.isBold);

    // A burst of replace requests opens one dialog.
    center.post(NotificationNames::requestReplaceFrameImage, {{"siteID", "f2"}}, handler);
    center.post(NotificationNames::requestReplaceFrameImage, {{"siteID", "f2"}}, handler);
    EXPECT_EQ(chosen.size(), 1);
}

TEST_F(Interaction, TheContextMenuOffersWhatTheSelectionAllows)
{
    open(threeSites().file);
    SiteSelectionManager& selection = services->selectionManager();
    // Maps each menu text to whether it can be chosen, leaving out separators. The menu belongs to
    // the caller, hence the unique_ptr, and a null menu gives an empty map.
    auto actions = [&](const QString& id) {
        std::unique_ptr<QMenu> menu(scene->siteContextMenu(scene->siteItem(id)));
        QMap<QString, bool> enabled;
        if (menu) {
            for (QAction* action : menu->actions()) {
                if (!action->isSeparator())
                    enabled.insert(action->text(), action->isEnabled());
            }
        }
        return enabled;
    };
    EXPECT_TRUE(actions("a").isEmpty()) << "an unselected site has no menu";
    select({"a"});
    auto one = actions("a");
    EXPECT_EQ(one.size(), 9);
    EXPECT_FALSE(one["Group"]);
    EXPECT_FALSE(one["Ungroup"]);
    EXPECT_TRUE(one["Bring to Front"]);
    select({"a", "b"});
    EXPECT_TRUE(actions("b")["Group"]);
    EXPECT_FALSE(actions("b")["Ungroup"]);
    // Grouping goes through the manager directly and leaves no step on the stack, as the list of
    // steps at the end shows.
    selection.groupSelection();
    settle();
    EXPECT_FALSE(actions("b")["Group"]);
    EXPECT_TRUE(actions("b")["Ungroup"]);

    // The arrange items post the Arrange menu's requests, which the key
    // window carries out (centring moves each site in a step of its own);
    // Delete removes the whole selection as one step.
    QStringList posted;
    // Registered without a name so that one observer collects the names of different requests.
    center.addObserver(QString(), scene.get(), [&](const Notification& n) { posted << n.name; });
    std::unique_ptr<QMenu> menu(scene->siteContextMenu(scene->siteItem("a")));
    for (QAction* action : menu->actions()) {
        if (action->text() == "Ungroup" || action->text() == "Move to Vertical Center")
            action->trigger();
    }
    EXPECT_TRUE(posted.contains(NotificationNames::UngroupItemsAction));
    EXPECT_TRUE(posted.contains(NotificationNames::MoveToVerticalCenterAction));
    // Both sites are selected again because the delete below works on the selection, not just on
    // the site whose menu is open.
    select({"a", "b"});
    menu.reset(scene->siteContextMenu(scene->siteItem("a")));
    // Delete is the last item of the menu.
    menu->actions().last()->trigger();
    settle();
    // The two moves come from the vertical centring of "a" and "b", one step for each, while
    // deleting the pair is a single step. Only "c" is left.
    EXPECT_EQ(steps(), (QStringList{"Move Object", "Move Object", "Delete Object(s)"}));
    EXPECT_EQ(handler->qmrfFile()->zedocument.greetingCard.panels[0].sites.size(), 1);
}

TEST_F(Interaction, DroppedPicturesAreInsertedAndAnythingElseIsLeftOut)
{
    open(threeSites().file);
    QTemporaryDir files;
    // Dropped image data that has no file of its own is written to this folder, where the end of
    // the test looks for it.
    scene->setDropFolder(files.path());
    const QImage picture = quadrants(QSize(8, 6), Qt::red, Qt::green, Qt::blue, Qt::yellow);
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(files.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "JPEG");
    }
    const QString png = write("picture.png", pngBytes(picture));
    const QString jpg = write("photo.jpg", jpeg);
    // Has a picture's name but not its content, as does the folder below: the name alone must not
    // get either one inserted.
    const QString text = write("notes.png", "not a picture at all");
    QDir(files.path()).mkdir("folder.png");

    // The editor's answer to the insert request: the file as a new site,
    // centred where the request says.
    center.addObserver(QLatin1String(NotificationNames::InsertGraphic), scene.get(), [&](const Notification& n) {
        // Without a pivot in the request the QVariant is invalid and becomes nullopt, which leaves
        // the position to insertImage().
        const QVariant pivot = n.userInfo.value("pivot");
        if (const auto file = ImageFile::read(n.userInfo.value("filePath").toString()))
            handler->insertImage(*file, n.userInfo.value("filePath").toString(), 0, &stack, std::nullopt,
                                 pivot.isValid() ? std::optional<QPointF>(pivot.toPointF()) : std::nullopt);
    });

    struct Case {
        const char* what;
        std::function<void(QMimeData&)> fill;
        int inserted;
    };
    // The second case offers two files and image data at once and still inserts a single picture.
    // The last three are accepted as drops but turn out to hold no picture.
    const Case cases[] = {
        {"PNG file", [&](QMimeData& d) { d.setUrls({QUrl::fromLocalFile(png)}); }, 1},
        {"JPEG file before image data",
         [&](QMimeData& d) {
             d.setData("image/png", pngBytes(picture));
             d.setUrls({QUrl::fromLocalFile(jpg), QUrl::fromLocalFile(png)});
         },
         1},
        {"PNG data", [&](QMimeData& d) { d.setData("image/png", pngBytes(picture)); }, 1},
        {"JPEG data", [&](QMimeData& d) { d.setData("image/jpeg", jpeg); }, 1},
        {"image", [&](QMimeData& d) { d.setImageData(picture); }, 1},
        {"text file", [&](QMimeData& d) { d.setUrls({QUrl::fromLocalFile(text)}); }, 0},
        {"folder", [&](QMimeData& d) { d.setUrls({QUrl::fromLocalFile(files.filePath("folder.png"))}); }, 0},
        {"broken data", [&](QMimeData& d) { d.setData("image/png", "garbage"); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Counted afresh for each case, since the sites inserted by earlier cases stay on the
        // page.
        const qsizetype before = handler->qmrfFile()->zedocument.greetingCard.panels[0].sites.size();
        QMimeData data;
        c.fill(data);
        // Says that the kind of data is acceptable, not that a picture will follow, so it is true
        // even for the text file and the garbage bytes.
        EXPECT_TRUE(scene->dropOnCanvas(data));
        // Decoded on a worker: the drop returns before anything is read.
        EXPECT_TRUE(scene->hasPendingDrops());
        settle();
        EXPECT_EQ(handler->qmrfFile()->zedocument.greetingCard.panels[0].sites.size() - before, c.inserted);
    }
    QMimeData plain;
    plain.setText("just words");
    EXPECT_FALSE(scene->dropOnCanvas(plain));

    // Through the view, as the window system delivers a drag.
    view->resize(scene->canvasSize().toSize() + QSize(20, 20));
    const qsizetype before = handler->qmrfFile()->zedocument.greetingCard.panels[0].sites.size();
    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(png)});
    const QPoint at = view->mapFromScene(QPointF(500, 700));
    // The viewport is the widget that receives drags in a graphics view. The enter event comes
    // first, because a drop is delivered only after a drag has entered.
    QDragEnterEvent enter(at, Qt::CopyAction, &file, Qt::LeftButton, {});
    QCoreApplication::sendEvent(view->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &file, Qt::LeftButton, {});
    QCoreApplication::sendEvent(view->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    settle();
    EXPECT_EQ(handler->qmrfFile()->zedocument.greetingCard.panels[0].sites.size(), before + 1);
    // It lands where it was dropped, at the size an Insert gives it (8 × 6
    // points here, as the centred inserts above).
    const auto& sites = handler->qmrfFile()->zedocument.greetingCard.panels[0].sites;
    // A new site is appended, so the last one in the panel is the picture just dropped.
    const QString dropped = *sites.last().siteUUID;
    SiteItem* landed = scene->siteItem(dropped);
    ASSERT_TRUE(landed);
    const SiteGeometry& geometry = landed->geometry();
    // The drop point was rounded to whole view pixels, hence the tolerance of one unit.
    EXPECT_NEAR(geometry.effectiveX(), 500, 1.0);
    EXPECT_NEAR(geometry.effectiveY(), 700, 1.0);
    // The site before the last came from the "image" case with the same 8 by 6 picture, so giving
    // a position must not change the size.
    EXPECT_EQ(sites.last().placement.length, sites[sites.size() - 2].placement.length);
    EXPECT_EQ(sites.last().placement.breadth, sites[sites.size() - 2].placement.breadth);
    // Image data was kept as it came, under a fresh name ending in .png.
    const QStringList captured = QDir(files.path()).entryList({"captured-*.png"});
    EXPECT_EQ(captured.size(), 3);
}

TEST_F(Interaction, APictureDroppedIntoAFrameBecomesItsPhoto)
{
    DocumentBuilder doc(300, 1000);
    doc.add(2560, QRectF(50, 50, 100, 100)).siteUUID = "f";
    open(doc.file);
    QTemporaryDir files;
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(files.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return QUrl::fromLocalFile(file.fileName());
    };
    QMimeData picture, notAPicture;
    picture.setUrls({write("p.png", pngBytes(quadrants(QSize(4, 4), Qt::red, Qt::green, Qt::blue, Qt::yellow)))});
    notAPicture.setUrls({write("n.png", "words")});
    SiteSelectionManager& selection = services->selectionManager();

    // The picture being moved inside the frame is not replaced under the pointer.
    selection.setEditingFrameSiteID(QStringLiteral("f"));
    EXPECT_FALSE(scene->dropOnFrame(scene->siteItem("f"), picture));
    selection.setEditingFrameSiteID(std::nullopt);
    // Accepted like a real picture, because the content is read later. When it proves unreadable,
    // the frame stays empty and no step is registered.
    EXPECT_TRUE(scene->dropOnFrame(scene->siteItem("f"), notAPicture));
    settle();
    EXPECT_EQ(stack.count(), 0);
    EXPECT_FALSE(scene->siteItem("f")->frameAttributes().placedImage);

    EXPECT_TRUE(scene->dropOnFrame(scene->siteItem("f"), picture));
    settle();
    EXPECT_EQ(steps(), QStringList{"Change Frame Image"});
    // Checks both sides of the change: the document names a photo for the frame, and the item on
    // the canvas has an image to draw.
    EXPECT_TRUE(site("f").photoUUID);
    EXPECT_TRUE(scene->siteItem("f")->frameAttributes().placedImage);
}
