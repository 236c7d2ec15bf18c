// A design arranged in its window by clicks on the canvas and the Arrange
// menu, saved from the File menu, closed and opened again: it comes back
// stacked and grouped as it was, on every paper size and orientation, and
// two windows of copies of one design each keep their own arrangement.
#include "../canvas/CanvasTestSupport.h"
#include "AppTestSupport.h"
#include "MenuBarFixture.h"

#include <QPainter>
#include <QSignalSpy>

namespace {

// The pictures under a text of apptest::picturesUnderText on a page of
// `width` x `height` points, placed from the page's centre: the same offsets
// on every page.
QMRFFile arrangeableDesign(double width, double height)
{
    testcanvas::DocumentBuilder design = apptest::picturesUnderText(QPointF((width - 612) / 2, (height - 792) / 2));
    auto& panel = design.file.zedocument.greetingCard.panels[0];
    panel.layoutWidth = design.units(width);
    panel.layoutHeight = design.units(height);
    return design.file;
}

} // namespace

class ArrangedInTheWindow : public MenuBarTest {
protected:
    static EditorMainContentView& content(EditorWindowController* window)
    {
        return window->editorView()->mainContent();
    }

    static SiteSelectionManager& selection(EditorWindowController* window)
    {
        return window->document().handler().selectionManager();
    }

    // A click on the canvas at (`fx`, `fy`) of the box of site `id`, with
    // `modifiers`, as the user's pointer gives it.
    void clickOn(EditorWindowController* window, const QString& id, double fx, double fy,
                 Qt::KeyboardModifiers modifiers = {})
    {
        SiteItem* item = content(window).scene().siteItem(id);
        ASSERT_TRUE(item) << qPrintable(id);
        const QRectF box = item->sceneBoundingRect();
        const QPointF at = box.topLeft() + QPointF(fx * box.width(), fy * box.height());
        EditorCanvasView& view = content(window).canvasView();
        view.ensureVisible(QRectF(at, QSizeF(1, 1)), 20, 20);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, modifiers, view.mapFromScene(at));
    }

    // The Arrange menu's `title` on what the window's clicks selected.
    void arrange(EditorWindowController* window, const char* title)
    {
        makeKey(window);
        ASSERT_TRUE(waitFor([&] { return item(title)->isEnabled(); })) << title;
        item(title)->trigger();
        window->document().settle(true);
        // The canvas restacks on the next turn of the event loop.
        QCoreApplication::processEvents();
        ASSERT_TRUE(waitFor([&] { return !content(window).scene().isBuilding(); }));
    }

    // The window's page as its canvas draws it, nothing selected, on white.
    QImage canvas(EditorWindowController* window)
    {
        selection(window).deselectAll();
        CanvasScene& scene = content(window).scene();
        return testcanvas::settledCanvas(scene, [&] { return window->document().handler().hasBackgroundWork(); });
    }

    static QList<QSet<QString>> groups(EditorWindowController* window)
    {
        QList<QSet<QString>> all = window->document().handler().groupTable()->groups.values();
        std::sort(all.begin(), all.end(), [](const QSet<QString>& a, const QSet<QString>& b) {
            return a.size() < b.size();
        });
        return all;
    }

    static QStringList order(EditorWindowController* window)
    {
        return window->document().pageSource().stackingOrder();
    }

    // Saved from the File menu and its window closed.
    void saveAndClose(EditorWindowController* window)
    {
        makeKey(window);
        QSignalSpy saved(window, &EditorWindowController::saveFinished);
        // Arranged, the design has changes to save: the mark and the item show it.
        EXPECT_TRUE(window->isWindowModified());
        ASSERT_TRUE(waitFor([&] { return item("Save")->isEnabled(); }));
        item("Save")->trigger();
        ASSERT_TRUE(saved.count() > 0 || saved.wait(20000));
        EXPECT_TRUE(saved.first().first().toBool());
        const QPointer<EditorWindowController> guard(window);
        EXPECT_TRUE(window->close()) << "saved, it closes without asking";
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(waitFor([&] { return !guard || !guard->isVisible(); }));
    }
};

