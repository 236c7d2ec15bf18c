// The first-run synchronisation against the content server, through the real
// web service client, library folder and catalogue service.
#include "LibraryTestSupport.h"
#include "SampleCatalogue.h"

#include "library/BackupInfo.h"
#include "library/ContentTreeService.h"
#include "library/DesignSyncManager.h"
#include "library/LibraryServices.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsStore.h"

#include <QProcess>
#include <QTest>
#include <QTimer>

namespace {

// Runs the synchroniser through its real services against a content server that hands out a
// generated sample catalogue. Each test writes the catalogue, starts a manager built from
// environment(), and spins the event loop until the completion notification has been counted. It
// then compares the server's request log, the manager's sets and the files on disk with what was
// generated. Settings, the completion flag and the notification count belong to the fixture, so a
// second manager in one test finds what the first left, as a later start would.
class DesignSyncEndToEnd : public LibraryTest {
protected:
    QTemporaryDir settingsFolder;
    SettingsStore settings{settingsFolder.filePath(QStringLiteral("settings.conf"))};
    // Stands in for the persisted completion mark. The environment's getter and setter both use
    // it, so it carries over from one manager to the next within a test.
    bool completed = false;
    QList<std::chrono::milliseconds> pauses;
    ContentTreeService trees;
    // The real wiring of the synchroniser, over this test's settings.
    // The root's notifications come here, never to the process's default centre.
    NotificationCenter center;
    // Built after the base set-up and dropped before the base tear-down, because its client is
    // pointed at the base's server.
    std::unique_ptr<LibraryServices> services;
    int notifications = 0;
    int onDefaultCenter = 0;
    QObject context;

    void SetUp() override
    {
        LibraryTest::SetUp();
        services = std::make_unique<LibraryServices>(settings, center);
        services->soap().setEndpoint(server->endpoint());
        center.addObserver(QLatin1String(DesignSyncManager::completedNotificationName), &context,
                           [this](const Notification&) { ++notifications; });
        NotificationCenter::defaultCenter().addObserver(QLatin1String(DesignSyncManager::completedNotificationName),
                                                        &context, [this](const Notification&) { ++onDefaultCenter; });
    }

    // The check on the default centre comes last in each test, so a completion posted there at any
    // time during the test is caught.
    void TearDown() override
    {
        EXPECT_EQ(onDefaultCenter, 0);
        services.reset();
        LibraryTest::TearDown();
    }

    // Keeps the real download and writing hooks and replaces only what a test must steer or
    // observe: the settings, the decisions at start, the completion mark, the search text receiver
    // and the pause.
    DesignSyncManager::Environment environment()
    {
        DesignSyncManager::Environment env = services->designSyncEnvironment();
        env.settings = &settings;
        env.applySearchTexts = [this](const DesignSyncManager::SearchTextMap& map) { trees.applySearchTexts(map); };
        env.requireInitialDesignSync = [] { return true; };
        env.filterOutArcDesigns = [] { return true; };
        env.hasCompletedInitialDesignSync = [this] { return completed; };
        env.setHasCompletedInitialDesignSync = [this](bool v) { completed = v; };
        // Records the length asked for but continues on the next turn of the event loop, so
        // retries cost no real time. With ctx as the timer's context, the continuation is dropped
        // if that object is destroyed first.
        env.pause = [this](std::chrono::milliseconds ms, QObject* ctx, std::function<void()> then) {
            pauses.append(ms);
            QTimer::singleShot(0, ctx, std::move(then));
        };
        return env;
    }

