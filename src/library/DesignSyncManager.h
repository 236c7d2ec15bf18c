#pragma once

#include "library/DesignClassifier.h"
#include "library/DesignReference.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class NotificationCenter;
class SettingsStore;

// Designs are named by DesignReference (DesignReference.h): `id` is the
// file name without the extension, `path` the category path, "/" and the file
// name; the file is "Layouts/" + path on the server and in the library folder.

// Downloads every design of the catalogue once after the first start, learns
// which designs bend text along an arc and indexes their search texts.
//
// Lives on the main thread: every public member is called there, and every
// published value changes there. Downloads, file writes and file reads run
// elsewhere and hand their results back to the main thread.
class DesignSyncManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(double downloadProgress READ downloadProgress NOTIFY downloadProgressChanged)
    Q_PROPERTY(double classifyProgress READ classifyProgress NOTIFY classifyProgressChanged)
    Q_PROPERTY(int downloadProcessed READ downloadProcessed NOTIFY downloadProcessedChanged)
    Q_PROPERTY(int downloadTotal READ downloadTotal NOTIFY downloadTotalChanged)
    Q_PROPERTY(int classifyProcessed READ classifyProcessed NOTIFY classifyProcessedChanged)
    Q_PROPERTY(int classifyTotal READ classifyTotal NOTIFY classifyTotalChanged)
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY isSyncingChanged)
    Q_PROPERTY(bool isFinished READ isFinished NOTIFY isFinishedChanged)

