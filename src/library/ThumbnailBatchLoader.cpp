/*
 * Fills a thumbnail list batch by batch, from the memory cache, then the disk cache, then the web
 * service. start opens a run and runNextBatch sends one batch to the thread pool; disksChecked
 * requests what the caches lack, answerReceived has the answers decoded, and finishBatch updates
 * the model and starts the run's next batch, so a run has one batch at a time. Lookups, decoding
 * and writes happen on the pool, while the model and the two in-flight counters are touched only
 * outside pool jobs. A run ends early when the model's generation changes, and idle is emitted
 * once no run or write is left.
 */
#include "library/ThumbnailBatchLoader.h"

#include "library/LibraryFiles.h"

#include "library/FutureSupport.h"
#include "library/LibraryError.h"
#include "library/ThumbnailCache.h"
#include "library/ThumbnailKeys.h"
#include "platform/DiagnosticLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

// Thumbnails are small; a disk-cache file far larger than this is not one.
constexpr qint64 maxThumbnailFileBytes = 32 * 1024 * 1024;

// Copies of what a check needs from an item, taken before the work moves to the pool, so that
// checkItem never reads the model from a worker.
struct CheckInput {
    qint64 index = 0;
    QUuid id;
    QString name;          // thumbnail name, for the log line
    QString loadedPathKey;
    QString key;           // thumbnail key
    std::optional<double> showingSince;
};

// Writes the bytes of one answer to the disk cache; off the main thread.
void saveToDiskCache(const std::optional<QString>& libraryFolder, const QByteArray& bytes, const QString& key)
{
    if (!libraryFolder) {
        DiagnosticLog::line(QStringLiteral("💾 ThumbnailManager: ❌ No backup folder URL available for saving '%1'").arg(key));
        return;
    }
    // The last part of the key serves the log line only; the write below uses the whole key.
    const QString fileName = key.section(QLatin1Char('/'), -1);
    const auto failed = [&](const QString& description) {
        DiagnosticLog::line(QStringLiteral("💾 ThumbnailManager: ❌ Failed to save '%1': %2").arg(fileName, description));
    };
    // The key comes from catalogue names; the write keeps it inside the library.
    if (const auto error = LibraryFiles::writeFile(*libraryFolder, QStringLiteral("Thumbnails/") + key, bytes))
        failed(*error);
}

// Looks for one item's image in memory, then on disk; says whether to ask
// the web service. On a worker thread.
ThumbnailBatchLoader::DiskCheckResult checkItem(const CheckInput& in, ThumbnailCache* cache,
                                                const std::optional<QString>& library,
                                                const std::function<QImage(const QByteArray&)>& decode)
{
    ThumbnailBatchLoader::DiskCheckResult result;
    result.originalIndex = in.index;
    result.itemID = in.id;
    result.loadedPathKey = in.loadedPathKey;
    result.diskCachePath = in.key;
    if (cache) {
        // A picture in memory ends the check before any file is opened.
        if (auto image = cache->cachedImage(in.key)) {
            result.image = *image;
            return result;
        }
    }
    // Stays unset without a library folder, without a file place for the key, or when readFile
    // refuses the file. These cases then count as not cached, not as damaged.
    std::optional<QByteArray> bytes;
    if (library) {
        if (const auto file = ThumbnailKeys::diskCacheFile(*library, in.key))
            bytes = ThumbnailBatchLoader::readFile(*file, maxThumbnailFileBytes);
    }
    if (bytes) {
        QImage image = decode ? decode(*bytes) : QImage();
        if (!image.isNull()) {
            result.image = image;
            result.imageFromDisk = true;
            // Puts the decoded picture in memory, so that the next check of this key need not read
            // the file.
            if (cache)
                cache->storeImage(image, in.key);
            return result;
        }
        DiagnosticLog::line(QStringLiteral("🖼️ ThumbnailManager: ❌ Failed to create NSImage from disk data for '%1' - data size: %2 bytes")
                                .arg(in.name)
                                .arg(bytes->size()));
        // A damaged file is replaced whatever the state says.
        result.needsServerFetch = true;
        result.serverRequestPath = in.key;
        return result;
    }
    // Without a cache there is no state that could hold the request back, so the service is always
    // asked. When shouldLoad says no, the result has neither image nor request, and disksChecked
    // shows the item as failed.
    result.needsServerFetch = !cache || cache->shouldLoad(in.key, in.showingSince);
    if (result.needsServerFetch)
        result.serverRequestPath = in.key;
    return result;
}

} // namespace

