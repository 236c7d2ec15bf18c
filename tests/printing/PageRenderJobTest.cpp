// Rendering a document's pages for printing on worker threads.
#include "PrintingTestSupport.h"

#include "printing/PageRenderJob.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>

#include <atomic>
#include <set>

using namespace testprint;

namespace {


// Pages of `letter` at the requested resolution; none for the listed indexes.
PageSource fakeSource(std::set<int> failing = {}, std::atomic<int>* calls = nullptr)
{
    // The set and the counter pointer are captured by value, so the source outlives this call, but
    // a counter passed in must outlive every use of the source. It is atomic because several
    // workers may render at once.
    return [failing, calls](int index, double dpi) {
        if (calls)
            ++*calls;
        // A null image is how a source reports a page it could not render.
        if (failing.count(index))
            return QImage();
        return pageImage(index + 1, letter, dpi);
    };
}

// A failed ASSERT leaves only this helper, so the calling test carries on after it.
void runToEnd(PageRenderJob& job)
{
    QSignalSpy finished(&job, &PageRenderJob::finished);
    job.start();
    // The signal may already have come during start(). QSignalSpy::wait() sees only later ones, so
    // the count is checked first.
    ASSERT_TRUE(finished.count() == 1 || finished.wait(10000));
    EXPECT_TRUE(job.isFinished());
}

} // namespace

TEST(PageRenderJob, KeepsThePagesInOrderWithTheirPhysicalSizeWhateverThePool)
{
    // One thread renders the pages in turn, while four may complete them out of order. The results
    // must be the same.
    for (int threads : {1, 4}) {
        QThreadPool pool;
        pool.setMaxThreadCount(threads);
        PageRenderJob job(fakeSource(), 6, 50, pool);
        QSignalSpy progress(&job, &PageRenderJob::progressed);
        runToEnd(job);
        const PageRenderJob::Outcome& outcome = job.outcome();
        EXPECT_FALSE(outcome.cancelled);
        EXPECT_TRUE(outcome.failedPages.isEmpty());
        ASSERT_EQ(outcome.pages.size(), 6) << threads;
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(outcome.pages[i].size, letter) << "page " << i + 1;
            // Letter at 50 dpi is 425 by 550 pixels, so this samples a point near the bottom right
            // corner.
            EXPECT_TRUE(near(outcome.pages[i].image.pixelColor(400, 500), pageColour(i + 1))) << "page " << i + 1;
        }
        ASSERT_FALSE(progress.isEmpty());
        EXPECT_EQ(progress.last().at(0).toInt(), 6);
        EXPECT_EQ(progress.last().at(1).toInt(), 6);
    }
}

TEST(PageRenderJob, NamesEveryPageThatCouldNotBeRenderedAndGivesNoPages)
{
    struct Case {
        // Failing indexes 0 and 3 of the four pages must be reported as pages 1 and 4, in
        // ascending order.
        std::set<int> failing; // indexes from 0
        QList<int> named;      // page numbers from 1
    } cases[] = {{{2}, {3}}, {{0, 3}, {1, 4}}, {{0, 1, 2, 3}, {1, 2, 3, 4}}};
    for (const Case& c : cases) {
        QThreadPool pool;
        PageRenderJob job(fakeSource(c.failing), 4, 72, pool);
        runToEnd(job);
        EXPECT_EQ(job.outcome().failedPages, c.named);
        EXPECT_TRUE(job.outcome().pages.isEmpty()) << "a card with a page missing must not print three pages";
    }
}

TEST(PageRenderJob, CancelStopsThePagesNotYetBegun)
{
    QThreadPool pool;
    pool.setMaxThreadCount(2);
    // Each render signals `begun` and then blocks on `gate`, which lets the test cancel while
    // exactly two pages are in progress.
    QSemaphore begun;
    QSemaphore gate;
    std::atomic<int> calls = 0;
    PageRenderJob job(
        [&](int index, double dpi) {
            ++calls;
            begun.release();
            gate.acquire();
            return pageImage(index + 1, letter, dpi);
        },
        12, 36, pool);
    QSignalSpy finished(&job, &PageRenderJob::finished);
    job.start();
    // Both workers are now held inside a render, and the other ten pages have not begun.
    ASSERT_TRUE(begun.tryAcquire(2, 10000));
    job.cancel();
    // Cancelling comes before this release, otherwise a freed worker could begin a third page.
    // Twelve permits cover every page, so no render is left blocked.
    gate.release(12);
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_TRUE(job.outcome().cancelled);
    EXPECT_TRUE(job.outcome().pages.isEmpty());
    EXPECT_EQ(calls.load(), 2);
}

