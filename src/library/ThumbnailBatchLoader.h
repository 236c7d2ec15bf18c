#pragma once

#include "library/ContentType.h"
#include "library/SOAPService.h"
#include "library/ThumbnailListModel.h"

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class ThumbnailCache;

// Fills the cells of a ThumbnailListModel with their images, 50 cells at a
// time: from the in-memory table, the disk cache "Thumbnails" of the library
// folder, and one batch request to the content web service for the rest.
// The answers go to the disk cache and the batch's outcome to the loading
// states once the cells show them.
//
// Lives on the main thread with its model. Disk reads, decoding, answers and
// disk-cache writes run on the thread pool it is given and come back as
// queued calls; a result whose cell is no longer at its position with the
// same file is dropped, and a run over a replaced list ends at its next batch.
class ThumbnailBatchLoader : public QObject {
    Q_OBJECT

public:
    static constexpr int batchSize = 50;

    using BatchItemUpdate = ThumbnailListModel::BatchItemUpdate;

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

    struct Environment {
        ThumbnailCache* cache = nullptr;
        // The library folder, none when it has no location. Main thread.
        std::function<std::optional<QString>()> libraryFolder;
        // One DownloadImageDataMAC2 request for these paths. Main thread; the
        // future may finish on any thread, and fails by exception.
        std::function<QFuture<QList<SOAPService::BatchEntry>>(const QStringList& paths)> downloadBatch;
        // Bytes to image, null when they are none. Called on worker threads.
        std::function<QImage(const QByteArray& bytes)> decodeImage;
    };

    // `model` and `pool` outlive the loader; whoever owns the pool drains it
    // before the loader goes.
    ThumbnailBatchLoader(ThumbnailListModel* model, QThreadPool* pool, Environment environment,
                         QObject* parent = nullptr);

    // Loads the images of the cells before `totalCount` of the model's
    // current list, skipping those whose loaded-path key is known. The runs
    // of a showing of the category that began at `showingSince` (in the
    // loading states' time) ask again for thumbnails that failed before it.
    void start(int totalCount, ContentType type, std::optional<double> showingSince = std::nullopt);
    // Loads the cell at `index` again: its state is forgotten, the cell shows
    // as loading, and the batches up to the one holding it run again.
    void reload(int index, ContentType type);

    // Takes the images of the cells at `indices` back from the memory and
    // disk caches, without asking the web service: cells found in neither
    // are left to the batch run. For cells whose image the list dropped.
    void restore(const QList<int>& indices, ContentType type);

    // True while a batch run or a disk-cache write is under way.
    bool isBusy() const;

    // The bytes of a regular file no larger than `maxBytes`; none otherwise.
    static std::optional<QByteArray> readFile(const QString& path, qint64 maxBytes);

signals:
    // The updates of the batch over positions [start, end) have been applied.
    void batchApplied(int start, int end);
    // Every batch run has finished and every disk-cache write is done.
    void idle();

private:
    struct BatchRun;
    struct BatchWork;

    void runNextBatch(const std::shared_ptr<BatchRun>& run);
    void disksChecked(const std::shared_ptr<BatchWork>& work, QList<DiskCheckResult> results);
    void answerReceived(const std::shared_ptr<BatchWork>& work, QFuture<QList<SOAPService::BatchEntry>> answer);
    void finishBatch(const std::shared_ptr<BatchWork>& work);
    void runEnded();
    void checkIdle();

    ThumbnailListModel* model_;
    QThreadPool* pool_;
    Environment env_;
    int runsInFlight_ = 0;
    int writesInFlight_ = 0;
};