    // Gives the number of paths in each design download request, in the order of the server's log.
    // Other operations are skipped, and a retried batch appears once per attempt.
    QList<int> batchSizes() const
    {
        QList<int> sizes;
        for (const ContentServer::Request& r : server->requests()) {
            if (r.operation == QLatin1String("DownloadImageDataMAC2"))
                sizes.append(int(r.paths.size()));
        }
        return sizes;
    }
};

TEST_F(DesignSyncEndToEnd, StartUpDownloadsClassifiesAndIndexesTheCatalogue)
{
    SampleCatalogue::Options options;
    options.designs = 1234;
    options.payloadBytes = 256;
    const SampleCatalogue::Catalogue catalogue = SampleCatalogue::write(served.path(), options);
    ASSERT_EQ(catalogue.designs.size(), 1234);

    // The start-up sequence: required files, then the Layouts catalogue.
    BackupService& backup = services->backup();
    ASSERT_FALSE(backup.checkRequiredFiles());
    awaitFuture(backup.downloadRequiredFiles());
    DesignSyncManager manager(environment());
    trees.setStoredSearchTextsProvider([&manager] { return manager.searchTextByPath(); });
    awaitFuture(trees.loadContentTree(ContentType::layouts));
    const QList<DesignReference> designs = trees.allDesignFiles();
    // List equality includes the order, which the later checks rely on when they pick designs by
    // index.
    ASSERT_EQ(designs, catalogue.designs);

    // The requests for the required files and the catalogue must go from the log first, since the
    // loop below checks the product fields of every request left in it.
    server->clearRequests();
    manager.beginInitialSyncIfNeeded(designs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifications == 1; }, 60000));

    QList<int> sizes = batchSizes(); // sent side by side: in any order
    std::sort(sizes.begin(), sizes.end());
    // 1234 designs in batches of at most 500 make 500 + 500 + 234; sorting puts the short batch
    // first.
    EXPECT_EQ(sizes, (QList<int>{234, 500, 500}));
    for (const ContentServer::Request& r : server->requests()) {
        EXPECT_EQ(r.productID, QStringLiteral("0"));
        EXPECT_EQ(r.productLine, QStringLiteral("TQY2022MAC"));
    }
    EXPECT_TRUE(completed);
    // A pause follows a failed attempt, so an empty list shows that each batch succeeded the first
    // time.
    EXPECT_TRUE(pauses.isEmpty());
    EXPECT_EQ(manager.designsWithArcText, catalogue.arcTextDesignIDs);
    // A design left unclassified would be in neither set and make the sum fall short of 1234.
    EXPECT_EQ(manager.designsWithArcText.size() + manager.safeDesignIDs.size(), 1234);
    manager.waitForClassificationSaved(); // the sets are written off the main thread
    const QStringList storedArc = settings.stringListValue(QLatin1String(DesignSyncManager::arcTextDesignIDsKey));
    EXPECT_EQ(QSet<QString>(storedArc.begin(), storedArc.end()), catalogue.arcTextDesignIDs);

    // Search texts come back decoded ("&", not "&amp;") and reach the catalogue.
    EXPECT_EQ(manager.searchTextByPath(), catalogue.searchTexts);
    // The map file is written on a later turn than the completion notification, so its existence
    // has to be waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(manager.searchTextMapURL()); }, 5000));
    const ContentFile& first = trees.categories()->first().contentFiles.first();
    ASSERT_TRUE(first.searchText.has_value());
    EXPECT_EQ(*first.searchText, catalogue.searchTexts.value(designs.first().path));
    EXPECT_TRUE(first.searchText->contains(QLatin1String(" & ")));

    // Every design is in the library folder, byte for byte, and recorded.
    for (int i : {0, 617, 1233}) {
        // One design from each batch: index 0 lies in 0 to 499, 617 in 500 to 999, and 1233 is the
        // last of the short batch.
        EXPECT_EQ(readAll(libraryFile(QStringLiteral("Layouts/") + designs[i].path)),
                  readAll(served.filePath(QStringLiteral("Layouts/") + designs[i].path)));
    }
    const auto record = BackupInfo::decode(readAll(BackupInfoStore::recordPath(library)));
    ASSERT_TRUE(record.has_value());
    EXPECT_TRUE(record->files.contains(QStringLiteral("Layouts/") + designs[1233].path));
}

TEST_F(DesignSyncEndToEnd, ServerFailuresAreRetriedAtTheNextStart)
{
    SampleCatalogue::Options options;
    options.designs = 30;
    options.payloadBytes = 64;
    options.requiredFiles = false;
    const SampleCatalogue::Catalogue catalogue = SampleCatalogue::write(served.path(), options);
    setFaults([](ContentServer::Faults& f) { f.httpStatus = 500; });
    {
        DesignSyncManager manager(environment());
        manager.beginInitialSyncIfNeeded(catalogue.designs);
        // The notification marks the end of a run, failed or not; the completion flag tells the
        // two apart.
        ASSERT_TRUE(QTest::qWaitFor([&] { return notifications == 1; }, 30000));
        // All 30 designs fit in one batch, so the three entries are three attempts at the same
        // batch.
        EXPECT_EQ(batchSizes(), (QList<int>{30, 30, 30}));
        // The third failure is followed by a pause too, which is why there are as many pauses as
        // attempts.
        EXPECT_EQ(pauses.size(), 3);
        EXPECT_FALSE(completed);
        EXPECT_TRUE(manager.safeDesignIDs.isEmpty());
    }

    setFaults([](ContentServer::Faults&) {});
    server->clearRequests();
    // A fresh manager plays the next start. It syncs because the flag is still false, and the
    // shared count goes on from 1 to 2.
    DesignSyncManager next(environment());
    next.beginInitialSyncIfNeeded(catalogue.designs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifications == 2; }, 30000));
    EXPECT_EQ(batchSizes(), (QList<int>{30}));
    EXPECT_TRUE(completed);
    EXPECT_EQ(next.designsWithArcText, catalogue.arcTextDesignIDs);
}

