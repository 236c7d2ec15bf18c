/*
 * Builds the texts that tell what an uninstall removes and keeps, and carries the removal out in a
 * fixed order. run() has the library cleared first, when there is a backup service, then passes
 * what is left to removeSettingsAndFolders(), which discards the settings file and sends the
 * folders to a worker. The list of left-over paths travels through these steps and reaches the
 * caller's callback at the end. m_running spans the whole chain, so only one removal runs at a
 * time.
 */
#include "app/UninstallService.h"

#include "library/BackupService.h"
#include "library/LibraryClearer.h"
#include "platform/DiagnosticLog.h"
#include "platform/PlatformPaths.h"
#include "platform/SettingsStore.h"
#include "platform/SharedWorkers.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent>

namespace {

// exists() follows a link and is false for one whose target is gone, so the link itself is asked
// about as well.
bool present(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Removes `folder`, or, when one of `kept` lies in it, every entry of it but
// those (a folder that holds a kept one is gone through in turn). Links are
// removed, never followed.
bool removeAllBut(const QString& folder, const QStringList& kept,
                  const std::function<bool(const QString&, QString*)>& remove, QString* error)
{
    // The cleaned path has no trailing slash, so adding one below compares whole names: "/d/app/"
    // begins "/d/app/Fonts" but not "/d/apple/Fonts".
    const QString root = QDir::cleanPath(folder);
    bool holdsKept = false;
    for (const QString& path : kept)
        holdsKept = holdsKept || (path.startsWith(root + QLatin1Char('/')) && present(path));
    // With nothing to keep inside, the folder goes in one call, and it must also be gone from the
    // disk to count as removed.
    if (!holdsKept)
        return remove(root, error) && !present(root);
    bool whole = true;
    const QFileInfoList entries =
        QDir(root).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // One failure does not stop the loop: the recursive call stands before "&& whole", so it runs
    // even when whole is already false.
    for (const QFileInfo& entry : entries) {
        const QString path = QDir::cleanPath(entry.absoluteFilePath());
        if (kept.contains(path))
            continue;
        // A link to a folder also answers isDir(), so without the second test the removal would go
        // through into its target.
        if (entry.isDir() && !entry.isSymLink())
            whole = removeAllBut(path, kept, remove, error) && whole;
        else if (!QFile::remove(path))
            whole = false;
    }
    // True here means that all but the kept entries went; the folder itself is still there and is
    // not reported as left over.
    return whole;
}

} // namespace

// The order counts: keptBundleFolders() takes the first entry as the data folder, and
// removedLocations() pairs its descriptions by position.
QStringList UninstallService::bundleFolders()
{
    const QString bundle = QLatin1String(PlatformPaths::bundleIdentifier);
    return {QDir(PlatformPaths::applicationSupportDirectory()).filePath(bundle),
            QDir(PlatformPaths::cachesDirectory()).filePath(bundle)};
}

QList<std::pair<QString, QString>> UninstallService::keptBundleFolders()
{
    const QDir data(bundleFolders().value(0));
    return {{data.filePath(QStringLiteral("Fonts")), QStringLiteral("the fonts you added")},
            {data.filePath(QStringLiteral("CameraPhotos")), QStringLiteral("the photos you took with a camera")}};
}

// An empty list counts as unset, so a caller cannot ask for "no folders" or "nothing kept" by
// passing one.
UninstallService::UninstallService(Environment environment, QObject* parent)
    : QObject(parent), m_env(std::move(environment))
{
    if (m_env.folders.isEmpty())
        m_env.folders = bundleFolders();
    if (m_env.kept.isEmpty())
        m_env.kept = keptBundleFolders();
}

QList<UninstallService::Location> UninstallService::removedLocations() const
{
    QList<Location> locations;
    const QString library = m_env.libraryFolder ? m_env.libraryFolder() : QString();
    if (!library.isEmpty())
        locations.append({library, QStringLiteral("the design library downloaded from the internet, its thumbnails, "
                                                  "and the pictures copied in from Photos and Computer")});
    if (m_env.settings)
        locations.append({m_env.settings->filePath(), QStringLiteral("your settings")});
    const QStringList holds{QStringLiteral("the program's records of the library and of your windows"),
                            QStringLiteral("cached thumbnails and temporary files")};
    // A third or later folder has no description of its own and gets the general one.
    for (int i = 0; i < m_env.folders.size(); ++i)
        locations.append({m_env.folders[i], holds.value(i, QStringLiteral("the program's files"))});
    // A folder that holds one the removal keeps says so: the folder goes,
    // save those inside it.
    for (Location& location : locations) {
        QStringList inside;
        for (const auto& [path, holds] : m_env.kept) {
            if (QDir::cleanPath(path).startsWith(QDir::cleanPath(location.path) + QLatin1Char('/')))
                inside << QFileInfo(path).fileName();
        }
        // With Fonts and CameraPhotos inside, takeLast() leaves Fonts, giving "(except Fonts and
        // CameraPhotos inside it, which are kept)". With Fonts alone the list is then empty,
        // giving "Fonts inside it, which is kept".
        if (!inside.isEmpty()) {
            const QString last = inside.takeLast();
            const QString named = inside.isEmpty() ? last : inside.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
            location.holds += QStringLiteral(" (except %1 inside it, which %2 kept)")
                                  .arg(named, inside.isEmpty() ? QStringLiteral("is") : QStringLiteral("are"));
        }
    }
    return locations;
}

QList<UninstallService::Location> UninstallService::keptLocations() const
{
    QList<Location> locations;
    for (const auto& [path, holds] : m_env.kept)
        locations.append({path, holds});
    return locations;
}

// A call during a removal is dropped and its callback never runs. `finished` is called without a
// test, so it must hold a function.
void UninstallService::run(std::function<void(const QStringList& leftOver)> finished)
{
    if (m_running)
        return;
    m_running = true;
    if (!m_env.backup) {
        removeSettingsAndFolders({}, std::move(finished));
        return;
    }
    // The library's own clear: its settings, classification and folder.
    auto* watcher = new QFutureWatcher<void>(this);
    // Connected before setFuture() so that the end of a quick clear is not missed. The future
    // carries no result, so success is judged by whether the folder is still there.
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher, finished = std::move(finished)]() mutable {
        watcher->deleteLater();
        QStringList leftOver;
        const QString library = m_env.libraryFolder ? m_env.libraryFolder() : QString();
        if (!library.isEmpty() && present(library))
            leftOver << library;
        removeSettingsAndFolders(leftOver, std::move(finished));
    });
    watcher->setFuture(m_env.backup->clearBackupFolder(false));
}

