#include "library/LibraryClearer.h"

#include "library/AppSettings.h"
#include "library/BackupService.h"
#include "library/DesignSyncManager.h"

#include "platform/SettingsStore.h"
#include "platform/DiagnosticLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <cstdio>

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
};

LibraryClearer::LibraryClearer(Environment environment)
    : env_(std::make_shared<Environment>(std::move(environment)))
{
}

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

void LibraryClearer::clearBackupFolder(bool relaunch)
{
    resetUserDefaults();

    // Written back after this returns to the main loop, so the keys hold
    // their first-start values again rather than nothing.
    const std::shared_ptr<Environment> env = env_;
    const auto later = [env](std::function<void()> work) {
        if (env->schedule)
            env->schedule(std::chrono::milliseconds(0), std::move(work));
        else
            QTimer::singleShot(0, QCoreApplication::instance(), std::move(work));
    };
    later([env] {
        if (env->resetClassification)
            env->resetClassification();
    });
    later([env] {
        if (env->resetSyncSettings)
            env->resetSyncSettings();
    });

    const QString folder = env_->libraryFolder ? env_->libraryFolder() : QString();
    if (folder.isEmpty())
        return;

    QString error;
    if (!removeTree(folder, &error))
        DiagnosticLog::line(QStringLiteral("Failed to remove backup folder contents: ") + error);

    if (!relaunch)
        return;
    LibraryClearer self(*this);
    auto restart = [self]() mutable { self.relaunchApplication(); };
    if (env_->schedule)
        env_->schedule(relaunchDelay, std::move(restart));
    else
        QTimer::singleShot(relaunchDelay, QCoreApplication::instance(), std::move(restart));
}

void LibraryClearer::relaunchApplication()
{
    const QString program = env_->executable ? env_->executable() : QCoreApplication::applicationFilePath();
    const bool started = env_->startProcess ? env_->startProcess(program, {}) : false;
    if (!started) {
        // Quitting now would leave the user with no application at all.
        DiagnosticLog::line(QStringLiteral("❌ Relaunch failed: could not start ") + program);
        return;
    }
    if (env_->quit)
        env_->quit();
}

LibraryClearer::Environment LibraryClearer::defaultEnvironment()
{
    Environment env;
    env.settings = &SettingsStore::standard();
    env.libraryFolder = [] { return BackupService::backupFolderURL().value_or(QString()); };
    env.resetClassification = [] {
        DesignSyncManager& sync = DesignSyncManager::shared();
        sync.designsWithArcText.clear();
        sync.safeDesignIDs.clear();
        sync.saveClassification();
    };
    env.resetSyncSettings = [] {
        AppSettings::shared().setRequireInitialDesignSync(true);
        AppSettings::shared().setHasCompletedInitialDesignSync(false);
    };
    env.startProcess = [](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    };
    env.executable = [] { return QCoreApplication::applicationFilePath(); };
    env.quit = [] { QCoreApplication::quit(); };
    return env;
}
