/*
 * Exercises AsyncArtwork, which renders pictures on a thread pool and shows the result on the main
 * thread. Most tests request pictures by key with a render that blocks at a Gate, so the test
 * decides in which order renders finish. finish() opens a gate, waits until the pool thread is
 * idle and then runs the event loop, because a result is shown only once the main thread has
 * processed it. The tests then look at the key and image shown, the pending state, the change
 * notifications and the number of renders started. The fixture's pool and cache are shared by the
 * items of a test, which is what lets them share work.
 */
#include "ArtworkTestSupport.h"
#include "artwork/AsyncArtwork.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

// A render that finishes only when the test opens its gate.
struct Gate {
    // One permit lets one render through; a permit released before the render gets here is kept
    // for it.
    QSemaphore open;
    QSemaphore done;
    // Atomic because pool threads count up while the test's thread reads it.
    std::atomic<int> started = 0;
};

AsyncArtwork::Render gated(const std::shared_ptr<Gate>& gate, QColor colour)
{
    // The render holds the gate by shared pointer, so the semaphores outlive the test's own
    // reference if the render is still running.
    return [gate, colour] {
        ++gate->started;
        gate->open.acquire();
        QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
        image.fill(colour);
        // Released before the raster is returned, so `done` alone does not mean that the result
        // has been handed over; finish() therefore also waits for the thread to become idle.
        gate->done.release();
        return ArtworkRaster{image, 0, std::nullopt};
    };
}

class AsyncArtworkTest : public ::testing::Test {
protected:
    // A blocked render occupies a thread for as long as its gate is shut. With a single thread, a
    // later request could not start before an earlier one ended, and no test could finish them out
    // of order.
    AsyncArtworkTest() { pool.setMaxThreadCount(4); }
    // Members are destroyed in reverse order, the cache before the pool, so running renders have
    // to end while both still exist.
    ~AsyncArtworkTest() override { pool.waitForDone(); }

    // Lets `gate`'s render finish and its result reach the main thread;
    // `stillBlocked` other renders keep waiting at their gates.
    void finish(Gate& gate, int stillBlocked = 0)
    {
        gate.open.release();
        gate.done.acquire();
        // Its pool thread has posted the result once it is no longer active.
        ASSERT_TRUE(QTest::qWaitFor([&] { return pool.activeThreadCount() <= stillBlocked; }, 30000));
        // The wait above may return as soon as its condition holds, without running the event loop
        // again, so the posted result is delivered here.
        QCoreApplication::processEvents();
    }

    QThreadPool pool;
    ArtworkCache cache;
};

TEST_F(AsyncArtworkTest, AnOlderRenderFinishingLastDoesNotReplaceANewerOne)
{
    AsyncArtwork artwork(&pool, cache);
    QSignalSpy changes(&artwork, &AsyncArtwork::shownChanged);
    auto red = std::make_shared<Gate>();
    auto blue = std::make_shared<Gate>();
    artwork.request(QStringLiteral("red"), gated(red, Qt::red));
    artwork.request(QStringLiteral("blue"), gated(blue, Qt::blue));

    // finish() is not used here because what matters is that blue is on screen before red is let
    // go.
    blue->open.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return artwork.shownKey() == QStringLiteral("blue"); }, 30000));
    finish(*red);

    EXPECT_EQ(artwork.shownKey(), QStringLiteral("blue"));
    EXPECT_EQ(artwork.shown().image.pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_FALSE(artwork.isPending());
    // One change, for blue: the late red result was neither shown nor announced.
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(AsyncArtworkTest, AnOlderRenderFinishingFirstIsNotShownEither)
{
    AsyncArtwork artwork(&pool, cache);
    auto red = std::make_shared<Gate>();
    auto blue = std::make_shared<Gate>();
    artwork.request(QStringLiteral("red"), gated(red, Qt::red));
    artwork.request(QStringLiteral("blue"), gated(blue, Qt::blue));
    // Blue still holds its thread at its own gate, hence the 1; waiting for no active threads
    // would time out.
    finish(*red, 1);
    EXPECT_FALSE(artwork.hasShown());
    EXPECT_TRUE(artwork.isPending());
    finish(*blue);
    EXPECT_EQ(artwork.shownKey(), QStringLiteral("blue"));
}

TEST_F(AsyncArtworkTest, EachWantedPictureIsRenderedOnce)
{
    AsyncArtwork artwork(&pool, cache);
    auto red = std::make_shared<Gate>();
    auto blue = std::make_shared<Gate>();
    artwork.request(QStringLiteral("red"), gated(red, Qt::red));
    artwork.request(QStringLiteral("blue"), gated(blue, Qt::blue));
    // Back to red while its render still runs: that render's result is wanted again.
    artwork.request(QStringLiteral("red"), gated(red, Qt::red));
    finish(*blue, 1);
    EXPECT_FALSE(artwork.hasShown());
    finish(*red);
    EXPECT_EQ(artwork.shownKey(), QStringLiteral("red"));
    artwork.request(QStringLiteral("red"), gated(red, Qt::red));
    pool.waitForDone();
    // Still one, although red was requested three times: first, again while its render was
    // running, and once more when it was already shown.
    EXPECT_EQ(red->started, 1);
    EXPECT_EQ(blue->started, 1);
}

TEST_F(AsyncArtworkTest, ItemsWantingTheSamePictureShareOneRender)
{
    // Many copies of one shape on a page: one render, every copy shown, one
    // that went meanwhile left out; another pool renders on its own.
    std::vector<std::unique_ptr<AsyncArtwork>> items;
    for (int i = 0; i < 50; ++i)
        items.push_back(std::make_unique<AsyncArtwork>(&pool, cache));
    auto red = std::make_shared<Gate>();
    for (const auto& item : items)
        item->request(QStringLiteral("red"), gated(red, Qt::red));
    QThreadPool otherPool;
    // Same key and same cache as the others, but a different pool, so it must not wait for their
    // render. Declared after its pool, it is destroyed before it.
    AsyncArtwork elsewhere(&otherPool, cache);
    auto otherRed = std::make_shared<Gate>();
    elsewhere.request(QStringLiteral("red"), gated(otherRed, Qt::red));
    // Destroyed while it still waits for the shared render, so delivery has to skip it and still
    // reach the other 49.
    items[7].reset();

    finish(*red);
    EXPECT_EQ(red->started, 1);
    for (const auto& item : items) {
        if (!item)
            continue;
        EXPECT_EQ(item->shownKey(), QStringLiteral("red"));
        EXPECT_EQ(item->shown().image.pixelColor(0, 0), QColor(Qt::red));
        EXPECT_FALSE(item->isPending());
    }
    // finish() watches the fixture's pool only, so this result is awaited through the item's own
    // key.
    otherRed->open.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return elsewhere.shownKey() == QStringLiteral("red"); }, 30000));
    EXPECT_EQ(otherRed->started, 1);

    // Once delivered, a new request renders again (the cache would answer before it in a paint).
    auto again = std::make_shared<Gate>();
    AsyncArtwork later(&pool, cache);
    later.request(QStringLiteral("red"), gated(again, Qt::red));
    finish(*again);
    EXPECT_EQ(later.shownKey(), QStringLiteral("red"));
    EXPECT_EQ(again->started, 1);
}

