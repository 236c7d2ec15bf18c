#include "app/LibraryStartup.h"

#include "library/BackupService.h"
#include "library/FutureSupport.h"
#include "library/LibraryServices.h"

#include <QObject>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

QFuture<bool> startLibraryTask(LibraryServices& library, QObject* context)
{
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> answer = promise->future();
    BackupService& backup = library.backup();
    enum Found { noFolder, present, missing };
    const auto finish = [promise](bool filesPresent) {
        promise->addResult(filesPresent);
        promise->finish();
    };
    // Back on `context`'s thread through a watcher it owns: the worker never
    // touches `context`, which its owner may destroy at any moment (a launch
    // quit at once, the welcome screen closed during its "Retry").
    QFuture<Found> looked = QtConcurrent::run(&library.workers(), [&backup] {
        try {
            backup.createBackupFolderIfNeeded();
        } catch (...) {
            // The library's state shows it; the task ends here.
            return noFolder;
        }
        return backup.checkRequiredFiles() ? present : missing;
    });
    whenFinished(looked, context, [&backup, context, finish](const QFuture<Found>& done) {
        const Found found = done.isCanceled() ? noFolder : done.result();
        if (found != missing) {
            finish(found == present);
            return;
        }
        whenFinished(backup.downloadRequiredFiles(), context, [finish](QFuture<void> download) {
            try {
                download.waitForFinished();
            } catch (...) {
                // Kept in the library's downloadError.
                finish(false);
                return;
            }
            finish(!download.isCanceled());
        });
    });
    return answer;
}
