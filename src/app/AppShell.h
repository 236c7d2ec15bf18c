#pragma once

#include "app/WindowManager.h"
#include "browsers/CatalogueOpener.h"

#include <QStringList>

#include <memory>

class AppCommands;
class AppDelegate;
class AppInitializationService;
class AppServices;
class EditorWindowManager;
class ThumbnailPreviewManager;
class SharedPanels;

// The running application as `main` builds it: the root (its fonts left for
// the launch), the window manager with the welcome window, the editor
// windows with the shared menus, the delegate with "Quit Tallowby Quillory",
// the preparation of the library and the welcome screen that reports it.
// Made after the QApplication and destroyed before it; the welcome window
// goes first, then everything in reverse.
class AppShell {
public:
    AppShell();
    ~AppShell();
    AppShell(const AppShell&) = delete;
    AppShell& operator=(const AppShell&) = delete;

    AppServices& root() const { return *m_root; }
    WindowManager& windows() const { return *m_windows; }
    EditorWindowManager& editors() const { return *m_editors; }
    AppDelegate& delegate() const { return *m_delegate; }
    // The preparation of the library that the welcome screen reports.
    AppInitializationService& initializer() const { return *m_initializer; }
    // The application menu's and Help menu's items.
    AppCommands& commands() const { return *m_commands; }

    // The launch with the documents of the command line.
    void launch(const QStringList& files);

private:
    // The window of a browser kind, its view wired to the application.
    std::unique_ptr<WindowController> makeBrowserWindow(WindowManager::Kind kind);
    std::unique_ptr<WindowController> makeShapesPickerWindow(WindowManager::Kind kind);
    std::unique_ptr<WindowController> makeGraphicsPickerWindow();
    // The welcome window's Retry, and the design browsers': the library fetched again.
    void retryLibrary();
    // How the catalogue grids fetch and open their items.
    CatalogueOpener::Environment catalogueOpening();

    // Made before the root whose panel state shows them, gone after it.
    std::unique_ptr<SharedPanels> m_panels;
    std::unique_ptr<AppServices> m_root;
    // The one enlarged preview of the run, shown over every open browser.
    std::unique_ptr<ThumbnailPreviewManager> m_previews;
    std::unique_ptr<AppInitializationService> m_initializer;
    std::unique_ptr<WindowManager> m_windows;
    std::unique_ptr<EditorWindowManager> m_editors;
    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<AppCommands> m_commands;
};