public:
    using Classification = DesignClassification;
    using SearchTextMap = QHash<QString, QString>;

    // The answer to one batch request: the files it holds, or an error text.
    struct BatchAnswer {
        std::optional<QString> error;
        QList<QPair<QString, QByteArray>> files; // server path, bytes; in answer order
    };
    // Requests the files at `serverPaths` in one batch and calls `done` once,
    // on any thread. `received`, when called (on any thread, before `done`),
    // says the answer is in and only being read: the next request may go.
    // `arrived`, when called (on any thread, one call after another, all
    // before `done`), hands over files of the answer as they are read (server
    // path, bytes; in answer order), so they are written while the rest
    // comes; `done` then holds the files not handed over. Files handed over
    // are written even when the answer then fails.
    using Files = QList<QPair<QString, QByteArray>>;
    using BatchDownloader = std::function<void(const QStringList& serverPaths, std::function<void()> received,
                                               std::function<void(Files)> arrived,
                                               std::function<void(BatchAnswer)> done)>;

    // The library-folder side of one run, made when the run begins (so the
    // library folder is looked up and resolved once per run, not per file).
    struct Writing {
        // Writes files under the library folder, in order (relative path,
        // bytes), appending each one written to `saved` (relative path,
        // size); error text on the first failure. Called on worker threads,
        // several slices of a batch at once.
        std::function<std::optional<QString>(const QList<QPair<QString, QByteArray>>& files,
                                             QList<QPair<QString, qint64>>* saved)>
            writeFiles;
        // Makes the files written so far durable, then records the files of
        // one batch, or of several written close together, in the library's
        // record of downloads in one update; error text on failure (nothing
        // is then recorded). Called on one thread at a time in a run.
        std::function<std::optional<QString>(const QList<QPair<QString, qint64>>& saved)> recordFiles;
    };

    // Everything the manager needs of the rest of the system. The library's
    // root (LibraryServices) wires the real services; tests put in their own.
    struct Environment {
        SettingsStore* settings = nullptr;                   // the two id sets
        // Where the end of a run is announced (completedNotificationName);
        // none: it is not.
        NotificationCenter* notificationCenter = nullptr;
        std::function<QString()> libraryFolder;              // empty when it has no location
        std::function<std::optional<QString>()> createLibraryFolder; // error text on failure
        BatchDownloader downloadBatch;
        // Begins the writing of one run into the library folder: the run
        // writes and records all its batches through what this returns.
        std::function<Writing()> beginWriting;
        std::function<void(const SearchTextMap&)> applySearchTexts;
        std::function<void(const SearchTextMap&)> applyKindTexts; // called first, when given
        std::function<bool()> requireInitialDesignSync;
        std::function<bool()> filterOutArcDesigns;
        std::function<bool()> hasCompletedInitialDesignSync;
        std::function<void(bool)> setHasCompletedInitialDesignSync;
        // Waits before a batch is tried again; `then` runs on the main thread.
        std::function<void(std::chrono::milliseconds, QObject* context, std::function<void()> then)> pause;
        int maxBatchesInFlight = 3; // requests out at once; answers held are at most twice as many
        // The files of one batch are written in slices of at most its
        // size / writeThreads designs, side by side.
        int writeThreads = 6;
        int maxReadThreads = 4;
    };

    static constexpr int batchSize = 500;
    static constexpr int chunkSize = 100;
    static constexpr int maxAttempts = 3;
    static constexpr std::chrono::milliseconds retryPause{1000};

    static constexpr const char* completedNotificationName = "DesignSyncCompletedNotification";
    static constexpr const char* arcTextDesignIDsKey = "arcTextDesignIDs";
    static constexpr const char* safeDesignIDsKey = "safeDesignIDs";
    static constexpr const char* unusableDesignIDsKey = "unusableDesignIDs";
    static constexpr const char* searchTextMapFileName = "DesignSearchTexts.json";
    // Each design's kind and fold as search words (DesignClassifier::kindText), by path.
    static constexpr const char* kindTextMapFileName = "DesignKindTexts.json";


    // Loads the two id sets and the search-text map from their stores.
    explicit DesignSyncManager(Environment environment, QObject* parent = nullptr);
    ~DesignSyncManager() override;

    // Classifies one design document. Pure; callable on any thread.
    static Classification classifyDesign(const QByteArray& documentBytes);

    // Decides whether to download, only verify, or do nothing, and starts the
    // work on the next turn of the main loop.
    void beginInitialSyncIfNeeded(const QList<DesignReference>& files);
    // After a synchronisation that failed (failure()): runs it again for
    // `files`, as the next start would.
    void retry(const QList<DesignReference>& files);
    // The designs in neither id set, in input order.
    QList<DesignReference> unclassifiedFiles(const QList<DesignReference>& files) const;
    // Downloads `files`, classifies them and finishes.
    void performSync(const QList<DesignReference>& files);
    // Classifies `files` already in the library folder; calls `done` at the end
    // (also when nothing is classified).
    void performArcIndexing(const QList<DesignReference>& files, std::function<void()> done = {});
    // Stores the id sets and the search texts and records the synchronisation
    // as complete when nothing failed and every design can be opened.
    void finishSync();

    // Stores both id sets in the settings store, sorted. The sets are taken
    // on the next turn of the main loop, once however often this was called
    // in the turn, and sorted and written on a thread of their own; while a
    // write is under way, the sets are taken again only once it is done.
    void saveClassification();
    // Takes the sets now when a save is due, and returns once the last one
    // is in the settings store.
    void waitForClassificationSaved();
    // The location of the search-text map file; empty when the library folder
    // has none.
    QString searchTextMapURL() const;
    // Writes the search-text map and the kind-text map (beside it) atomically,
    // after any write of them under way, and returns once they are written.
    void saveSearchTextMap();

    double progress() const { return progress_; }
    double downloadProgress() const { return downloadProgress_; }
    double classifyProgress() const { return classifyProgress_; }
    int downloadProcessed() const { return downloadProcessed_; }
    int downloadTotal() const { return downloadTotal_; }
    int classifyProcessed() const { return classifyProcessed_; }
    int classifyTotal() const { return classifyTotal_; }
    bool isSyncing() const { return isSyncing_; }
    bool isFinished() const { return isFinished_; }
    const SearchTextMap& searchTextByPath() const { return searchTextByPath_; }
    const SearchTextMap& kindTextByPath() const { return kindTextByPath_; }
    // Why the last synchronisation did not complete (a batch that failed all
    // its attempts, or nothing usable stored); none after one that did.
    const std::optional<QString>& failure() const { return failure_; }
    // Designs of the last synchronisation asked for but not stored (left out
    // of the answer, named otherwise than asked, data that did not decode or
    // does not read as a design). A run with any is not complete.
    int unusableCount() const { return unusableCount_; }
    // Designs the catalogue lists that could not be used (they arrived cut
    // short, as no design, without a page, or not at all while the rest of
    // their batch came): the browsers leave them out, and each later start
    // asks for them again, quietly, until they arrive whole. The library is
    // complete without them. Main thread only.
    bool isUnusable(const QString& designID) const { return unusableDesignIDs_.contains(designID); }
    const QSet<QString>& unusableDesignIDs() const { return unusableDesignIDs_; }
    // The words naming, once, the designs the last run found unusable and
    // saying they are asked for again; none when it found none, and none
    // after a quiet run.
    const std::optional<QString>& notice() const { return notice_; }
    // A run under way, shown (isSyncing) or quiet: one that asks again for
    // the unusable designs of a complete library, whose progress the
    // welcome screen does not show.
    bool isRunning() const { return isSyncing_ || quiet_; }
    bool isQuiet() const { return quiet_; }
    void setSearchTextByPath(const SearchTextMap& map);

    // Ids of the designs known to bend text along an arc, and of those known
    // not to. Main thread only; call saveClassification() after a change.
    QSet<QString> designsWithArcText;
    QSet<QString> safeDesignIDs;

