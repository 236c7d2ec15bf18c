#include "library/ThumbnailManager.h"

#include "library/LibraryLocation.h"
#include "library/LibraryPath.h"
#include "library/ThumbnailCache.h"

#include "platform/PlatformPaths.h"
#include "platform/DiagnosticLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QSaveFile>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace {

// Thumbnails are small; a disk-cache file far larger than this is not one.
constexpr qint64 maxThumbnailFileBytes = 32 * 1024 * 1024;
// Design documents carry their images; this bounds what classification reads.
constexpr qint64 maxDesignFileBytes = 256 * 1024 * 1024;

std::optional<QByteArray> readFile(const QString& path, qint64 maxBytes)
{
    QFile file(path);
    // Regular files only: a pipe or device could block or never end.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = file.size();
    if (size > maxBytes)
        return std::nullopt;
    QByteArray bytes = file.read(size);
    if (bytes.size() != size || file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

// Calls `callback` with the future on `context`'s thread once it has finished,
// whether with a result, an exception or cancelled. Dropped with `context`.
template <typename T, typename F>
void whenFinished(const QFuture<T>& future, QObject* context, F callback)
{
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, callback = std::move(callback)]() mutable {
                         watcher->deleteLater();
                         callback(watcher->future());
                     });
    watcher->setFuture(future);
}

struct CheckInput {
    qint64 index = 0;
    QUuid id;
    QString name;          // thumbnail name, for the log line
    QString loadedPathKey;
    QString key;           // thumbnail key
};

// Writes the bytes of one answer to the disk cache; off the main thread.
void saveToDiskCache(const std::optional<QString>& libraryFolder, const QByteArray& bytes, const QString& key)
{
    if (!libraryFolder) {
        DiagnosticLog::line(QStringLiteral("💾 ThumbnailManager: ❌ No backup folder URL available for saving '%1'").arg(key));
        return;
    }
    const QString fileName = key.section(QLatin1Char('/'), -1);
    const auto failed = [&](const QString& description) {
        DiagnosticLog::line(QStringLiteral("💾 ThumbnailManager: ❌ Failed to save '%1': %2").arg(fileName, description));
    };
    const auto target = ThumbnailManager::diskCacheFile(*libraryFolder, key);
    if (!target) {
        failed(QStringLiteral("The path leads outside the thumbnail folder."));
        return;
    }
    if (!QDir().mkpath(QFileInfo(*target).absolutePath())) {
        failed(QStringLiteral("The folder could not be created."));
        return;
    }
    QSaveFile file(*target);
    if (!file.open(QIODevice::WriteOnly)) {
        failed(file.errorString());
        return;
    }
    if (file.write(bytes) != bytes.size() || !file.commit())
        failed(file.errorString());
}

} // namespace

struct ThumbnailManager::BatchRun {
    int totalCount = 0;
    ContentType type = ContentType::layouts;
    int nextStart = 0;
    quint64 generation = 0;
};

struct ThumbnailManager::BatchWork {
    std::shared_ptr<BatchRun> run;
    int start = 0;
    int end = 0;
    ContentType type = ContentType::layouts;
    std::optional<QString> libraryFolder;
    QList<BatchItemUpdate> updates;
    // Items to request: (position, thumbnail key, file id), in batch order.
    struct Fetch {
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

ThumbnailManager::BatchItemUpdate ThumbnailManager::BatchItemUpdate::success(qint64 index, const QUuid& id,
                                                                             const QImage& image,
                                                                             const QString& loadedPathKey,
                                                                             const QString& thumbnailKey)
{
    return {index, id, image, false, false, loadedPathKey, thumbnailKey};
}

ThumbnailManager::BatchItemUpdate ThumbnailManager::BatchItemUpdate::failure(qint64 index, const QUuid& id)
{
    return {index, id, QImage(), false, true, std::nullopt, std::nullopt};
}

ThumbnailManager::ThumbnailManager(Environment environment, QObject* parent)
    : QObject(parent)
    , env_(std::move(environment))
{
    pool_.setMaxThreadCount(env_.maxThreads > 0 ? env_.maxThreads : std::clamp(QThread::idealThreadCount(), 2, 8));
}

ThumbnailManager::~ThumbnailManager()
{
    // Work still queued only touches its own copies and the cache; let it end
    // before the pool goes.
    pool_.clear();
    pool_.waitForDone();
}

// MARK: - Pure pieces

QString ThumbnailManager::categoryKey(ContentType type, const QString& categoryPath)
{
    return contentTypeRawValue(type) + QLatin1Char('_') + categoryPath;
}

QList<QPair<ContentFile, QString>> ThumbnailManager::collectItems(const ContentCategory& category,
                                                                  const QString& relativePath)
{
    QList<QPair<ContentFile, QString>> pairs;
    std::function<void(const ContentCategory&, const QString&)> collect = [&](const ContentCategory& c,
                                                                             const QString& path) {
        for (const ContentFile& file : c.contentFiles)
            pairs.append({file, path});
        for (const ContentCategory& child : c.children)
            collect(child, child.path);
    };
    collect(category, relativePath);
    return pairs;
}

QString ThumbnailManager::designID(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? fileName : fileName.left(dot);
}

bool ThumbnailManager::isSystemLitter(const QString& fileName)
{
    const QString lower = fileName.toLower();
    return lower.contains(QLatin1String("thumbs.db")) || lower.startsWith(QLatin1Char('.'));
}

void ThumbnailManager::sortThumbnails(QList<ThumbnailItem>& items)
{
    QList<QPair<QList<uint>, ThumbnailItem>> keyed;
    keyed.reserve(items.size());
    for (ThumbnailItem& item : items)
        keyed.append({item.contentFile.name.normalized(QString::NormalizationForm_C).toUcs4(), std::move(item)});
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return std::lexicographical_compare(a.first.cbegin(), a.first.cend(), b.first.cbegin(), b.first.cend());
    });
    items.clear();
    for (auto& entry : keyed)
        items.append(std::move(entry.second));
}

