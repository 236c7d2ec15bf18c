#pragma once

#include "library/ContentCategory.h"
#include "library/ContentType.h"
#include "library/SOAPService.h"
#include "library/ThumbnailItem.h"

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class ThumbnailCache;

// The thumbnail cells of one catalogue category, as a browser or picker shows
// them: collected from the category and its subcategories, without system
// litter and arc-text designs, sorted by name, published at once without
// images, then filled 50 cells at a time from the in-memory table, the disk
// cache "Thumbnails" of the library folder, and one batch request to the
// content web service for the rest.
//
// Lives on the main thread: every public member is called there, and the list
// and `loadedPaths` change only there. Disk reads, decoding, web answers and
// disk-cache writes run on the manager's own thread pool and come back to the
// main thread as queued calls; a result whose cell is no longer at its
// position with the same file is dropped.
class ThumbnailManager : public QObject {
    Q_OBJECT

public:
    static constexpr int batchSize = 50;
    static constexpr const char* temporaryFilePrefix = "tqy_thumbnail_";

    // The outcome of the check of one item of a batch.
    struct DiskCheckResult {
        qint64 originalIndex = 0;
        QUuid itemID;
        QImage image;                 // null when none was found
        bool imageFromDisk = false;
        QString loadedPathKey;
        QString diskCachePath;        // the thumbnail key
        bool needsServerFetch = false;
        std::optional<QString> serverRequestPath;
    };

    // One change to one cell of the list.
    struct BatchItemUpdate {
        qint64 originalIndex = 0;
        QUuid itemID;
        QImage image;                 // null leaves the cell's image as it is
        bool isLoading = false;
        bool hasFailedLoading = false;
        std::optional<QString> loadedPathKeyToInsert;
        std::optional<QString> cachePathForImage;

        static BatchItemUpdate success(qint64 index, const QUuid& id, const QImage& image, const QString& loadedPathKey,
                                       const QString& thumbnailKey);
        static BatchItemUpdate failure(qint64 index, const QUuid& id);
    };

    // Everything the manager needs of the rest of the system. The library's
    // root (LibraryServices) wires the real services; tests put in their own.
    struct Environment {
        ThumbnailCache* cache = nullptr;
        // The library folder, none when it has no location. Main thread.
        std::function<std::optional<QString>()> libraryFolder;
        // One DownloadImageDataMAC2 request for these paths. Main thread; the
        // future may finish on any thread, and fails by exception.
        std::function<QFuture<QList<SOAPService::BatchEntry>>(const QStringList& paths)> downloadBatch;
        // The arc-text id sets and the setting. Main thread.
        std::function<bool(const QString& designID)> isArcTextDesign;
        std::function<bool(const QString& designID)> isSafeDesign;
        // Records a design found to have arc text (and stores the sets).
        std::function<void(const QString& designID)> recordArcTextDesign;
        std::function<bool()> filterOutArcDesigns;
        // Whether a design document bends text along an arc; none when the
        // bytes are not a readable document. Main thread.
        std::function<std::optional<bool>(const QByteArray& documentBytes)> documentHasArcText;
        // Bytes to image, null when they are none. Called on worker threads.
        std::function<QImage(const QByteArray& bytes)> decodeImage;
        // Threads for disk reads, decoding and disk-cache writes; 0: one per core, at most 8.
        int maxThreads = 0;
    };

    // The instance of the library's root (LibraryServices; the printed back
    // page of a card holds it); fails loudly without a root.
    static ThumbnailManager& shared();

    explicit ThumbnailManager(Environment environment, QObject* parent = nullptr);
    ~ThumbnailManager() override;

    // Rebuilds and publishes the cells of `category`, then starts loading their
    // images and returns. Showing the same category again is a new load too,
    // so every cell gets its image back.
    void loadThumbnails(const ContentCategory& category, ContentType type);

    const QList<ThumbnailItem>& allThumbnails() const { return allThumbnails_; }
    // The cells that have not failed, in list order.
    QList<ThumbnailItem> filteredThumbnails() const;
    const QSet<QString>& loadedPaths() const { return loadedPaths_; }
    const std::optional<QString>& currentCategoryPathKey() const { return currentCategoryPathKey_; }

    // Loads the thumbnail at `index` again: its state is forgotten, the cell
    // shows as loading, and the batches up to the one holding it run again.
    void reloadThumbnail(int index, ContentType type);

    // True while a batch run or a disk-cache write is under way.
    bool isBusy() const;

    // Removes the entries of the temporary folder whose names begin with
    // "tqy_thumbnail_"; the first failure ends it. Nothing is reported.
    static void removeTemporaryThumbnailFiles();
    static void removeTemporaryThumbnailFiles(const QString& folder);

    // The pieces of the algorithm, pure.
    // "Layouts_Cards/Birthday".
    static QString categoryKey(ContentType type, const QString& categoryPath);
    // (file, path of the category that directly holds it), depth first, a
    // category's own files before those of its subcategories.
    static QList<QPair<ContentFile, QString>> collectItems(const ContentCategory& category,
                                                           const QString& relativePath);
    // File name without its last extension.
    static QString designID(const QString& fileName);
    // Thumbs.db anywhere in the name, or a name beginning with ".".
    static bool isSystemLitter(const QString& fileName);
    // Stable sort by name in Unicode scalar order after canonical composition.
    static void sortThumbnails(QList<ThumbnailItem>& items);
    // The name with every ".qmrf" replaced by ".jpg".
    static QString thumbnailName(const QString& fileName);
    // relativeCategoryPath + "/" + thumbnail name.
    static QString loadedPathKey(const ThumbnailItem& item);
    // Content type folder + "/" + loaded-path key: the key of the caches, the
    // server path and the disk-cache file under "Thumbnails".
    static QString thumbnailKey(ContentType type, const ThumbnailItem& item);
    // The disk-cache file of `thumbnailKey` inside `libraryFolder`, none when
    // the key would lead outside the folder.
    static std::optional<QString> diskCacheFile(const QString& libraryFolder, const QString& thumbnailKey);

    // Whether one collected file is shown (may classify the design).
    bool filterArcDesigns(const ContentFile& file, const QString& relativePath);
    // Applies updates whose cell is still at its position with the same file.
    void applyBatchUpdates(const QList<BatchItemUpdate>& updates);

signals:
    // The whole list was replaced.
    void thumbnailsReset();
    // The cell at `index` changed (image or flags).
    void thumbnailChanged(int index);
    // The updates of the batch over positions [start, end) have been applied.
    void batchApplied(int start, int end);
    // Every batch run has finished and every disk-cache write is done.
    void idle();

private:
    struct BatchRun;
    struct BatchWork;

    void startRun(int totalCount, ContentType type);
    void runNextBatch(const std::shared_ptr<BatchRun>& run);
    void disksChecked(const std::shared_ptr<BatchWork>& work, QList<DiskCheckResult> results);
    void answerReceived(const std::shared_ptr<BatchWork>& work, QFuture<QList<SOAPService::BatchEntry>> answer);
    void finishBatch(const std::shared_ptr<BatchWork>& work);
    void runEnded();
    void checkIdle();

    Environment env_;
    QList<ThumbnailItem> allThumbnails_;
    QSet<QString> loadedPaths_;
    std::optional<QString> currentCategoryPathKey_;
    // Counts list replacements; a run over an older list stops at its next batch.
    quint64 listGeneration_ = 0;
    int runsInFlight_ = 0;
    int writesInFlight_ = 0;
    QThreadPool pool_;
};
