/*
 * Exercises ThumbnailCache through its calls: which keys it lets a caller load, what reaches
 * thumbnailCache.json, and how images are kept within a byte budget. The fixture gives each test a
 * fresh temporary folder and a clock moved by hand. A second make() over the same folder plays a
 * restart, so what the new cache knows of a key can only have come from the file. The tests
 * without the fixture cover a cache with no folder at all and the one LibraryServices builds on
 * the real caches folder.
 */
#include "library/ThumbnailCache.h"

#include "library/LibraryServices.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsStore.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Type = ThumbnailLoadingState::StateType;

// A clock the test moves by hand.
struct FakeClock {
    QDateTime now = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
    // The lambda holds a pointer to this object, so a later change of now reaches a cache already
    // built. The FakeClock must therefore stay in place for as long as a cache uses it.
    ThumbnailCache::Clock function()
    {
        return [this] { return now; };
    }
};

class ThumbnailCacheTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    FakeClock clock;

    std::unique_ptr<ThumbnailCache> make() { return std::make_unique<ThumbnailCache>(dir.path(), clock.function()); }

    QString statePath() const { return dir.filePath("thumbnailCache.json"); }

    // A failed ASSERT_TRUE leaves only this helper, and the calling test runs on. The file is
    // closed on return, so the bytes are on disk before the test builds its cache.
    void writeStateFile(const QByteArray& bytes)
    {
        QFile f(statePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // A file that cannot be opened or parsed gives an empty object, just as one holding {} does.
    QJsonObject readStateFile() const
    {
        QFile f(statePath());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(f.readAll()).object();
    }
};

} // namespace

TEST_F(ThumbnailCacheTest, StatesReadFromTheFileDecideWhetherToLoad)
{
    // Written by hand because the cache itself stores no "loading" entry, as LoadingIsNeverStored
    // shows.
    writeStateFile(R"({"L/a.jpg":{"type":"pending"},"L/b.jpg":{"type":"loading"},)"
                   R"("L/c.jpg":{"type":"loaded","timestamp":12.5}})");
    auto cache = make();
    struct Case {
        const char* key;
        bool expected;
    } cases[] = {
        {"L/never-seen.jpg", true},
        {"L/a.jpg", true},
        // An earlier run stopped while loading: that load is over, so ask again.
        {"L/b.jpg", true},
        // Timestamp ignored for a type that carries none.
        {"L/c.jpg", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cache->shouldLoad(c.key), c.expected) << c.key;
    EXPECT_EQ(cache->state("L/b.jpg").type, Type::pending);
    EXPECT_EQ(cache->state("L/c.jpg").type, Type::loaded);
}

TEST_F(ThumbnailCacheTest, FailedKeyIsHeldBackForMoreThanAnHour)
{
    auto cache = make();
    const QDateTime failedAt = clock.now;
    cache->markFailed("Layouts/X/a.jpg");
    // The hold must be exceeded, not just reached: at 3600 seconds the key is still held, at 3601
    // it loads. An age of -10, as after the clock was set back, counts as held too.
    struct Case {
        qint64 secondsLater;
        bool expected;
    } cases[] = {{-10, false}, {0, false}, {3599, false}, {3600, false}, {3601, true}};
    for (const auto& c : cases) {
        clock.now = failedAt.addSecs(c.secondsLater);
        EXPECT_EQ(cache->shouldLoad("Layouts/X/a.jpg"), c.expected) << c.secondsLater;
    }
}

TEST_F(ThumbnailCacheTest, FailureSurvivesARestartWithItsTime)
{
    // The quarter second gives the timestamp a fraction, so storing whole seconds would fail the
    // comparisons below.
    clock.now = clock.now.addMSecs(250);
    // This cache is gone at the end of the statement, so the file is all that carries the failure
    // on.
    make()->markFailed("Layouts/X/a.jpg");
    const QJsonObject member = readStateFile().value("Layouts/X/a.jpg").toObject();
    EXPECT_EQ(member.value("type").toString(), "failed");
    EXPECT_DOUBLE_EQ(member.value("timestamp").toDouble(), ThumbnailLoadingState::referenceSeconds(clock.now));

    auto restarted = make();
    EXPECT_EQ(restarted->state("Layouts/X/a.jpg"),
              ThumbnailLoadingState::failed(ThumbnailLoadingState::referenceSeconds(clock.now)));
    EXPECT_FALSE(restarted->shouldLoad("Layouts/X/a.jpg"));
}

TEST_F(ThumbnailCacheTest, ReferenceDateIsTheStartOf2001)
{
    EXPECT_DOUBLE_EQ(ThumbnailLoadingState::referenceSeconds(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC)), 0.0);
    // One day and half a second: 86400 + 0.5, so milliseconds survive as a fraction.
    EXPECT_DOUBLE_EQ(ThumbnailLoadingState::referenceSeconds(QDateTime(QDate(2001, 1, 2), QTime(0, 0, 0, 500), Qt::UTC)),
                     86400.5);
}

