#include "app/AppShell.h"

#include "library/DesignSyncManager.h"
#include "library/ContentTreeService.h"
#include "library/BackupService.h"

#include "app/AppCommands.h"
#include "app/AppDelegate.h"
#include "app/AppInitializationService.h"
#include "app/AppMenus.h"
#include "app/AppServices.h"
#include "app/ContentView.h"
#include "app/HelpBook.h"
#include "app/EditorWindowManager.h"
#include "library/MakerWebsite.h"
#include "app/NetworkMonitorService.h"
#include "app/WelcomeWindow.h"
#include "app/WindowManager.h"
#include "app/KeyboardStyle.h"
#include "app/PickerNames.h"
#include "app/WindowRoles.h"
#include "app/SessionStorageService.h"
#include "app/SharedPanels.h"
#include "browsers/BrowserWindowController.h"
#include "browsers/DesignBrowserView.h"
#include "browsers/GraphicsPickerView.h"
#include "browsers/picker/GraphicsPickerSources.h"
#include "browsers/ShapesPickerView.h"
#include "browsers/ThumbnailDecoding.h"
#include "browsers/ThumbnailPreviewManager.h"
#include "editing/EditingServices.h"
#include "editing/QMRFFileHandler.h"
#include "editor/EditorDocument.h"
#include "library/LibraryLocation.h"
#include "library/LibraryServices.h"
#include "library/SOAPService.h"
#include "editor/EditorWindowController.h"
#include "library/LibraryClearer.h"
#include "library/LibraryServices.h"

#include <QApplication>
#include <QPointer>

AppShell::AppShell()
{
    // Before any window is made: each is announced as a window, each picker
    // by its own name.
    WindowRoles::install();
    PickerNames::install();
    // The focus shows in the first window already.
    KeyboardStyle::install();
    AppServices::Options options;
    options.beep = [] { QApplication::beep(); };
    // The panel state follows the toolbar of the key editor window.
    options.panelEnvironment.toolbarOf = &EditorWindowController::toolbarOf;
    // The font and colour panels of the Font menu.
    m_panels = std::make_unique<SharedPanels>();
    m_panels->fill(options.panelEnvironment);
    // The launch registers the fonts, in its own order.
    options.startFonts = false;
    m_root = std::make_unique<AppServices>(std::move(options));
    m_previews = std::make_unique<ThumbnailPreviewManager>(m_root->notificationCenter());
    m_panels->setNotificationCenter(&m_root->notificationCenter());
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
        screen.retry = [this] { retryLibrary(); };
        auto* content = new ContentView(std::move(screen));
        LibraryServices& library = m_root->library();
        content->follow(library.backup(), *m_initializer, library.designSync());
        welcome->setContent(content);
        m_editors->menus().install(*welcome);
        return welcome->windowHandle();
    };
    windows.makeController = [this](WindowManager::Kind kind) { return makeBrowserWindow(kind); };
    // The program's windows are widgets': shown and closed through them.
    const auto widgetOf = [](QWindow* window) -> QWidget* {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->windowHandle() == window)
                return widget;
        }
        return nullptr;
    };
    windows.show = [widgetOf](QWindow* window) {
        if (QWidget* widget = widgetOf(window))
            widget->show();
        else
            window->show();
    };
    windows.close = [widgetOf](QWindow* window) {
        if (QWidget* widget = widgetOf(window))
            widget->close();
        else
            window->close();
    };
    m_windows->setEnvironment(std::move(windows));

    m_delegate = std::make_unique<AppDelegate>(*m_root, *m_windows, *m_editors, m_root->networkMonitor());
    m_editors->menus().setCommand(QLatin1String(AppMenus::quitCommand), [this] { m_delegate->quit(); });
    m_commands = std::make_unique<AppCommands>(*m_root, *m_delegate);
    m_commands->registerWith([this](const QString& name, std::function<void()> command) {
        m_editors->menus().setCommand(name, std::move(command));
    });
    // A restart the library asks for goes through the quit review; `main`
    // starts the program again once this one has quit. ("Clear Cache" runs
    // the review before it clears anything: AppCommands::clearAndRestart.)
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
    // It observes the root's notification centre.
    m_previews.reset();
    m_initializer.reset();
    m_root.reset();
    m_panels.reset();
}

void AppShell::launch(const QStringList& files)
{
    m_delegate->applicationDidFinishLaunching(files);
}

