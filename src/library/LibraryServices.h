#pragma once

#include "library/CatalogueMarksIndex.h"
#include "library/DesignSyncManager.h"
#include "library/LibraryClearer.h"
#include "library/ThumbnailManager.h"

#include <QThreadPool>

#include <memory>

class AppSettings;
class BackupInfoStore;
class BackupService;
class ContentTreeService;
class DataHelper;
class NotificationCenter;
class SOAPService;
class SettingsStore;
class ThumbnailCache;

// The composition root of the content library: the one place that creates
// the library's shared services, wires them to each other and takes them down.
//
// The application root (app/AppServices) makes one after the Q*Application, on
// the main thread, and destroys it before the application object; one at a
// time per process. Code reaches a service through the root it was given
// (root.soap()). Services never reach each other through a global: each gets
// what it needs from the root, as pointers or as its Environment of callbacks. Tests build their own instances, or a root of their
// own when they want the real wiring.
//
// The services post their notifications on the centre the root is given,
// never on a global one.
//
// Made in this order, each from those before it, and destroyed in the reverse
// order: settings and notification centre (given), AppSettings, BackupInfoStore, SOAPService,
// BackupService, ContentTreeService, DesignSyncManager, ThumbnailCache,
// ThumbnailManager, LibraryClearer, DataHelper.
class LibraryServices {
public:
    // `settings` is the store of the library's settings (the user's standard
    // store in the application); `center` carries the services'
    // notifications (the application root's). Both must outlive the root.
    LibraryServices(SettingsStore& settings, NotificationCenter& center);
    // shutdown().
    ~LibraryServices();
    LibraryServices(const LibraryServices&) = delete;
    LibraryServices& operator=(const LibraryServices&) = delete;


    SettingsStore& settings() const { return settings_; }
    NotificationCenter& notificationCenter() const { return center_; }
    AppSettings& appSettings() const { return *appSettings_; }
    BackupInfoStore& backupInfo() const { return *backupInfo_; }
    SOAPService& soap() const { return *soap_; }
    BackupService& backup() const { return *backup_; }
    ContentTreeService& contentTree() const { return *contentTree_; }
    DesignSyncManager& designSync() const { return *designSync_; }
    ThumbnailCache& thumbnailCache() const { return *thumbnailCache_; }
    ThumbnailManager& thumbnails() const { return *thumbnails_; }
    LibraryClearer& clearer() const { return *clearer_; }
    DataHelper& dataHelper() const { return *dataHelper_; }

    // Short library tasks without a pool of their own (catalogue parsing,
    // clearing the library folder, files fetched for a document). Drained and
    // joined at shutdown; work for a later subsystem that uses the library's
    // services and has no pool of its own goes here too.
    QThreadPool& workers() { return workers_; }
    // What tells each catalogue calendar (and any design of the folders
    // asked) apart, made again at the end of each sync; asked off the main
    // thread. Shared: a lookup under way keeps it.
    const std::shared_ptr<CatalogueMarksIndex>& catalogueMarks() const { return catalogueMarks_; }

    // The wiring of the real services, as given to the root's own instances;
    // for a tool or test that changes one callback and builds an instance of
    // its own. The callbacks use this root's services: they must not outlive it.
    DesignSyncManager::Environment designSyncEnvironment();
    ThumbnailManager::Environment thumbnailEnvironment();
    // The arc-text classification of `sync` as the thumbnail grid uses it:
    // known designs looked up there, newly found ones recorded and saved.
    static void classifyArcTextWith(ThumbnailManager::Environment& env, DesignSyncManager& sync);
    LibraryClearer::Environment clearerEnvironment();

    // Takes the services down: stops the network thread (requests in flight
    // fail as cancelled), drains and joins every pool so that pending writes
    // finish, destroys the services in reverse order and writes the settings.
    // Main thread; runs once, the destructor calls it. After it the accessors
    // above must not be used.
    void shutdown();

private:
    SettingsStore& settings_;
    NotificationCenter& center_;
    // Declared first, destroyed last: the services' tasks may still hold it.
    QThreadPool workers_;
    std::shared_ptr<CatalogueMarksIndex> catalogueMarks_ = std::make_shared<CatalogueMarksIndex>();
    std::unique_ptr<AppSettings> appSettings_;
    std::unique_ptr<BackupInfoStore> backupInfo_;
    std::unique_ptr<SOAPService> soap_;
    std::unique_ptr<BackupService> backup_;
    std::unique_ptr<ContentTreeService> contentTree_;
    std::unique_ptr<DesignSyncManager> designSync_;
    std::unique_ptr<ThumbnailCache> thumbnailCache_;
    std::unique_ptr<ThumbnailManager> thumbnails_;
    std::unique_ptr<LibraryClearer> clearer_;
    std::unique_ptr<DataHelper> dataHelper_;
    bool shutDown_ = false;
};
