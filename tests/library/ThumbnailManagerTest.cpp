/*
 * Exercises ThumbnailManager from the moment a category is handed over until its cells hold images
 * or have failed. A typical test fills an Environment with callbacks that read fixture members,
 * calls loadThumbnails, waits with waitIdle and then looks at the cells, the requests sent and the
 * recorded states. One fixture covers arc text filtering with fake documents, another covers
 * batches of up to 50 against a scripted server, and the last test takes its Environment from
 * LibraryServices. The callbacks point into the fixture, so a manager is a local that ends before
 * the fixture does.
 */
#include "SavedDesign.h"
#include "LibraryTestSupport.h"
#include "ThumbnailTestSupport.h"

#include "document/QMRFFile.h"
#include "library/AppSettings.h"
#include "library/DesignSyncManager.h"
#include "library/FutureSupport.h"
#include "library/LibraryLocation.h"
#include "library/LibraryServices.h"
#include "library/ThumbnailCache.h"
#include "library/ThumbnailKeys.h"
#include "library/ThumbnailManager.h"

#include "platform/SettingsStore.h"
#include "platform/NotificationCenter.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace thumbtest;


// MARK: - Filtering

class ThumbnailFilterTest : public ::testing::Test {
protected:
    QTemporaryDir library;
    QSet<QString> arc;
    QSet<QString> safe;
    bool filterSetting = true;
    // Readings run on worker threads and may overlap, so these two counters are atomic. Plain ints
    // are enough for the recording counters because recording is expected on the main thread, and
    // recordsOffMainThread catches a call that breaks this.
    std::atomic<int> documentsRead = 0;
    std::atomic<int> readsOnMainThread = 0;
    int saves = 0;
    int recordsOffMainThread = 0;
    // Readings wait here while `holdReadings` is set.
    std::mutex holdMutex;
    std::condition_variable holdChanged;
    // Shared with the readings under holdMutex. Tests set it before loadThumbnails, when no
    // reading exists yet, and clear it through release().
    bool holdReadings = false;

    ThumbnailManager::Environment environment()
    {
        ThumbnailManager::Environment env;
        // Enough threads that readings held back never starve the loading.
        env.maxThreads = 6;
        // The lambdas capture the fixture and not its values, so a change to arc, safe or
        // filterSetting also reaches a manager that was built earlier.
        env.libraryFolder = [this] { return std::optional<QString>(library.path()); };
        env.isArcTextDesign = [this](const QString& id) { return arc.contains(id); };
        env.isSafeDesign = [this](const QString& id) { return safe.contains(id); };
        // An id moves from safe to arc, so it is never left in both sets. saves counts calls and
        // not new ids, which exposes a design recorded twice.
        env.recordArcTextDesign = [this](const QString& id) {
            recordsOffMainThread += QThread::currentThread() != qApp->thread();
            arc.insert(id);
            safe.remove(id);
            ++saves;
        };
        env.filterOutArcDesigns = [this] { return filterSetting; };
        // Stand-in document: "ARC" marks arc text, "FLAT" none, anything else unreadable.
        env.documentHasArcText = [this](const QByteArray& bytes) -> std::optional<bool> {
            // The thread is noted before the wait, while documentsRead goes up after it, so a held
            // reading does not count as read yet.
            readsOnMainThread += QThread::currentThread() == qApp->thread();
            {
                std::unique_lock lock(holdMutex);
                // The predicate is checked again after each wake-up, so a spurious one cannot let
                // a reading through early. With nothing held, the wait returns at once.
                holdChanged.wait(lock, [this] { return !holdReadings; });
            }
            ++documentsRead;
            if (bytes == "ARC")
                return true;
            if (bytes == "FLAT")
                return false;
            // No value means the document could not be judged. The tests expect such a design to
            // be shown and not to be recorded as arc text.
            return std::nullopt;
        };
        return env;
    }

    void release()
    {
        {
            // Changing the flag under the mutex keeps a reading from missing the wake-up between
            // its check and its sleep. Several readings can be waiting, hence notify_all.
            std::lock_guard lock(holdMutex);
            holdReadings = false;
        }
        holdChanged.notify_all();
    }