TEST_F(ThumbnailCacheTest, MalformedFilesAreRejectedWhole)
{
    // The first two tables pair a valid entry for a with a bad one for b: an unknown type, then a
    // failure without its timestamp. One bad member must discard the good one as well.
    const char* files[] = {
        R"({"a":{"type":"failed","timestamp":1.0},"b":{"type":"broken"}})",
        R"({"a":{"type":"failed","timestamp":1.0},"b":{"type":"failed"}})",
        R"({"a":{"type":"failed","timestamp":"1.0"}})",
        R"({"a":{"timestamp":1.0}})",
        R"({"a":"failed"})",
        R"(["a"])",
        "not json",
    };
    for (const char* bytes : files) {
        writeStateFile(bytes);
        auto cache = make();
        EXPECT_TRUE(cache->shouldLoad("a")) << bytes;
        // This is the telling check. A timestamp of 1.0 lies in 2001, far more than an hour before
        // the fixture's 2025 clock, so shouldLoad would be true even if the failure had been
        // accepted.
        EXPECT_EQ(cache->state("a").type, Type::pending) << bytes;
        // The file stays until the next change overwrites it with the table.
        cache->markFailed("c");
        const QJsonObject stored = readStateFile();
        EXPECT_EQ(stored.keys(), QStringList{"c"}) << bytes;
    }
}

TEST_F(ThumbnailCacheTest, LoadingIsNeverStored)
{
    auto cache = make();
    cache->markFailed("k");
    // Marking the failed key as loading takes its entry out of the file, so a run that ends during
    // the load leaves nothing to hold the key back in the next one.
    cache->markLoading("k");
    EXPECT_FALSE(cache->shouldLoad("k"));
    EXPECT_FALSE(readStateFile().contains("k"));
    EXPECT_TRUE(make()->shouldLoad("k"));
}

TEST_F(ThumbnailCacheTest, SuccessAndClearForgetAFailure)
{
    auto cache = make();
    cache->markFailed("a");
    cache->markFailed("b");
    cache->markLoaded("a");
    cache->clearState("b");
    EXPECT_TRUE(cache->shouldLoad("a"));
    EXPECT_TRUE(cache->shouldLoad("b"));
    EXPECT_TRUE(readStateFile().isEmpty());
    EXPECT_TRUE(make()->shouldLoad("a"));
}

TEST_F(ThumbnailCacheTest, BatchOutcomeWritesTheFileOnceAndOnlyOnChange)
{
    auto cache = make();
    QStringList failed;
    for (int i = 0; i < 50; ++i)
        failed << QStringLiteral("Layouts/C/%1.jpg").arg(i);
    // Fifty failures cost one write, and the key that succeeded gets no entry, which leaves 50
    // members.
    cache->recordBatch(failed, {"Layouts/C/ok.jpg"});
    EXPECT_EQ(cache->writeCount(), 1);
    EXPECT_EQ(readStateFile().size(), 50);

    // Successes of keys that were never held back change nothing on disk.
    cache->recordBatch({}, {"Layouts/C/x.jpg", "Layouts/C/y.jpg"});
    cache->markLoading("Layouts/C/z.jpg");
    EXPECT_EQ(cache->writeCount(), 1);

    // Ten of the failed keys now succeed, so the table does change: 50 - 10 = 40 entries, in one
    // more write.
    cache->recordBatch({}, failed.mid(0, 10));
    EXPECT_EQ(cache->writeCount(), 2);
    EXPECT_EQ(readStateFile().size(), 40);
}

