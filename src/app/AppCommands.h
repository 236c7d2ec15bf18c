#pragma once

#include "app/AppAlerts.h"
#include "app/AppCommandNames.h"
#include "app/UninstallWindow.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

class AboutWindow;
class AppDelegate;
class AppServices;
class SettingsStore;
class SettingsWindow;
class Updater;

// The items the shell adds to the application menu ("About Tallowby
// Quillory", "Purchase Premium Paper", "Settings...") and the Help menu:
// their windows, each made on first use and kept for the run, the maker's
// web pages, the help book, the update check and clearing the library.
class AppCommands : public QObject {
    Q_OBJECT
public:
    struct Environment {
        AppAlerts::Ask ask;                    // AppAlerts::show when unset
        std::function<bool(const QUrl&)> open; // QDesktopServices::openUrl when unset
        // The uninstall's folders and what its window removes; the root's
        // settings, library and the bundle folders when left as they are.
        UninstallService::Environment uninstall;
        std::function<QStringList()> families; // the settings window's font families
    };

    // The maker's pages, after the site's address.
    // Everything given must outlive the commands.
    AppCommands(AppServices& root, AppDelegate& delegate, Environment environment = {}, QObject* parent = nullptr);
    ~AppCommands() override;

    // Hands every command to `setCommand` (AppMenus::setCommand).
    void registerWith(const std::function<void(const QString& name, std::function<void()> command)>& setCommand);

    void showAbout();
    void purchasePremiumPaper();
    void showSettings();
    void checkForUpdates();
    void showHelp();
    void openSupportPage();
    void openVideoTutorial();
    // Asks with the settings' "Clear Cached Data" alert first.
    void clearCache();
    void showUninstallWindow();

    // The windows and the updater; null until first used.
    AboutWindow* aboutWindow() const;
    SettingsWindow* settingsWindow() const;
    UninstallWindow* uninstallWindow() const;
    Updater* updater() const;

private:
    void openPage(const char* pathAndQuery, const QString& name);
    void clearAndRestart();

    AppServices& m_root;
    AppDelegate& m_delegate;
    Environment m_env;
    QPointer<AboutWindow> m_about;
    QPointer<SettingsWindow> m_settings;
    QPointer<UninstallWindow> m_uninstall;
    std::unique_ptr<Updater> m_updater;
};
