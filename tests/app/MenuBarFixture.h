/*
 * Wires up the application's services, window managers and menus for a test, with a temporary
 * folder holding the settings and documents, and tears them down again. Tests write a document,
 * open it through the editor manager, make a window key and then read or trigger menu actions.
 * Windows and menus meet in the shared services: making a window key updates the menu state there,
 * and the actions are checked against it. That state follows after a delay, so the helpers wait
 * for it before they return.
 */
#pragma once

// The menu bar as the application builds it: the root with the shared font
// and colour panels, the window managers with stand-in browser and picker
// windows, the welcome window; helpers to open documents and make windows key.
#include "Screenshot.h"
#include "../editor/EditorTestSupport.h"

#include "app/AppMenus.h"
#include "app/AppServices.h"
#include "app/EditorWindowManager.h"
#include "app/SharedPanels.h"
#include "app/WelcomeWindow.h"
#include "app/WindowManager.h"
#include "canvas/CanvasScene.h"
#include "canvas/SiteItem.h"
#include "canvas/TextEditing.h"
#include "canvas/TextEditorItem.h"
#include "editing/EditingServices.h"
#include "editing/MenuState.h"
#include "editing/NotificationNames.h"
#include "editing/PanelStateManager.h"
#include "editing/QMRFFileHandler.h"
#include "editing/RecentDocuments.h"
#include "editing/SiteSelectionManager.h"
#include "editor/EditorCanvasView.h"
#include "editor/EditorDocument.h"
#include "editor/EditorMainContentView.h"
#include "editor/EditorToolbar.h"
#include "editor/EditorView.h"
#include "editor/EditorWindowController.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsStore.h"
#include "printing/PrintingServices.h"
#include "WaitFor.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QUndoStack>

#include <map>

#include <gtest/gtest.h>

using namespace testeditor;

namespace menubartest {

using testwait::waitFor;

// A browser window: a plain widget.
class StandInController : public WindowController {
public:
    StandInController()
    {
        m_window.resize(300, 200);
        // Asking for the id forces the native window into being; until then windowHandle() is
        // null, even though the widget exists.
        m_window.winId();
    }
    QWindow* window() const override { return m_window.windowHandle(); }
    void setTitle(const QString& title) override { m_window.setWindowTitle(title); }
    void show() override { m_window.show(); }
    void close() override { m_window.close(); }

private:
    QWidget m_window;
};

// Every action a menu bar reaches, submenus included.
inline void collect(QMenu* menu, QList<QAction*>& into)
{
    // Depth first: a submenu's own action is listed just before the actions inside it. Separators
    // are collected too, so callers filter them.
    for (QAction* action : menu->actions()) {
        into << action;
        if (action->menu())
            collect(action->menu(), into);
    }
}

inline QList<QAction*> menuBarActions(QMainWindow& window)
{
    QList<QAction*> actions;
    // The titles on the bar are not added themselves, only what their menus hold.
    for (QAction* menu : window.menuBar()->actions()) {
        if (menu->menu())
            collect(menu->menu(), actions);
    }
    return actions;
}

} // namespace menubartest

using namespace menubartest;

class MenuBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion here skips the test body, but TearDown still runs, with the pointers
        // below still null.
        ASSERT_TRUE(folder.isValid());
        settings = std::make_unique<SettingsStore>(folder.filePath("settings.conf"));
        AppServices::Options options;
        options.center = &center;
        options.settings = settings.get();
        options.startFonts = false;
        options.panelEnvironment.toolbarOf = &EditorWindowController::toolbarOf;
        panels = std::make_unique<SharedPanels>();
        // The panels fill the environment inside options, so this has to come before options is
        // moved into the root.
        panels->fill(options.panelEnvironment);
        root = std::make_unique<AppServices>(std::move(options));
        panels->setNotificationCenter(&center);
        WindowManager::Environment windows;
        windows.makeController = [](WindowManager::Kind) -> std::unique_ptr<WindowController> {
            return std::make_unique<StandInController>();
        };
        // Uses editors, which is assigned only at the end of SetUp, so this must not be called
        // earlier.
        windows.makeWelcomeWindow = [this]() -> QWindow* {
            welcome = new WelcomeWindow;
            editors->menus().install(*welcome);
            return welcome->windowHandle();
        };
        // Nothing delayed: the welcome window closes when a browser opens.
        windows.schedule = [](std::chrono::milliseconds, QObject*, std::function<void()> work) { work(); };
        windowManager = std::make_unique<WindowManager>(center, settings.get(), std::move(windows));
        editors = std::make_unique<EditorWindowManager>(*root, *windowManager);
    }

    void TearDown() override
    {
        // Dialogs a test left open go first, while the services and managers still exist.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox*>(widget) || qobject_cast<QDialog*>(widget))
                delete widget;
        }
        // Null when no welcome window was made or it is already gone, and deleting null does
        // nothing.
        delete welcome.data();
        editors.reset();
        // No event loop runs here, so pending deleteLater() calls are carried out by hand while
        // the window manager and root are still alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        windowManager.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        root.reset();
        panels.reset();
        settings.reset();
    }

    MenuState& state() const { return root->editing().menuState(); }
    AppMenus& menus() const { return editors->menus(); }
    // The title is a lookup key and may differ from the text shown: "Show Toolbar" also finds the
    // item while it reads "Hide Toolbar". An unknown title records a failure and returns null.
    QAction* item(const char* title) const
    {
        QAction* action = menus().action(QString::fromLatin1(title));
        EXPECT_TRUE(action) << title;
        return action;
    }

    // The name may include a subfolder, which the tests create first. The parameter panels hides
    // the member of that name.
    QString write(const QString& name, int panels, int sitesPerPanel = 1)
    {
        const QString path = folder.filePath(name);
        testeditor::writeDocument(path, makeCard(panels, 300, 1000, 5000, 7000, sitesPerPanel));
        return path;
    }

    // Opens `path` as the user does and makes its window key.
    EditorWindowController* open(const QString& path)
    {
        // Success means exactly one window more: with two open, it waits for three. A path that
        // adds no window therefore gives null.
        const int before = int(editors->editorWindows().size());
        editors->openFiles({path});
        if (!waitFor([&] { return editors->editorWindows().size() == before + 1; }))
            return nullptr;
        EditorWindowController* window = nullptr;
        for (const QPointer<EditorWindowController>& w : editors->editorWindows()) {
            // Found by path, not by position in the list; entries whose window is gone are
            // skipped.
            if (w && w->document().handler().currentFilePath() == QFileInfo(path).absoluteFilePath())
                window = w;
        }
        if (!window)
            return nullptr;
        window->document().settle(true);
        makeKey(window);
        return window;
    }

    void makeKey(QWidget* window)
    {
        // Shown first, because the calls below pass on windowHandle(), which needs a native
        // window.
        window->show();
        QApplication::setActiveWindow(window);
        window->activateWindow();
        root->editing().panelState().updateKeyWindow(window->windowHandle());
        state().windowChanged(window->windowHandle());
        // Waits just past the state's own delay. A timeout of the further wait for editors is not
        // reported here.
        QTest::qWait(MenuState::windowDelayMs + 20);
        // The state follows the window after a delay, longer on a busy machine.
        if (qobject_cast<EditorWindowController*>(window))
            waitFor([&] { return state().isEditorWindowKey(); });
    }

    // The assertions return from this helper only; the test itself carries on after a failure.
    void makeWelcomeKey()
    {
        windowManager->showWelcomeScreen(true);
        ASSERT_TRUE(welcome);
        makeKey(welcome);
        ASSERT_TRUE(waitFor([&] { return state().isWelcomeWindowKey(); }));
    }

    // Needs a document with a first site on its first panel, as write() makes by default. The move
    // goes through the document's undo stack.
    void edit(EditorWindowController* window)
    {
        EditorDocument& document = window->document();
        ASSERT_TRUE(document.handler().moveSite(QStringLiteral("site-0-0"), 10, 10, &document.undoStack()));
        ASSERT_TRUE(waitFor([&] { return window->isWindowModified(); }));
    }

    QStringList recentTitles() const
    {
        QStringList titles;
        QMenu* recent = menus().recentMenu();
        // Emitted by hand because the menu is never popped up here; whatever refreshes the list on
        // opening runs before it is read.
        emit recent->aboutToShow();
        for (QAction* action : recent->actions())
            titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return titles;
    }

    // Declared before the rest so that the folder and the notification center are destroyed last.
    QTemporaryDir folder;
    NotificationCenter center;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<SharedPanels> panels;
    std::unique_ptr<AppServices> root;
    std::unique_ptr<WindowManager> windowManager;
    std::unique_ptr<EditorWindowManager> editors;
    // Held weakly: it turns null by itself if the window is deleted before TearDown gets to it.
    QPointer<WelcomeWindow> welcome;
};

