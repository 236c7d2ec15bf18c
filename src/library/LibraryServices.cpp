/*
 * Builds the library's services in an order where later ones receive plain pointers to earlier
 * ones, directly or captured in an Environment of callbacks, and takes them down in reverse. Those
 * pointers own nothing, so the order of creation and reset is what keeps them valid. Short tasks
 * run in the shared pool workers_, which is drained before the first service goes and again after
 * the last. Construction and shutdown are bound to the main thread, and an atomic pointer holds
 * the process to one root at a time.
 */
#include "library/LibraryServices.h"

#include "library/AppSettings.h"
#include "library/BackupInfo.h"
#include "library/BackupService.h"
#include "library/ContentTreeService.h"
#include "library/DataHelper.h"
#include "library/DesignClassifier.h"
#include "library/DesignFileWriter.h"
#include "library/FutureSupport.h"
#include "library/LibraryError.h"
#include "library/LibraryLocation.h"
#include "library/SOAPService.h"
#include "library/ThumbnailCache.h"

#include "platform/NotificationCenter.h"
#include "platform/SettingsStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QImage>
#include <QProcess>
#include <QThread>

#include <atomic>

namespace {

// Marks that a root exists: claimed in the constructor, released in shutdown(). No service is
// looked up through it.
std::atomic<LibraryServices*> currentRoot = nullptr;

// A batch answer's entries as the sync takes them: server path, bytes.
DesignSyncManager::Files filesOf(QList<SOAPService::BatchEntry> entries)
{
    DesignSyncManager::Files files;
    files.reserve(entries.size());
    // The reference is non-const so that path and bytes can be moved out of each entry instead of
    // copying the image data.
    for (SOAPService::BatchEntry& entry : entries)
        files.append({std::move(entry.path), std::move(entry.data)});
    return files;
}

// Ends the process through qFatal when the application object is missing or the caller is on
// another thread. The object is tested first because its thread is the one compared with.
void requireMainThread(const char* what)
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        qFatal("LibraryServices: %s needs the application object; make it first", what);
    if (QThread::currentThread() != app->thread())
        qFatal("LibraryServices: %s belongs on the main thread", what);
}

} // namespace

LibraryServices::LibraryServices(SettingsStore& settings, NotificationCenter& center)
    : settings_(settings), center_(center)
{
    requireMainThread("the root");
    LibraryServices* expected = nullptr;
    // The exchange succeeds only while the pointer is null, so a root made while another is still
    // up stops here, before it has created a service.
    if (!currentRoot.compare_exchange_strong(expected, this))
        qFatal("LibraryServices: a second root; the process has one");

    appSettings_ = std::make_unique<AppSettings>(settings_);
    backupInfo_ = std::make_unique<BackupInfoStore>();
    soap_ = std::make_unique<SOAPService>(&settings_);
    backup_ = std::make_unique<BackupService>(soap_.get(), backupInfo_.get());
    contentTree_ = std::make_unique<ContentTreeService>();
    contentTree_->setThreadPool(&workers_);
    // The environment takes the raw pointers of the settings, record, SOAP, backup and tree
    // services at this moment; called any earlier, it would capture null for those not yet made.
    designSync_ = std::make_unique<DesignSyncManager>(designSyncEnvironment());
    // Every catalogue the application loads carries the stored search texts,
    // whether or not the synchronisation has started yet.
    DesignSyncManager* sync = designSync_.get();
    // Both providers hold the sync's plain pointer, although the tree is destroyed after the sync;
    // shutdown() therefore empties them before it resets designSync_.
    contentTree_->setStoredSearchTextsProvider([sync] { return sync->searchTextByPath(); });
    contentTree_->setStoredKindTextsProvider([sync] { return sync->kindTextByPath(); });
    // The designs a sync wrote are read for their marks now, not at the
    // next open of a copy of one.
    QObject::connect(sync, &DesignSyncManager::isSyncingChanged, sync, [this](bool syncing) {
        // Only the change to "not syncing" starts a refresh. The task captures its own shared
        // pointer, so the index stays alive until refresh() returns.
        if (!syncing)
            workers_.start([index = catalogueMarks_] { index->refresh(); });
    });
    thumbnailCache_ = std::make_unique<ThumbnailCache>(ThumbnailCache::cacheDirectoryURL(),
                                                       [] { return QDateTime::currentDateTimeUtc(); });
    // Needs thumbnailCache_ and designSync_ in place: the first is captured as a pointer, the
    // second dereferenced.
    thumbnails_ = std::make_unique<ThumbnailManager>(thumbnailEnvironment());
    clearer_ = std::make_unique<LibraryClearer>(clearerEnvironment());
    // The backup service is older than the clearer, so this link back can't be given at
    // construction and has to be cut by hand in shutdown().
    backup_->setLibraryClearer(clearer_.get());
    dataHelper_ = std::make_unique<DataHelper>(soap_.get(), backup_.get(), center_, &workers_);
}

