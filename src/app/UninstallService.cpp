#include "app/UninstallService.h"

#include "library/BackupService.h"
#include "library/LibraryClearer.h"
#include "platform/DiagnosticLog.h"
#include "platform/PlatformPaths.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent>

namespace {

bool present(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

QStringList UninstallService::bundleFolders()
{
    const QString bundle = QLatin1String(PlatformPaths::bundleIdentifier);
    return {QDir(PlatformPaths::applicationSupportDirectory()).filePath(bundle),
            QDir(PlatformPaths::cachesDirectory()).filePath(bundle)};
}

UninstallService::UninstallService(Environment environment, QObject* parent)
    : QObject(parent), m_env(std::move(environment))
{
    if (m_env.folders.isEmpty())
        m_env.folders = bundleFolders();
}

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
    const QStringList folders = m_env.folders;
    std::function<bool(const QString&, QString*)> remove = m_env.removeFolder;
    if (!remove)
        remove = &LibraryClearer::removeTree;
    auto* watcher = new QFutureWatcher<QStringList>(this);
    connect(watcher, &QFutureWatcher<QStringList>::finished, this,
            [this, watcher, leftOver, finished = std::move(finished)]() mutable {
                watcher->deleteLater();
                leftOver << watcher->result();
                m_running = false;
                finished(leftOver);
            });
    watcher->setFuture(QtConcurrent::run([folders, remove] {
        QStringList failed;
        for (const QString& folder : folders) {
            QString error;
            if (!remove(folder, &error) || present(folder)) {
                DiagnosticLog::line(QStringLiteral("🗑️ Uninstall: could not remove ") + folder + QStringLiteral(": ") +
                                    error);
                failed << folder;
            }
        }
        return failed;
    }));
}

#include "moc_UninstallService.cpp"