void UninstallService::removeSettingsAndFolders(QStringList leftOver,
                                                std::function<void(const QStringList&)> finished)
{
    // From here on nothing written in this run (the library's queued reset
    // of its keys, the stores closing at exit) brings the file back.
    if (m_env.settings) {
        QString error;
        if (!m_env.settings->discardFile(&error)) {
            DiagnosticLog::line(QStringLiteral("🗑️ Uninstall: could not remove ") + m_env.settings->filePath() +
                                QStringLiteral(": ") + error);
            leftOver << m_env.settings->filePath();
        }
    }
    // The worker gets copies of the lists and the function, and so never reads m_env from its own
    // thread.
    const QStringList folders = m_env.folders;
    // Cleaned because removeAllBut() compares these paths as plain strings with cleaned ones.
    QStringList kept;
    for (const auto& [path, holds] : m_env.kept)
        kept << QDir::cleanPath(path);
    std::function<bool(const QString&, QString*)> remove = m_env.removeFolder;
    if (!remove)
        remove = &LibraryClearer::removeTree;
    auto* watcher = new QFutureWatcher<QStringList>(this);
    connect(watcher, &QFutureWatcher<QStringList>::finished, this,
            [this, watcher, leftOver, finished = std::move(finished)]() mutable {
                watcher->deleteLater();
                leftOver << watcher->result();
                // Cleared before the callback, which may therefore start another run.
                m_running = false;
                finished(leftOver);
            });
    // Folders are taken one after another on the shared pool; one that fails is logged and listed,
    // and the next is still tried.
    watcher->setFuture(QtConcurrent::run(&SharedWorkers::pool(), [folders, kept, remove] {
        QStringList failed;
        for (const QString& folder : folders) {
            QString error;
            if (!removeAllBut(folder, kept, remove, &error)) {
                DiagnosticLog::line(QStringLiteral("🗑️ Uninstall: could not remove ") + folder + QStringLiteral(": ") +
                                    error);
                failed << folder;
            }
        }
        return failed;
    }));
}

#include "moc_UninstallService.cpp"
