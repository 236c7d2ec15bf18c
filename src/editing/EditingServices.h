#pragma once

#include "editing/EditingContext.h"
#include "editing/PageRenderer.h"
#include "editing/PanelStateManager.h"
#include "library/SiteArtwork.h"

#include "platform/RichText.h"

#include <algorithm>
#include <QSizeF>
#include <QThreadPool>

#include <functional>

#include <chrono>
#include <memory>

class GuideManager;
class MenuState;
class NotificationCenter;
class QMRFFileHandler;
class RecentDocuments;
class SettingsStore;
class SitePositionManager;
class SiteSelectionManager;

// The composition root of the editing subsystem: it makes the shared managers
// of all editor windows once, in order, and tears them down in reverse at the
// end of the run. The application makes one; every test makes its own.
//
// Everything made from it (document controllers, wrappers) must be gone
// before it is destroyed. What it makes sees it only as an EditingContext.
class EditingServices final : public EditingContext {
public:
    struct Options {
        // The wait after the last coalesced change before it is announced.
        std::chrono::milliseconds notificationDelay{100};
        // The shared font and colour panels, the key window and the window
        // toolbars, filled by the application.
        PanelStateManager::Environment panelEnvironment;
        // The system alert sound; silent when empty.
        std::function<void()> beep;
        // The natural size in points of a piece of rich text, laid out on
        // one line per paragraph; the text layout of Qt when empty.
        std::function<QSizeF(const RichText&)> measureText;
        // Where site pictures come from: the library folder and the content
        // web service. Without it nothing is found and nothing downloaded.
        SiteArtwork::Environment artwork;
        // The user's home folder and the temporary folder; the system's when empty.
        QString homeFolder;
        QString temporaryFolder;
        // Where the list of recent documents is kept; none: it is not kept.
        SettingsStore* settings = nullptr;
        // Calls its function on the main thread once the fonts of the start
        // are registered (never once the context is gone); at once when empty.
        std::function<void(QObject* context, std::function<void()> then)> whenFontsRegistered;
        // A move of this many sites or more is worked out on the background
        // pool, the window going on meanwhile; fewer are moved at once. 0
        // sends every move there (the edit sessions of the tests do, so that
        // their steps reach that path).
        qsizetype groupMoveWorkerSites = 1024;
    };

    explicit EditingServices(NotificationCenter& center);
    EditingServices(NotificationCenter& center, Options options);
    ~EditingServices();
    EditingServices(const EditingServices&) = delete;
    EditingServices& operator=(const EditingServices&) = delete;

    NotificationCenter& notificationCenter() const override { return m_center; }
    const Options& options() const { return m_options; }
    std::chrono::milliseconds notificationDelay() const override { return m_options.notificationDelay; }
    qsizetype groupMoveWorkerSites() const override { return m_options.groupMoveWorkerSites; }
    // The edit sessions of the tests switch the worker path on and off between steps.
    void setGroupMoveWorkerSites(qsizetype sites) { m_options.groupMoveWorkerSites = std::max<qsizetype>(0, sites); }

    PanelStateManager& panelState() const override { return *m_panelState; }
    SiteSelectionManager& selectionManager() const override;
    SitePositionManager& positionManager() const override { return *m_positionManager; }
    GuideManager& guideManager() const override { return *m_guideManager; }
    MenuState& menuState() const override { return *m_menuState; }

    // A controller that never opens a document; the menu state listens for
    // edited-state changes of this one only.
    QMRFFileHandler& sharedFileHandler() const { return *m_sharedFileHandler; }

    void beep() const override;
    const SiteArtwork& siteArtwork() const override { return m_siteArtwork; }
    QSizeF measureText(const RichText& text) const override;
    void whenFontsRegistered(QObject* context, std::function<void()> then) const override;
    QString homeFolder() const override { return m_homeFolder; }
    SettingsStore* settingsStore() const override { return m_options.settings; }
    QString temporaryFolder() const override { return m_temporaryFolder; }
    void noteRecentDocument(const QString& path) const override;
    // The list of recent documents; null when it is not kept.
    RecentDocuments* recentDocuments() const { return m_recentDocuments.get(); }

    // Background work of the controllers (decoding stored thumbnails). Drained
    // and joined first at teardown.
    QThreadPool& backgroundPool() override { return m_backgroundPool; }

    // The canvas registers its off-screen page renderer here.
    void setPageRenderer(PageRenderer renderer) { m_pageRenderer = std::move(renderer); }
    // Null while no renderer is registered.
    PageDrawing pageDrawing(const QMRFFileHandler& handler, int panelIndex, double dotsPerInch) const override;

private:
    NotificationCenter& m_center;
    Options m_options;
    PageRenderer m_pageRenderer;
    QString m_homeFolder;
    QString m_temporaryFolder;
    std::unique_ptr<RecentDocuments> m_recentDocuments;
    SiteArtwork m_siteArtwork;
    QThreadPool m_backgroundPool;
    std::unique_ptr<PanelStateManager> m_panelState;
    std::unique_ptr<SiteSelectionManager> m_selectionManager;
    std::unique_ptr<SitePositionManager> m_positionManager;
    std::unique_ptr<GuideManager> m_guideManager;
    std::unique_ptr<MenuState> m_menuState;
    std::unique_ptr<QMRFFileHandler> m_sharedFileHandler;
};