    void putDesign(const QString& relative, const QByteArray& bytes)
    {
        writeFile(library.filePath("Layouts/" + relative), bytes);
    }

    static QStringList cells(const ThumbnailManager& manager)
    {
        QStringList out;
        // The path is joined to the name because two cells may share a file name. List order is
        // kept, so comparing the result checks the sorting too.
        for (const auto& item : manager.allThumbnails())
            out << item.relativeCategoryPath + ":" + item.contentFile.name;
        return out;
    }
};

// Loads one category with the filter off and then on. This order matters: the second run records
// Curved as arc text, and from then on it is missing even with the filter off, as the last part
// shows.
TEST_F(ThumbnailFilterTest, LitterAndArcDesignsAreLeftOut)
{
    putDesign("Cards/Curved.qmrf", "ARC");
    putDesign("Cards/Flat.qmrf", "FLAT");
    putDesign("Cards/Broken.qmrf", "garbage");
    putDesign("Cards/KnownSafe.qmrf", "ARC"); // never read: already classified
    arc.insert("Known");
    safe.insert("KnownSafe");
    // The same design under a category path that climbs out of the library:
    // never read, so shown unclassified.
    const ContentCategory cards =
        category("Cards",
                 {"Thumbs.db", "THUMBS.DB", "old thumbs.db copy", ".DS_Store", "Known.qmrf", "NotDownloaded.qmrf",
                  "Flat.qmrf", "Broken.qmrf", "KnownSafe.qmrf", "Curved.qmrf"},
                 {category("../Layouts/Cards", {"Curved.qmrf"})});

    // The Thumbs.db variants and .DS_Store are in neither list; since "old thumbs.db copy" goes
    // too, that name is matched anywhere in the file name and in any case. Known is dropped under
    // both settings because it is already recorded. NotDownloaded has no file to read and stays.
    struct Case {
        bool filterOn;
        // Where names are equal, the parent category's own cell comes first: Cards:Curved stands
        // before ../Layouts/Cards:Curved.
        QStringList shown;
        int documentsRead;
    } cases[] = {
        {false,
         {"Cards:Broken.qmrf", "Cards:Curved.qmrf", "../Layouts/Cards:Curved.qmrf", "Cards:Flat.qmrf",
          "Cards:KnownSafe.qmrf", "Cards:NotDownloaded.qmrf"},
         0},
        {true,
         {"Cards:Broken.qmrf", "../Layouts/Cards:Curved.qmrf", "Cards:Flat.qmrf", "Cards:KnownSafe.qmrf",
          "Cards:NotDownloaded.qmrf"},
         3}, // Flat, Broken and Curved only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filterOn);
        filterSetting = c.filterOn;
        documentsRead = 0;
        ThumbnailManager manager(environment());
        manager.loadThumbnails(cards, ContentType::layouts);
        ASSERT_TRUE(waitIdle(manager));
        EXPECT_EQ(cells(manager), c.shown);
        EXPECT_EQ(documentsRead, c.documentsRead);
    }
    EXPECT_TRUE(arc.contains("Curved"));
    // One save over both runs: Curved is read only in the second, Known was inserted by hand, and
    // Flat and Broken yield nothing to record.
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(readsOnMainThread, 0);
    EXPECT_EQ(recordsOffMainThread, 0);

    // Known now: left out without the setting too.
    filterSetting = false;
    ThumbnailManager manager(environment());
    manager.loadThumbnails(cards, ContentType::layouts);
    ASSERT_TRUE(waitIdle(manager));
    EXPECT_FALSE(cells(manager).contains("Cards:Curved.qmrf"));
}

