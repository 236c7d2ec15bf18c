#pragma once

#include "editing/EditingServices.h"

#include <memory>
#include <optional>

class ArtworkCache;
class EditorDocument;
class FontServices;
class HelpBook;
class LibraryServices;
class MenuState;
class NetworkMonitorService;
class SessionStorageService;
class NotificationCenter;
class PrintingServices;
class QWindow;
class SettingsStore;

// The application's root: the one place that makes the roots of the
// subsystems in order, wires them together and takes them down in reverse.
// The application and every command of the command-line tool build one, so the
// tool runs the application's own path. Made after the Qt application object,
// on the main thread, and destroyed before it.
//
// Made in this order: the content library, the fonts (registered at once), the
// artwork cache, the editing root with its real options (the settings store,
// so saving records recent documents; text measured in design points; the
// panel environment and the beep), the editor's menu state, printing, the
// connectivity monitor and the session storage.
// Destroyed in reverse: the print render pool and the editing pool are drained
// and joined before the library they read from goes. Every EditorDocument made
// from it must be gone first.
class AppServices {
public:
    struct Options {
        // Where services post their notifications; the process's centre when null.
        NotificationCenter* center = nullptr;
        // The user's settings; the standard store when null.
        SettingsStore* settings = nullptr;
        // The shared panels, the key window and the window toolbars.
        PanelStateManager::Environment panelEnvironment;
        // The system alert sound; silent when empty.
        std::function<void()> beep;
        // Register the application's and the user's fonts at once. Commands
        // that never lay out text leave them for startFonts().
        bool startFonts = true;
        // From how many sites a move is worked out on a worker (see
        // EditingServices::Options); the editing default when none.
        std::optional<qsizetype> groupMoveWorkerSites;
    };

    AppServices();
    explicit AppServices(Options options);
    ~AppServices();
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    NotificationCenter& notificationCenter() const { return *m_center; }
    SettingsStore& settings() const { return *m_settings; }
    LibraryServices& library() const { return *m_library; }
    FontServices& fonts() const { return *m_fonts; }
    ArtworkCache& artworkCache() const { return *m_artworkCache; }
    EditingServices& editing() const { return *m_editing; }
    PrintingServices& printing() const { return *m_printing; }
    // The help book the windows' help buttons open.
    HelpBook& helpBook() const { return *m_helpBook; }
    // The connectivity monitor, idle until the launch starts it.
    NetworkMonitorService& networkMonitor() const { return *m_networkMonitor; }
    // What the browsers remember for the run.
    SessionStorageService& sessionStorage() const { return *m_sessionStorage; }

    // Registers the application's and the user's fonts, once; before
    // anything measures or draws text. Returns with them registered.
    void startFonts();
    // The launch's start of the fonts: returns at once, and the main thread
    // registers them between its events once workers have read them. A
    // document opened meanwhile goes in once they are registered.
    void startFontsInBackground();

    // A document object for a window (`window` stands for it; none: never the
    // key editor), over this root's editing services and artwork cache.
    std::unique_ptr<EditorDocument> makeDocument(QWindow* window = nullptr) const;

private:
    NotificationCenter* m_center;
    SettingsStore* m_settings;
    std::unique_ptr<LibraryServices> m_library;
    std::unique_ptr<FontServices> m_fonts;
    std::unique_ptr<ArtworkCache> m_artworkCache;
    std::unique_ptr<EditingServices> m_editing;
    std::unique_ptr<PrintingServices> m_printing;
    std::unique_ptr<HelpBook> m_helpBook;
    std::unique_ptr<NetworkMonitorService> m_networkMonitor;
    std::unique_ptr<SessionStorageService> m_sessionStorage;
};
