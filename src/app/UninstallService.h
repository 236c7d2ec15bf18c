#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class BackupService;
class SettingsStore;

// Removes what the program keeps for this user, in order: the content
// library (its own clear), the settings file, the data and caches folders
// named by the bundle identifier. The user's documents are never touched.
// Each removal is done and checked; the locations still there at the end are
// reported, never passed over. Folders are removed on a worker thread
// (a library of many files would freeze the windows) and links inside them
// are removed, never followed. Main thread.
class UninstallService : public QObject {
    Q_OBJECT
public:
    struct Environment {
        SettingsStore* settings = nullptr;
        BackupService* backup = nullptr;
        // The content library folder, checked after its clear; empty: none.
        std::function<QString()> libraryFolder;
        // The data and caches folders; bundleFolders() when empty.
        QStringList folders;
        // Folders inside those that are the user's own and stay, with what
        // they hold; keptBundleFolders() when empty.
        QList<std::pair<QString, QString>> kept;
        // Deletes a folder (on a worker); LibraryClearer::removeTree when unset.
        std::function<bool(const QString& folder, QString* error)> removeFolder;
    };

    // XDG data / bundle identifier, XDG cache / bundle identifier.
    static QStringList bundleFolders();
    // The fonts the user added and the photos taken with a camera: the
    // user's own, kept like their designs.
    static QList<std::pair<QString, QString>> keptBundleFolders();

    // What is removed, for the window: each location and what it holds, in
    // the order of the removal.
    struct Location {
        QString path;
        QString holds;
    };
    QList<Location> removedLocations() const;
    QList<Location> keptLocations() const;

    explicit UninstallService(Environment environment, QObject* parent = nullptr);

    bool isRunning() const { return m_running; }
    // Runs the removal; `finished` gets the locations that are still there
    // (the settings file, a folder), empty when everything went.
    void run(std::function<void(const QStringList& leftOver)> finished);

private:
    void removeSettingsAndFolders(QStringList leftOver, std::function<void(const QStringList&)> finished);

    Environment m_env;
    bool m_running = false;
};
