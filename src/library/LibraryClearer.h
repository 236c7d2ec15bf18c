#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class QThreadPool;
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
        // The application's own restart, when it has one: it quits and
        // starts the program only once the quit went through. Replaces
        // startProcess and quit.
        std::function<void()> relaunch;
        // Runs `work` on the main thread after `delay`.
        std::function<void(std::chrono::milliseconds delay, std::function<void()> work)> schedule;
        // Where the library folder is deleted (the global pool when none); the
        // owner drains it before the application's objects go.
        QThreadPool* pool = nullptr;
        // Deletes the folder; removeTree when none. Called on `pool`.
        std::function<bool(const QString& folder, QString* error)> removeFolder;
    };

    // The keys removed from the settings store, in the order they are removed.
    static const QStringList resetKeys;
    static constexpr std::chrono::milliseconds relaunchDelay{500};

    // The library's root (LibraryServices) wires the real services.
    explicit LibraryClearer(Environment environment);

    // Resets the settings on the main thread, deletes the library folder on a
    // worker (a large library would freeze the window) and, with `relaunch`,
    // restarts the application half a second after the deletion finished.
    // Main thread; never fails to its caller: a failed deletion is logged and
    // the rest goes on. The future finishes on the main thread once the
    // deletion is over (and the restart, if any, is scheduled).
    QFuture<void> clearBackupFolder(bool relaunch);
    void resetUserDefaults();
    void relaunchApplication();
    // The application sets its own restart (Environment::relaunch).
    void setRelaunch(std::function<void()> relaunch);

    // Deletes `folder` and everything in it, hidden files included. Symbolic
    // links are removed as links and never followed, so nothing outside the
    // folder is touched. Stops at the first failure and describes it in `error`.
    static bool removeTree(const QString& folder, QString* error);

private:
    explicit LibraryClearer(std::shared_ptr<Environment> environment);

    std::shared_ptr<Environment> env_;
};
