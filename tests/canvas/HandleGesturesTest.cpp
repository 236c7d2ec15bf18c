// The selection handles on the canvas: their frames over the selected sites,
// and the drags on them, driven by synthetic events on an offscreen scene.
#include "CanvasTestSupport.h"
#include "OpenedDocumentTest.h"

#include "canvas/CanvasScene.h"
#include "canvas/CanvasView.h"
#include "canvas/HandleGestures.h"
#include "canvas/HandleItems.h"
#include "canvas/SiteItem.h"
#include "document/SiteLookup.h"
#include "editing/EditingServices.h"
#include "editing/EditorWrapper.h"
#include "editing/NotificationNames.h"
#include "editing/QMRFFileHandler.h"
#include "editing/SiteSelectionManager.h"
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QGraphicsSceneMouseEvent>
#include <QSignalSpy>
#include <QStyleOptionGraphicsItem>
#include <QTest>
#include <QUndoStack>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace testcanvas;

namespace {

using Placement = Site::Placement;
constexpr double degree = std::numbers::pi / 180;

class Handles : public OpenedDocumentTest {
protected:
    // Opens the document and shows it at `zoom` (screen pixels per canvas point).
    void open(const DocumentBuilder& doc, double zoom = 1.0)
    {
        view.reset();
        scene.reset();
        stack.clear();
        openDocument(doc.file);
        settle();
        scene = std::make_unique<CanvasScene>(wrapper, center, pages());
        scene->setUndoStackLookup([this] { return &stack; });
        view = std::make_unique<CanvasView>(scene.get());
        const auto& card = doc.file.zedocument.greetingCard;
        const double pointsPerUnit = card.dpi == 72 ? 1.0 : card.dpi / card.layoutInch;
        // The scene's own zoom counts 72 units an inch.
        scene->setZoom(zoom * pointsPerUnit * card.layoutInch / 72.0);
        settle();
        ASSERT_NEAR(scene->sceneUnitsPerCanvasPoint(), zoom, 1e-12);
    }

    void settle() { settleUntil([] { return false; }); }

    void select(const QSet<QString>& ids)
    {
        services->selectionManager().restoreSelection(ids);
        settle();
    }

    void mouse(QEvent::Type type, QPointF at)
    {
        QGraphicsSceneMouseEvent event(type);
        event.setScenePos(at);
        event.setButton(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : Qt::LeftButton);
        event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::LeftButton);
        QCoreApplication::sendEvent(scene.get(), &event);
    }

    // Where a handle of a frame lies in the scene.
    QPointF handleAt(const QString& frameID, HandleType type) const
    {
        HandleFrameItem* frame = scene->handleFrame(frameID);
        EXPECT_TRUE(frame) << frameID.toStdString();
        if (!frame)
            return {};
        for (QGraphicsItem* child : frame->childItems()) {
            auto* handle = static_cast<HandleItem*>(child);
            if (handle->handleType() == type)
                return handle->scenePos();
        }
        ADD_FAILURE();
        return {};
    }

    // Presses on a handle and moves the pointer along `path` (scene units,
    // from the press), without letting go.
    void pressAndMove(const QString& frameID, HandleType type, const QList<QPointF>& path)
    {
        const QPointF at = handleAt(frameID, type);
        mouse(QEvent::GraphicsSceneMousePress, at);
        for (const QPointF& step : path)
            mouse(QEvent::GraphicsSceneMouseMove, at + step);
        pressed = at;
    }
    void releaseAt(QPointF offset)
    {
        mouse(QEvent::GraphicsSceneMouseRelease, pressed + offset);
        settle();
    }
    // A straight drag by `by` scene units in four moves.
    void drag(const QString& frameID, HandleType type, QPointF by)
    {
        pressAndMove(frameID, type, {by / 4, by / 2, by * 3 / 4, by});
        releaseAt(by);
    }

    const Placement& placement(const QString& id) const
    {
        const auto at = locateSite(id, *handler->qmrfFile());
        EXPECT_TRUE(at);
        return handler->qmrfFile()->zedocument.greetingCard.panels[at->panelIndex].sites[at->siteIndex].placement;
    }
    std::optional<TransformFeedback> feedback(const QString& id) const
    {
        const auto found = wrapper->liveTransformFeedback().constFind(id);
        return found == wrapper->liveTransformFeedback().cend() ? std::nullopt : std::optional(*found);
    }

    QUndoStack stack;
    std::unique_ptr<CanvasScene> scene;
    std::unique_ptr<CanvasView> view;
    QPointF pressed;
};

// A Letter page of 612 × 792 layout units at 72 dpi with one 100 × 50 site
// centred on the page (pivot (0, 0)).
DocumentBuilder letterAt72(double rotation = 0, double skew = 0)
{
    DocumentBuilder doc(72, 72);
    Site& site = doc.add(512, QRectF(256, 371, 100, 50));
    site.siteUUID = "s";
    site.placement.baselineAngle = rotation;
    site.placement.skew = skew;
    site.placement.stretch = 0;
    return doc;
}

} // namespace