// The progress of one start call, shared by the callbacks of its batches. nextStart is moved on
// before a batch is sent off, and generation is the model's at the start, compared before each
// further batch.
struct ThumbnailBatchLoader::BatchRun {
    int totalCount = 0;
    ContentType type = ContentType::layouts;
    int nextStart = 0;
    quint64 generation = 0;
    std::optional<double> showingSince;
};

// Everything one batch gathers on its way from the cache check to finishBatch. The library folder
// is asked for once, so the files are looked up and later saved in the same place.
struct ThumbnailBatchLoader::BatchWork {
    std::shared_ptr<BatchRun> run;
    int start = 0;
    int end = 0;
    std::optional<QString> libraryFolder;
    QList<BatchItemUpdate> updates;
    // Items to request: (position, thumbnail key, file id), in batch order.
    struct Fetch {
        // The index and id say which item to update; the key is both the path requested and what
        // an answer is matched by.
        qint64 index;
        QString key;
        QUuid id;
    };
    QList<Fetch> fetches;
    // Answers to write to the disk cache once the batch is shown.
    QList<QPair<QString, QByteArray>> toSave;
    // Thumbnail keys whose request failed or succeeded, for the state file.
    QStringList failedKeys;
    QStringList loadedKeys;
};

ThumbnailBatchLoader::ThumbnailBatchLoader(ThumbnailListModel* model, QThreadPool* pool, Environment environment,
                                           QObject* parent)
    : QObject(parent)
    , model_(model)
    , pool_(pool)
    , env_(std::move(environment))
{
}