TEST_F(AsyncArtworkTest, ResultForAnItemGoneMeanwhileIsDropped)
{
    auto artwork = std::make_unique<AsyncArtwork>(&pool, cache);
    auto red = std::make_shared<Gate>();
    artwork->request(QStringLiteral("red"), gated(red, Qt::red));
    artwork.reset();
    finish(*red); // must not reach the deleted item
    SUCCEED();
}

TEST_F(AsyncArtworkTest, PaintsAfterTheRenderAndAtOnceFromTheCache)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("shape.pdf"));
    writeRectanglePdf(file, QSizeF(10, 10), QRectF(0, 0, 10, 10));
    const ShapeAttributes red{Qt::red, Qt::blue, 2};
    // Each call paints on a fresh transparent canvas, so the returned pixels show what this one
    // paint drew. The call also requests the picture when it is not there yet, and that must not
    // count as an error.
    auto paint = [&](AsyncArtwork& artwork, const ShapeAttributes& attributes) {
        QImage canvas(40, 40, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        EXPECT_FALSE(artwork.paintShape(painter, file, QRectF(10, 10, 20, 20), attributes, 1.0));
        return canvas;
    };

    AsyncArtwork first(&pool, cache);
    QSignalSpy changes(&first, &AsyncArtwork::shownChanged);
    EXPECT_EQ(qAlpha(paint(first, red).pixel(20, 20)), 0) << "nothing before the first result";
    // Waiting runs the event loop, which is what lets the render's result arrive and be shown.
    ASSERT_TRUE(changes.wait(30000));
    EXPECT_EQ(paint(first, red).pixelColor(20, 20), QColor(Qt::red));

    // A colour change keeps the red on screen until the green arrives.
    const ShapeAttributes green{Qt::green, Qt::blue, 2};
    EXPECT_EQ(paint(first, green).pixelColor(20, 20), QColor(Qt::red));
    ASSERT_TRUE(changes.wait(30000));
    EXPECT_EQ(paint(first, green).pixelColor(20, 20), QColor(Qt::green));

    AsyncArtwork second(&pool, cache);
    // A new item has shown nothing itself, so red on its first paint can only come from the cache
    // that `first` filled.
    EXPECT_EQ(paint(second, red).pixelColor(20, 20), QColor(Qt::red)) << "in the cache: drawn at once";
    EXPECT_FALSE(second.isPending());
    // The box spans x from 10 to 30, so pixel 30 is the first column outside it.
    EXPECT_EQ(paint(second, red).pixelColor(30, 20), QColor(Qt::blue)) << "outline beyond the box";
}

TEST_F(AsyncArtworkTest, MissingFileIsReportedAtOnce)
{
    AsyncArtwork artwork(&pool, cache);
    QImage canvas(10, 10, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    // Checked on the return value of the paint itself, with no event loop run in between.
    EXPECT_EQ(artwork.paintGraphic(painter, QStringLiteral("/nonexistent/a.pdf"), QRectF(0, 0, 10, 10)),
              ArtworkError::fileMissing);
}

} // namespace

TEST_F(AsyncArtworkTest, ItsOwnersHookHearsOfEachPictureShownUnlessItsSignalsAreBlocked)
{
    AsyncArtwork artwork(&pool, cache);
    int heard = 0;
    artwork.setOnShown([&] { ++heard; });
    QSignalSpy changes(&artwork, &AsyncArtwork::shownChanged);

    auto red = std::make_shared<Gate>();
    artwork.request(QStringLiteral("red"), gated(red, Qt::red));
    finish(*red);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(changes.count(), 1);

    // A stale picture is never shown, so nobody hears of it.
    auto green = std::make_shared<Gate>();
    auto blue = std::make_shared<Gate>();
    artwork.request(QStringLiteral("green"), gated(green, Qt::green));
    artwork.request(QStringLiteral("blue"), gated(blue, Qt::blue));
    finish(*green, 1);
    EXPECT_EQ(heard, 1);

    // Blocking silences the hook as well as the signal, yet the picture is still replaced, as the
    // key below shows.
    artwork.blockSignals(true);
    finish(*blue);
    EXPECT_EQ(artwork.shownKey(), QStringLiteral("blue"));
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(changes.count(), 1);
}