TEST_F(ThumbnailCacheTest, FailedStateWritesAreLogged)
{
    // A folder where the state file belongs: every write fails.
    ASSERT_TRUE(QDir(dir.path()).mkpath("thumbnailCache.json"));
    auto cache = make();
    // Capturing has to begin before markFailed, since the failed write is reported on standard
    // output during that call.
    testing::internal::CaptureStdout();
    cache->markFailed("Layouts/X/a.jpg");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ThumbnailCache: ❌ Failed to save '" + statePath().toStdString() + "'"), std::string::npos) << out;
    // Only writes that succeed are counted.
    EXPECT_EQ(cache->writeCount(), 0);
    EXPECT_FALSE(cache->shouldLoad("Layouts/X/a.jpg")) << "the state holds for the run";
}

TEST(ThumbnailCacheImages, StayWithinTheBudgetForgettingTheLeastRecentlyUsed)
{
    // The seed picks the hue in steps of 40, so seeds 1 to 5 give different colours and one pixel
    // is enough to tell which image came back.
    const auto image = [](int seed) {
        QImage i(10, 10, QImage::Format_RGB32); // 400 bytes
        i.fill(QColor::fromHsv(seed * 40, 200, 200));
        return i;
    };
    // A budget of 1200 bytes holds exactly three of these 400-byte images.
    ThumbnailCache cache(std::nullopt, [] { return QDateTime::currentDateTimeUtc(); }, 1200);
    cache.storeImage(image(1), "a");
    cache.storeImage(image(2), "b");
    cache.storeImage(image(3), "c");
    EXPECT_EQ(cache.imageBytes(), 1200);
    // Looking an image up counts as using it. The order from oldest becomes b, c, a, so storing d
    // pushes out b rather than a.
    ASSERT_TRUE(cache.cachedImage("a")); // now the most recently used
    cache.storeImage(image(4), "d");
    EXPECT_FALSE(cache.cachedImage("b")) << "the least recently used goes first";
    for (const char* kept : {"a", "c", "d"})
        EXPECT_TRUE(cache.cachedImage(kept)) << kept;
    EXPECT_EQ(cache.cachedImage("d")->pixel(0, 0), image(4).pixel(0, 0));
    EXPECT_EQ(cache.imageBytes(), 1200);

    // An image larger than the whole budget is not kept, and displaces nothing.
    cache.storeImage(QImage(100, 100, QImage::Format_RGB32), "huge");
    EXPECT_FALSE(cache.cachedImage("huge"));
    EXPECT_EQ(cache.imageBytes(), 1200);
    // Storing a key again replaces its image.
    cache.storeImage(image(5), "a");
    // The old 400 bytes leave the total as the new ones enter, so it stays at 1200.
    EXPECT_EQ(cache.cachedImage("a")->pixel(0, 0), image(5).pixel(0, 0));
    EXPECT_EQ(cache.imageBytes(), 1200);
}

TEST(ThumbnailCacheWithoutFolder, WorksInMemoryAlone)
{
    QDateTime now = QDateTime::currentDateTimeUtc();
    // The clock captures now by reference, so the assignment below moves the cache's time as well.
    ThumbnailCache cache(std::nullopt, [&] { return now; });
    cache.markFailed("k");
    EXPECT_FALSE(cache.shouldLoad("k"));
    now = now.addSecs(3601);
    EXPECT_TRUE(cache.shouldLoad("k"));
    EXPECT_EQ(cache.writeCount(), 0);
    EXPECT_TRUE(cache.stateFilePath().isEmpty());

    QImage image(2, 2, QImage::Format_RGB32);
    // A recorded failure for k says nothing about its image: the two are kept apart under the same
    // key.
    EXPECT_FALSE(cache.cachedImage("k"));
    cache.storeImage(image, "k");
    ASSERT_TRUE(cache.cachedImage("k"));
    EXPECT_EQ(cache.cachedImage("k")->size(), QSize(2, 2));
}

TEST(ThumbnailCacheShared, KeepsItsFileUnderTheCachesFolder)
{
    const auto folder = ThumbnailCache::cacheDirectoryURL();
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->endsWith("/com.tallowby.tqy2025mac/ThumbnailCache")) << folder->toStdString();
    // The folder is there once its path has been asked for.
    EXPECT_TRUE(QDir(*folder).exists());
    NotificationCenter center;
    LibraryServices services(SettingsStore::standard(), center);
    EXPECT_EQ(services.thumbnailCache().stateFilePath(), QDir(*folder).filePath("thumbnailCache.json"));
}
