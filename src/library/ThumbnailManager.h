#pragma once

#include "library/ContentCategory.h"
#include "library/ContentType.h"
#include "library/SOAPService.h"
#include "library/ThumbnailBatchLoader.h"
#include "library/ThumbnailItem.h"
#include "library/ThumbnailListModel.h"

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

class ThumbnailCache;

// The thumbnail cells of one catalogue category, as a browser or picker shows
// them: collected from the category and its subcategories, without system
// litter and arc-text designs, sorted by name and published without images,
// then filled 50 cells at a time by the batch loader (ThumbnailBatchLoader).
//
// Designs not yet classified are read on worker threads while the others
// are shown; those found free of arc text join the list (published again)
// when the reading is done, so opening a large category never waits for it.
//
// Lives on the main thread: every public member is called there, and the list
// (ThumbnailListModel) changes only there.
class ThumbnailManager : public QObject {
    Q_OBJECT

public:
    static constexpr const char* temporaryFilePrefix = "tqy_thumbnail_";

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
        // bytes are not a readable document. Called on worker threads.
        std::function<std::optional<bool>(const QByteArray& documentBytes)> documentHasArcText;
        // Bytes to image, null when they are none. Called on worker threads.
        std::function<QImage(const QByteArray& bytes)> decodeImage;
        // Threads for disk reads, decoding, classification and disk-cache
        // writes; 0: one per core, at most 8.
        int maxThreads = 0;
    };


    explicit ThumbnailManager(Environment environment, QObject* parent = nullptr);
    ~ThumbnailManager() override;

    // Rebuilds and publishes the cells of `category`, then starts loading their
    // images and returns. Showing the same category again is a new load too,
    // so every cell gets its image back.
    void loadThumbnails(const ContentCategory& category, ContentType type);

    // Shows nothing: the list is emptied and loads under way stop adding
    // to it. The next loadThumbnails starts afresh.
    void clear();

    const ThumbnailListModel& list() const { return model_; }
    const QList<ThumbnailItem>& allThumbnails() const { return model_.allThumbnails(); }
    const QSet<QString>& loadedPaths() const { return model_.loadedPaths(); }
    const std::optional<QString>& currentCategoryPathKey() const { return model_.currentCategoryPathKey(); }

    // Loads the thumbnail at `index` again: its state is forgotten, the cell
    // shows as loading, and the batches up to the one holding it run again.
    void reloadThumbnail(int index, ContentType type);

    // The cells near a grid's viewport, [first, end) of allThumbnails():
    // images far from it are dropped and come back from the memory and disk
    // caches, without a new request, once the cells come near again.
    void setResidentRange(int first, int end);

    // True while designs are being classified, a batch run or a disk-cache
    // write is under way.
    bool isBusy() const;

    // Removes the entries of the temporary folder whose names begin with
    // "tqy_thumbnail_"; the first failure ends it. Nothing is reported.
    static void removeTemporaryThumbnailFiles();
    static void removeTemporaryThumbnailFiles(const QString& folder);

signals:
    // The whole list was replaced.
    void thumbnailsReset();
    // The cell at `index` changed (image or flags).
    void thumbnailChanged(int index);
    // The updates of the batch over positions [start, end) have been applied.
    void batchApplied(int start, int end);
    // Nothing is being classified, every batch run has finished and every
    // disk-cache write is done.
    void idle();

private:
    struct Collected;

    static QList<ThumbnailItem> shownCells(const QList<Collected>& collected);
    void classified(const std::shared_ptr<QList<Collected>>& collected, const QString& key, ContentType type,
                    quint64 generation, const QList<std::optional<bool>>& verdicts);
    void checkIdle();

    Environment env_;
    // Drained by the destructor before the members below go.
    QThreadPool pool_;
    ThumbnailListModel model_;
    ThumbnailBatchLoader loader_;
    int classificationsInFlight_ = 0;
    ContentType type_ = ContentType::layouts;
    // When the category shown now was shown, in the loading states' time.
    std::optional<double> showingSince_;
};