// Expects two publications. The classified a and d appear at once; when the three readings end,
// the list is published again with b-flat and e-broken sorted in between. c-arc is read as well
// but ends up in the arc set instead.
TEST_F(ThumbnailFilterTest, UnclassifiedDesignsJoinTheListOnceRead)
{
    putDesign("Cards/b-flat.qmrf", "FLAT");
    putDesign("Cards/c-arc.qmrf", "ARC");
    putDesign("Cards/e-broken.qmrf", "garbage");
    safe += {"a", "d"};
    ThumbnailManager::Environment env = environment();
    env.cache = nullptr;
    env.downloadBatch = {}; // nothing fetched: every cell ends failed
    ThumbnailManager manager(env);
    QList<QStringList> published;
    // Without a receiver object the connection is direct, so the lambda runs inside the signal and
    // copies the list as it stands at that moment.
    QObject::connect(&manager, &ThumbnailManager::thumbnailsReset, [&] { published.append(cells(manager)); });

    // Has to be set before loading starts, or a quick reading could change the list before the
    // first publication is checked.
    holdReadings = true;
    manager.loadThumbnails(category("Cards", {"e-broken.qmrf", "d.qmrf", "c-arc.qmrf", "b-flat.qmrf", "a.qmrf"}),
                           ContentType::layouts);
    // The classified designs are shown at once, without waiting for the reading.
    ASSERT_EQ(published.size(), 1);
    EXPECT_EQ(published[0], QStringList({"Cards:a.qmrf", "Cards:d.qmrf"}));
    EXPECT_TRUE(manager.isBusy());
    ASSERT_TRUE(spinUntil([&] {
        // Both shown cells have run their course; the reading still waits.
        const auto& items = manager.allThumbnails();
        return std::all_of(items.begin(), items.end(), [](const ThumbnailItem& i) { return i.hasFailedLoading; });
    }));
    EXPECT_TRUE(manager.isBusy()) << "not idle while designs are read";

    release();
    ASSERT_TRUE(waitIdle(manager));
    ASSERT_EQ(published.size(), 2);
    EXPECT_EQ(published[1], QStringList({"Cards:a.qmrf", "Cards:b-flat.qmrf", "Cards:d.qmrf", "Cards:e-broken.qmrf"}));
    EXPECT_EQ(arc, QSet<QString>{"c-arc"});
    EXPECT_EQ(saves, 1);
    for (const auto& item : manager.allThumbnails())
        EXPECT_TRUE(item.hasFailedLoading) << "every cell of the new list was loaded: " << item.contentFile.name.toStdString();
    EXPECT_EQ(readsOnMainThread, 0);
}

// Asks for a second list while the readings of the first are held. Each call publishes once, and
// the late verdicts cause no third reset, yet the arc text found in Old is still recorded.
TEST_F(ThumbnailFilterTest, ReadingForAReplacedListIsRecordedButNotShown)
{
    putDesign("Old/flat.qmrf", "FLAT");
    putDesign("Old/arc.qmrf", "ARC");
    ThumbnailManager::Environment env = environment();
    env.downloadBatch = {};
    ThumbnailManager manager(env);
    int resets = 0;
    QObject::connect(&manager, &ThumbnailManager::thumbnailsReset, [&] { ++resets; });

    holdReadings = true;
    manager.loadThumbnails(category("Old", {"flat.qmrf", "arc.qmrf"}), ContentType::layouts);
    // Classified beforehand, so New needs no reading and the ones released below all belong to
    // Old.
    safe.insert("new");
    manager.loadThumbnails(category("New", {"new.qmrf"}), ContentType::layouts);
    release();
    ASSERT_TRUE(waitIdle(manager));
    EXPECT_EQ(resets, 2);
    EXPECT_EQ(cells(manager), QStringList{"New:new.qmrf"});
    EXPECT_TRUE(arc.contains("arc")) << "what was learnt is kept";
}

