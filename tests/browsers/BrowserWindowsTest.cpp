/*
 * Checks how browser and picker windows are opened, closed and given back their frames, using real
 * widgets under a WindowManager. The manager gets its controllers from the fixture's make, which
 * gives each BrowserWindowController a label as its view and keeps the close request meant for
 * that view. A test closes a window either directly or by calling the kept request, then looks at
 * the manager's field for it and at `announcements`, the number of state changes posted. Closing
 * has to clear a browser's field at once, while the widget itself goes only when deferred
 * deletions are processed.
 */
#include "browsers/BrowserWindowController.h"

#include "app/WindowManager.h"

#include "editing/NotificationNames.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsStore.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Kind = WindowManager::Kind;

// A window manager whose controllers are real windows with stand-in views
// that keep their close request.
class BrowserWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        settings = std::make_unique<SettingsStore>(folder.filePath("settings.conf"));
        manager = std::make_unique<WindowManager>(center);
        WindowManager::Environment env;
        env.makeController = [this](Kind kind) { return make(kind); };
        // Drops whatever the manager wants to run later, so no delayed work can disturb the
        // counts.
        env.schedule = [](std::chrono::milliseconds, QObject*, std::function<void()>) {};
        // Has to come before the first open call, because the manager gets its controllers from
        // this environment.
        manager->setEnvironment(std::move(env));
        center.addObserver(NotificationNames::windowManagerDidChangeState, &context,
                           [this](const auto&) { ++announcements; });
    }

    std::unique_ptr<WindowController> make(Kind kind)
    {
        BrowserWindowController::Environment env;
        env.settings = settings.get();
        // Reads `screen` at the time of the call, not when the controller is made.
        env.availableGeometry = [this] { return screen; };
        // Only the two browsers report back to the manager. For the pickers this does nothing, so
        // the clearing of their fields tested below does not depend on it.
        env.didClose = [this, kind] {
            if (kind == Kind::designBrowser)
                manager->designBrowserDidClose();
            else if (kind == Kind::designCreator)
                manager->designCreatorDidClose();
        };
        env.makeView = [this, kind](std::function<void()> onClose) {
            // Keeps the latest request of each kind; opening the same kind again replaces it. An
            // entry stays callable after its window has gone, which the late close request below
            // relies on.
            closeRequests[kind] = std::move(onClose);
            return new QLabel(QStringLiteral("stand-in"));
        };
        return std::make_unique<BrowserWindowController>(kind, std::move(env));
    }

    // The cast is unchecked and holds because make, the source of the controllers here, builds
    // nothing but BrowserWindowController.
    static BrowserWindowController* of(WindowController* controller)
    {
        return static_cast<BrowserWindowController*>(controller);
    }

    QTemporaryDir folder;
    std::unique_ptr<SettingsStore> settings;
    NotificationCenter center;
    QObject context;
    // Declared after `settings` and `center`, so it is destroyed before them; it was built on the
    // centre, and its controllers hold a raw pointer to the settings.
    std::unique_ptr<WindowManager> manager;
    std::optional<QRect> screen = QRect(0, 25, 1440, 875);
    std::map<Kind, std::function<void()>> closeRequests;
    int announcements = 0;
};