LibraryServices::~LibraryServices()
{
    shutdown();
}

void LibraryServices::shutdown()
{
    // After an explicit shutdown() the destructor comes here again and returns at once, without
    // touching the services already reset.
    if (shutDown_)
        return;
    shutDown_ = true;
    requireMainThread("shutting down");
    // From here on another root may be made.
    LibraryServices* self = this;
    // The exchange needs a variable it may overwrite, hence the copy of `this`; the pointer is
    // cleared only if it still names this root.
    currentRoot.compare_exchange_strong(self, nullptr);

    // No more answers: requests in flight fail as cancelled, and nothing on the
    // network thread starts new work on a pool drained below.
    soap_->shutdown();
    // Catalogue parses, a library folder being deleted, files fetched for a
    // document: finished before anything they use goes.
    workers_.waitForDone();

    // Reverse order of creation. Each service with a pool of its own drains
    // and joins it in its destructor, while the services it uses still exist.
    dataHelper_.reset();
    // The backup service outlives the clearer by a few steps and must not keep a pointer to it.
    backup_->setLibraryClearer(nullptr);
    clearer_.reset();
    thumbnails_.reset();
    thumbnailCache_.reset();
    contentTree_->setStoredSearchTextsProvider({});
    contentTree_->setStoredKindTextsProvider({});
    designSync_.reset();
    contentTree_.reset();
    backup_.reset();
    soap_.reset();
    backupInfo_.reset();
    appSettings_.reset();
    // Whatever the destructors above still queued.
    workers_.waitForDone();
    // Comes after the resets and the last drain, so that settings changed during them are written
    // too.
    settings_.sync();
}

// ---- the wiring --------------------------------------------------------------

DesignSyncManager::Environment LibraryServices::designSyncEnvironment()
{
    using Env = DesignSyncManager::Environment;
    Env env;
    env.settings = &settings_;
    env.notificationCenter = &center_;
    // Looked up at each call, so a folder changed later is seen; having none becomes an empty
    // string.
    env.libraryFolder = [] { return LibraryLocation::backupFolder().value_or(QString()); };
    BackupService* backup = backup_.get();
    // Turns an exception into a value: none means success, a text describes the failure.
    env.createLibraryFolder = [backup]() -> std::optional<QString> {
        try {
            backup->createBackupFolderIfNeeded();
        } catch (...) {
            return describeException(std::current_exception());
        }
        return std::nullopt;
    };
    SOAPService* soap = soap_.get();
    env.downloadBatch = [soap](const QStringList& paths, std::function<void()> received,
                               std::function<void(DesignSyncManager::Files)> arrived,
                               std::function<void(DesignSyncManager::BatchAnswer)> done) {
        // Wraps `arrived`, which takes the sync's own file type, so that it can be given the SOAP
        // service's entries.
        auto handOver = [arrived](QList<SOAPService::BatchEntry> entries) { arrived(filesOf(std::move(entries))); };
        soap->downloadImageDataBatch(0, QLatin1String(SOAPService::standardProductLine), paths, std::move(received),
                                     std::move(handOver))
            .then([done](QFuture<QList<SOAPService::BatchEntry>> future) {
                DesignSyncManager::BatchAnswer answer;
                try {
                    answer.files = filesOf(takeResult(future));
                } catch (...) {
                    answer.files.clear();
                    answer.error = describeException(std::current_exception());
                }
                // Reached after success and failure alike: a continuation that takes the QFuture
                // itself also runs when the request ended in an exception, and the catch above has
                // turned that into an error text with no files.
                done(std::move(answer));
            });
    };
    BackupInfoStore* record = backupInfo_.get();
    // One writer per run: the library folder is looked up and resolved when the run begins.
    env.beginWriting = [record] {
        // Shared by both callbacks below, so the writer lives as long as either of them is kept,
        // and writing and recording use the same folder.
        auto writer = std::make_shared<DesignFileWriter>(*record, LibraryLocation::backupFolder().value_or(QString()));
        DesignSyncManager::Writing writing;
        writing.writeFiles = [writer](const QList<QPair<QString, QByteArray>>& files,
                                      QList<QPair<QString, qint64>>* saved) { return writer->writeFiles(files, saved); };
        writing.recordFiles = [writer](const QList<QPair<QString, qint64>>& saved) { return writer->recordFiles(saved); };
        return writing;
    };
    ContentTreeService* trees = contentTree_.get();
    env.applySearchTexts = [trees](const DesignSyncManager::SearchTextMap& map) { trees->applySearchTexts(map); };
    // Uses the same method as the search texts, with an empty map in their place and the kinds as
    // second argument.
    env.applyKindTexts = [trees](const DesignSyncManager::SearchTextMap& map) { trees->applySearchTexts({}, map); };
    AppSettings* app = appSettings_.get();
    env.requireInitialDesignSync = [app] { return app->requireInitialDesignSync(); };
    env.filterOutArcDesigns = [app] { return app->filterOutArcDesigns(); };
    env.hasCompletedInitialDesignSync = [app] { return app->hasCompletedInitialDesignSync(); };
    env.setHasCompletedInitialDesignSync = [app](bool value) { app->setHasCompletedInitialDesignSync(value); };
    return env;
}