TEST_F(ThumbnailFilterTest, LoadThumbnailsPublishesSortedLoadingCells)
{
    arc.insert("zArc");
    safe += {"b", "B", "a10", "a9"};
    ThumbnailManager::Environment env = environment();
    env.cache = nullptr;
    env.downloadBatch = {}; // nothing fetched: every cell ends failed
    ThumbnailManager manager(env);
    int resets = 0;
    // Checked inside the signal because the cells may have moved on afterwards. A receiver must
    // find them loading, with neither an image nor a failure.
    QObject::connect(&manager, &ThumbnailManager::thumbnailsReset, [&] {
        ++resets;
        for (const auto& item : manager.allThumbnails()) {
            EXPECT_TRUE(item.isLoading);
            EXPECT_FALSE(item.hasFailedLoading);
            EXPECT_TRUE(item.image.isNull());
        }
    });
    const ContentCategory root =
        category("Cards", {"b.qmrf", "Thumbs.db", "zArc.qmrf"}, {category("Cards/Sub", {"B.qmrf", "a10.qmrf", "a9.qmrf"})});
    manager.loadThumbnails(root, ContentType::layouts);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(manager.currentCategoryPathKey(), "Layouts_Cards");
    // Names from both categories are merged in character order: B comes before a, and a10 before
    // a9 because 1 sorts before 9. The order is neither case-blind nor numeric, so the parent's b
    // comes last.
    EXPECT_EQ(names(manager.allThumbnails()), QStringList({"B.qmrf", "a10.qmrf", "a9.qmrf", "b.qmrf"}));
    EXPECT_EQ(manager.allThumbnails()[0].relativeCategoryPath, "Cards/Sub");
    EXPECT_EQ(manager.allThumbnails()[3].relativeCategoryPath, "Cards");

    ASSERT_TRUE(waitIdle(manager));
    EXPECT_EQ(resets, 1);
    for (const auto& item : manager.allThumbnails())
        EXPECT_TRUE(item.hasFailedLoading);
    EXPECT_EQ(thumbtest::cellsNotFailed(manager), 0);
}

// MARK: - Batches against a scripted server

class ThumbnailBatchTest : public ::testing::Test {
protected:
    QTemporaryDir library;
    QTemporaryDir states;
    QDateTime now = QDateTime(QDate(2025, 6, 1), QTime(9, 0), Qt::UTC);
    // The initialiser calls makeCache(), which reads the path of states, so states must stay
    // declared above. The clock lambda looks up now on each call.
    std::unique_ptr<ThumbnailCache> cache = makeCache();
    ScriptedServer server;
    bool hasLibrary = true;

    std::unique_ptr<ThumbnailCache> makeCache()
    {
        return std::make_unique<ThumbnailCache>(states.path(), [this] { return now; });
    }

    ThumbnailManager::Environment environment()
    {
        ThumbnailManager::Environment env;
        // The manager gets a bare pointer, so it must be gone before cache is replaced or the
        // fixture ends.
        env.cache = cache.get();
        env.libraryFolder = [this] {
            return hasLibrary ? std::optional<QString>(library.path()) : std::nullopt;
        };
        env.downloadBatch = server.downloader();
        env.filterOutArcDesigns = [] { return false; };
        env.decodeImage = [](const QByteArray& bytes) { return QImage::fromData(bytes); };
        return env;
    }

    // A Layouts category "C" of `count` designs, all available on the server.
    ContentCategory serve(int count, const QString& path = "C", const QString& prefix = "Design")
    {
        const QStringList designs = designNames(count, prefix);
        // Pictures are made from the index alone. A pixel therefore tells which position an image
        // belongs to, but F0050 and S0050 share the same bytes.
        for (int i = 0; i < designs.size(); ++i)
            server.files.insert("Layouts/" + path + "/" + ThumbnailKeys::thumbnailName(designs[i]), pngBytes(i));
        return category(path, designs);
    }

    static int withImage(const ThumbnailManager& m)
    {
        int n = 0;
        // All three conditions count: a cell that is loading again or has failed is left out even
        // if it still carries an image.
        for (const auto& item : m.allThumbnails())
            n += item.hasImage() && !item.isLoading && !item.hasFailedLoading;
        return n;
    }
};

