// qmrf-tool library prepare [--endpoint URL]
// The launch's library start-up task and the preparation that follows it
// (catalogue preload, first-run synchronisation), without a window: one JSON
// line per change of what the welcome screen reports, until nothing is busy.
#include "Command.h"

#include "app/AppInitializationService.h"
#include "app/AppServices.h"
#include "app/LibraryStartup.h"
#include "library/BackupService.h"
#include "library/DesignSyncManager.h"
#include "library/LibraryServices.h"
#include "library/SOAPService.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>
#include <optional>

namespace {

const QString prepareName = QStringLiteral("library prepare");

QString jsonString(const QString& text)
{
    // A one-element array written compactly is "[\"...\"]": the string's JSON form inside.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

int prepare(const QStringList& args)
{
    QString endpoint;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == u"--endpoint") {
            if (i + 1 >= args.size())
                return usageError(prepareName, QStringLiteral("--endpoint needs a value"));
            endpoint = args[++i];
        } else {
            return usageError(prepareName, QStringLiteral("unexpected argument \"%1\"").arg(args[i]));
        }
    }

    LibraryServices& library = application().library();
    if (!endpoint.isEmpty())
        library.soap().setEndpoint(endpoint);
    BackupService& backup = library.backup();
    DesignSyncManager& sync = library.designSync();

    std::optional<QString> preloadError;
    AppInitializationService::Environment environment = AppInitializationService::environmentOf(library);
    environment.printLine = [&preloadError](const QString& line) {
        if (!preloadError)
            preloadError = line;
    };
    AppInitializationService preparation(std::move(environment));

    QString lastLine;
    const auto report = [&] {
        const QString line = QStringLiteral("{\"loadingMessage\": %1, \"isPreloading\": %2, \"isSyncing\": %3}")
                                 .arg(jsonString(preparation.loadingMessage()), boolText(preparation.isPreloading()),
                                      boolText(sync.isSyncing()));
        if (line == lastLine)
            return;
        lastLine = line;
        printLine(line);
    };

    QEventLoop loop;
    QObject::connect(&preparation, &AppInitializationService::loadingMessageChanged, &loop, [&] { report(); });
    QObject::connect(&preparation, &AppInitializationService::isPreloadingChanged, &loop, [&] { report(); });
    // The first state goes out before the task starts: a first step that is
    // over at once moves the state on inside the start itself.
    report();
    QFuture<bool> task = startLibraryTask(library, &loop);
    const auto checkDone = [&] {
        if (!task.isFinished())
            return;
        const bool filesPresent = task.result();
        const bool idle = !backup.isDownloadingRequiredFiles() && !preparation.isPreloading() && !sync.isSyncing();
        // Without the files nothing follows; with them, the preload and what it starts.
        if (!filesPresent || (preparation.hasPreloaded() && idle))
            loop.quit();
    };
    QObject::connect(&sync, &DesignSyncManager::isSyncingChanged, &loop, [&] {
        report();
        checkDone();
    });
    QObject::connect(&preparation, &AppInitializationService::preloadFinished, &loop, checkDone);
    QFutureWatcher<bool> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, checkDone);
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
    watcher.setFuture(task);
    loop.exec();

    if (!task.isFinished())
        return fail(QStringLiteral("interrupted"));
    if (!task.result()) {
        if (backup.downloadError())
            return fail(backup.downloadError()->localizedDescription());
        return fail(QStringLiteral("The library folder could not be made."));
    }
    if (preloadError)
        return fail(*preloadError);
    return 0;
}

const CommandRegistration prepareRegistration({
    prepareName, QStringLiteral("[--endpoint URL]"),
    QStringLiteral("prepare the content library as the launch does; one JSON line per change of its state"),
    prepare});

} // namespace
