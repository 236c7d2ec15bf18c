#include "app/LibraryStartup.h"

#include "library/BackupService.h"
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
    QtConcurrent::run(&library.workers(),
                      [&backup] {
                          try {
                              backup.createBackupFolderIfNeeded();
                          } catch (...) {
                              // The library's state shows it; the task ends here.
                              return noFolder;
                          }
                          return backup.checkRequiredFiles() ? present : missing;
                      })
        .then(context, [&backup, context, finish](Found found) {
            if (found != missing) {
                finish(found == present);
                return;
            }
            backup.downloadRequiredFiles().then(context, [finish](QFuture<void> download) {
                try {
                    download.waitForFinished();
                } catch (...) {
                    // Kept in the library's downloadError.
                    finish(false);
                    return;
                }
                finish(true);
            });
        });
    return answer;
}