// Red brought to the front, the text sent to the back, red and blue grouped
// and green grouped with them: saved, closed, opened again on each paper.
TEST_F(ArrangedInTheWindow, AnArrangementMadeInTheWindowComesBackOnEveryPaper)
{
    struct Paper {
        const char* name;
        QSizeF points;
    };
    const Paper papers[] = {
        {"Letter", {612, 792}},
        {"Letter landscape", {792, 612}},
        {"A4", {595.28, 841.89}},
        {"A4 landscape", {841.89, 595.28}},
    };
    for (const Paper& paper : papers) {
        SCOPED_TRACE(paper.name);
        const QString path = folder.filePath(QString::fromLatin1(paper.name) + QStringLiteral(".qmrf"));
        testeditor::writeDocument(path, arrangeableDesign(paper.points.width(), paper.points.height()));
        EditorWindowController* window = open(path);
        ASSERT_TRUE(window);
        ASSERT_TRUE(waitFor([&] { return content(window).scene().siteItem(QStringLiteral("red")) != nullptr; }));
        ASSERT_EQ(order(window), (QStringList{"red", "green", "blue", "text"}));

        clickOn(window, QStringLiteral("red"), 0.05, 0.05); // red alone there
        EXPECT_EQ(selection(window).selectedSiteIDs(), QSet<QString>{"red"});
        arrange(window, "Bring to Front");
        clickOn(window, QStringLiteral("text"), 0.9, 0.1); // over everything
        EXPECT_EQ(selection(window).selectedSiteIDs(), QSet<QString>{"text"});
        arrange(window, "Send to Back");
        clickOn(window, QStringLiteral("red"), 0.05, 0.05);
        clickOn(window, QStringLiteral("blue"), 0.95, 0.95, Qt::ShiftModifier);
        arrange(window, "Group");
        // Green shows alone right of red and above blue; a click on red then
        // adds the whole group.
        clickOn(window, QStringLiteral("green"), 0.75, 0.25);
        clickOn(window, QStringLiteral("red"), 0.05, 0.05, Qt::ShiftModifier);
        EXPECT_EQ(selection(window).selectedSiteIDs(), (QSet<QString>{"red", "green", "blue"}));
        arrange(window, "Group");

        const QStringList arranged{"text", "green", "blue", "red"};
        const QList<QSet<QString>> grouped{{"red", "blue"}, {"red", "green", "blue"}};
        ASSERT_EQ(order(window), arranged);
        ASSERT_EQ(groups(window), grouped);
        const QImage before = canvas(window);
        saveAndClose(window);

        window = open(path);
        ASSERT_TRUE(window);
        ASSERT_TRUE(waitFor([&] { return content(window).scene().siteItem(QStringLiteral("red")) != nullptr; }));
        EXPECT_EQ(order(window), arranged);
        EXPECT_EQ(groups(window), grouped);
        EXPECT_LT(testcanvas::shareOfPixelsApart(canvas(window), before), 0.002);
        // The groups are the ones a click takes.
        clickOn(window, QStringLiteral("blue"), 0.95, 0.95);
        EXPECT_EQ(selection(window).selectedSiteIDs(), (QSet<QString>{"red", "green", "blue"}));
        EXPECT_FALSE(window->isWindowModified());
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Two copies of one design, whose objects share their ids, arranged
// differently in two windows: each saves and opens again with its own.
TEST_F(ArrangedInTheWindow, TwoWindowsOfOneDesignKeepTheirOwnArrangements)
{
    const QMRFFile design = arrangeableDesign(612, 792);
    const QString onePath = folder.filePath(QStringLiteral("one.qmrf"));
    const QString twoPath = folder.filePath(QStringLiteral("two.qmrf"));
    testeditor::writeDocument(onePath, design);
    testeditor::writeDocument(twoPath, design);
    EditorWindowController* one = open(onePath);
    EditorWindowController* two = open(twoPath);
    ASSERT_TRUE(one && two);
    for (EditorWindowController* window : {one, two})
        ASSERT_TRUE(waitFor([&] { return content(window).scene().siteItem(QStringLiteral("red")) != nullptr; }));

    makeKey(one);
    clickOn(one, QStringLiteral("red"), 0.05, 0.05);
    arrange(one, "Bring to Front");
    clickOn(one, QStringLiteral("blue"), 0.95, 0.95, Qt::ShiftModifier);
    arrange(one, "Group");
    makeKey(two);
    clickOn(two, QStringLiteral("text"), 0.9, 0.1);
    arrange(two, "Send to Back");
    clickOn(two, QStringLiteral("green"), 0.75, 0.25);
    clickOn(two, QStringLiteral("blue"), 0.95, 0.95, Qt::ShiftModifier);
    arrange(two, "Group");

    const QStringList oneOrder{"green", "blue", "text", "red"};
    const QStringList twoOrder{"text", "red", "green", "blue"};
    const QList<QSet<QString>> oneGroups{{"red", "blue"}};
    const QList<QSet<QString>> twoGroups{{"green", "blue"}};
    ASSERT_EQ(order(one), oneOrder);
    ASSERT_EQ(order(two), twoOrder);
    ASSERT_EQ(groups(one), oneGroups);
    ASSERT_EQ(groups(two), twoGroups);
    const QImage oneShown = canvas(one);
    const QImage twoShown = canvas(two);
    ASSERT_GT(testcanvas::shareOfPixelsApart(oneShown, twoShown), 0.01) << "the two are arranged apart";
    saveAndClose(two);
    saveAndClose(one);

    two = open(twoPath);
    one = open(onePath);
    ASSERT_TRUE(one && two);
    EXPECT_EQ(order(one), oneOrder);
    EXPECT_EQ(order(two), twoOrder);
    EXPECT_EQ(groups(one), oneGroups);
    EXPECT_EQ(groups(two), twoGroups);
    for (EditorWindowController* window : {one, two})
        ASSERT_TRUE(waitFor([&] { return content(window).scene().siteItem(QStringLiteral("red")) != nullptr; }));
    EXPECT_LT(testcanvas::shareOfPixelsApart(canvas(one), oneShown), 0.002);
    EXPECT_LT(testcanvas::shareOfPixelsApart(canvas(two), twoShown), 0.002);
}