TEST(PageRenderJob, ADocumentWithoutPagesFinishesWithNone)
{
    QThreadPool pool;
    PageRenderJob job(fakeSource(), 0, 300, pool);
    runToEnd(job);
    EXPECT_FALSE(job.outcome().cancelled);
    EXPECT_TRUE(job.outcome().pages.isEmpty());
    EXPECT_TRUE(job.outcome().failedPages.isEmpty());
}

TEST(PageRenderJob, DestroyingARunningJobWaitsForThePagesBeingDrawn)
{
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    // The semaphore and flag live outside the inner scope because the render callback holds
    // references to them while the job is being destroyed.
    QSemaphore begun;
    std::atomic<bool> returned = false;
    {
        PageRenderJob job(
            [&](int index, double dpi) {
                begun.release();
                // The pause keeps the page unfinished when the scope ends. A destructor that did
                // not wait would most likely leave `returned` false.
                QThread::msleep(50);
                returned = true;
                return pageImage(index + 1, letter, dpi);
            },
            3, 36, pool);
        job.start();
        ASSERT_TRUE(begun.tryAcquire(1, 10000));
    }
    EXPECT_TRUE(returned.load());
    pool.waitForDone();
}

TEST(PrintPage, PhysicalSizeComesFromTheImagesResolutionNotItsPixelCount)
{
    struct Case {
        const char* what;
        QSize pixels;
        int dotsPerMeter;
        double requested;
        QSizeF points;
    } cases[] = {
        {"Letter at 300 dpi", {2550, 3300}, 11811, 300, {612, 792}},
        {"the record alone, rounded to whole dpi", {2550, 3300}, 11811, 0, {612, 792}},
        {"Letter at 72 dpi", {612, 792}, 2835, 72, {612, 792}},
        {"A4 at 300 dpi", {2480, 3508}, 11811, 300, {2480 * 72 / 300.0, 3508 * 72 / 300.0}},
        {"an image at another resolution than asked", {1000, 1000}, 3937, 300, {720, 720}},
    };
    for (const Case& c : cases) {
        QImage image(c.pixels, QImage::Format_RGB32);
        image.setDotsPerMeterX(c.dotsPerMeter);
        image.setDotsPerMeterY(c.dotsPerMeter);
        // The image's own resolution wins over the requested one: in the last case 3937 dots per
        // metre is about 100 dpi, so 1000 pixels make 720 points, not the 240 that 300 dpi would
        // give.
        const PrintPage page = PrintPage::fromRenderedImage(image, c.requested);
        EXPECT_DOUBLE_EQ(page.size.width(), c.points.width()) << c.what;
        EXPECT_DOUBLE_EQ(page.size.height(), c.points.height()) << c.what;
    }
    EXPECT_TRUE(PrintPage::fromRenderedImage(QImage(), 300).isNull());
}

TEST(PrintPage, ATransparentPageIsLaidOnWhitePaper)
{
    // The renderer leaves what no site covers transparent: on paper it is white.
    QImage image(30, 10, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it is cleared before two of its three 10-pixel bands
    // are painted.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(QRect(10, 0, 10, 10), QColor(255, 0, 0, 128));
    painter.fillRect(QRect(20, 0, 10, 10), QColor(0, 0, 255));
    painter.end();
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    const PrintPage page = PrintPage::fromRenderedImage(image, 72);
    EXPECT_FALSE(page.image.hasAlphaChannel());
    EXPECT_EQ(page.size, QSizeF(30, 10));
    EXPECT_TRUE(near(page.image.pixelColor(5, 5), Qt::white, 1));
    // Red at alpha 128 over white keeps 255 - 128 = 127 of green and blue.
    EXPECT_TRUE(near(page.image.pixelColor(15, 5), QColor(255, 127, 127), 2));
    EXPECT_TRUE(near(page.image.pixelColor(25, 5), Qt::blue, 1));
}