// 70 designs make batches of 50 and 20, and both requests fail. The first failure does not end the
// run, and each batch records its failed cells in one go, giving two state writes and not 70.
TEST_F(ThumbnailBatchTest, FailedRequestFailsTheBatchAndWritesStatesOnce)
{
    const ContentCategory c = serve(70);
    server.failRequests = true;
    ThumbnailManager manager(environment());
    // The capture has to span waitIdle, since the messages are printed while the batches run.
    testing::internal::CaptureStdout();
    manager.loadThumbnails(c, ContentType::layouts);
    ASSERT_TRUE(waitIdle(manager));
    const std::string out = testing::internal::GetCapturedStdout();
    // Why it failed is said, once per request.
    const std::string reason =
        describeException(std::make_exception_ptr(URLError(URLError::Code::cannotConnectToHost))).toStdString();
    EXPECT_NE(out.find("ThumbnailManager: ❌ Batch request for 50 thumbnails failed: " + reason), std::string::npos) << out;
    EXPECT_NE(out.find("ThumbnailManager: ❌ Batch request for 20 thumbnails failed: " + reason), std::string::npos) << out;
    ASSERT_EQ(server.requests.size(), 2) << "the next batch is still requested";
    EXPECT_EQ(server.requests[0].size(), 50);
    EXPECT_EQ(server.requests[1].size(), 20);
    EXPECT_EQ(thumbtest::cellsNotFailed(manager), 0);
    EXPECT_EQ(cache->writeCount(), 2) << "one state write per failed batch";
    EXPECT_FALSE(cache->shouldLoad("Layouts/C/Design0000.jpg"));
}

// Lets batch 0-49 of the first category finish, switches while 50-99 is unanswered, then lets that
// answer arrive. The late batch still reports batchApplied(50, 100), but it may not change a cell,
// and its run stops there.
TEST_F(ThumbnailBatchTest, CategorySwitchMidBatchDropsStaleResults)
{
    // The new category is shorter than the stale batch's positions, or long
    // enough that other files sit at them.
    for (int secondCount : {30, 120}) {
        SCOPED_TRACE(secondCount);
        server.requests.clear();
        cache = makeCache();
        // The previous pass saved the first 50 images of First here. If they were still on disk,
        // those cells would need no request, and the waits for held answers below would not be
        // met.
        QDir(library.filePath("Thumbnails")).removeRecursively();
        const ContentCategory first = serve(120, "First", "F");
        const ContentCategory second = serve(secondCount, QStringLiteral("Second%1").arg(secondCount), "S");
        server.holdAnswers = true;
        ThumbnailManager manager(environment());
        QList<QPair<int, int>> applied;
        QObject::connect(&manager, &ThumbnailManager::batchApplied, [&](int s, int e) { applied.append({s, e}); });
        manager.loadThumbnails(first, ContentType::layouts);

        ASSERT_TRUE(spinUntil([&] { return server.heldCount() == 1; }));
        server.releaseOne(); // batch 0-49 of the first category
        // heldCount was 1 before the release too, so it is the request count that proves batch
        // 50-99 has been sent.
        ASSERT_TRUE(spinUntil([&] { return server.heldCount() == 1 && server.requests.size() == 2; }));
        EXPECT_EQ(server.requests[1].first(), "Layouts/First/F0050.jpg");

        // The second batch is at the web request when the browser switches.
        manager.loadThumbnails(second, ContentType::layouts);
        ASSERT_TRUE(spinUntil([&] { return server.heldCount() == 2; }));
        EXPECT_EQ(server.requests[2].size(), std::min(secondCount, 50));
        server.releaseOne(); // the stale answer
        // The signal marks the point where the stale answer has been dealt with. Checking the
        // cells any earlier would prove nothing.
        ASSERT_TRUE(spinUntil([&] { return applied.contains(qMakePair(50, 100)); }));
        for (int i = 0; i < manager.allThumbnails().size(); ++i) {
            const auto& item = manager.allThumbnails()[i];
            EXPECT_TRUE(item.isLoading && !item.hasImage()) << "cell " << i << " touched by a stale result";
        }
        // The paths loaded by batch 0-49 of First are gone too, because the switch starts the set
        // afresh.
        EXPECT_TRUE(manager.loadedPaths().isEmpty());

        server.holdAnswers = false;
        server.releaseOne();
        ASSERT_TRUE(waitIdle(manager));

        // The division rounds up to whole batches. 30 cells add 79 / 50 = 1 request, making 3 in
        // all; 120 cells add 169 / 50 = 3, making 5. The leading 2 were sent for First.
        EXPECT_EQ(server.requests.size(), 2 + (secondCount + 49) / 50) << "the first run ends, 100-119 is never asked";
        ASSERT_EQ(manager.allThumbnails().size(), secondCount);
        for (int i = 0; i < secondCount; ++i) {
            const auto& item = manager.allThumbnails()[i];
            EXPECT_EQ(item.contentFile.name, QStringLiteral("S%1.qmrf").arg(i, 4, 10, QLatin1Char('0')));
            ASSERT_TRUE(item.hasImage());
            // Proves the picture matches the cell's index. Telling First from Second is the task
            // of the check right after the stale answer, since both categories use the same bytes
            // per index.
            EXPECT_EQ(item.image.pixel(0, 0), QImage::fromData(pngBytes(i)).pixel(0, 0)) << "image of its own file";
        }
        EXPECT_EQ(manager.loadedPaths().size(), secondCount);
        for (const QString& key : manager.loadedPaths())
            EXPECT_TRUE(key.startsWith("Second")) << key.toStdString();
    }
}