// Gives the whole file or nothing. An empty file gives empty bytes, not none, so checkItem goes on
// to decode it.
std::optional<QByteArray> ThumbnailBatchLoader::readFile(const QString& path, qint64 maxBytes)
{
    QFile file(path);
    // Regular files only: a pipe or device could block or never end.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = file.size();
    // Checked before reading, so that an oversized file is never taken into memory.
    if (size > maxBytes)
        return std::nullopt;
    QByteArray bytes = file.read(size);
    // A file that became shorter after its size was taken gives fewer bytes and is refused, not
    // passed on cut short.
    if (bytes.size() != size || file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

// Writes count as work too: a run can be over while its last answers are still being saved.
bool ThumbnailBatchLoader::isBusy() const
{
    return runsInFlight_ > 0 || writesInFlight_ > 0;
}

// With a totalCount of 0 the run ends inside this call, and idle may be emitted before it returns.
void ThumbnailBatchLoader::start(int totalCount, ContentType type, std::optional<double> showingSince)
{
    auto run = std::make_shared<BatchRun>();
    run->totalCount = totalCount;
    run->type = type;
    run->showingSince = showingSince;
    run->generation = model_->generation();
    // Counted before the first batch, because runNextBatch may end the run at once and runEnded
    // takes one off.
    ++runsInFlight_;
    runNextBatch(run);
}

// Starts a run over all items up to `index`, not the one item alone: for index 70 it covers 0 to
// 70, and those the model lists as loaded are skipped.
void ThumbnailBatchLoader::reload(int index, ContentType type)
{
    if (index < 0 || index >= model_->allThumbnails().size())
        return;
    const QString key = ThumbnailKeys::thumbnailKey(type, model_->allThumbnails()[index]);
    model_->markReloading(index);

    // Forget the key's state first, so the run below asks the service again
    // instead of finding the key held back.
    ++runsInFlight_;
    // The job holds a plain pointer, so the cache must stay alive until the job has ended.
    ThumbnailCache* cache = env_.cache;
    auto cleared = QtConcurrent::run(pool_, [cache, key] {
        if (cache)
            cache->clearState(key);
    });
    whenFinished(cleared, this, [this, index, type](const QFuture<void>&) {
        // Gives back the count held for the clearing. start adds its own before anything checks
        // for idle, so no idle is emitted between the two.
        --runsInFlight_;
        // Checked again because the list may have become shorter while the key was being cleared.
        if (index < model_->allThumbnails().size())
            start(index + 1, type);
        else
            checkIdle();
    });
}

// Brings back pictures from memory or disk for the given items. An item found in neither gets no
// update, so it is not marked as failed, and a result that asks for the service is ignored.
void ThumbnailBatchLoader::restore(const QList<int>& indices, ContentType type)
{
    const QList<ThumbnailItem>& items = model_->allThumbnails();
    QList<CheckInput> inputs;
    for (int i : indices) {
        // The indices are the caller's and may no longer fit the list; those outside it are passed
        // over.
        if (i < 0 || i >= items.size())
            continue;
        const ThumbnailItem& item = items[i];
        const QString loadedKey = ThumbnailKeys::loadedPathKey(item);
        if (model_->loadedPaths().contains(loadedKey))
            continue;
        // Only the caches are looked at: nothing is requested.
        inputs.append({i, item.contentFile.id, ThumbnailKeys::thumbnailName(item.contentFile.name), loadedKey,
                       ThumbnailKeys::thumbnailKey(type, item), std::nullopt});
    }
    if (inputs.isEmpty())
        return;
    ++runsInFlight_;
    const quint64 generation = model_->generation();
    auto checks = QtConcurrent::mapped(pool_, std::move(inputs),
                                       [cache = env_.cache, library = env_.libraryFolder ? env_.libraryFolder() : std::nullopt,
                                        decode = env_.decodeImage](const CheckInput& in) {
                                           return checkItem(in, cache, library, decode);
                                       });
    whenFinished(checks, this, [this, generation](const QFuture<DiskCheckResult>& done) {
        --runsInFlight_;
        // The indices belong to the list the checks began with; if the model has since moved to
        // another generation, the pictures are dropped.
        if (generation == model_->generation()) {
            QList<BatchItemUpdate> updates;
            for (const DiskCheckResult& result : done.results()) {
                if (!result.image.isNull())
                    updates.append(BatchItemUpdate::success(result.originalIndex, result.itemID, result.image,
                                                            result.loadedPathKey, result.diskCachePath));
            }
            if (!updates.isEmpty())
                model_->applyBatchUpdates(updates);
        }
        checkIdle();
    });
}

// Sends off at most one batch and returns; finishBatch calls it again for the next. Batches with
// nothing to check are passed over in the loop, without a job and without a batchApplied signal.
void ThumbnailBatchLoader::runNextBatch(const std::shared_ptr<BatchRun>& run)
{
    for (;;) {
        // A newer list has its own run; this one has nothing left to do.
        if (run->generation != model_->generation() || run->nextStart >= run->totalCount) {
            runEnded();
            return;
        }
        const int start = run->nextStart;
        run->nextStart += batchSize;
        const QList<ThumbnailItem>& items = model_->allThumbnails();
        const int count = int(items.size());
        // totalCount may be larger than the list. The loop then steps on until nextStart reaches
        // totalCount, and the run ends in the regular way.
        if (start >= count)
            continue;
        // The last batch may be short: if batchSize were 20, with a totalCount of 50 and 45 items,
        // the batch starting at 40 would end at 45.
        const int end = std::min({start + batchSize, run->totalCount, count});

        QList<CheckInput> inputs;
        for (int i = start; i < end; ++i) {
            const ThumbnailItem& item = items[i];
            // Items already loaded are left out, so running over the same range again costs only
            // this test for them.
            const QString loadedKey = ThumbnailKeys::loadedPathKey(item);
            if (model_->loadedPaths().contains(loadedKey))
                continue;
            inputs.append({i, item.contentFile.id, ThumbnailKeys::thumbnailName(item.contentFile.name), loadedKey,
                           ThumbnailKeys::thumbnailKey(run->type, item), run->showingSince});
        }
        if (inputs.isEmpty())
            continue;

        auto work = std::make_shared<BatchWork>();
        work->run = run;
        work->start = start;
        work->end = end;
        work->libraryFolder = env_.libraryFolder ? env_.libraryFolder() : std::nullopt;

        auto checks = QtConcurrent::mapped(pool_, std::move(inputs),
                                           [cache = env_.cache, library = work->libraryFolder,
                                            decode = env_.decodeImage](const CheckInput& in) {
                                               return checkItem(in, cache, library, decode);
                                           });
        whenFinished(checks, this, [this, work](const QFuture<DiskCheckResult>& done) {
            disksChecked(work, done.results());
        });
        return;
    }
}

// Sorts the results three ways: pictures found are ready to show, those to request are collected,
// and the rest fail. These failures are not added to failedKeys, as no request was made for them.
void ThumbnailBatchLoader::disksChecked(const std::shared_ptr<BatchWork>& work, QList<DiskCheckResult> results)
{
    QStringList fetchList;
    for (const DiskCheckResult& result : results) {
        if (!result.image.isNull()) {
            work->updates.append(BatchItemUpdate::success(result.originalIndex, result.itemID, result.image,
                                                          result.loadedPathKey, result.diskCachePath));
        } else if (result.needsServerFetch && result.serverRequestPath) {
            fetchList.append(*result.serverRequestPath);
            work->fetches.append({result.originalIndex, *result.serverRequestPath, result.itemID});
        } else {
            work->updates.append(BatchItemUpdate::failure(result.originalIndex, result.itemID));
        }
    }
    // Without a download function the items to request fail too, and the batch still goes through
    // finishBatch so that the run goes on.
    if (fetchList.isEmpty() || !env_.downloadBatch) {
        for (const auto& fetch : std::as_const(work->fetches))
            work->updates.append(BatchItemUpdate::failure(fetch.index, fetch.id));
        finishBatch(work);
        return;
    }

    const QFuture<QList<SOAPService::BatchEntry>> request = env_.downloadBatch(fetchList);
    whenFinished(request, this, [this, work](const QFuture<QList<SOAPService::BatchEntry>>& answer) {
        answerReceived(work, answer);
    });
}

void ThumbnailBatchLoader::answerReceived(const std::shared_ptr<BatchWork>& work,
                                          QFuture<QList<SOAPService::BatchEntry>> answer)
{
    QList<SOAPService::BatchEntry> entries;
    std::optional<QString> failure;
    // The answer can fail in two ways, by an exception or by a cancelled or empty future, and both
    // end in the same failure text.
    try {
        answer.waitForFinished(); // finished already; rethrows what the request failed with
        if (answer.isCanceled() || answer.resultCount() == 0)
            failure = QStringLiteral("the request was cancelled");
        else
            entries = answer.result();
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    if (failure) {
        // Any failure of the request fails every item of it.
        DiagnosticLog::line(QStringLiteral("📡 ThumbnailManager: ❌ Batch request for %1 thumbnails failed: %2")
                                .arg(work->fetches.size())
                                .arg(*failure));
        for (const auto& fetch : std::as_const(work->fetches)) {
            work->updates.append(BatchItemUpdate::failure(fetch.index, fetch.id));
            work->failedKeys.append(fetch.key);
        }
        // A failed request ends only its batch; finishBatch still goes on to the next one.
        finishBatch(work);
        return;
    }

    // Answers that match no requested path are not looked at.
    QSet<QString> requested;
    for (const auto& fetch : std::as_const(work->fetches))
        requested.insert(fetch.key);
    QList<SOAPService::BatchEntry> wanted;
    for (const auto& entry : std::as_const(entries)) {
        if (requested.contains(entry.path))
            wanted.append(entry);
    }
    ThumbnailCache* cache = env_.cache;
    const auto decode = env_.decodeImage;
    // Entries are decoded side by side on the pool, so storeImage may be called from several
    // threads at once.
    auto decoded = QtConcurrent::mapped(pool_, wanted, [cache, decode](const SOAPService::BatchEntry& entry) {
        QImage image = decode ? decode(entry.data) : QImage();
        if (!image.isNull() && cache)
            cache->storeImage(image, entry.path);
        return image;
    });
    whenFinished(decoded, this, [this, work, wanted](const QFuture<QImage>& done) {
        const QList<QImage> images = done.results();
        QSet<QString> answeredPaths;
        // mapped keeps the order of its input, so image i belongs to wanted[i]. An entry left
        // without an image does not get into answeredPaths, and its items fail in the last loop.
        for (qsizetype i = 0; i < wanted.size() && i < images.size(); ++i) {
            const SOAPService::BatchEntry& entry = wanted[i];
            answeredPaths.insert(entry.path);
            // Goes on past the first match, so that every item of the batch with this key gets the
            // picture.
            for (const auto& fetch : std::as_const(work->fetches)) {
                if (fetch.key != entry.path)
                    continue;
                // An answer that is no picture counts as a failed key and is not saved to disk.
                if (images[i].isNull()) {
                    work->updates.append(BatchItemUpdate::failure(fetch.index, fetch.id));
                    work->failedKeys.append(fetch.key);
                    continue;
                }
                // Drops the first part of the key, so "a/b/c" gives "b/c". A picture found in the
                // caches passes its loadedPathKey in this place.
                const QString loadedKey = fetch.key.section(QLatin1Char('/'), 1);
                work->updates.append(BatchItemUpdate::success(fetch.index, fetch.id, images[i], loadedKey, fetch.key));
                // The bytes are kept as the service sent them, not encoded again from the image.
                work->toSave.append({fetch.key, entry.data});
                work->loadedKeys.append(fetch.key);
            }
        }
        // A path that was requested but not answered is a failure as well, in the model and in the
        // state file.
        for (const auto& fetch : std::as_const(work->fetches)) {
            if (!answeredPaths.contains(fetch.key)) {
                work->updates.append(BatchItemUpdate::failure(fetch.index, fetch.id));
                work->failedKeys.append(fetch.key);
            }
        }
        finishBatch(work);
    });
}

// Every batch sent to the pool comes through here once, whatever its outcome. It must not run
// twice for one batch: the answers are moved out of `work`, and the call at the end starts another
// batch.
void ThumbnailBatchLoader::finishBatch(const std::shared_ptr<BatchWork>& work)
{
    if (!work->updates.isEmpty())
        model_->applyBatchUpdates(work->updates);
    emit batchApplied(work->start, work->end);

    // The batch's outcome goes to the state file in one write, and the
    // answers to the disk cache, after the cells are shown.
    if (!work->toSave.isEmpty() || !work->failedKeys.isEmpty() || !work->loadedKeys.isEmpty()) {
        // The write has its own count, since the next batch does not wait for it and several
        // writes may be under way at once.
        ++writesInFlight_;
        auto saved = QtConcurrent::run(pool_, [cache = env_.cache, library = work->libraryFolder,
                                               failed = work->failedKeys, loaded = work->loadedKeys,
                                               files = std::move(work->toSave)] {
            // Failed and loaded keys are recorded together, before the files are written.
            if (cache)
                cache->recordBatch(failed, loaded);
            for (const auto& [key, bytes] : files)
                saveToDiskCache(library, bytes, key);
        });
        whenFinished(saved, this, [this](const QFuture<void>&) {
            --writesInFlight_;
            checkIdle();
        });
    }
    // If this ends the run while a write is still going, isBusy holds idle back and the write's
    // callback emits it.
    runNextBatch(work->run);
}

void ThumbnailBatchLoader::runEnded()
{
    --runsInFlight_;
    checkIdle();
}

// Called whenever a run or write may have been the last. idle can therefore come many times in the
// loader's life, once for each time the work runs out.
void ThumbnailBatchLoader::checkIdle()
{
    if (!isBusy())
        emit idle();
}

#include "moc_ThumbnailBatchLoader.cpp"
