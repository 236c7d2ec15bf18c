#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class SettingsStore;

// Throws away what the content library keeps for this user: the settings,
// the arc-text classification and the whole library folder, then, when
// asked, starts the application anew and quits.
class LibraryClearer {
public:
    struct Environment {
        SettingsStore* settings = nullptr;
        std::function<QString()> libraryFolder; // empty when it has no location
        // Empties both id sets of the design synchroniser and stores them.
        std::function<void()> resetClassification;
        // requireInitialDesignSync = true, hasCompletedInitialDesignSync = false.
        std::function<void()> resetSyncSettings;
        // Starts a detached process; false when it could not be started.
        std::function<bool(const QString& program, const QStringList& arguments)> startProcess;
        std::function<QString()> executable; // the program that relaunches us
        std::function<void()> quit;
        // Runs `work` on the main thread after `delay`.
        std::function<void(std::chrono::milliseconds delay, std::function<void()> work)> schedule;
    };

    // The keys removed from the settings store, in the order they are removed.
    static const QStringList resetKeys;
    static constexpr std::chrono::milliseconds relaunchDelay{500};

    static Environment defaultEnvironment();
    explicit LibraryClearer(Environment environment = defaultEnvironment());

    // Resets the settings, deletes the library folder and, with `relaunch`,
    // restarts the application half a second later. Main thread; never fails
    // to its caller: a failed deletion is logged and the rest goes on.
    void clearBackupFolder(bool relaunch);
    void resetUserDefaults();
    void relaunchApplication();

    // Deletes `folder` and everything in it, hidden files included. Symbolic
    // links are removed as links and never followed, so nothing outside the
    // folder is touched. Stops at the first failure and describes it in `error`.
    static bool removeTree(const QString& folder, QString* error);

private:
    std::shared_ptr<Environment> env_;
};