TEST_F(Handles, ResizeFollowsThePartsTableAndCommitsOnceAtRelease)
{
    struct Case {
        const char* name;
        double zoom;
        HandleType handle;
        QPointF pixels;
        double length, breadth;
        Placement::Pivot pivot;
        std::optional<qint64> stretch;
    };
    for (const Case& c : {
             Case{"bottomRight", 1, HandleType::bottomRight, {40, 20}, 140, 70, {20, 10}, 0},
             Case{"bottomRight at 200 %", 2, HandleType::bottomRight, {80, 40}, 140, 70, {20, 10}, 0},
             // Clamped to 10 points: the centre moves by what the width lost.
             Case{"topLeft", 1, HandleType::topLeft, {95, 0}, 10, 50, {45, 0}, 0},
             Case{"topRight", 1, HandleType::topRight, {10, 20}, 110, 30, {5, 10}, 0},
             Case{"middleRight", 1, HandleType::middleRight, {30, 17}, 130, 50, {15, 0}, 1},
             Case{"middleLeft", 1, HandleType::middleLeft, {-30, 0}, 130, 50, {-15, 0}, 1},
             Case{"bottomMiddle", 1, HandleType::bottomMiddle, {17, 30}, 100, 80, {0, 15}, 0},
         }) {
        SCOPED_TRACE(c.name);
        open(letterAt72(), c.zoom);
        select({"s"});
        QSignalSpy rebuilt(scene.get(), &CanvasScene::rebuilt);
        QSignalSpy published(scene.get(), &CanvasScene::siteTransformsChanged);
        pressAndMove("s", c.handle, {c.pixels / 2, c.pixels});
        // The preview: the site item and its frame, nothing else.
        ASSERT_TRUE(feedback("s"));
        EXPECT_EQ(feedback("s")->size, QSizeF(c.length, c.breadth));
        EXPECT_EQ(scene->siteItem("s")->geometry().interactiveSize, QSizeF(c.length, c.breadth) * c.zoom);
        EXPECT_EQ(scene->handleFrame("s")->frame().size, QSizeF(c.length, c.breadth) * c.zoom);
        EXPECT_EQ(rebuilt.count(), 0);
        EXPECT_EQ(published.count(), 0);
        EXPECT_TRUE(stack.count() == 0 && !handler->isDocumentEdited());
        releaseAt(c.pixels);

        const Placement& p = placement("s");
        EXPECT_DOUBLE_EQ(p.length, c.length);
        EXPECT_DOUBLE_EQ(p.breadth, c.breadth);
        EXPECT_NEAR(p.pivot.x, c.pivot.x, 1e-9);
        EXPECT_NEAR(p.pivot.y, c.pivot.y, 1e-9);
        EXPECT_EQ(p.stretch, c.stretch);
        EXPECT_EQ(stepTexts(stack), QStringList{"Resize Object"});
        EXPECT_FALSE(feedback("s"));
        EXPECT_GE(rebuilt.count(), 1);
        // The frame of the new page sits on the committed site.
        EXPECT_EQ(scene->handleFrame("s")->frame().size, QSizeF(c.length, c.breadth) * c.zoom);
    }
}

TEST_F(Handles, ADragShorterThanTenPointsDoesNothing)
{
    for (const HandleType handle : {HandleType::bottomRight, HandleType::rotation, HandleType::skew,
                                    HandleType::center}) {
        open(letterAt72(), 2);
        select({"s"});
        // 9 points are 18 pixels at 200 %.
        pressAndMove("s", handle, {{10, 0}, {18, 0}});
        EXPECT_FALSE(feedback("s"));
        releaseAt({18, 0});
        EXPECT_EQ(stack.count(), 0) << SiteHandles::name(handle).toStdString();
        EXPECT_EQ(placement("s").length, 100);
    }
}

TEST_F(Handles, MovesAreReadOnThePageAndConvertedByTheWindowsScale)
{
    // 300 dpi and 1000 layout units an inch: 0.3 points a layout unit.
    DocumentBuilder doc(300, 1000);
    Site& plain = doc.add(512, QRectF(100, 100, 100, 50));
    plain.siteUUID = "plain";
    Site& turned = doc.add(512, QRectF(300, 300, 100, 50));
    turned.siteUUID = "turned";
    turned.placement.baselineAngle = 90 * degree;
    for (const double zoom : {1.0, 2.5}) {
        SCOPED_TRACE(zoom);
        open(doc, zoom);
        const Placement before = placement("plain");
        select({"plain"});
        drag("plain", HandleType::center, QPointF(30, 0) * zoom);
        EXPECT_NEAR(placement("plain").pivot.x, before.pivot.x + 100, 1e-9);
        EXPECT_NEAR(placement("plain").pivot.y, before.pivot.y, 1e-9);
        EXPECT_EQ(placement("plain").length, before.length);

        // Turned a quarter: still right, not down.
        const Placement turnedBefore = placement("turned");
        select({"turned"});
        drag("turned", HandleType::center, QPointF(50, 0) * zoom);
        EXPECT_NEAR(placement("turned").pivot.x, turnedBefore.pivot.x + 50 / 0.3, 1e-9);
        EXPECT_NEAR(placement("turned").pivot.y, turnedBefore.pivot.y, 1e-9);
        EXPECT_EQ(stepTexts(stack), (QStringList{"Move Object", "Move Object"}));
    }
}

TEST_F(Handles, ResizingATurnedAndShearedSiteKeepsTheOppositeCornerWhereItWas)
{
    for (const double rotation : {90.0, 30.0, -135.0}) {
        for (const double skew : {0.0, 0.2}) {
            SCOPED_TRACE(QStringLiteral("%1° skew %2").arg(rotation).arg(skew).toStdString());
            open(letterAt72(rotation * degree, skew));
            select({"s"});
            const QPointF opposite = handleAt("s", HandleType::topLeft);
            const QPointF dragged = handleAt("s", HandleType::bottomRight);
            const QPointF by(23, -11);
            drag("s", HandleType::bottomRight, by);
            ASSERT_EQ(stack.count(), 1);
            // On the page built from the document: the far corner stayed, the
            // dragged one is under the pointer.
            EXPECT_NEAR(QLineF(handleAt("s", HandleType::topLeft), opposite).length(), 0, 1e-6);
            EXPECT_NEAR(QLineF(handleAt("s", HandleType::bottomRight), dragged + by).length(), 0, 1e-6);
        }
    }
}

