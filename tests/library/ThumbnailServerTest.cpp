// Thumbnail batches against the in-process content server, through the real
// web service client.
#include "ThumbnailTestSupport.h"

#include "ContentServer.h"
#include "library/SOAPService.h"
#include "library/ThumbnailCache.h"
#include "library/ThumbnailKeys.h"
#include "library/ThumbnailManager.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace thumbtest;

namespace {

// Three separate folders keep the roles apart: served is what the server offers, library receives
// the downloaded images, and states holds the record of failures. A test can therefore drop the
// memory cache or the server and see what the disk alone still provides.
class ThumbnailServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(served.isValid() && library.isValid() && states.isValid());
        server = std::make_unique<ContentServer>(served.path());
        // Port 0 lets the system pick a free port, so the endpoint can only be asked for after
        // listen() has succeeded.
        ASSERT_TRUE(server->listen(0));
        soap.setEndpoint(server->endpoint());
        soap.setTransferTimeout(std::chrono::milliseconds(5000));
    }

    // A Layouts category "C" with `count` designs whose thumbnails the server holds.
    ContentCategory serveCategory(int count)
    {
        const QStringList designs = designNames(count);
        for (int i = 0; i < count; ++i) {
            const QString path = served.filePath("Layouts/C/" + ThumbnailKeys::thumbnailName(designs[i]));
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile f(path);
            // EXPECT is used because ASSERT returns without a value and does not compile in a
            // function with a result. The file is closed when f goes out of scope, before a
            // request can ask for it.
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(pngBytes(i));
        }
        return category("C", designs);
    }

    // Handing out a pointer lets a test end one manager and start another in the same body, the
    // way a restart would. The manager keeps a bare pointer to the current cache and must be
    // destroyed before that cache is replaced.
    std::unique_ptr<ThumbnailManager> makeManager()
    {
        ThumbnailManager::Environment env;
        env.cache = cache.get();
        env.libraryFolder = [this] { return std::optional<QString>(library.path()); };
        env.downloadBatch = [this](const QStringList& paths) {
            return soap.downloadImageDataBatch(SOAPService::catalogueProductID,
                                               QLatin1String(SOAPService::standardProductLine), paths);
        };
        env.filterOutArcDesigns = [] { return false; };
        env.decodeImage = [](const QByteArray& bytes) { return QImage::fromData(bytes); };
        return std::make_unique<ThumbnailManager>(env);
    }

    QList<ContentServer::Request> batchRequests() const
    {
        QList<ContentServer::Request> batches;
        for (const auto& r : server->requests()) {
            // Other operations are skipped, so an index counts batches only. The result is a copy
            // and outlives clearRequests().
            if (r.operation == QLatin1String("DownloadImageDataMAC2"))
                batches.append(r);
        }
        return batches;
    }

    void omit(const QSet<QString>& paths)
    {
        // Starts from default faults and replaces the earlier set, so a call also ends an HTTP
        // fault set before.
        ContentServer::Faults faults;
        faults.omitPaths = paths;
        server->setFaults(faults);
    }

    static int loadedCount(const ThumbnailManager& m)
    {
        int n = 0;
        for (const auto& item : m.allThumbnails())
            n += item.hasImage() && !item.isLoading && !item.hasFailedLoading;
        return n;
    }

    QTemporaryDir served;
    QTemporaryDir library;
    QTemporaryDir states;
    QDateTime now = QDateTime(QDate(2025, 6, 1), QTime(9, 0), Qt::UTC);
    // Must stay below states, whose path the initialiser reads. The lambda looks up now on each
    // call, so tests move time by assigning to it.
    std::unique_ptr<ThumbnailCache> cache =
        std::make_unique<ThumbnailCache>(states.path(), [this] { return now; });
    std::unique_ptr<ContentServer> server;
    SOAPService soap;
};

} // namespace

TEST_F(ThumbnailServerTest, BatchesOfFiftyFillTheDiskCacheAndASecondRunAsksNothing)
{
    const ContentCategory c = serveCategory(120);
    {
        auto manager = makeManager();
        QList<QPair<int, int>> applied;
        QObject::connect(manager.get(), &ThumbnailManager::batchApplied, [&](int s, int e) { applied.append({s, e}); });
        manager->loadThumbnails(c, ContentType::layouts);
        ASSERT_TRUE(waitIdle(*manager));
        EXPECT_EQ(loadedCount(*manager), 120);
        // The second number is exclusive: 120 designs give two full batches, and the last one
        // takes the remaining 20.
        EXPECT_EQ(applied, (QList<QPair<int, int>>{{0, 50}, {50, 100}, {100, 120}}));
    }
    const auto batches = batchRequests();
    ASSERT_EQ(batches.size(), 3);
    EXPECT_EQ(batches[0].paths.size(), 50);
    EXPECT_EQ(batches[1].paths.size(), 50);
    EXPECT_EQ(batches[2].paths.size(), 20);
    EXPECT_EQ(batches[0].paths.first(), "Layouts/C/Design0000.jpg");
    EXPECT_EQ(batches[2].paths.last(), "Layouts/C/Design0119.jpg");
    EXPECT_EQ(batches[0].productID, "5706");
    EXPECT_EQ(batches[0].productLine, "TQY2022MAC");
    // Steps of 17 give 0, 17, 34, 51, 68, 85, 102 and 119, which samples all three batches and
    // ends on the very last design.
    for (int i = 0; i < 120; i += 17) {
        QFile cached(library.filePath(QStringLiteral("Thumbnails/Layouts/C/Design%1.jpg").arg(i, 4, 10, QLatin1Char('0'))));
        ASSERT_TRUE(cached.open(QIODevice::ReadOnly)) << i;
        EXPECT_EQ(cached.readAll(), pngBytes(i)) << "the bytes as served";
    }
    EXPECT_EQ(cache->writeCount(), 0) << "nothing failed, nothing to record";

    // A later run of the application: empty memory, same disk.
    server->clearRequests();
    cache = std::make_unique<ThumbnailCache>(states.path(), [this] { return now; });
    auto again = makeManager();
    again->loadThumbnails(c, ContentType::layouts);
    ASSERT_TRUE(waitIdle(*again));
    EXPECT_EQ(loadedCount(*again), 120);
    // Counts every operation and not only batches, so the second run must not contact the server
    // at all.
    EXPECT_EQ(server->requestCount(), 0);
}