TEST_F(BrowserWindowsTest, TheFamilyTable)
{
    struct Row {
        Kind kind;
        QSize size;
        // The title the controller sets by itself. The manager may set another: openShapesPicker
        // shows "Shapes Picker", not "Insert Shapes".
        const char* titleOfController;
        const char* autosave;
        bool minimisable;
    };
    const Row rows[] = {
        {Kind::designBrowser, {1000, 800}, "Choose a Design", "DesignBrowserWindow", true},
        {Kind::designCreator, {1000, 800}, "Design from Scratch", "DesignCreatorWindow", true},
        {Kind::shapesPicker, {800, 600}, "Insert Shapes", "ShapesPickerWindow_shapes", true},
        {Kind::framesPicker, {800, 600}, "Insert Frames", "ShapesPickerWindow_frames", true},
        {Kind::graphicsPicker, {480, 875}, "Insert Graphics", "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.kind));
        const auto controller = make(row.kind);
        auto* window = of(controller.get())->windowWidget();
        EXPECT_EQ(window->size(), row.size);
        EXPECT_EQ(window->windowTitle(), row.titleOfController);
        EXPECT_EQ(BrowserWindowController::spec(row.kind).autosaveName, row.autosave);
        EXPECT_EQ(bool(window->windowFlags() & Qt::WindowMinimizeButtonHint), row.minimisable);
        const bool panel = row.kind == Kind::graphicsPicker;
        // The type is compared whole under its mask, because Qt::Tool shares bits with other
        // window types and a plain bit test would match those too.
        EXPECT_EQ((window->windowFlags() & Qt::WindowType_Mask) == Qt::Tool, panel);
        EXPECT_EQ(bool(window->windowFlags() & Qt::WindowStaysOnTopHint), panel);
        EXPECT_TRUE(controller->window());  // loaded
    }
    // The panel stands at the left edge over the full available height, and 480 is a third of the
    // 1440 wide area. With no screen known a fixed frame is used.
    EXPECT_EQ(BrowserWindowController::panelFrame(QRect(0, 25, 1440, 875)), QRect(0, 25, 480, 875));
    EXPECT_EQ(BrowserWindowController::panelFrame(std::nullopt), QRect(0, 0, 640, 1080));
}

TEST_F(BrowserWindowsTest, BrowsersCloseByButtonOrViewAndAnnounceOnce)
{
    for (Kind kind : {Kind::designBrowser, Kind::designCreator}) {
        SCOPED_TRACE(int(kind));
        // Asks the manager afresh on each call, since the field becomes null when the window
        // closes.
        auto field = [&] {
            return kind == Kind::designBrowser ? manager->designBrowserWindowController()
                                               : manager->designCreatorWindowController();
        };
        auto open = [&] { kind == Kind::designBrowser ? manager->openDesignBrowser() : manager->openDesignCreator(); };

        // The close button.
        open();
        ASSERT_TRUE(field());
        EXPECT_EQ(of(field())->windowWidget()->windowTitle(), kind == Kind::designBrowser ? "Choose a Design"
                                                                                         : "Design from Scratch");
        // Set back after opening, so that only what closing posts is counted.
        announcements = 0;
        // A QPointer turns null when its widget is deleted, which is how the checks below see the
        // deletion.
        QPointer<QWidget> window = of(field())->windowWidget();
        window->close();
        EXPECT_FALSE(field());
        EXPECT_EQ(announcements, 1);
        // No event loop runs here, so the deferred deletion has to be processed by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(window);

        // The view's close request, handled while the view's handler runs.
        open();
        announcements = 0;
        window = of(field())->windowWidget();
        closeRequests[kind]();
        EXPECT_FALSE(field());
        EXPECT_EQ(announcements, 1);
        // The widget must still exist at this point: the request came from its own view, whose
        // handler would otherwise return into a deleted object.
        EXPECT_FALSE(window->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(window);
        // A late close request finds nothing and does nothing.
        closeRequests[kind]();
        EXPECT_EQ(announcements, 1);
    }
}

TEST_F(BrowserWindowsTest, PickersClearOnlyTheirOwnFieldAndPostNothing)
{
    manager->openShapesPicker();
    manager->openFramesPicker();
    ASSERT_TRUE(manager->shapesPickerWindowController());
    EXPECT_EQ(of(manager->shapesPickerWindowController())->windowWidget()->windowTitle(), "Shapes Picker");
    announcements = 0;
    of(manager->shapesPickerWindowController())->windowWidget()->close();
    EXPECT_FALSE(manager->shapesPickerWindowController());
    EXPECT_TRUE(manager->framesPickerWindowController());
    closeRequests[Kind::framesPicker]();
    EXPECT_FALSE(manager->framesPickerWindowController());
    EXPECT_EQ(announcements, 0);

    // The graphics panel: kept after closing, replaced by the next request.
    manager->openGraphicsPicker();
    WindowController* first = manager->graphicsPickerController();
    ASSERT_TRUE(first);
    EXPECT_EQ(of(first)->windowWidget()->geometry(), QRect(0, 25, 480, 875));
    closeRequests[Kind::graphicsPicker]();
    // Unlike the other pickers, the panel is only hidden, and its controller stays in the field.
    EXPECT_EQ(manager->graphicsPickerController(), first);
    EXPECT_FALSE(of(first)->windowWidget()->isVisible());
    manager->openGraphicsPicker();
    EXPECT_NE(manager->graphicsPickerController(), first);
    EXPECT_EQ(announcements, 0);
}

TEST_F(BrowserWindowsTest, TheFrameIsKeptUnderItsAutosaveName)
{
    manager->openDesignBrowser();
    QWidget* window = of(manager->designBrowserWindowController())->windowWidget();
    // A new window is centred on the available area.
    EXPECT_EQ(window->geometry().center(), screen->center());
    window->setGeometry(100, 120, 600, 400);  // within the offscreen screen
    window->close();
    // Closing alone stores the frame; the test makes no separate call to save it.
    EXPECT_FALSE(settings->dataValue(BrowserWindowController::settingsKey("DesignBrowserWindow")).isEmpty());
    manager->openDesignBrowser();
    // A window without a stored frame would open at 1000 x 800, so this size can only come from
    // the settings.
    EXPECT_EQ(of(manager->designBrowserWindowController())->windowWidget()->size(), QSize(600, 400));
}

} // namespace