// 60 designs take two requests, 50 and 10, and the count must stay at 2 through both later loads.
// The first repeat is checked before waitIdle, so the images have to survive the reset itself and
// not merely be loaded again.
TEST_F(ThumbnailBatchTest, ShowingTheSameCategoryAgainShowsEveryImage)
{
    const ContentCategory c = serve(60);
    ThumbnailManager manager(environment());
    manager.loadThumbnails(c, ContentType::layouts);
    ASSERT_TRUE(waitIdle(manager));
    ASSERT_EQ(withImage(manager), 60);

    manager.loadThumbnails(c, ContentType::layouts);
    EXPECT_EQ(withImage(manager), 60) << "images already applied stay on screen";
    ASSERT_TRUE(waitIdle(manager));
    EXPECT_EQ(withImage(manager), 60);
    EXPECT_EQ(server.requests.size(), 2);

    // The same category read anew (new file ids) loads from memory, no request.
    const ContentCategory reread = category("C", designNames(60));
    manager.loadThumbnails(reread, ContentType::layouts);
    ASSERT_TRUE(waitIdle(manager));
    EXPECT_EQ(withImage(manager), 60);
    EXPECT_EQ(server.requests.size(), 2);
}

// Design0001 is missing from the first answer, so its cell fails and the failure is recorded.
// reloadThumbnail asks for it regardless, puts the cell back to loading before it returns and
// requests that one path alone. Success removes the entry, which leaves an empty object in the
// state file.
TEST_F(ThumbnailBatchTest, ReloadRequestsAHeldBackThumbnailAgain)
{
    const ContentCategory c = serve(3);
    server.leftOut.insert("Layouts/C/Design0001.jpg");
    ThumbnailManager manager(environment());
    manager.loadThumbnails(c, ContentType::layouts);
    ASSERT_TRUE(waitIdle(manager));
    ASSERT_TRUE(manager.allThumbnails()[1].hasFailedLoading);
    EXPECT_EQ(thumbtest::cellsNotFailed(manager), 2);

    server.leftOut.clear();
    manager.reloadThumbnail(1, ContentType::layouts);
    EXPECT_TRUE(manager.allThumbnails()[1].isLoading);
    EXPECT_FALSE(manager.allThumbnails()[1].hasFailedLoading);
    ASSERT_TRUE(waitIdle(manager));
    ASSERT_EQ(server.requests.size(), 2);
    EXPECT_EQ(server.requests[1], QStringList{"Layouts/C/Design0001.jpg"}) << "only the cell not yet loaded";
    EXPECT_TRUE(manager.allThumbnails()[1].hasImage());
    EXPECT_TRUE(cache->shouldLoad("Layouts/C/Design0001.jpg"));
    QFile stateFile(cache->stateFilePath());
    ASSERT_TRUE(stateFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QJsonDocument::fromJson(stateFile.readAll()).object().isEmpty()) << "success is recorded";

    // Out of range: nothing happens.
    manager.reloadThumbnail(-1, ContentType::layouts);
    // Three cells have positions 0 to 2, so -1 and 3 lie just beyond either end.
    manager.reloadThumbnail(3, ContentType::layouts);
    EXPECT_FALSE(manager.isBusy());
}

