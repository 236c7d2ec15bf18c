#include "app/AppShell.h"

#include "app/AppCommands.h"
#include "app/AppDelegate.h"
#include "app/AppInitializationService.h"
#include "app/AppMenus.h"
#include "app/AppServices.h"
#include "app/ContentView.h"
#include "app/EditorWindowManager.h"
#include "library/MakerWebsite.h"
#include "app/NetworkMonitorService.h"
#include "app/WelcomeWindow.h"
#include "app/WindowManager.h"
#include "editor/EditorWindowController.h"
#include "library/LibraryClearer.h"
#include "library/LibraryServices.h"

#include <QApplication>
#include <QPointer>

AppShell::AppShell()
{
    AppServices::Options options;
    options.beep = [] { QApplication::beep(); };
    // The panel state follows the toolbar of the key editor window.
    options.panelEnvironment.toolbarOf = &EditorWindowController::toolbarOf;
    // The launch registers the fonts, in its own order.
    options.startFonts = false;
    m_root = std::make_unique<AppServices>(std::move(options));
    // Follows the library from before the launch starts its start-up task.
    m_initializer =
        std::make_unique<AppInitializationService>(AppInitializationService::environmentOf(m_root->library()));

    m_windows = std::make_unique<WindowManager>(m_root->notificationCenter());
    m_windows->setSettings(&m_root->settings());
    m_editors = std::make_unique<EditorWindowManager>(*m_root, *m_windows);
    WindowManager::Environment windows;
    windows.makeWelcomeWindow = [this]() -> QWindow* {
        // Kept for the run: closing it only hides it.
        auto* welcome = new WelcomeWindow;
        ContentView::Environment screen;
        screen.openDesignBrowser = [this] { m_windows->openDesignBrowser(); };
        screen.openDesignCreator = [this] { m_windows->openDesignCreator(); };
        screen.tutorialAddress = [this] {
            return MakerWebsite::page(m_root->settings(), QLatin1String(MakerWebsite::tutorialPage));
        };
        screen.retry = [this] { m_delegate->startBackupTask(); };
        auto* content = new ContentView(std::move(screen));
        LibraryServices& library = m_root->library();
        content->follow(library.backup(), *m_initializer, library.designSync());
        welcome->setContent(content);
        m_editors->menus().install(*welcome);
        return welcome->windowHandle();
    };
    m_windows->setEnvironment(std::move(windows));

    m_delegate = std::make_unique<AppDelegate>(*m_root, *m_windows, *m_editors, m_root->networkMonitor());
    m_editors->menus().setCommand(QLatin1String(AppMenus::quitCommand), [this] { m_delegate->quit(); });
    m_commands = std::make_unique<AppCommands>(*m_root, *m_delegate);
    m_commands->registerWith([this](const QString& name, std::function<void()> command) {
        m_editors->menus().setCommand(name, std::move(command));
    });
    // "Clear Cache" restarts through the quit review; `main` starts the
    // program again once this one has quit.
    m_root->library().clearer().setRelaunch([this] { m_delegate->relaunchAfterQuit(); });
}

AppShell::~AppShell()
{
    // The welcome window goes while the menus it shows are still there.
    // (Found first, deleted after: its menus are top-level widgets too.)
    QList<QPointer<QWidget>> welcome;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<WelcomeWindow*>(widget))
            welcome << widget;
    }
    for (const QPointer<QWidget>& window : welcome)
        delete window.data();
    m_root->library().clearer().setRelaunch({});
    m_commands.reset();
    m_delegate.reset();
    m_editors.reset();
    m_windows.reset();
    m_initializer.reset();
    m_root.reset();
}

void AppShell::launch(const QStringList& files)
{
    m_delegate->applicationDidFinishLaunching(files);
}