TEST_F(Handles, RotationFollowsThePointerAroundTheCentre)
{
    struct Case {
        const char* name;
        double from;    // degrees
        double turn;    // degrees the pointer goes round
        std::optional<double> committed;
    };
    for (const Case& c : {
             // The pointer passes the left side (±180) without a jump.
             Case{"across ±180", 0, 190, 190},
             Case{"back across ±180", 0, -200, -200},
             Case{"past a full turn", 350, 20, 10},
             Case{"too little", 0, 0.005, std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        open(letterAt72(c.from * degree), 1.5);
        select({"s"});
        HandleFrameItem* frame = scene->handleFrame("s");
        const QSizeF size = frame->frame().frameSize();
        const QPointF centre = frame->mapToScene(QPointF(size.width() / 2, size.height() / 2));
        const QPointF knob = handleAt("s", HandleType::rotation);
        const double radius = QLineF(centre, knob).length();
        const double start = std::atan2(knob.y() - centre.y(), knob.x() - centre.x());
        // Outwards first, far enough to start the drag, then round in steps.
        QList<QPointF> path;
        const auto onCircle = [&](double r, double angle) {
            return centre + r * QPointF(std::cos(angle), std::sin(angle)) - knob;
        };
        path << onCircle(radius + 20, start);
        const int steps = 40;
        for (int i = 1; i <= steps; ++i)
            path << onCircle(radius + 20, start + c.turn * degree * i / steps);
        pressAndMove("s", HandleType::rotation, path);
        if (c.committed)
            EXPECT_NEAR(feedback("s")->rotation.value_or(-1), *c.committed * degree, 1e-9);
        else
            EXPECT_FALSE(feedback("s"));
        releaseAt(path.last());
        if (c.committed) {
            EXPECT_NEAR(placement("s").baselineAngle, *c.committed * degree, 1e-9);
            EXPECT_EQ(stepTexts(stack), QStringList{"Rotate Object"});
        } else {
            EXPECT_EQ(placement("s").baselineAngle, 0);
            EXPECT_EQ(stack.count(), 0);
        }
    }
}

TEST_F(Handles, SkewFollowsTheHorizontalMoveOnly)
{
    open(letterAt72(0, 0.2), 2);
    select({"s"});
    pressAndMove("s", HandleType::skew, {{50, 40}, {100, 60}});
    ASSERT_TRUE(feedback("s"));
    EXPECT_DOUBLE_EQ(*feedback("s")->skewFactor, -0.3);
    EXPECT_FALSE(feedback("s")->size || feedback("s")->position || feedback("s")->rotation);
    EXPECT_DOUBLE_EQ(scene->siteItem("s")->geometry().interactiveSkewFactor, -0.3);
    releaseAt({100, 60});
    EXPECT_DOUBLE_EQ(placement("s").skew, -0.3);
    EXPECT_EQ(stepTexts(stack), QStringList{"Skew Object"});
    stack.undo();
    settle();
    EXPECT_DOUBLE_EQ(placement("s").skew, 0.2);
}

TEST_F(Handles, TheFrameTurnsAndShearsExactlyAsTheSite)
{
    open(letterAt72(30 * degree, 0.2), 1.25);
    select({"s"});
    const SiteItem* item = scene->siteItem("s");
    const RenderingContainer drawn = item->geometry().container(item->dragOffset());
    const QSizeF size = drawn.frameSize();
    for (const HandleType corner :
         {HandleType::topLeft, HandleType::topRight, HandleType::bottomLeft, HandleType::bottomRight}) {
        const QPointF site = drawn.toCanvas().map(SiteHandles::position(corner, size)) / 1.25;
        const QPointF handle = handleAt("s", corner) / 1.25;
        EXPECT_NEAR(QLineF(site, handle).length(), 0, 0.01) << SiteHandles::name(corner).toStdString();
    }
    // The handles sit over the site, the group's over every site's.
    EXPECT_EQ(scene->handleFrame("s")->zValue(), 1000);
}

TEST_F(Handles, EachWindowsHandlesFollowItsOwnZoom)
{
    open(letterAt72());
    select({"s"});
    CanvasScene other(wrapper, center, pages());
    CanvasView otherView(&other);
    other.rebuild();
    const auto diameterOf = [](const CanvasScene& s) {
        auto* handle = static_cast<HandleItem*>(s.handleFrame("s")->childItems().first());
        return handle->diameter();
    };
    EXPECT_EQ(diameterOf(*scene), 10);
    EXPECT_EQ(diameterOf(other), 10);
    center.post(NotificationNames::requestZoomChanged, {{QStringLiteral("zoom"), 2.0}}, view->window());
    EXPECT_EQ(scene->handleDiameter(), 5);
    EXPECT_EQ(diameterOf(*scene), 5);
    EXPECT_EQ(other.handleDiameter(), 10);
    EXPECT_EQ(diameterOf(other), 10);
    // A zoom that names no window, or is no number, changes nothing.
    center.post(NotificationNames::requestZoomChanged, {{QStringLiteral("zoom"), 4.0}});
    center.post(NotificationNames::requestZoomChanged, {{QStringLiteral("zoom"), QStringLiteral("x")}},
                view->window());
    EXPECT_EQ(scene->handleDiameter(), 5);
    // The hit square stays 20 points wider than the handle at any zoom.
    auto* handle = static_cast<HandleItem*>(scene->handleFrame("s")->childItems().first());
    EXPECT_EQ(handle->boundingRect().width(), 25);
}

// --- Groups -------------------------------------------------------------------------

namespace {

// Two 100 × 100 sites side by side, a group frame of 200 × 100; skews 0.1 and -0.2.
DocumentBuilder twoSites()
{
    DocumentBuilder doc(72, 72);
    Site& a = doc.add(512, QRectF(100, 100, 100, 100));
    a.siteUUID = "a";
    a.placement.skew = 0.1;
    Site& b = doc.add(512, QRectF(200, 100, 100, 100));
    b.siteUUID = "b";
    b.placement.skew = -0.2;
    return doc;
}

} // namespace

class GroupHandles : public Handles {
protected:
    void openGroup()
    {
        open(twoSites());
        select({"a", "b"});
        services->selectionManager().groupSelection();
        select({"a", "b"});
        ASSERT_TRUE(services->selectionManager().isSelectionAGroup());
        ASSERT_TRUE(scene->handleFrame("GROUP"));
        ASSERT_FALSE(scene->handleFrame("a"));
        ASSERT_EQ(scene->handleFrame("GROUP")->frame().size, QSizeF(200, 100));
        EXPECT_EQ(scene->handleFrame("GROUP")->zValue(), 2000);
    }
};

TEST_F(GroupHandles, ResizeScalesEveryMemberAboutTheirMeanPivotInOneStep)
{
    openGroup();
    const Placement a = placement("a");
    const Placement b = placement("b");
    drag("GROUP", HandleType::middleRight, {100, 30});
    // The mean pivot lies between them: each moves away from it by half again.
    EXPECT_DOUBLE_EQ(placement("a").length, 150);
    EXPECT_DOUBLE_EQ(placement("a").breadth, 100);
    EXPECT_DOUBLE_EQ(placement("a").pivot.x, a.pivot.x - 25);
    EXPECT_DOUBLE_EQ(placement("b").pivot.x, b.pivot.x + 25);
    EXPECT_DOUBLE_EQ(placement("b").pivot.y, b.pivot.y);
    EXPECT_EQ(stepTexts(stack), QStringList{"Resize Object"});
    stack.undo();
    settle();
    EXPECT_EQ(placement("a").length, a.length);
    EXPECT_EQ(placement("a").pivot.x, a.pivot.x);
    EXPECT_EQ(placement("b").pivot.x, b.pivot.x);
}

TEST_F(GroupHandles, ResizePreviewsTheFrameOnly)
{
    openGroup();
    pressAndMove("GROUP", HandleType::topLeft, {{100, 50}, {190, 90}});
    EXPECT_EQ(scene->handleGestures().groupPreviewSize(), QSizeF(20, 20));
    HandleFrameItem* frame = scene->handleFrame("GROUP");
    EXPECT_EQ(frame->frame().size, QSizeF(20, 20));
    // Hung from its top-left corner.
    EXPECT_EQ(frame->mapToScene(QPointF(0, 0)), QPointF(100, 100));
    EXPECT_TRUE(wrapper->liveTransformFeedback().isEmpty());
    releaseAt({190, 90});
    EXPECT_DOUBLE_EQ(placement("a").length, 10);
    EXPECT_DOUBLE_EQ(placement("a").breadth, 20);
}

TEST_F(GroupHandles, TheKnobAndTheCentreDoNothing)
{
    openGroup();
    for (const HandleType handle : {HandleType::rotation, HandleType::center}) {
        drag("GROUP", handle, {60, 40});
        EXPECT_EQ(stack.count(), 0);
        EXPECT_TRUE(wrapper->liveTransformFeedback().isEmpty());
    }
}

TEST_F(GroupHandles, SkewPreviewsAndCommitsEachMembersOwnSkew)
{
    openGroup();
    pressAndMove("GROUP", HandleType::skew, {{15, 5}, {30, 10}});
    // What the release commits is what the drag shows: no jump.
    EXPECT_DOUBLE_EQ(*feedback("a")->skewFactor, 0.1 - 0.3);
    EXPECT_DOUBLE_EQ(*feedback("b")->skewFactor, -0.2 - 0.3);
    EXPECT_DOUBLE_EQ(scene->siteItem("b")->geometry().interactiveSkewFactor, -0.5);
    EXPECT_DOUBLE_EQ(scene->handleFrame("GROUP")->frame().skewFactor, -0.3);
    releaseAt({30, 10});
    EXPECT_DOUBLE_EQ(placement("a").skew, 0.1 - 0.3);
    EXPECT_DOUBLE_EQ(placement("b").skew, -0.5);
    EXPECT_EQ(stepTexts(stack), QStringList{"Skew Object"});
    EXPECT_TRUE(wrapper->liveTransformFeedback().isEmpty());
    stack.undo();
    settle();
    EXPECT_DOUBLE_EQ(placement("a").skew, 0.1);
    EXPECT_DOUBLE_EQ(placement("b").skew, -0.2);
}

TEST_F(GroupHandles, AFrameWithoutWidthScalesThatAxisByOne)
{
    openGroup();
    // A frame of no width (members reported as lines): no infinite factor.
    SiteHandles::RenderInfo flat;
    flat.id = SiteHandles::groupID;
    flat.isGroup = true;
    flat.transform = {flat.id, {200, 150}, {0, 100}, 0, 0};
    HandleGestures gestures(wrapper, [this] { return &stack; });
    const Placement a = placement("a");
    gestures.press(flat, HandleType::bottomRight, {200, 200});
    gestures.move({250, 250});
    EXPECT_EQ(gestures.groupPreviewSize(), QSizeF(50, 150));
    EXPECT_TRUE(gestures.release({250, 250}));
    settle();
    EXPECT_EQ(placement("a").length, a.length);
    EXPECT_DOUBLE_EQ(placement("a").breadth, a.breadth * 1.5);
    EXPECT_TRUE(std::isfinite(placement("a").pivot.x) && std::isfinite(placement("a").pivot.y));
}

// Shift+Right and Shift+Left size what is selected a step at a time from
// its left edge, whatever it is: one object, several, a group or a group of
// groups, a step of the undo history per key.
TEST_F(GroupHandles, ShiftWithTheArrowsKeepsTheLeftEdgeOfObjectsSelectionsAndGroups)
{
    DocumentBuilder doc = twoSites();
    doc.add(512, QRectF(100, 250, 50, 50)).siteUUID = "c";
    struct Frame {
        double left, top, right, bottom;
    };
    const auto frameOf = [&](const QStringList& ids) {
        Frame f{1e9, 1e9, -1e9, -1e9};
        for (const QString& id : ids) {
            const Placement& p = placement(id);
            f = {std::min(f.left, p.pivot.x - p.length / 2), std::min(f.top, p.pivot.y - p.breadth / 2),
                 std::max(f.right, p.pivot.x + p.length / 2), std::max(f.bottom, p.pivot.y + p.breadth / 2)};
        }
        return f;
    };
    struct Case {
        const char* name;
        QList<QStringList> groupings;
        QStringList selection;
        // What is sized as one frame: each object of a plain selection alone.
        QList<QStringList> frames;
    };
    const Case cases[] = {
        {"one object", {}, {"a"}, {{"a"}}},
        {"a selection", {}, {"a", "c"}, {{"a"}, {"c"}}},
        {"a group", {{"a", "b"}}, {"a", "b"}, {{"a", "b"}}},
        {"a group of a group and an object", {{"a", "b"}, {"a", "b", "c"}}, {"a", "b", "c"}, {{"a", "b", "c"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(doc);
        for (const QStringList& members : c.groupings) {
            select(QSet<QString>(members.begin(), members.end()));
            services->selectionManager().groupSelection();
        }
        select(QSet<QString>(c.selection.begin(), c.selection.end()));
        ASSERT_EQ(services->selectionManager().isSelectionAGroup(), !c.groupings.isEmpty());
        QList<Frame> before;
        for (const QStringList& ids : c.frames)
            before.append(frameOf(ids));
        const auto expectWider = [&](double by) {
            for (qsizetype i = 0; i < c.frames.size(); ++i) {
                SCOPED_TRACE(c.frames[i].join(' ').toStdString());
                const Frame now = frameOf(c.frames[i]);
                EXPECT_NEAR(now.left, before[i].left, 1e-9) << "the left edge stays";
                EXPECT_NEAR(now.right - now.left, before[i].right - before[i].left + by, 1e-9);
                EXPECT_NEAR(now.top, before[i].top, 1e-9);
                EXPECT_NEAR(now.bottom, before[i].bottom, 1e-9);
            }
        };
        view->setFocus();
        QTest::keyClick(view.get(), Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(view.get(), Qt::Key_Right, Qt::ShiftModifier);
        settle();
        expectWider(20);
        QTest::keyClick(view.get(), Qt::Key_Left, Qt::ShiftModifier);
        settle();
        expectWider(10);
        EXPECT_EQ(stepTexts(stack),
                  (QStringList{"Resize Object", "Resize Object", "Resize Object"}))
            << "a step a key";
        stack.undo();
        settle();
        expectWider(20);
    }
}

TEST_F(Handles, ADragEndingOnAPointThatIsNoNumberCommitsNothingAndEndsItsPreview)
{
    open(letterAt72());
    select({"s"});
    const auto records = scene->handleRenderInfo();
    ASSERT_EQ(records.size(), 1);
    for (const HandleType handle :
         {HandleType::bottomRight, HandleType::center, HandleType::rotation, HandleType::skew}) {
        HandleGestures gestures(wrapper, [this] { return &stack; });
        const QPointF at = SiteHandles::pagePosition(records[0].transform, handle);
        gestures.press(records[0], handle, at);
        gestures.move(at + QPointF(0, 40));
        EXPECT_TRUE(feedback("s")) << SiteHandles::name(handle).toStdString();
        EXPECT_FALSE(gestures.release(QPointF(qQNaN(), 5)));
        EXPECT_FALSE(feedback("s"));
    }
    EXPECT_EQ(stack.count(), 0);
    EXPECT_EQ(placement("s").length, 100);
}

TEST_F(Handles, EachHandleShowsItsCursor)
{
    open(letterAt72());
    select({"s"});
    QHash<HandleType, QCursor> shown;
    for (QGraphicsItem* child : scene->handleFrame("s")->childItems()) {
        ASSERT_TRUE(child->hasCursor());
        shown.insert(static_cast<HandleItem*>(child)->handleType(), child->cursor());
    }
    ASSERT_EQ(shown.size(), 11);
    struct Case {
        HandleType handle;
        Qt::CursorShape shape;
    };
    for (const Case& c : {Case{HandleType::topLeft, Qt::SizeFDiagCursor}, Case{HandleType::bottomRight, Qt::SizeFDiagCursor},
                          Case{HandleType::topRight, Qt::SizeBDiagCursor}, Case{HandleType::bottomLeft, Qt::SizeBDiagCursor},
                          Case{HandleType::topMiddle, Qt::SizeVerCursor}, Case{HandleType::bottomMiddle, Qt::SizeVerCursor},
                          Case{HandleType::middleLeft, Qt::SizeHorCursor}, Case{HandleType::middleRight, Qt::SizeHorCursor},
                          Case{HandleType::center, Qt::OpenHandCursor}, Case{HandleType::rotation, Qt::BitmapCursor},
                          Case{HandleType::skew, Qt::BitmapCursor}})
        EXPECT_EQ(shown[c.handle].shape(), c.shape) << SiteHandles::name(c.handle).toStdString();
    // Our own symbols: 16 × 16, the hot spot in the middle, drawn once for the process.
    for (const HandleType handle : {HandleType::rotation, HandleType::skew}) {
        const QCursor cursor = shown[handle];
        EXPECT_EQ(cursor.pixmap().size(), QSize(16, 16));
        EXPECT_EQ(cursor.hotSpot(), QPoint(8, 8));
        EXPECT_EQ(handleCursor(handle).pixmap().cacheKey(), cursor.pixmap().cacheKey());
        // Black with a white outline: both colours are there.
        const QImage image = cursor.pixmap().toImage();
        bool black = false, white = false;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                black |= c.alpha() == 255 && c.lightness() < 30;
                white |= c.alpha() == 255 && c.lightness() > 225;
            }
        }
        EXPECT_TRUE(black && white) << SiteHandles::name(handle).toStdString();
    }
    EXPECT_NE(shown[HandleType::rotation].pixmap().cacheKey(), shown[HandleType::skew].pixmap().cacheKey());
}

TEST_F(Handles, AManySiteSelectionMakesHandleItemsWhereThePointerGoes)
{
    // More frames than get their handle items at once, far enough apart that
    // no handle of one reaches another's.
    const int count = int(CanvasScene::framesWithHandlesMade) + 8;
    DocumentBuilder doc(72, 72);
    QSet<QString> ids;
    for (int i = 0; i < count; ++i) {
        Site& site = doc.add(512, QRectF(40 + (i % 4) * 130, 60 + (i / 4) * 125, 60, 60));
        site.siteUUID = QStringLiteral("s%1").arg(i);
        ids.insert(*site.siteUUID);
    }
    doc.file.zedocument.greetingCard.panels[0].sites[5].placement.baselineAngle = 45 * degree;
    open(doc);
    select(ids);
    ASSERT_EQ(scene->handleFrames().size(), count);
    const auto framesWithItems = [this] {
        QStringList ids;
        for (const HandleFrameItem* frame : scene->handleFrames()) {
            if (frame->hasHandles())
                ids << frame->frameID();
        }
        ids.sort();
        return ids;
    };
    EXPECT_EQ(framesWithItems(), QStringList());
    // A handle's point on the page, or a point off its disc by `off`.
    const auto handlePoint = [this](const QString& id, HandleType type, QPointF off = {}) {
        const HandleFrameItem* frame = scene->handleFrame(id);
        return frame->sceneTransform().map(SiteHandles::position(type, frame->frame().frameSize())) + off;
    };

    // The pointer passes over handles, in their hit squares off their discs:
    // the view shows each one's cursor.
    view->resize(800, 900);
    struct Case {
        const char* id;
        HandleType type;
        QPointF off;
        Qt::CursorShape shape;
    };
    for (const Case& c : {Case{"s7", HandleType::bottomRight, {8, 8}, Qt::SizeFDiagCursor},
                          Case{"s3", HandleType::middleLeft, {-8, 0}, Qt::SizeHorCursor},
                          Case{"s7", HandleType::center, {}, Qt::OpenHandCursor},
                          Case{"s5", HandleType::rotation, {}, Qt::BitmapCursor}}) {
        const QPoint at = view->mapFromScene(handlePoint(c.id, c.type, c.off));
        QMouseEvent move(QEvent::MouseMove, at, view->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &move);
        EXPECT_EQ(view->viewport()->cursor().shape(), c.shape) << c.id << " " << SiteHandles::name(c.type).toStdString();
    }
    EXPECT_EQ(framesWithItems(), (QStringList{"s3", "s5", "s7"}));

    // A press on a corner that the pointer never passed over resizes that
    // site alone.
    const QPointF corner = handlePoint("s12", HandleType::bottomRight, {8, 8});
    mouse(QEvent::GraphicsSceneMousePress, corner);
    mouse(QEvent::GraphicsSceneMouseMove, corner + QPointF(5, 10));
    mouse(QEvent::GraphicsSceneMouseMove, corner + QPointF(10, 20));
    mouse(QEvent::GraphicsSceneMouseRelease, corner + QPointF(10, 20));
    settle();
    EXPECT_EQ(stepTexts(stack), QStringList{"Resize Object"});
    EXPECT_DOUBLE_EQ(placement("s12").length, 70);
    EXPECT_DOUBLE_EQ(placement("s12").breadth, 80);
    EXPECT_DOUBLE_EQ(placement("s13").length, 60);
    EXPECT_EQ(scene->handleFrames().size(), count);
}

// A selection of more sites than get frame items of their own (Select All on
// a busy page) is drawn by one item: no item per site to make now and delete
// on the next change. Every selected site's frame shows, stacked copies'
// frames included, and its handles still take the pointer.
TEST_F(Handles, ALargeSelectionIsDrawnByOneItemWithEverySitesFrame)
{
    DocumentBuilder doc(72, 72);
    QSet<QString> ids;
    QHash<QString, QPointF> corners;
    const int columns = 17;
    const int rows = int(CanvasScene::framesAsItems) / columns + 1;
    for (int i = 0; i < columns * rows; ++i) {
        const QPointF at(5 + (i % columns) * 35, 40 + (i / columns) * 28);
        Site& site = doc.add(512, QRectF(at, QSizeF(10, 10)));
        site.siteUUID = QStringLiteral("s%1").arg(i);
        ids.insert(*site.siteUUID);
        corners.insert(*site.siteUUID, at);
    }
    // One apart, whose handles no other frame's reach.
    Site& lone = doc.add(512, QRectF(300, 650, 40, 40));
    lone.siteUUID = QStringLiteral("lone");
    ids.insert(*lone.siteUUID);
    // Copies stacked on the first: their frames coincide.
    for (int i = 0; i < 8; ++i) {
        Site& site = doc.add(512, QRectF(QPointF(5, 40), QSizeF(10, 10)));
        site.siteUUID = QStringLiteral("copy%1").arg(i);
        ids.insert(*site.siteUUID);
    }
    open(doc);
    const qsizetype itemsBefore = scene->items().size();
    select(ids);
    EXPECT_LE(scene->items().size(), itemsBefore + 1) << "an item per frame";
    ASSERT_TRUE(scene->handleFramesLayer());
    EXPECT_EQ(scene->handleFramesLayer()->frames().size(), ids.size());

    QImage image(scene->canvasSize().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        scene->render(&painter, QRectF(QPointF(0, 0), scene->canvasSize()), scene->sceneRect());
    }
    // The discs of each frame's corners.
    const QColor blue = SiteHandles::colour(HandleType::topLeft);
    const auto isBlue = [&](QPointF at) {
        const QColor c = image.pixelColor(at.toPoint());
        return std::abs(c.red() - blue.red()) < 40 && std::abs(c.green() - blue.green()) < 40
               && std::abs(c.blue() - blue.blue()) < 40;
    };
    QStringList unframed;
    for (auto it = corners.cbegin(); it != corners.cend(); ++it) {
        if (!isBlue(it.value()) || !isBlue(it.value() + QPointF(10, 10)))
            unframed << it.key();
    }
    EXPECT_EQ(unframed, QStringList());
    // The lone site's rotation knob, off its site.
    const QColor orange = SiteHandles::colour(HandleType::rotation);
    const QColor knob = image.pixelColor(QPoint(300 + 40 + 30, 650 + 20));
    EXPECT_LT(std::abs(knob.red() - orange.red()) + std::abs(knob.green() - orange.green()), 60);

    // A corner's handle takes the pointer, off its disc in its hit square:
    // that site alone is resized.
    const QPointF corner(300 + 40 + 8, 650 + 40 + 8);
    mouse(QEvent::GraphicsSceneMouseMove, corner);
    mouse(QEvent::GraphicsSceneMousePress, corner);
    mouse(QEvent::GraphicsSceneMouseMove, corner + QPointF(5, 10));
    mouse(QEvent::GraphicsSceneMouseMove, corner + QPointF(10, 20));
    mouse(QEvent::GraphicsSceneMouseRelease, corner + QPointF(10, 20));
    settle();
    EXPECT_EQ(stepTexts(stack), QStringList{"Resize Object"});
    EXPECT_DOUBLE_EQ(placement("lone").length, 50);
    EXPECT_DOUBLE_EQ(placement("lone").breadth, 60);
    EXPECT_DOUBLE_EQ(placement("s40").length, 10);
    EXPECT_LE(scene->handleFrames().size(), 2);

    // Nothing selected: no frame is drawn, none is left.
    select({});
    EXPECT_TRUE(scene->handleFramesLayer()->frames().isEmpty());
    EXPECT_TRUE(scene->handleFrames().isEmpty());
    EXPECT_EQ(scene->items().size(), itemsBefore + 1);
}

// Of copies stacked on a page of many sites, all selected, a press on the
// handle their coinciding frames share takes the topmost copy's, as the
// frame items of a smaller selection do: the layer's frames lie bottom first.
// They are measured after the page is built, over turns of the event loop;
// the build is whole once they are, and what the handles report follows once.
TEST_F(Handles, ALargeSelectionsFramesLieBottomFirstAndAPressTakesTheTopmostCopy)
{
    DocumentBuilder doc(72, 72);
    QStringList order;
    const int copies = int(CanvasScene::itemsPerBuildStep) + 50;
    for (int i = 0; i < copies; ++i) {
        Site& site = doc.add(512, QRectF(QPointF(300, 300), QSizeF(40, 40)));
        site.siteUUID = QStringLiteral("copy%1").arg(i);
        order << *site.siteUUID;
    }
    open(doc);
    const auto building = [&] { return scene->isBuilding(); };
    settleUntil(building);
    ASSERT_EQ(scene->siteItems().size(), copies);

    QSignalSpy rebuilt(scene.get(), &CanvasScene::rebuilt);
    QSignalSpy published(scene.get(), &CanvasScene::siteTransformsChanged);
    services->selectionManager().restoreSelection(QSet<QString>(order.cbegin(), order.cend()));
    settleUntil(building);
    ASSERT_FALSE(scene->isBuilding());
    EXPECT_EQ(rebuilt.count(), 1);
    ASSERT_EQ(published.count(), 1);
    QStringList reported;
    for (const SiteTransformData& t : published.last()[0].value<QList<SiteTransformData>>())
        reported << t.id;
    EXPECT_EQ(reported, order);
    ASSERT_TRUE(scene->handleFramesLayer());
    QStringList framed;
    for (const HandleFramesLayer::Frame& frame : scene->handleFramesLayer()->frames())
        framed << frame.id;
    EXPECT_EQ(framed, order);
    EXPECT_EQ(scene->handleFramesLayer()->drawnCount(), 1);

    const QPointF corner(300 + 40 + 8, 300 + 40 + 8);
    mouse(QEvent::GraphicsSceneMouseMove, corner);
    mouse(QEvent::GraphicsSceneMousePress, corner);
    mouse(QEvent::GraphicsSceneMouseMove, corner + QPointF(5, 10));
    mouse(QEvent::GraphicsSceneMouseMove, corner + QPointF(10, 20));
    mouse(QEvent::GraphicsSceneMouseRelease, corner + QPointF(10, 20));
    settleUntil(building);
    EXPECT_EQ(stepTexts(stack), QStringList{"Resize Object"});
    EXPECT_DOUBLE_EQ(placement(order.last()).length, 50);
    EXPECT_DOUBLE_EQ(placement(order.last()).breadth, 60);
    for (const QString& id : {order.first(), order[copies / 2], order[copies - 2]}) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_DOUBLE_EQ(placement(id).length, 40);
    }
}

// A frame drawn again is put down from an image of it made at its place
// within a pixel (in eighths, its discs in eighths again): it lands where the
// first one was drawn, within an eighth of a pixel or so.
TEST(HandleFrameLook, AFramePutDownFromItsImageLooksAsDrawn)
{
    struct Case {
        QPointF centre;
        QSizeF size;
        double scale;
    };
    for (const Case& c : {Case{{50.3, 60.7}, {37.3, 21.7}, 1.0}, Case{{50.0, 60.0}, {37.35, 21.75}, 1.0},
                          Case{{50.94, 60.06}, {37.4, 21.8}, 1.0}, Case{{40.55, 50.2}, {23.1, 17.9}, 1.5},
                          // Its corner just short of whole pixels.
                          Case{{50.685, 60.895}, {37.45, 21.85}, 1.0}}) {
        SCOPED_TRACE(QStringLiteral("%1, %2 at %3").arg(c.centre.x()).arg(c.centre.y()).arg(c.scale).toStdString());
        RenderingContainer container;
        container.centre = c.centre;
        container.size = c.size;
        HandleFrameItem::Look look;
        look.knobOffset = 12;
        HandleFrameItem frame("f", container, look);
        const auto drawn = [&] {
            QImage image(160, 160, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.scale(c.scale, c.scale);
            painter.setTransform(frame.sceneTransform(), true);
            frame.paint(&painter, nullptr, nullptr);
            return image;
        };
        // Nothing kept from before: the first is drawn, the second put down
        // from the image made of it.
        HandleFrameItem::forgetFrameImages();
        const QImage first = drawn();
        EXPECT_EQ(HandleFrameItem::framesPutDownFromImages(), 0);
        const QImage again = drawn();
        EXPECT_EQ(HandleFrameItem::framesPutDownFromImages(), 1) << "the second is put down from an image";
        int most = 0;
        int marked = 0;
        for (int y = 0; y < first.height(); ++y) {
            for (int x = 0; x < first.width(); ++x) {
                const QRgb a = first.pixel(x, y);
                const QRgb b = again.pixel(x, y);
                most = std::max({most, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                 std::abs(qBlue(a) - qBlue(b))});
                marked += a != qRgb(255, 255, 255);
            }
        }
        EXPECT_GT(marked, 300);
        EXPECT_LE(most, 64);
    }
}

// The images of frames are memory of the open pages: what a closed design's
// selections left is given back as the thread's last page goes, not before.
TEST_F(Handles, FrameImagesGoWithTheLastSceneOfTheirThread)
{
    open(letterAt72());
    auto second = std::make_unique<CanvasScene>(wrapper, center, pages());
    HandleFrameItem::forgetFrameImages();
    RenderingContainer container;
    container.centre = {50.3, 60.7};
    container.size = {37.3, 21.7};
    HandleFrameItem frame("f", container, HandleFrameItem::Look{});
    for (int i = 0; i < 2; ++i) {
        QImage image(160, 160, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        painter.setTransform(frame.sceneTransform());
        frame.paint(&painter, nullptr, nullptr);
    }
    const qint64 kept = HandleFrameItem::frameImageBytesKept();
    ASSERT_GT(kept, 0) << "the second paint keeps the frame's image";
    view.reset();
    scene.reset();
    EXPECT_EQ(HandleFrameItem::frameImageBytesKept(), kept) << "a scene is still open";
    second.reset();
    EXPECT_EQ(HandleFrameItem::frameImageBytesKept(), 0) << "the last scene is gone";
}

// The layer of a large selection puts its frames down exactly as each
// frame's own item does: from images where those are kept, drawn where they
// are not yet or cannot be (a turned or sheared frame, one too large), in
// their order, the first time and once every image is kept alike.
TEST(HandleFrameLook, TheLayerDrawsEachFrameAsItsOwnItemWould)
{
    HandleFrameItem::Look look;
    look.knobOffset = 12;
    QList<HandleFramesLayer::Frame> frames;
    const auto add = [&](QPointF centre, QSizeF size, double rotation = 0, double skew = 0) {
        RenderingContainer container;
        container.centre = centre;
        container.size = size;
        container.rotation = rotation;
        container.skewFactor = skew;
        frames.append({QStringLiteral("f%1").arg(frames.size()), container});
    };
    // Rows of one size at places a few eighths of a pixel apart, so that
    // images are made and used; among them frames that are always drawn.
    for (int i = 0; i < 24; ++i) {
        add({20.3 + (i % 6) * 31.0, 30.6 + (i / 6) * 41.0}, {17.3, 11.7});
        if (i == 7)
            add({120.4, 75.2}, {20, 12}, 0.4);
        if (i == 13)
            add({60.2, 150.7}, {15, 15}, 0, 0.3);
        if (i == 18)
            add({100.5, 110.5}, {150, 20});
    }
    HandleFramesLayer layer;
    layer.setFrames(frames, look);
    const auto paint = [&](auto&& draw) {
        QImage image(300, 260, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        // As a view of the page draws: smoothed, the page scrolled and zoomed.
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        painter.translate(-3, -2);
        painter.scale(1.25, 1.25);
        draw(painter);
        return image;
    };
    const auto byItems = [&](QPainter& painter) {
        for (const HandleFramesLayer::Frame& frame : frames) {
            HandleFrameItem item(frame.id, frame.container, look);
            painter.save();
            painter.setTransform(item.sceneTransform(), true);
            item.paint(&painter, nullptr, nullptr);
            painter.restore();
        }
    };
    const auto byLayer = [&](QPainter& painter) {
        QStyleOptionGraphicsItem option;
        option.exposedRect = layer.boundingRect();
        layer.paint(&painter, &option, nullptr);
    };
    // From nothing kept, then with every image kept.
    HandleFrameItem::forgetFrameImages();
    const QImage firstByItems = paint(byItems);
    const qint64 putDownByItems = HandleFrameItem::framesPutDownFromImages();
    const QImage againByItems = paint(byItems);
    // Every frame of the rows, and only those, the second time.
    EXPECT_EQ(HandleFrameItem::framesPutDownFromImages(), putDownByItems + 24);
    HandleFrameItem::forgetFrameImages();
    const QImage firstByLayer = paint(byLayer);
    EXPECT_EQ(HandleFrameItem::framesPutDownFromImages(), putDownByItems);
    EXPECT_GT(putDownByItems, 0);
    const QImage againByLayer = paint(byLayer);
    EXPECT_EQ(HandleFrameItem::framesPutDownFromImages(), putDownByItems + 24);
    EXPECT_TRUE(firstByLayer == firstByItems) << "drawn first";
    EXPECT_TRUE(againByLayer == againByItems) << "drawn again";
    EXPECT_FALSE(againByLayer == paint([](QPainter&) {})) << "nothing drawn";
}

// A straight text narrowed by its side handle shows, while it is dragged, the
// box it gets at the release: grown to its lines. A text moved above the
// page's top keeps its box's top on the page, where it can still be reached.
TEST_F(Handles, ATextsBoxGrowsWhileItIsNarrowedAndStaysBelowThePagesTop)
{
    DocumentBuilder doc(72, 72);
    Site& text = doc.add(8, QRectF(150, 300, 300, 35));
    text.siteUUID = "t";
    RichText::Attributes attributes = RichText::defaultAttributes();
    attributes.fontName = QStringLiteral("Helvetica");
    attributes.size = 24;
    text.keyedData = RichText(QStringLiteral("Happy birthday to you all"), attributes);
    open(doc);
    select({"t"});
    pressAndMove("t", HandleType::middleRight, {{-100, 0}, {-200, 0}});
    const std::optional<TransformFeedback> shown = feedback("t");
    ASSERT_TRUE(shown && shown->size);
    EXPECT_GE(shown->size->height(), 3 * 24.0) << "the box grows to its lines only at the release";
    releaseAt({-200, 0});
    EXPECT_NEAR(placement("t").breadth, shown->size->height(), 1e-6) << "the preview is the box kept";
    EXPECT_NEAR(placement("t").length, 100, 1e-6);

    const struct {
        const char* what;
        double up; // scene units at zoom 1
    } moves[] = {{"to the page's top", 300}, {"far above the page", 900}};
    for (const auto& move : moves) {
        SCOPED_TRACE(move.what);
        select({"t"});
        drag("t", HandleType::center, {0, -move.up});
        const Placement& after = placement("t");
        EXPECT_GE(after.pivot.y + 396 - after.breadth / 2, -1e-6) << "the box's top is above the page";
    }
}