// Follows one failure through three stages: recorded when the answer lacks the path, repeated
// while the service is down, and cleared by a success after a restart. In each later stage the
// other four cells must cause no request.
TEST_F(ThumbnailServerTest, FailedThumbnailsAreAskedForAgainWhenShownAgainAndAtTheNextStart)
{
    const ContentCategory c = serveCategory(5);
    const QString missing = "Layouts/C/Design0003.jpg";
    const QDateTime failedAt = now;
    auto manager = makeManager();
    {
        // One path left out of the answer: only its cell fails, and the
        // failure is kept in the state file with its time.
        omit({missing});
        manager->loadThumbnails(c, ContentType::layouts);
        ASSERT_TRUE(waitIdle(*manager));
        EXPECT_TRUE(manager->allThumbnails()[3].hasFailedLoading);
        EXPECT_EQ(loadedCount(*manager), 4);
        QFile stateFile(cache->stateFilePath());
        ASSERT_TRUE(stateFile.open(QIODevice::ReadOnly));
        const QJsonObject stored = QJsonDocument::fromJson(stateFile.readAll()).object();
        // Entries are keyed by thumbnail path, and the four successes leave none behind.
        ASSERT_EQ(stored.keys(), QStringList{missing});
        EXPECT_EQ(stored.value(missing).toObject().value("type").toString(), "failed");
        EXPECT_DOUBLE_EQ(stored.value(missing).toObject().value("timestamp").toDouble(),
                         ThumbnailLoadingState::referenceSeconds(failedAt));
    }

    // The service goes down; the category is shown again a minute later:
    // the failed cell is asked for again (and fails again), the others stay.
    ContentServer::Faults down;
    down.httpStatus = 503;
    server->setFaults(down);
    now = failedAt.addSecs(60);
    server->clearRequests();
    manager->loadThumbnails(c, ContentType::layouts);
    ASSERT_TRUE(waitIdle(*manager));
    ASSERT_EQ(batchRequests().size(), 1);
    EXPECT_EQ(batchRequests()[0].paths, QStringList{missing});
    EXPECT_TRUE(manager->allThumbnails()[3].hasFailedLoading);
    EXPECT_EQ(loadedCount(*manager), 4);

    // With the service back, the next start (memory and disk images of that
    // cell lost, the failure minutes old in the file) asks for it once more.
    server->setFaults({});
    now = failedAt.addSecs(120);
    server->clearRequests();
    // The manager goes first because it still points at the cache replaced on the next line.
    manager.reset();
    cache = std::make_unique<ThumbnailCache>(states.path(), [this] { return now; });
    // The new cache can know this only from the state file. Without this check, the request below
    // would not show that a remembered failure is tried again.
    ASSERT_EQ(cache->state(missing).type, ThumbnailLoadingState::StateType::failed);
    auto next = makeManager();
    next->loadThumbnails(c, ContentType::layouts);
    ASSERT_TRUE(waitIdle(*next));
    ASSERT_EQ(batchRequests().size(), 1);
    EXPECT_EQ(batchRequests()[0].paths, QStringList{missing});
    // Four images come from the library folder and one from the single request.
    EXPECT_EQ(loadedCount(*next), 5);
    EXPECT_TRUE(cache->shouldLoad(missing)) << "the success forgets the failure";
}

TEST_F(ThumbnailServerTest, UnreachableServiceFailsEachBatchOnce)
{
    const ContentCategory c = serveCategory(60);
    // The client keeps the old endpoint, so its connections fail. server is null from here on,
    // which rules out batchRequests().
    server.reset(); // nothing listens any more
    auto manager = makeManager();
    manager->loadThumbnails(c, ContentType::layouts);
    ASSERT_TRUE(waitIdle(*manager));
    EXPECT_EQ(thumbtest::cellsNotFailed(*manager), 0);
    // 60 cells make batches of 50 and 10, hence two writes.
    EXPECT_EQ(cache->writeCount(), 2) << "one state write per batch, not one per cell";
    EXPECT_FALSE(cache->shouldLoad("Layouts/C/Design0059.jpg"));
}