std::unique_ptr<WindowController> AppShell::makeBrowserWindow(WindowManager::Kind kind)
{
    if (kind == WindowManager::Kind::shapesPicker || kind == WindowManager::Kind::framesPicker)
        return makeShapesPickerWindow(kind);
    if (kind == WindowManager::Kind::graphicsPicker)
        return makeGraphicsPickerWindow();
    if (kind != WindowManager::Kind::designBrowser && kind != WindowManager::Kind::designCreator)
        return nullptr;
    const bool blanks = kind == WindowManager::Kind::designCreator;
    BrowserWindowController::Environment env;
    env.settings = &m_root->settings();
    env.didClose = [this, blanks] {
        if (blanks)
            m_windows->designCreatorDidClose();
        else
            m_windows->designBrowserDidClose();
    };
    env.makeView = [this, blanks](std::function<void()> onClose) -> QWidget* {
        LibraryServices& library = m_root->library();
        DesignBrowserView::Environment view;
        view.center = &m_root->notificationCenter();
        view.retry = [this] { retryLibrary(); };
        view.backup = &library.backup();
        view.contentTree = &library.contentTree();
        SessionStorageService& session = m_root->sessionStorage();
        view.storedCategory =
            blanks ? &session.lastSelectedDesignCreatorCategoryID : &session.lastSelectedDesignBrowserCategoryID;
        view.openHelp = [this](const QString& anchor) { m_root->helpBook().openHelp(anchor); };
        view.thumbnails = ThumbnailDecoding::environment(library);
        view.opening = catalogueOpening();
        const CatalogueOpener::Environment& opening = view.opening;
        ThumbnailPreviewHost::Environment& preview = view.preview;
        preview.manager = m_previews.get();
        preview.center = &m_root->notificationCenter();
        preview.editing = &m_root->editing();
        preview.loading.libraryFolder = opening.libraryFolder;
        preview.loading.download = opening.download;
        preview.loading.workers = &library.workers();
        return new DesignBrowserView(blanks ? DesignBrowserView::Catalogue::blanks
                                            : DesignBrowserView::Catalogue::designs,
                                     std::move(view), std::move(onClose));
    };
    auto controller = std::make_unique<BrowserWindowController>(kind, std::move(env));
    // Document-like windows carry the menus, and with them the keys.
    if (kind != WindowManager::Kind::graphicsPicker)
        m_editors->menus().install(*controller->windowWidget());
    return controller;
}

CatalogueOpener::Environment AppShell::catalogueOpening()
{
    CatalogueOpener::Environment opening = CatalogueOpener::fromLibrary(m_root->library());
    opening.makeDocument = [this] { return m_root->makeDocument(); };
    // The opened design reaches an editor window through its stored file;
    // the window then forgets that path, so Save asks where to keep the
    // new document instead of writing into the library.
    opening.openEditor = [this](std::unique_ptr<EditorDocument> document) {
        const std::optional<QString> path = document->handler().currentFilePath();
        document.reset();
        if (!path)
            return;
        // Open Recent lists what the user opened or saved: this file is
        // the catalogue's, and opened again from the list it would not be
        // the user's design.
        EditorWindowController* window = m_editors->openEditor(*path, nullptr, false);
        if (!window)
            return;
        QPointer<EditorWindowController> opened(window);
        QObject::connect(window, &EditorWindowController::documentOpened, window, [opened] {
            if (opened)
                opened->document().handler().setCurrentFilePath(std::nullopt);
        });
    };
    return opening;
}

std::unique_ptr<WindowController> AppShell::makeShapesPickerWindow(WindowManager::Kind kind)
{
    const ShapesPicker::Kind picker =
        kind == WindowManager::Kind::framesPicker ? ShapesPicker::Kind::frames : ShapesPicker::Kind::shapes;
    BrowserWindowController::Environment env;
    env.settings = &m_root->settings();
    env.makeView = [this, picker](std::function<void()> onClose) -> QWidget* {
        LibraryServices& library = m_root->library();
        ShapesPickerView::Environment view;
        view.center = &m_root->notificationCenter();
        view.backup = &library.backup();
        view.contentTree = &library.contentTree();
        view.dataHelper = &library.dataHelper();
        view.workers = &library.workers();
        view.openHelp = [this](const QString& anchor) { m_root->helpBook().openHelp(anchor); };
        view.thumbnails = ThumbnailDecoding::environment(library);
        view.opening = catalogueOpening();
        return new ShapesPickerView(picker, std::move(view), std::move(onClose));
    };
    return std::make_unique<BrowserWindowController>(kind, std::move(env));
}

void AppShell::retryLibrary()
{
    // A synchronisation that stored nothing is tried again with the
    // catalogue's designs; a failed download of the required files starts
    // the library task over.
    DesignSyncManager& sync = m_root->library().designSync();
    if (sync.failure() && !sync.isSyncing() && !m_root->library().backup().downloadError())
        sync.retry(m_root->library().contentTree().allDesignFiles());
    else
        m_delegate->startBackupTask();
}

std::unique_ptr<WindowController> AppShell::makeGraphicsPickerWindow()
{
    BrowserWindowController::Environment env;
    env.settings = &m_root->settings();
    env.makeView = [this](std::function<void()> onClose) -> QWidget* {
        LibraryServices& library = m_root->library();
        GraphicsPickerView::Environment view;
        view.center = &m_root->notificationCenter();
        view.backup = &library.backup();
        view.contentTree = &library.contentTree();
        view.dataHelper = &library.dataHelper();
        view.openHelp = [this](const QString& anchor) { m_root->helpBook().openHelp(anchor); };
        view.thumbnails = ThumbnailDecoding::environment(library);
        view.opening = catalogueOpening();
        GraphicsPickerSources::Options sources;
        // The folder pictures were last chosen from is kept across runs.
        sources.computer.settings = &m_root->settings();
        sources.photos.settings = &m_root->settings();
        view.makeSourcePage = GraphicsPickerSources::pageFactory(std::move(sources));
        return new GraphicsPickerView(std::move(view), std::move(onClose));
    };
    return std::make_unique<BrowserWindowController>(WindowManager::Kind::graphicsPicker, std::move(env));
}
