#include "library/LibraryClearer.h"

#include "library/FutureSupport.h"
#include "platform/DiagnosticLog.h"
#include "platform/SettingsStore.h"
#include "platform/SharedWorkers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>

namespace {

bool removeEntry(const QFileInfo& entry, QString* error);

bool removeChildren(const QString& folder, QString* error)
{
    QDir dir(folder);
    if (!dir.exists()) {
        *error = QStringLiteral("The folder “%1” cannot be opened.").arg(folder);
        return false;
    }
    const QFileInfoList children =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& child : children) {
        if (!removeEntry(child, error))
            return false;
    }
    return true;
}

bool removeEntry(const QFileInfo& entry, QString* error)
{
    const QString path = entry.absoluteFilePath();
    // A link is removed itself; what it points to may lie outside the library.
    if (entry.isSymLink() || !entry.isDir()) {
        QFile file(path);
        if (!file.remove()) {
            *error = QStringLiteral("“%1” could not be removed: %2").arg(path, file.errorString());
            return false;
        }
        return true;
    }
    if (!removeChildren(path, error))
        return false;
    if (!QDir().rmdir(path)) {
        *error = QStringLiteral("The folder “%1” could not be removed.").arg(path);
        return false;
    }
    return true;
}

} // namespace

const QStringList LibraryClearer::resetKeys = {
    QStringLiteral("measurements"),
    QStringLiteral("defaultFont"),
    QStringLiteral("showWelcomScreen"),
    QStringLiteral("showPrintTipDialog"),
    QStringLiteral("requireInitialDesignSync"),
    QStringLiteral("filterOutArcDesigns"),
    QStringLiteral("hasCompletedInitialDesignSync"),
    QStringLiteral("arcTextDesignIDs"),
    QStringLiteral("safeDesignIDs"),
    QStringLiteral("unusableDesignIDs"),
};

LibraryClearer::LibraryClearer(Environment environment)
    : env_(std::make_shared<Environment>(std::move(environment)))
{
}

LibraryClearer::LibraryClearer(std::shared_ptr<Environment> environment) : env_(std::move(environment)) {}

// Our own walk rather than QDir::removeRecursively: that one, given a link,
// empties the folder the link points to, and does not promise how it treats
// links further down. Here no link is ever followed.
bool LibraryClearer::removeTree(const QString& folder, QString* error)
{
    QString ignored;
    if (!error)
        error = &ignored;
    const QFileInfo root(folder);
    if (!root.exists() && !root.isSymLink())
        return true;
    return removeEntry(root, error);
}

void LibraryClearer::resetUserDefaults()
{
    if (!env_->settings)
        return;
    for (const QString& key : resetKeys)
        env_->settings->remove(key);
    env_->settings->sync();
}

QFuture<void> LibraryClearer::clearBackupFolder(bool relaunch)
{
    resetUserDefaults();

    // Written back after this returns to the main loop, so the keys hold
    // their first-start values again rather than nothing.
    const std::shared_ptr<Environment> env = env_;
    const auto later = [env](std::chrono::milliseconds delay, std::function<void()> work) {
        if (env->schedule)
            env->schedule(delay, std::move(work));
        else
            QTimer::singleShot(delay, QCoreApplication::instance(), std::move(work));
    };
    later(std::chrono::milliseconds(0), [env] {
        if (env->resetClassification)
            env->resetClassification();
    });
    later(std::chrono::milliseconds(0), [env] {
        if (env->resetSyncSettings)
            env->resetSyncSettings();
    });

    const QString folder = env_->libraryFolder ? env_->libraryFolder() : QString();
    if (folder.isEmpty())
        return readyFuture();

    // The deletion runs on a worker; what follows it comes back to the main
    // thread, so the restart is only scheduled once the folder is gone.
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    QThreadPool* pool = env_->pool ? env_->pool : &SharedWorkers::pool();
    pool->start([env, folder, relaunch, promise, later] {
        QString error;
        const bool removed = env->removeFolder ? env->removeFolder(folder, &error) : removeTree(folder, &error);
        if (!removed)
            DiagnosticLog::warning(QStringLiteral("Failed to remove backup folder contents: ") + error);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [env, relaunch, promise, later] {
                if (relaunch) {
                    LibraryClearer self(env);
                    later(relaunchDelay, [self]() mutable { self.relaunchApplication(); });
                }
                promise->finish();
            },
            Qt::QueuedConnection);
    });
    return future;
}

void LibraryClearer::setRelaunch(std::function<void()> relaunch)
{
    env_->relaunch = std::move(relaunch);
}

void LibraryClearer::relaunchApplication()
{
    if (env_->relaunch) {
        env_->relaunch();
        return;
    }
    const QString program = env_->executable ? env_->executable() : QCoreApplication::applicationFilePath();
    const bool started = env_->startProcess ? env_->startProcess(program, {}) : false;
    if (!started) {
        // Quitting now would leave the user with no application at all.
        DiagnosticLog::warning(QStringLiteral("Relaunch failed: could not start ") + program);
        return;
    }
    if (env_->quit)
        env_->quit();
}
