// qmrf-tool library thumbnails: loads the thumbnails of one catalogue
// category as a browser does (memory, disk cache, then one batch request per
// 50 cells) and prints the state of every cell.
#include "Command.h"

#include "app/AppServices.h"
#include "browsers/CategorySearch.h"
#include "browsers/ThumbnailDecoding.h"

#include "library/BackupService.h"
#include "library/ContentTreeService.h"
#include "library/FutureSupport.h"
#include "library/LibraryError.h"
#include "library/LibraryServices.h"
#include "library/SOAPService.h"
#include "library/ThumbnailKeys.h"
#include "library/ThumbnailManager.h"

#include <QElapsedTimer>
#include <QEventLoop>

#include <cstdio>

namespace {

// The order of the tests decides the word: failure wins over loading, and loading over an image.
// libraryThumbnails counts cells by comparing with these exact words, so change both together.
QString cellState(const ThumbnailItem& item)
{
    if (item.hasFailedLoading)
        return QStringLiteral("failed");
    if (item.isLoading)
        return QStringLiteral("loading");
    return item.hasImage() ? QStringLiteral("loaded") : QStringLiteral("empty");
}

// Checks the arguments before it touches the library folder, then prepares the library, finds the
// category and runs one manager until it is idle. The status is 1 when a cell failed; cells left
// empty or loading do not change it.
int libraryThumbnails(const QStringList& args)
{
    LibraryServices& library = application().library();
    const QString command = QStringLiteral("library thumbnails");
    QStringList positional;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--endpoint")) {
            if (i + 1 >= args.size())
                return usageError(command, QStringLiteral("--endpoint needs a value"));
            // The extra ++i consumes the value, so the loop does not count it as a positional
            // argument. Given twice, the last endpoint wins.
            library.soap().setEndpoint(args[++i]);
        } else if (args[i].startsWith(QLatin1String("--"))) {
            return usageError(command, QStringLiteral("unknown option %1").arg(args[i]));
        } else {
            positional << args[i];
        }
    }
    if (positional.isEmpty())
        return usageError(command, QStringLiteral("missing TYPE (Layouts, Graphics or Blanks) and CATEGORY-PATH"));
    if (positional.size() == 1)
        return usageError(command, QStringLiteral("missing CATEGORY-PATH, the path of a category in the catalogue"));
    if (positional.size() > 2)
        return usageError(command, QStringLiteral("unexpected argument \"%1\"").arg(positional[2]));
    const auto type = contentTypeFromRawValue(positional[0]);
    if (!type)
        return usageError(command, QStringLiteral("TYPE is one of Layouts, Graphics, Blanks, not \"%1\"").arg(positional[0]));
    const QString categoryPath = positional[1];

    printLine(QStringLiteral("Content service: ") + library.soap().endpoint());
    const auto folder = BackupService::backupFolderURL();
    printLine(QStringLiteral("Library folder: ") + folder.value_or(QStringLiteral("(none)")));
    try {
        BackupService& backup = library.backup();
        backup.createBackupFolderIfNeeded();
        if (!backup.checkRequiredFiles())
            awaitFuture(backup.downloadRequiredFiles());
        awaitFuture(library.contentTree().loadContentTree(*type));
    } catch (...) {
        return fail(QStringLiteral("library thumbnails: ") + describeException(std::current_exception()));
    }
    const auto& tree = library.contentTree().tree(*type);
    // A tree that is absent gives null without a search, so it ends in the same message as an
    // unknown path.
    const ContentCategory* category = tree ? CategorySearch::findCategoryByPath(*tree, categoryPath) : nullptr;
    if (!category)
        return fail(QStringLiteral("library thumbnails: no category with the path %1 in %2")
                        .arg(categoryPath, contentTypeRawValue(*type)));

    // Decoded as the grids decode (PDF thumbnails too); the batch requests
    // counted on their way to the service.
    ThumbnailManager::Environment env = ThumbnailDecoding::environment(library);
    int requests = 0;
    int requestedPaths = 0;
    // The init capture copies the original function before the assignment replaces it; calling
    // env.downloadBatch inside would make the wrapper call itself. It has to be in place before
    // the manager is built from env.
    env.downloadBatch = [&, download = env.downloadBatch](const QStringList& paths) {
        ++requests;
        requestedPaths += paths.size();
        return download(paths);
    };
    ThumbnailManager manager(env);
    QElapsedTimer clock;
    qint64 firstBatchMs = -1;
    // Only the first batch sets the time. When no batch is applied, as when nothing had to be
    // requested, the result line prints -1 ms.
    QObject::connect(&manager, &ThumbnailManager::batchApplied, [&](int, int) {
        if (firstBatchMs < 0)
            firstBatchMs = clock.elapsed();
    });
    QEventLoop loop;
    // Connected before loading starts, so that the signal cannot be missed.
    QObject::connect(&manager, &ThumbnailManager::idle, &loop, &QEventLoop::quit);
    clock.start();
    manager.loadThumbnails(*category, *type);
    // Work that ended inside loadThumbnails has no later idle signal to end the loop, so exec()
    // would wait forever without this test. SIGINT or SIGTERM also ends the loop, through the
    // exit() in main, and cells may then print as loading.
    if (manager.isBusy())
        loop.exec();
    const qint64 allMs = clock.elapsed();

    int loaded = 0, failed = 0;
    const auto& items = manager.allThumbnails();
    for (int i = 0; i < items.size(); ++i) {
        const ThumbnailItem& item = items[i];
        const QString state = cellState(item);
        loaded += state == QLatin1String("loaded");
        failed += state == QLatin1String("failed");
        QString size;
        // The size follows the image, not the state, so a cell still marked as loading can show
        // one too.
        if (item.hasImage())
            size = QStringLiteral(" %1x%2").arg(item.image.width()).arg(item.image.height());
        printLine(QStringLiteral("%1\t%2%3\t%4").arg(i).arg(state, size, ThumbnailKeys::thumbnailKey(*type, item)));
    }
    // The manager shows every collected design but system litter and arc text.
    qsizetype collected = 0;
    // With 12 files collected, 2 of them litter, and 8 cells shown, collected is 10 and the line
    // says "2 designs".
    for (const auto& [file, relativePath] : ThumbnailKeys::collectItems(*category, category->path))
        collected += !ThumbnailKeys::isSystemLitter(file.name);
    printLine(QStringLiteral("Left out as arc text: ") + counted(collected - items.size(), "design"));
    printLine(QStringLiteral("Result: %1, %2 loaded, %3 failed; %4 for %5; first batch in %6 ms, all in %7 ms")
            .arg(counted(items.size(), "cell"))
            .arg(loaded)
            .arg(failed)
            .arg(counted(requests, "batch request"), counted(requestedPaths, "path"))
            .arg(firstBatchMs)
            .arg(allMs));
    library.soap().shutdown();
    return failed == 0 ? 0 : 1;
}

// The constructor enters the command into the registry before main runs. The name must equal the
// one libraryThumbnails passes to usageError, which looks up the synopsis by it. The command calls
// application(), so it must not be marked filesOnly: main sets the root only for the others.
const CommandRegistration thumbnailsRegistration({
    QStringLiteral("library thumbnails"), QStringLiteral("[--endpoint URL] TYPE CATEGORY-PATH"),
    QStringLiteral("load the thumbnails of one catalogue category as a browser does and print every cell"),
    libraryThumbnails});

} // namespace