// Design0000 has an unreadable file on disk and a recorded failure, while Design0001 has a good
// file. Only the first is requested, despite its failed state, and the answer overwrites the
// damaged file.
TEST_F(ThumbnailBatchTest, DamagedDiskFileIsFetchedEvenWhileHeldBack)
{
    const ContentCategory c = serve(2);
    // The text is twelve characters long, which gives the 12 bytes in the expected message.
    writeFile(library.filePath("Thumbnails/Layouts/C/Design0000.jpg"), "twelve bytes");
    writeFile(library.filePath("Thumbnails/Layouts/C/Design0001.jpg"), pngBytes(1));
    cache->markFailed("Layouts/C/Design0000.jpg");
    ThumbnailManager manager(environment());
    testing::internal::CaptureStdout();
    manager.loadThumbnails(c, ContentType::layouts);
    ASSERT_TRUE(waitIdle(manager));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("🖼️ ThumbnailManager: ❌ Failed to create NSImage from disk data for 'Design0000.jpg' - data size: 12 bytes"),
              std::string::npos)
        << out;
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests[0], QStringList{"Layouts/C/Design0000.jpg"});
    EXPECT_EQ(withImage(manager), 2);
    QFile repaired(library.filePath("Thumbnails/Layouts/C/Design0000.jpg"));
    ASSERT_TRUE(repaired.open(QIODevice::ReadOnly));
    EXPECT_EQ(repaired.readAll(), pngBytes(0));
}

// Showing does not depend on saving. Without a folder the images still reach the cells and the
// memory cache, and saving prints a message instead. The library directory itself exists, so the
// test can check that no Thumbnails folder was created in it.
TEST_F(ThumbnailBatchTest, WithoutLibraryFolderImagesAreShownButNotSaved)
{
    const ContentCategory c = serve(2);
    hasLibrary = false;
    ThumbnailManager manager(environment());
    testing::internal::CaptureStdout();
    manager.loadThumbnails(c, ContentType::layouts);
    ASSERT_TRUE(waitIdle(manager));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(withImage(manager), 2);
    EXPECT_NE(out.find("💾 ThumbnailManager: ❌ No backup folder URL available for saving 'Layouts/C/Design0001.jpg'"),
              std::string::npos)
        << out;
    EXPECT_FALSE(QDir(library.filePath("Thumbnails")).exists());
    EXPECT_TRUE(cache->cachedImage("Layouts/C/Design0001.jpg"));
}

// The cells sort to Bad, Same, Same, but the answer begins with a path that was not requested.
// Matching by position would shift the entries by one and give Bad the picture of Other. The bytes
// for Bad cannot be decoded, so its cell fails, no file is written and the key is held back.
TEST_F(ThumbnailBatchTest, AnswersAreMatchedByPathAndDuplicatesShareOne)
{
    // Two cells of one batch with the same thumbnail key, and an answer
    // carrying a path nobody asked for.
    ContentCategory c = category("C", {"Same.qmrf", "Same.qmrf", "Bad.qmrf"});
    server.files.insert("Layouts/C/Same.jpg", pngBytes(3));
    server.files.insert("Layouts/C/Bad.jpg", "not an image");
    ThumbnailManager::Environment env = environment();
    env.downloadBatch = [this](const QStringList& paths) {
        server.requests.append(paths);
        QList<SOAPService::BatchEntry> entries{{"Layouts/C/Other.jpg", pngBytes(9)}};
        // Every requested path gets an entry, so Same.jpg is answered twice with equal bytes.
        for (const QString& p : paths)
            entries.append({p, server.files.value(p)});
        return readyFuture(entries);
    };
    ThumbnailManager manager(env);
    manager.loadThumbnails(c, ContentType::layouts);
    ASSERT_TRUE(waitIdle(manager));
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests[0], QStringList({"Layouts/C/Bad.jpg", "Layouts/C/Same.jpg", "Layouts/C/Same.jpg"}));
    const auto& items = manager.allThumbnails();
    EXPECT_TRUE(items[0].hasFailedLoading) << "undecodable answer";
    EXPECT_TRUE(items[1].hasImage());
    EXPECT_TRUE(items[2].hasImage());
    EXPECT_FALSE(cache->shouldLoad("Layouts/C/Bad.jpg"));
    EXPECT_FALSE(QFile::exists(library.filePath("Thumbnails/Layouts/C/Bad.jpg")));
    EXPECT_FALSE(QFile::exists(library.filePath("Thumbnails/Layouts/C/Other.jpg")));
    EXPECT_TRUE(QFile::exists(library.filePath("Thumbnails/Layouts/C/Same.jpg")));
}