TEST_F(DesignSyncEndToEnd, ASyncRemovesWhatARunCutShortLeftBehind)
{
    SampleCatalogue::Options options;
    options.designs = 12;
    options.payloadBytes = 64;
    options.requiredFiles = false;
    const SampleCatalogue::Catalogue catalogue = SampleCatalogue::write(served.path(), options);
    const QString designFolder = QFileInfo(QStringLiteral("Layouts/") + catalogue.designs[0].path).path();

    // Process ids: one that has ended, one still running, and this one.
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    ASSERT_TRUE(ended.waitForStarted());
    // The id has to be read while the process is known to QProcess, which reports 0 once it has
    // finished.
    const qint64 gone = ended.processId();
    ASSERT_TRUE(ended.waitForFinished());
    QProcess running;
    // Sleeps for 60 seconds, longer than the 30 allowed for the sync below, so the process is
    // still alive whenever the clean-up looks.
    running.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(running.waitForStarted());
    const qint64 alive = running.processId();
    const qint64 self = QCoreApplication::applicationPid();
    // Builds a partial file's name from process id and number: process 4242 with number 3 gives
    // ".4242-3.part".
    const auto part = [](qint64 process, int number) { return QStringLiteral(".%1-%2.part").arg(process).arg(number); };

    // Files of writers that cannot finish them: a process gone, or this one
    // with a number no writer of it holds.
    const QStringList leftovers{designFolder + QLatin1Char('/') + part(gone, 3), part(gone, 4),
                                QStringLiteral("Thumbnails/") + part(self, 987654321)};
    // Another process may be writing its file now; the rest are not a writer's.
    const QStringList others{designFolder + QLatin1Char('/') + part(alive, 5), QStringLiteral("Layouts/.notes.part"),
                             QStringLiteral("Layouts/x-1.part"), QStringLiteral("Layouts/") + part(gone, 6) + ".bak",
                             QStringLiteral(".0-1.part"), QStringLiteral("Layouts/Mine/kept.qmrf")};
    // Each file holds its own relative path, so the later comparison also notices content that
    // ended up under another name.
    for (const QString& relative : leftovers + others)
        writeFile(libraryFile(relative), "half a file: " + relative.toUtf8());
    // Nothing outside the library is touched, whether beside it or behind a link.
    QTemporaryDir elsewhere;
    // Both outside files carry the name of an ended process's partial file, so only their location
    // can spare them.
    const QString besideLibrary = productFolder + QLatin1Char('/') + part(gone, 7);
    const QString behindLink = elsewhere.filePath(part(gone, 8));
    writeFile(besideLibrary, "beside");
    writeFile(behindLink, "behind a link");
    // The link sits inside a folder the clean-up covers; following it would reach the file behind
    // it and delete it.
    ASSERT_TRUE(QFile::link(elsewhere.path(), libraryFile(QStringLiteral("Layouts/Linked"))));

    DesignSyncManager manager(environment());
    manager.beginInitialSyncIfNeeded(catalogue.designs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifications == 1; }, 30000));
    // Must come after the wait: ended any earlier, this process would turn its partial file into a
    // leftover.
    running.kill();
    running.waitForFinished();
    EXPECT_TRUE(completed);

    for (const QString& relative : leftovers)
        EXPECT_FALSE(QFile::exists(libraryFile(relative))) << qPrintable(relative);
    // Near misses must survive unchanged: a name without process and number, one without the
    // leading dot, one ending in ".bak", one with process id 0, and an ordinary design file.
    for (const QString& relative : others)
        EXPECT_EQ(readAll(libraryFile(relative)), "half a file: " + relative.toUtf8()) << qPrintable(relative);
    EXPECT_EQ(readAll(besideLibrary), "beside");
    EXPECT_EQ(readAll(behindLink), "behind a link");
    // The clean-up shares these folders with the run's own downloads, so every design is checked
    // to have arrived whole.
    for (const DesignReference& design : catalogue.designs) {
        EXPECT_EQ(readAll(libraryFile(QStringLiteral("Layouts/") + design.path)),
                  readAll(served.filePath(QStringLiteral("Layouts/") + design.path)));
    }
}

} // namespace