signals:
    void progressChanged(double);
    void downloadProgressChanged(double);
    void classifyProgressChanged(double);
    void downloadProcessedChanged(int);
    void downloadTotalChanged(int);
    void classifyProcessedChanged(int);
    void classifyTotalChanged(int);
    void isSyncingChanged(bool);
    void isFinishedChanged(bool);
    void searchTextByPathChanged();

private:
    struct SyncRun;
    struct IndexRun;
    struct ChunkResult;
    struct BatchIntake;
    struct BatchJoin;
    struct Recorder;
    struct KnownClassifications;

    void setProgress(double value);
    void setDownloadProgress(double value);
    void setClassifyProgress(double value);
    void setDownloadProcessed(int value);
    void setDownloadTotal(int value);
    void setClassifyProcessed(int value);
    void setClassifyTotal(int value);
    void setIsSyncing(bool value);
    void setIsFinished(bool value);

    void loadStores();
    void startVerification(const QList<DesignReference>& files);
    void dispatchBatches();
    void requestBatch(int batch, int attempt);
    void batchReceived(int batch);
    void batchAnswered(int batch, int attempt, BatchAnswer answer);
    // Files of the answer of `batch` handed over as they are read.
    void batchFilesArrived(int batch, int attempt, Files files);
    // Classifies and writes `files` of the batch's answer on the writers.
    void writeArrived(BatchIntake& intake, Files files);
    // Once a batch's files are all written: makes them durable, records them
    // and reports the batch to the main thread. On any thread.
    static void finishBatchWriting(const std::shared_ptr<BatchJoin>& join);
    // No more files come for the batch (`answerError`: its answer failed
    // after handing some over): finished once those handed over are written.
    void closeIntake(BatchIntake& intake, const std::optional<QString>& answerError);
    void batchWritten(int batch);
    void batchAttemptFailed(int batch, int attempt, const QString& error);
    // Counts the designs an attempt stored, whatever became of it.
    void keepStored(const ChunkResult* classified, const QStringList& storedPaths);
    // `classified`: the batch's designs classified from their bytes, if any.
    // `stored`: how many of its designs were stored in the library folder;
    // `arrived`: how many entries its answer held.
    // `storedPaths`: the paths of the designs stored.
    void batchDone(int batch, int count, bool succeeded, const ChunkResult* classified, const QStringList& storedPaths,
                   int arrived);
    void saveUnusableDesigns();
    void endDownloadStage();
    // The classification pass; designs in `known` are taken from it, the
    // others read from the library folder.
    void classify(const QList<DesignReference>& files, std::shared_ptr<const KnownClassifications> known,
                  std::function<void()> done);
    void chunkClassified(const std::shared_ptr<ChunkResult>& result);

    Environment env_;
    double progress_ = 0.0;
    double downloadProgress_ = 0.0;
    double classifyProgress_ = 0.0;
    int downloadProcessed_ = 0;
    int downloadTotal_ = 0;
    int classifyProcessed_ = 0;
    int classifyTotal_ = 0;
    SearchTextMap searchTextByPath_;
    SearchTextMap kindTextByPath_;
    bool isSyncing_ = false;
    bool isFinished_ = false;
    // False once a batch of this run has failed all its attempts; the run is
    // then not recorded as complete, so the next start fetches what is missing.
    bool allBatchesSucceeded_ = true;
    std::optional<QString> failure_;
    int unusableCount_ = 0;
    QSet<QString> unusableDesignIDs_;
    QSet<QString> savedUnusableDesignIDs_; // as the settings hold them
    std::optional<QString> notice_;
    // A run that asks again for unusable designs of a complete library: it
    // holds nothing up and ends without a failure.
    bool quiet_ = false;

    void writeClassification();

    std::unique_ptr<SyncRun> syncRun_;
    std::unique_ptr<IndexRun> indexRun_;
    void releaseKeptMemory(SyncRun& run);
    QThreadPool writer_;
    // Make the batches written durable and record them.
    QThreadPool recorders_;
    QThreadPool readers_;
    bool classificationSaveDue_ = false;
    bool classificationWriting_ = false; // a write of the sets is under way
    QThreadPool classificationWriter_; // one thread: writes land in order
    // The same for the maps, off the main thread, at the end of a sync.
    void saveSearchTextMapAside();
    static void writeTextMaps(const QString& file, const SearchTextMap& search, const SearchTextMap& kinds);
    QThreadPool mapWriter_; // one thread: writes land in order
};