QString ThumbnailManager::thumbnailName(const QString& fileName)
{
    QString name = fileName;
    return name.replace(QLatin1String(".qmrf"), QLatin1String(".jpg"));
}

QString ThumbnailManager::loadedPathKey(const ThumbnailItem& item)
{
    return item.relativeCategoryPath + QLatin1Char('/') + thumbnailName(item.contentFile.name);
}

QString ThumbnailManager::thumbnailKey(ContentType type, const ThumbnailItem& item)
{
    return contentTypeRawValue(type) + QLatin1Char('/') + loadedPathKey(item);
}

std::optional<QString> ThumbnailManager::diskCacheFile(const QString& libraryFolder, const QString& thumbnailKey)
{
    return LibraryPath::resolve(libraryFolder, QStringList{QStringLiteral("Thumbnails"), thumbnailKey});
}

// MARK: - The list

bool ThumbnailManager::filterArcDesigns(const ContentFile& file, const QString& relativePath)
{
    if (isSystemLitter(file.name))
        return false;
    const QString id = designID(file.name);
    if (env_.isArcTextDesign && env_.isArcTextDesign(id))
        return false;
    if (!env_.filterOutArcDesigns || !env_.filterOutArcDesigns())
        return true;
    // Designs already classified free of arc text need not be read again.
    if (env_.isSafeDesign && env_.isSafeDesign(id))
        return true;
    const auto library = env_.libraryFolder ? env_.libraryFolder() : std::nullopt;
    if (!library)
        return true;
    QStringList pieces{QStringLiteral("Layouts")};
    if (!relativePath.isEmpty())
        pieces << relativePath;
    pieces << file.name;
    const auto path = LibraryPath::resolve(*library, pieces);
    if (!path)
        return true;
    const auto bytes = readFile(*path, maxDesignFileBytes);
    if (!bytes || !env_.documentHasArcText)
        return true;
    const auto hasArc = env_.documentHasArcText(*bytes);
    if (!hasArc || !*hasArc)
        return true;
    if (env_.recordArcTextDesign)
        env_.recordArcTextDesign(id);
    return false;
}

void ThumbnailManager::loadThumbnails(const ContentCategory& category, ContentType type)
{
    const QString key = categoryKey(type, category.path);

    // Showing the category again keeps the images already applied to the
    // same files; every other cell loads afresh.
    QHash<QUuid, QImage> shown;
    if (currentCategoryPathKey_ == key) {
        for (const ThumbnailItem& item : std::as_const(allThumbnails_)) {
            if (item.hasImage() && !item.isLoading && !item.hasFailedLoading)
                shown.insert(item.contentFile.id, item.image);
        }
    }
    currentCategoryPathKey_ = key;
    loadedPaths_.clear();
    ++listGeneration_;

    QList<ThumbnailItem> cells;
    for (const auto& [file, relativePath] : collectItems(category, category.path)) {
        if (!filterArcDesigns(file, relativePath))
            continue;
        ThumbnailItem cell;
        cell.contentFile = file;
        cell.relativeCategoryPath = relativePath;
        cell.isLoading = true;
        cell.hasFailedLoading = false;
        cells.append(std::move(cell));
    }
    sortThumbnails(cells);
    for (ThumbnailItem& cell : cells) {
        auto it = shown.constFind(cell.contentFile.id);
        if (it == shown.constEnd())
            continue;
        cell.image = *it;
        cell.isLoading = false;
        loadedPaths_.insert(loadedPathKey(cell));
    }
    allThumbnails_ = std::move(cells);
    emit thumbnailsReset();

    startRun(int(allThumbnails_.size()), type);
}

