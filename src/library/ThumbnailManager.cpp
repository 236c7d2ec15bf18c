#include "library/ThumbnailManager.h"

#include "library/FutureSupport.h"
#include "library/LibraryPath.h"
#include "library/ThumbnailCache.h"
#include "library/ThumbnailKeys.h"

#include "platform/PlatformPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>

namespace {

// Design documents carry their images; this bounds what classification reads.
constexpr qint64 maxDesignFileBytes = 256 * 1024 * 1024;

} // namespace

// One collected file and what the arc-text filter made of it so far.
struct ThumbnailManager::Collected {
    enum class Verdict { shown, unread, hidden };
    ContentFile file;
    QString relativePath;
    Verdict verdict = Verdict::shown;
};

// The cells of the files shown so far, in collection order, loading.
QList<ThumbnailItem> ThumbnailManager::shownCells(const QList<Collected>& collected)
{
    QList<ThumbnailItem> cells;
    cells.reserve(collected.size());
    for (const Collected& entry : collected) {
        if (entry.verdict != Collected::Verdict::shown)
            continue;
        ThumbnailItem cell;
        cell.contentFile = entry.file;
        cell.relativeCategoryPath = entry.relativePath;
        cell.isLoading = true;
        cells.append(std::move(cell));
    }
    return cells;
}

ThumbnailManager::ThumbnailManager(Environment environment, QObject* parent)
    : QObject(parent)
    , env_(std::move(environment))
    , loader_(&model_, &pool_, {env_.cache, env_.libraryFolder, env_.downloadBatch, env_.decodeImage})
{
    pool_.setMaxThreadCount(env_.maxThreads > 0 ? env_.maxThreads : std::clamp(QThread::idealThreadCount(), 2, 8));
    connect(&model_, &ThumbnailListModel::thumbnailsReset, this, &ThumbnailManager::thumbnailsReset);
    connect(&model_, &ThumbnailListModel::thumbnailChanged, this, &ThumbnailManager::thumbnailChanged);
    connect(&loader_, &ThumbnailBatchLoader::batchApplied, this, &ThumbnailManager::batchApplied);
    connect(&loader_, &ThumbnailBatchLoader::idle, this, &ThumbnailManager::checkIdle);
}

ThumbnailManager::~ThumbnailManager()
{
    // Work still queued only touches its own copies and the cache; let it end
    // before the pool goes. Queued work is run, not cleared: a mapped task
    // taken off the queue never starts, so it never frees itself.
    pool_.waitForDone();
}

// MARK: - The list

void ThumbnailManager::clear()
{
    model_.clear();
}

void ThumbnailManager::loadThumbnails(const ContentCategory& category, ContentType type)
{
    type_ = type;
    const QString key = ThumbnailKeys::categoryKey(type, category.path);
    const bool filterOn = env_.filterOutArcDesigns && env_.filterOutArcDesigns();
    const std::optional<QString> library = filterOn && env_.libraryFolder ? env_.libraryFolder() : std::nullopt;

    // Litter and designs known to bend text are left out at once; designs
    // not yet classified wait for their reading, off this thread.
    auto collected = std::make_shared<QList<Collected>>();
    QList<QStringList> toRead;
    QList<QPair<ContentFile, QString>> items = ThumbnailKeys::collectItems(category, category.path);
    collected->reserve(items.size());
    for (auto& [file, relativePath] : items) {
        if (ThumbnailKeys::isSystemLitter(file.name))
            continue;
        const QString id = ThumbnailKeys::designID(file.name);
        if (env_.isArcTextDesign && env_.isArcTextDesign(id))
            continue;
        Collected entry{std::move(file), std::move(relativePath), Collected::Verdict::shown};
        // Designs already classified free of arc text need not be read again.
        if (library && env_.documentHasArcText && !(env_.isSafeDesign && env_.isSafeDesign(id))) {
            entry.verdict = Collected::Verdict::unread;
            QStringList pieces{QStringLiteral("Layouts")};
            if (!entry.relativePath.isEmpty())
                pieces << entry.relativePath;
            pieces << entry.file.name;
            toRead.append(pieces);
        }
        collected->append(std::move(entry));
    }

    model_.publish(key, shownCells(*collected));
    const quint64 generation = model_.generation();

    // Counted before the run starts, so an empty run does not signal idle
    // while the reading goes on.
    if (!toRead.isEmpty())
        ++classificationsInFlight_;
    // Showing the category is the moment to ask again for thumbnails that
    // failed before (the service was away, in this run or an earlier one);
    // what fails from now on is held back for the rest of this showing.
    showingSince_ = env_.cache ? std::optional(env_.cache->currentTime()) : std::nullopt;
    loader_.start(int(model_.allThumbnails().size()), type, showingSince_);
    if (toRead.isEmpty())
        return;

    auto verdicts = QtConcurrent::mapped(
        &pool_, std::move(toRead),
        [folder = *library, hasArcText = env_.documentHasArcText](const QStringList& pieces) -> std::optional<bool> {
            // Catalogue paths come from outside: never read beyond the library.
            const auto path = LibraryPath::resolve(folder, pieces);
            if (!path)
                return std::nullopt;
            const auto bytes = ThumbnailBatchLoader::readFile(*path, maxDesignFileBytes);
            if (!bytes)
                return std::nullopt; // not downloaded
            return hasArcText(*bytes);
        });
    whenFinished(verdicts, this, [this, collected, key, type, generation](const QFuture<std::optional<bool>>& done) {
        classified(collected, key, type, generation, done.results());
    });
}

void ThumbnailManager::classified(const std::shared_ptr<QList<Collected>>& collected, const QString& key,
                                  ContentType type, quint64 generation, const QList<std::optional<bool>>& verdicts)
{
    --classificationsInFlight_;
    qsizetype next = 0;
    bool joined = false;
    QStringList arcText;
    for (Collected& entry : *collected) {
        if (entry.verdict != Collected::Verdict::unread)
            continue;
        const std::optional<bool> verdict = next < verdicts.size() ? verdicts[next] : std::nullopt;
        ++next;
        // A design that cannot be read or parsed is shown unclassified.
        if (verdict && *verdict) {
            entry.verdict = Collected::Verdict::hidden;
            arcText.append(ThumbnailKeys::designID(entry.file.name));
        } else {
            entry.verdict = Collected::Verdict::shown;
            joined = true;
        }
    }
    // What was learnt holds even when the list has been replaced meanwhile.
    if (env_.recordArcTextDesign) {
        for (const QString& id : std::as_const(arcText))
            env_.recordArcTextDesign(id);
    }

    if (joined && generation == model_.generation()) {
        // The cells already shown keep their images; the run over the new
        // list loads only the others.
        model_.publish(key, shownCells(*collected));
        loader_.start(int(model_.allThumbnails().size()), type, showingSince_);
    }
    checkIdle();
}

void ThumbnailManager::reloadThumbnail(int index, ContentType type)
{
    loader_.reload(index, type);
}

void ThumbnailManager::setResidentRange(int first, int end)
{
    const QList<int> wanted = model_.setResidentRange(first, end);
    if (!wanted.isEmpty())
        loader_.restore(wanted, type_);
}

bool ThumbnailManager::isBusy() const
{
    return classificationsInFlight_ > 0 || loader_.isBusy();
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

#include "moc_ThumbnailManager.cpp"