// The prefix has to stand at the very start and in lower case, so a leading my_, a leading dot or
// capitals keep a file. A matching directory goes with its contents, although inner.png itself
// lacks the prefix.
TEST(ThumbnailTemporaryFiles, OnlyEntriesWithThePrefixAreRemoved)
{
    QTemporaryDir tmp;
    writeFile(tmp.filePath("tqy_thumbnail_a.png"), "a");
    writeFile(tmp.filePath("my_tqy_thumbnail_b.png"), "b");
    writeFile(tmp.filePath("tqy_thumbnail_dir/inner.png"), "c");
    writeFile(tmp.filePath(".tqy_thumbnail_hidden"), "d");
    writeFile(tmp.filePath("TQY_THUMBNAIL_upper.png"), "e");
    ThumbnailManager::removeTemporaryThumbnailFiles(tmp.path());
    // Hidden is needed to list the dot file. Sorting by name puts the dot before T and T before m.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({".tqy_thumbnail_hidden", "TQY_THUMBNAIL_upper.png", "my_tqy_thumbnail_b.png"}));
    ThumbnailManager::removeTemporaryThumbnailFiles(tmp.filePath("missing")); // silently nothing
}

// MARK: - The shared services

TEST(ThumbnailDefaultEnvironment, DownloadedArcDesignIsRecordedAndStored)
{
    const auto library = LibraryLocation::backupFolder();
    ASSERT_TRUE(library);
    // Curly and Straight differ only in the second number, 30.0 against 0.0. BentPicture also has
    // 30.0 but a different first number and stays in the grid, so the reading depends on both.
    writeFile(*library + "/Layouts/Cards/Kids/Curly.qmrf", savedDesign({{8, 30.0}}));
    writeFile(*library + "/Layouts/Cards/Kids/Straight.qmrf", savedDesign({{8, 0.0}}));
    // A bent graphic is arc text to the synchronisation's scan, not to the grid.
    writeFile(*library + "/Layouts/Cards/Kids/BentPicture.qmrf", savedDesign({{512, 30.0}}));
    NotificationCenter center;
    LibraryServices services(SettingsStore::standard(), center);
    services.appSettings().setFilterOutArcDesigns(true);
    DesignSyncManager& sync = services.designSync();
    // A classification may be left over in the settings. If Curly were already known as arc text,
    // it would be left out without being read, and the test would pass without trying the reading.
    for (const char* id : {"Curly", "Straight", "BentPicture"}) {
        sync.safeDesignIDs.remove(id);
        sync.designsWithArcText.remove(id);
    }

    // The root's wiring, without the web service: only the list matters here.
    ThumbnailManager::Environment env = services.thumbnailEnvironment();
    env.downloadBatch = {};
    ThumbnailManager manager(env);
    const ContentCategory kids = category("Cards/Kids", {"Straight.qmrf", "Curly.qmrf", "BentPicture.qmrf"});
    manager.loadThumbnails(kids, ContentType::layouts);
    ASSERT_TRUE(waitIdle(manager));
    EXPECT_EQ(names(manager.allThumbnails()), QStringList({"BentPicture.qmrf", "Straight.qmrf"}));
    EXPECT_TRUE(sync.designsWithArcText.contains("Curly"));
    EXPECT_FALSE(sync.designsWithArcText.contains("Straight")) << "nothing is recorded for a design without arc text";
    // The set is updated before the settings are known to be written, so the test waits for the
    // save before reading the store back.
    sync.waitForClassificationSaved();
    EXPECT_TRUE(SettingsStore::standard().stringListValue("arcTextDesignIDs").contains("Curly"));

    // Known now: left out without the setting too.
    services.appSettings().setFilterOutArcDesigns(false);
    manager.loadThumbnails(kids, ContentType::layouts);
    ASSERT_TRUE(waitIdle(manager));
    EXPECT_EQ(names(manager.allThumbnails()), QStringList({"BentPicture.qmrf", "Straight.qmrf"}));
    services.appSettings().setFilterOutArcDesigns(true);
}