QList<ThumbnailItem> ThumbnailManager::filteredThumbnails() const
{
    QList<ThumbnailItem> kept;
    for (const ThumbnailItem& item : allThumbnails_) {
        if (!item.hasFailedLoading)
            kept.append(item);
    }
    return kept;
}

void ThumbnailManager::applyBatchUpdates(const QList<BatchItemUpdate>& updates)
{
    for (const BatchItemUpdate& update : updates) {
        if (update.originalIndex < 0 || update.originalIndex >= allThumbnails_.size())
            continue;
        ThumbnailItem& item = allThumbnails_[update.originalIndex];
        if (item.contentFile.id != update.itemID)
            continue;
        if (!update.image.isNull())
            item.image = update.image;
        item.isLoading = update.isLoading;
        item.hasFailedLoading = update.hasFailedLoading;
        if (update.loadedPathKeyToInsert && !update.image.isNull())
            loadedPaths_.insert(*update.loadedPathKeyToInsert);
        emit thumbnailChanged(int(update.originalIndex));
    }
}

void ThumbnailManager::reloadThumbnail(int index, ContentType type)
{
    if (index < 0 || index >= allThumbnails_.size())
        return;
    ThumbnailItem& item = allThumbnails_[index];
    const QString key = thumbnailKey(type, item);
    item.isLoading = true;
    item.hasFailedLoading = false;
    item.image = QImage();
    loadedPaths_.remove(loadedPathKey(item));
    emit thumbnailChanged(index);

    // Forget the key's state first, so the run below asks the service again
    // instead of finding the key held back.
    ++runsInFlight_;
    ThumbnailCache* cache = env_.cache;
    auto cleared = QtConcurrent::run(&pool_, [cache, key] {
        if (cache)
            cache->clearState(key);
    });
    whenFinished(cleared, this, [this, index, type](const QFuture<void>&) {
        --runsInFlight_;
        if (index < allThumbnails_.size())
            startRun(index + 1, type);
        else
            checkIdle();
    });
}

bool ThumbnailManager::isBusy() const
{
    return runsInFlight_ > 0 || writesInFlight_ > 0;
}

// MARK: - Batches

void ThumbnailManager::startRun(int totalCount, ContentType type)
{
    auto run = std::make_shared<BatchRun>();
    run->totalCount = totalCount;
    run->type = type;
    run->generation = listGeneration_;
    ++runsInFlight_;
    runNextBatch(run);
}