ThumbnailManager::Environment LibraryServices::thumbnailEnvironment()
{
    ThumbnailManager::Environment env;
    env.cache = thumbnailCache_.get();
    // Passed on as an optional, unlike in the sync's and the clearer's environments, where no
    // folder becomes an empty string.
    env.libraryFolder = [] { return LibraryLocation::backupFolder(); };
    SOAPService* soap = soap_.get();
    env.downloadBatch = [soap](const QStringList& paths) {
        return soap->downloadImageDataBatch(SOAPService::catalogueProductID,
                                            QString::fromLatin1(SOAPService::standardProductLine), paths);
    };
    classifyArcTextWith(env, *designSync_);
    AppSettings* app = appSettings_.get();
    env.filterOutArcDesigns = [app] { return app->filterOutArcDesigns(); };
    // Bytes that can't be decoded give a null QImage, not an exception.
    env.decodeImage = [](const QByteArray& bytes) { return QImage::fromData(bytes); };
    return env;
}

void LibraryServices::classifyArcTextWith(ThumbnailManager::Environment& env, DesignSyncManager& sync)
{
    DesignSyncManager* classification = &sync;
    // Held back from the browsers with the designs that bend text: a design
    // that could not be used, which would open onto nothing.
    env.isArcTextDesign = [classification](const QString& id) {
        return classification->designsWithArcText.contains(id) || classification->isUnusable(id);
    };
    // A usable design in neither set gets false both here and from isArcTextDesign, so "not safe"
    // alone doesn't mean that it bends text.
    env.isSafeDesign = [classification](const QString& id) { return classification->safeDesignIDs.contains(id); };
    env.recordArcTextDesign = [classification](const QString& id) {
        // The id enters one set and leaves the other before the save, so the stored classification
        // doesn't list it as both.
        classification->designsWithArcText.insert(id);
        classification->safeDesignIDs.remove(id);
        classification->saveClassification();
    };
    env.documentHasArcText = &DesignClassifier::documentHasArcText;
}

LibraryClearer::Environment LibraryServices::clearerEnvironment()
{
    LibraryClearer::Environment env;
    env.settings = &settings_;
    env.libraryFolder = [] { return LibraryLocation::backupFolder().value_or(QString()); };
    DesignSyncManager* sync = designSync_.get();
    env.resetClassification = [sync] {
        // Both sets are emptied before the one save, so neither survives in what is stored.
        sync->designsWithArcText.clear();
        sync->safeDesignIDs.clear();
        sync->saveClassification();
    };
    AppSettings* app = appSettings_.get();
    env.resetSyncSettings = [app] {
        // The design sync reads these same two settings through its own environment, so it sees
        // the reset at its next look.
        app->setRequireInitialDesignSync(true);
        app->setHasCompletedInitialDesignSync(false);
    };
    env.startProcess = [](const QString& program, const QStringList& arguments) {
        // A detached process keeps running after this application has quit; the result tells
        // whether it was started.
        return QProcess::startDetached(program, arguments);
    };
    env.executable = [] { return QCoreApplication::applicationFilePath(); };
    env.quit = [] { QCoreApplication::quit(); };
    // Tasks started here are waited for in shutdown() before the clearer is destroyed.
    env.pool = &workers_;
    return env;
}

