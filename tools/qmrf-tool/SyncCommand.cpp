// qmrf-tool library sync: the first-run design synchronisation of the
// application's start-up, run from the command line against the configured
// content service.
#include "Command.h"

#include "app/AppServices.h"

#include "library/AppSettings.h"
#include "library/BackupService.h"
#include "library/ContentTreeService.h"
#include "library/DesignSyncManager.h"
#include "library/FutureSupport.h"
#include "library/LibraryError.h"
#include "library/LibraryServices.h"
#include "library/SOAPService.h"
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>

namespace {

// Prepares the library as a start-up would, runs one DesignSyncManager to its end inside a local
// event loop, and reports. Progress lines come from the manager's signals while the loop runs; the
// closing lines are read from its state and from the settings afterwards.
int librarySync(const QStringList& args)
{
    LibraryServices& library = application().library();
    const QString command = QStringLiteral("library sync");
    bool force = false;
    // A local value, so a pause replaced below reaches only the manager created in this function.
    DesignSyncManager::Environment env = library.designSyncEnvironment();
    for (int i = 0; i < args.size(); ++i) {
        // Checked once for both options that take a value, which is what makes the ++i in their
        // branches stay within the list.
        const bool takesValue = args[i] == QLatin1String("--endpoint") || args[i] == QLatin1String("--retry-pause");
        if (takesValue && i + 1 >= args.size())
            return usageError(command, QStringLiteral("%1 needs a value").arg(args[i]));
        if (args[i] == QLatin1String("--endpoint")) {
            library.soap().setEndpoint(args[++i]);
        } else if (args[i] == QLatin1String("--force")) {
            force = true;
        } else if (args[i] == QLatin1String("--retry-pause")) {
            bool ok = false;
            const int ms = args[++i].toInt(&ok);
            if (!ok || ms < 0)
                return usageError(command, QStringLiteral("--retry-pause needs milliseconds, not \"%1\"").arg(args[i]));
            // Ignores the duration asked for and waits the given milliseconds each time; 0 means
            // the next turn of the event loop. The timer is tied to context, so the continuation
            // is dropped if that object is destroyed first.
            env.pause = [ms](std::chrono::milliseconds, QObject* context, std::function<void()> then) {
                QTimer::singleShot(ms, context, std::move(then));
            };
        } else {
            return usageError(command, QStringLiteral("unknown argument %1").arg(args[i]));
        }
    }
    // Printed after parsing, so it shows an endpoint given by --endpoint.
    printLine(QStringLiteral("Content service: ") + library.soap().endpoint());
    const auto folder = BackupService::backupFolderURL();
    if (!folder)
        return fail(QStringLiteral("library sync: no library folder"));
    printLine(QStringLiteral("Library folder: ") + *folder);

    // Created only after the arguments are read, since it has to receive the environment with any
    // replaced pause.
    DesignSyncManager sync(env);
    if (force) {
        // As after clearing the library: nothing is known, the synchronisation is due again.
        library.appSettings().setRequireInitialDesignSync(true);
        library.appSettings().setHasCompletedInitialDesignSync(false);
        sync.designsWithArcText.clear();
        sync.safeDesignIDs.clear();
        // Saved after both sets are emptied, so that the stored classification is cleared together
        // with the one in memory.
        sync.saveClassification();
    }
    // Before the catalogues are loaded: they take the stored search texts from it.
    library.contentTree().setStoredSearchTextsProvider([&sync] { return sync.searchTextByPath(); });
    BackupService& backup = library.backup();
    // The time in the result line starts here, so it includes fetching the required files and
    // loading the catalogues, not just the synchronisation.
    QElapsedTimer clock;
    clock.start();
    try {
        backup.createBackupFolderIfNeeded();
        if (!backup.checkRequiredFiles())
            awaitFuture(backup.downloadRequiredFiles());
        // The catalogues are loaded one after another, each waited for, so that the list of
        // designs taken below covers all three types.
        for (ContentType type : {ContentType::layouts, ContentType::graphics, ContentType::blanks})
            awaitFuture(library.contentTree().loadContentTree(type));
    } catch (...) {
        return fail(QStringLiteral("library sync: ") + describeException(std::current_exception()));
    }
    const QList<DesignReference> designs = library.contentTree().allDesignFiles();
    printLine(QStringLiteral("Catalogue: ") + counted(designs.size(), "design"));

    // No count equals -1, so a first report of 0 is printed too. Later a line appears only when
    // the number differs from the last one printed, and none while the total is still 0, which
    // avoids "0/0".
    int lastDownload = -1, lastClassify = -1;
    QObject::connect(&sync, &DesignSyncManager::downloadProcessedChanged, [&](int n) {
        if (n != lastDownload && sync.downloadTotal() > 0)
            printLine(QStringLiteral("  downloaded %1/%2").arg(lastDownload = n).arg(sync.downloadTotal()));
    });
    QObject::connect(&sync, &DesignSyncManager::classifyProcessedChanged, [&](int n) {
        if (n != lastClassify && sync.classifyTotal() > 0)
            printLine(QStringLiteral("  classified %1/%2").arg(lastClassify = n).arg(sync.classifyTotal()));
    });

    QEventLoop loop;
    bool finished = false;
    QObject context;
    // Registered before the synchronisation begins, so that a completion announced during that
    // very call is not missed. The flag is set at once, while the quit is queued and takes effect
    // only when the loop next handles events.
    application().notificationCenter().addObserver(QLatin1String(DesignSyncManager::completedNotificationName),
                                                    &context, [&](const Notification&) {
                                                        finished = true;
                                                        // The map is written on the next turn of the loop.
                                                        QMetaObject::invokeMethod(&loop, &QEventLoop::quit,
                                                                                  Qt::QueuedConnection);
                                                    });
    sync.beginInitialSyncIfNeeded(designs);
    // With nothing to synchronise the manager is not running and no completion would come to end
    // the loop, so it is not entered.
    if (sync.isRunning())
        loop.exec();
    // Handles events still queued, also when the loop was skipped; the state is read only after
    // this.
    QCoreApplication::processEvents();

    const bool complete = library.appSettings().hasCompletedInitialDesignSync();
    // Failure and note count only for a run that announced its completion. In the verdict below,
    // failure is tested first, then completion; without either, a manager still syncing is
    // reported as interrupted.
    const bool failed = finished && sync.failure().has_value();
    // One count: the note names the designs this line counts.
    const bool noted = finished && sync.notice().has_value();
    if (sync.unusableCount() > 0)
        printLine(QStringLiteral("  %1 could not be used").arg(counted(sync.unusableCount(), "design")));
    if (failed)
        printLine(QStringLiteral("Failed: ") + *sync.failure());
    if (noted)
        printLine(QStringLiteral("Note: ") + *sync.notice());
    // One verdict: a run that failed is never said to have synchronised.
    printLine(QStringLiteral("Result: %1 in %2 s; arc-text designs %3, safe designs %4, search texts %5, "
                       "hasCompletedInitialDesignSync %6")
            .arg(failed             ? QStringLiteral("failed")
                 : finished         ? QStringLiteral("synchronised")
                 : sync.isSyncing() ? QStringLiteral("interrupted")
                                    : QStringLiteral("nothing to do"))
            .arg(clock.elapsed() / 1000.0, 0, 'f', 2)
            .arg(sync.designsWithArcText.size())
            .arg(sync.safeDesignIDs.size())
            .arg(sync.searchTextByPath().size())
            .arg(complete ? QStringLiteral("true") : QStringLiteral("false")));
    library.soap().shutdown();
    // The status is 1 only when completion was announced but the settings do not record the first
    // synchronisation as done. A run that had nothing to do returns 0.
    return complete || !finished ? 0 : 1;
}

const CommandRegistration syncRegistration({QStringLiteral("library sync"),
                                        QStringLiteral("[--endpoint URL] [--force] [--retry-pause MS]"),
                                        QStringLiteral("run the first-run design synchronisation: download, classify "
                                                       "and index every design (--force: again)"),
                                        librarySync});

} // namespace