void ThumbnailManager::runNextBatch(const std::shared_ptr<BatchRun>& run)
{
    for (;;) {
        // A newer list has its own run; this one has nothing left to do.
        if (run->generation != listGeneration_ || run->nextStart >= run->totalCount) {
            runEnded();
            return;
        }
        const int start = run->nextStart;
        run->nextStart += batchSize;
        const int count = int(allThumbnails_.size());
        if (start >= count)
            continue;
        const int end = std::min({start + batchSize, run->totalCount, count});

        QList<CheckInput> inputs;
        for (int i = start; i < end; ++i) {
            const ThumbnailItem& item = allThumbnails_[i];
            const QString loadedKey = loadedPathKey(item);
            if (loadedPaths_.contains(loadedKey))
                continue;
            inputs.append({i, item.contentFile.id, thumbnailName(item.contentFile.name), loadedKey,
                           thumbnailKey(run->type, item)});
        }
        if (inputs.isEmpty())
            continue;

        auto work = std::make_shared<BatchWork>();
        work->run = run;
        work->start = start;
        work->end = end;
        work->type = run->type;
        work->libraryFolder = env_.libraryFolder ? env_.libraryFolder() : std::nullopt;

        ThumbnailCache* cache = env_.cache;
        const auto library = work->libraryFolder;
        const auto decode = env_.decodeImage;
        auto checks = QtConcurrent::mapped(&pool_, std::move(inputs), [cache, library, decode](const CheckInput& in) {
            DiskCheckResult result;
            result.originalIndex = in.index;
            result.itemID = in.id;
            result.loadedPathKey = in.loadedPathKey;
            result.diskCachePath = in.key;
            if (cache) {
                if (auto image = cache->cachedImage(in.key)) {
                    result.image = *image;
                    return result;
                }
            }
            std::optional<QByteArray> bytes;
            if (library) {
                if (const auto file = diskCacheFile(*library, in.key))
                    bytes = readFile(*file, maxThumbnailFileBytes);
            }
            if (bytes) {
                QImage image = decode ? decode(*bytes) : QImage();
                if (!image.isNull()) {
                    result.image = image;
                    result.imageFromDisk = true;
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
            result.needsServerFetch = !cache || cache->shouldLoad(in.key);
            if (result.needsServerFetch)
                result.serverRequestPath = in.key;
            return result;
        });
        whenFinished(checks, this, [this, work](const QFuture<DiskCheckResult>& done) {
            disksChecked(work, done.results());
        });
        return;
    }
}

void ThumbnailManager::disksChecked(const std::shared_ptr<BatchWork>& work, QList<DiskCheckResult> results)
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

void ThumbnailManager::answerReceived(const std::shared_ptr<BatchWork>& work,
                                      QFuture<QList<SOAPService::BatchEntry>> answer)
{
    QList<SOAPService::BatchEntry> entries;
    bool answered = false;
    try {
        answer.waitForFinished(); // finished already; rethrows what the request failed with
        if (!answer.isCanceled() && answer.resultCount() > 0) {
            entries = answer.result();
            answered = true;
        }
    } catch (...) {
        // Any failure of the request fails every item of it.
    }
    if (!answered) {
        for (const auto& fetch : std::as_const(work->fetches)) {
            work->updates.append(BatchItemUpdate::failure(fetch.index, fetch.id));
            work->failedKeys.append(fetch.key);
        }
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
    auto decoded = QtConcurrent::mapped(&pool_, wanted, [cache, decode](const SOAPService::BatchEntry& entry) {
        QImage image = decode ? decode(entry.data) : QImage();
        if (!image.isNull() && cache)
            cache->storeImage(image, entry.path);
        return image;
    });
    whenFinished(decoded, this, [this, work, wanted](const QFuture<QImage>& done) {
        const QList<QImage> images = done.results();
        QSet<QString> answeredPaths;
        for (qsizetype i = 0; i < wanted.size() && i < images.size(); ++i) {
            const SOAPService::BatchEntry& entry = wanted[i];
            answeredPaths.insert(entry.path);
            for (const auto& fetch : std::as_const(work->fetches)) {
                if (fetch.key != entry.path)
                    continue;
                if (images[i].isNull()) {
                    work->updates.append(BatchItemUpdate::failure(fetch.index, fetch.id));
                    work->failedKeys.append(fetch.key);
                    continue;
                }
                const QString loadedKey = fetch.key.section(QLatin1Char('/'), 1);
                work->updates.append(BatchItemUpdate::success(fetch.index, fetch.id, images[i], loadedKey, fetch.key));
                work->toSave.append({fetch.key, entry.data});
                work->loadedKeys.append(fetch.key);
            }
        }
        for (const auto& fetch : std::as_const(work->fetches)) {
            if (!answeredPaths.contains(fetch.key)) {
                work->updates.append(BatchItemUpdate::failure(fetch.index, fetch.id));
                work->failedKeys.append(fetch.key);
            }
        }
        finishBatch(work);
    });
}

void ThumbnailManager::finishBatch(const std::shared_ptr<BatchWork>& work)
{
    if (!work->updates.isEmpty())
        applyBatchUpdates(work->updates);
    emit batchApplied(work->start, work->end);

    // The batch's outcome goes to the state file in one write, and the
    // answers to the disk cache, after the cells are shown.
    if (!work->toSave.isEmpty() || !work->failedKeys.isEmpty() || !work->loadedKeys.isEmpty()) {
        ++writesInFlight_;
        auto saved = QtConcurrent::run(&pool_, [cache = env_.cache, library = work->libraryFolder,
                                                failed = work->failedKeys, loaded = work->loadedKeys,
                                                files = std::move(work->toSave)] {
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
    runNextBatch(work->run);
}

void ThumbnailManager::runEnded()
{
    --runsInFlight_;
    checkIdle();
}

void ThumbnailManager::checkIdle()
{
    if (!isBusy())
        emit idle();
}

// MARK: - Temporary files

void ThumbnailManager::removeTemporaryThumbnailFiles()
{
    removeTemporaryThumbnailFiles(PlatformPaths::temporaryDirectory());
}

void ThumbnailManager::removeTemporaryThumbnailFiles(const QString& folder)
{
    QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        if (!entry.fileName().startsWith(QLatin1String(temporaryFilePrefix)))
            continue;
        // A link is removed itself, never what it points to.
        const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                                 : QFile::remove(entry.filePath());
        if (!removed)
            return;
    }
}
