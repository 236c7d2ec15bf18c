/*
 * Checks how PDF pages become images whose near-white pixels are cleared, and how those images are
 * cached and painted. The tests write small PDFs into a temporary folder and go in at one of three
 * levels: rasterise, which takes no cache; render, which takes an ArtworkCache and optionally an
 * ArtworkPass; and paintPdfArtwork, which draws through a QPainter. Results are judged by sample
 * pixels, by the returned error, or by QImage::cacheKey, where an equal key means the very same
 * image came back and not a second rendering that looks alike.
 */
#include "ArtworkTestSupport.h"
#include "artwork/ArtworkPass.h"
#include "artwork/PdfArtwork.h"

#include <QFile>
#include <QTemporaryDir>
#include <QDeadlineTimer>
#include <QThread>
#include <QtConcurrent>
#include <gtest/gtest.h>

#include <functional>

namespace {

// googletest builds a new fixture for each test, so every test has its own empty folder and names
// such as art.pdf can be used again without meeting.
class PdfArtworkTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

// Vertical stripes of 10 points, one per grey, on a page 10 points high.
struct WhiteCase {
    QColor colour;
    bool removed;
};
// The greys 229 and 230 close in on the limit from both sides, so a small shift of it fails a row.
// The tinted rows pin down the averaging: (255, 255, 200) goes although its darkest channel is
// only 0.784, and (255, 200, 200) stays although its brightest is 1.0.
const WhiteCase whiteCases[] = {
    {QColor(255, 255, 255), true},
    {QColor(240, 240, 240), true},  // brightness 0.941
    {QColor(230, 230, 230), true},  // 0.902
    {QColor(229, 229, 229), false}, // 0.898
    {QColor(255, 255, 200), true},  // 0.928 averaged over the channels
    {QColor(255, 200, 200), false}, // 0.856
    {QColor(0, 0, 0), false},
};

namespace {

// Writes a file again until its stamp tells it from the one before: a file
// written twice within the file system's grain of time may keep its stamp.
void rewriteUntilRestamped(const QString& file, const std::function<void()>& write)
{
    // Must be read before the first write, since the loop below compares against it.
    const QString before = PdfArtwork::fileStamp(file);
    const QDeadlineTimer deadline(10000);
    // Writes at least once, then goes on only while the stamp is unchanged and the ten seconds
    // have not run out.
    do {
        write();
    } while (PdfArtwork::fileStamp(file) == before && !deadline.hasExpired());
    // Tells a new stamp from a loop that ran out of time. A fatal assertion needs a function
    // returning void, and it leaves only this helper, not the calling test.
    ASSERT_NE(PdfArtwork::fileStamp(file), before);
}

} // namespace

TEST_F(PdfArtworkTest, NearWhiteBecomesFullyTransparentAndOtherColoursStay)
{
    const int count = int(std::size(whiteCases));
    writeTestPdf(path("stripes.pdf"), QSizeF(10 * count, 10), [&](QPainter& painter) {
        for (int i = 0; i < count; ++i)
            painter.fillRect(QRectF(10 * i, 0, 10, 10), whiteCases[i].colour);
    });
    // One pixel per point: seven cases give a 70 x 10 page and a 70 x 10 image, so stripe i covers
    // the pixels from 10 * i to 10 * i + 9.
    const ArtworkRaster raster = PdfArtwork::rasterise(path("stripes.pdf"), QSize(10 * count, 10));
    ASSERT_FALSE(raster.error);
    ASSERT_EQ(raster.image.size(), QSize(10 * count, 10));
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(whiteCases[i].colour.name().toStdString());
        // Samples the middle of the stripe, for example x = 25 for stripe 2, away from the edges
        // where neighbours could blend.
        const QRgb pixel = raster.image.pixel(10 * i + 5, 5);
        if (whiteCases[i].removed) {
            // Comparing the whole value is stricter than testing alpha, because pixel() returns
            // premultiplied data as stored and would show colour left under a zero alpha.
            EXPECT_EQ(pixel, 0u) << "all four channels cleared";
        } else {
            EXPECT_EQ(QColor::fromRgba(pixel), whiteCases[i].colour);
        }
    }
}

TEST_F(PdfArtworkTest, RemovedWhiteLetsTheBackgroundThroughUnchanged)
{
    // A white page background with a black square: drawn over blue, the white
    // part must be the blue itself, not blue brightened by leftover colour.
    writeTestPdf(path("art.pdf"), QSizeF(40, 40), [](QPainter& painter) {
        // 245 / 255 is 0.961, above the limit, so everything but the black square is cleared.
        painter.fillRect(QRectF(0, 0, 40, 40), QColor(245, 245, 245));
        painter.fillRect(QRectF(10, 10, 20, 20), Qt::black);
    });
    const QColor background(20, 40, 160);
    QImage page(40, 40, QImage::Format_ARGB32_Premultiplied);
    page.fill(background);
    ArtworkCache cache;
    QPainter painter(&page);
    EXPECT_FALSE(paintPdfArtwork(painter, path("art.pdf"), QRectF(0, 0, 40, 40), {}, cache));
    painter.end();
    // Source-over on premultiplied pixels computes source + destination * (1 - alpha). A pixel
    // left at grey 245 with alpha 0 would add its grey to the blue; only an all-zero pixel leaves
    // (20, 40, 160) as it was.
    EXPECT_EQ(pixelAt(page, 3, 3), background);
    EXPECT_EQ(pixelAt(page, 20, 20), QColor(Qt::black));
}

TEST_F(PdfArtworkTest, KeepsWhiteWhenAskedTo)
{
    writeRectanglePdf(path("white.pdf"), QSizeF(10, 10), QRectF(0, 0, 10, 10), Qt::white);
    const ArtworkRaster raster = PdfArtwork::rasterise(path("white.pdf"), QSize(10, 10), {.removeWhite = false});
    ASSERT_FALSE(raster.error);
    EXPECT_EQ(pixelAt(raster.image, 5, 5), QColor(Qt::white));
}

TEST_F(PdfArtworkTest, PageIsStretchedToThePixelSizeAskedFor)
{
    // Left half red on a 100 x 50 page, rasterised square: the red fills the left half.
    writeRectanglePdf(path("half.pdf"), QSizeF(100, 50), QRectF(0, 0, 50, 50), Qt::red);
    // The page is scaled by 0.6 across and 1.2 down, which puts the red edge at pixel 30; the
    // samples at 28 and 32 lie on either side of it.
    const ArtworkRaster raster = PdfArtwork::rasterise(path("half.pdf"), QSize(60, 60));
    ASSERT_FALSE(raster.error);
    ASSERT_EQ(raster.image.size(), QSize(60, 60));
    EXPECT_EQ(raster.image.format(), QImage::Format_ARGB32_Premultiplied);
    // Rows 2 and 57 rule out a kept aspect ratio: the page would then be 60 x 30 pixels and could
    // not reach both of them.
    EXPECT_EQ(pixelAt(raster.image, 28, 2), QColor(Qt::red));
    EXPECT_EQ(pixelAt(raster.image, 28, 57), QColor(Qt::red));
    EXPECT_EQ(qAlpha(raster.image.pixel(32, 30)), 0);
}

TEST_F(PdfArtworkTest, FailuresSayWhy)
{
    writeRectanglePdf(path("ok.pdf"), QSizeF(10, 10), QRectF(0, 0, 5, 5));
    QFile text(path("not.pdf"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("hello, not a PDF\n");
    // Closing flushes the text to disk before rasterise opens the file.
    text.close();
    struct Case {
        QString file;
        QSize size;
        ArtworkError error;
    };
    // A folder counts as a missing file, while a file that exists but cannot be parsed is
    // invalidPdf. The last row asks for 10^10 pixels, 40 GB at four bytes each, and has to come
    // back as an error.
    const Case cases[] = {
        {path("missing.pdf"), QSize(10, 10), ArtworkError::fileMissing},
        {dir.path(), QSize(10, 10), ArtworkError::fileMissing},
        {path("not.pdf"), QSize(10, 10), ArtworkError::invalidPdf},
        {path("ok.pdf"), QSize(0, 10), ArtworkError::renderFailed},
        {path("ok.pdf"), QSize(100000, 100000), ArtworkError::renderFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        EXPECT_EQ(PdfArtwork::rasterise(c.file, c.size).error, c.error);
    }
    ArtworkCache cache;
    QImage page(10, 10, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&page);
    EXPECT_EQ(paintPdfArtwork(painter, path("missing.pdf"), QRectF(0, 0, 10, 10), {}, cache), ArtworkError::fileMissing);
    // A failed render leaves no entry behind in the cache.
    EXPECT_EQ(cache.count(), 0);
}

TEST_F(PdfArtworkTest, PainterRasterisesAtTheDeviceResolution)
{
    // A hard edge in the middle of a 10-point page, drawn ten times enlarged
    // (a painter scale of 5 on a device of pixel ratio 2): rasterised at the
    // device's 100 pixels, the edge stays one pixel sharp.
    writeRectanglePdf(path("edge.pdf"), QSizeF(10, 10), QRectF(0, 0, 5, 10), Qt::black);
    QImage page(100, 100, QImage::Format_ARGB32_Premultiplied);
    page.setDevicePixelRatio(2);
    page.fill(Qt::transparent);
    ArtworkCache cache;
    QPainter painter(&page);
    painter.scale(5, 5);
    // 10 points times the painter scale of 5 times the pixel ratio of 2 gives 100 device pixels a
    // side.
    EXPECT_EQ(PdfArtwork::devicePixelSize(painter, QRectF(0, 0, 10, 10)), QSize(100, 100));
    EXPECT_FALSE(paintPdfArtwork(painter, path("edge.pdf"), QRectF(0, 0, 10, 10), {}, cache));
    painter.end();
    // The edge at 5 points falls between pixels 49 and 50. A smaller raster stretched to this size
    // would spread it over several pixels. QImage::pixel counts device pixels, whatever the pixel
    // ratio.
    EXPECT_EQ(qAlpha(page.pixel(49, 50)), 255);
    EXPECT_EQ(qAlpha(page.pixel(50, 50)), 0);
}

TEST_F(PdfArtworkTest, DevicePixelSizeFollowsRotationAndIsCapped)
{
    QImage page(10, 10, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&page);
    painter.rotate(90);
    painter.scale(2, 3);
    // The lengths of the turned sides count, 10 * 2 and 10 * 3, not the upright box around them,
    // which would be 30 x 20.
    EXPECT_EQ(PdfArtwork::devicePixelSize(painter, QRectF(0, 0, 10, 10)), QSize(20, 30));
    // An infinite or zero side gives an empty size, which callers can test for.
    EXPECT_TRUE(PdfArtwork::devicePixelSize(painter, QRectF(0, 0, qInf(), 10)).isEmpty());
    EXPECT_TRUE(PdfArtwork::devicePixelSize(painter, QRectF(0, 0, 0, 10)).isEmpty());
    const QSize huge = PdfArtwork::devicePixelSize(painter, QRectF(0, 0, 1e6, 1e6));
    // Uncapped, the size would be 2,000,000 x 3,000,000. The product is taken in 64 bits because
    // it may not fit an int, and the cap must shrink both sides alike to keep the ratio of 2 to 3.
    EXPECT_LE(qint64(huge.width()) * huge.height(), PdfArtwork::maxPixels);
    EXPECT_NEAR(double(huge.width()) / huge.height(), 2.0 / 3.0, 0.01);
}

TEST_F(PdfArtworkTest, CacheKeepsOneImagePerFileSizeAndOptionsAndNoticesAReplacedFile)
{
    ArtworkCache cache;
    const QString file = path("art.pdf");
    writeRectanglePdf(file, QSizeF(10, 10), QRectF(0, 0, 10, 10), Qt::red);
    const ArtworkRaster first = PdfArtwork::render(file, QSize(20, 20), {}, cache);
    ASSERT_FALSE(first.error);
    EXPECT_EQ(PdfArtwork::render(file, QSize(20, 20), {}, cache).image.cacheKey(), first.image.cacheKey());
    PdfArtwork::render(file, QSize(21, 20), {}, cache);
    PdfArtwork::render(file, QSize(20, 20), {.removeWhite = false}, cache);
    // Four renders but three entries: the repeated one was a hit, while another width and another
    // option each added one.
    EXPECT_EQ(cache.count(), 3);

    // The same path written again (a download finished): green now.
    rewriteUntilRestamped(file, [&] { writeRectanglePdf(file, QSizeF(10, 10), QRectF(0, 0, 10, 10), Qt::green); });
    // Path, size and options equal those of the first render, so only the changed stamp can keep
    // the red image from being returned.
    const ArtworkRaster second = PdfArtwork::render(file, QSize(20, 20), {}, cache);
    EXPECT_EQ(pixelAt(second.image, 10, 10), QColor(Qt::green));
}

// A drawing pass asks the disk about each artwork file once, however many
// sites draw it: within the pass a file keeps the picture it had when the
// pass first drew it (also when it is replaced or removed meanwhile), and the
// next pass draws the file as it is then.
TEST_F(PdfArtworkTest, APassLooksEachFileUpOnceAndTheNextPassSeesItChanged)
{
    ArtworkCache cache;
    const QString file = path("art.pdf");
    writeRectanglePdf(file, QSizeF(10, 10), QRectF(0, 0, 10, 10), Qt::red);
    ArtworkPass pass;
    const ArtworkRaster first = PdfArtwork::render(file, QSize(20, 20), {}, cache, &pass);
    ASSERT_FALSE(first.error);
    EXPECT_EQ(pass.stamp(file), PdfArtwork::fileStamp(file));

    rewriteUntilRestamped(file, [&] { writeRectanglePdf(file, QSizeF(10, 10), QRectF(0, 0, 12, 10), Qt::green); });
    EXPECT_EQ(PdfArtwork::render(file, QSize(20, 20), {}, cache, &pass).image.cacheKey(), first.image.cacheKey());
    ASSERT_TRUE(QFile::remove(file));
    EXPECT_EQ(PdfArtwork::render(file, QSize(20, 20), {}, cache, &pass).image.cacheKey(), first.image.cacheKey())
        << "the pass keeps what it looked up";

    ArtworkPass next;
    // The red raster was cached under this path and size, yet a new pass reports the missing file
    // instead of showing it.
    EXPECT_EQ(PdfArtwork::render(file, QSize(20, 20), {}, cache, &next).error, ArtworkError::fileMissing);
    writeRectanglePdf(file, QSizeF(10, 10), QRectF(0, 0, 10, 10), Qt::green);
    ArtworkPass later;
    EXPECT_EQ(pixelAt(PdfArtwork::render(file, QSize(20, 20), {}, cache, &later).image, 10, 10), QColor(Qt::green));
}

TEST_F(PdfArtworkTest, CacheStaysWithinItsBudget)
{
    ArtworkCache cache(100 * 1024);
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied); // 40 KB
    for (int i = 0; i < 10; ++i)
        cache.insert(QString::number(i), image);
    EXPECT_LE(cache.bytesUsed(), 100 * 1024);
    // An image takes 100 * 100 * 4 = 40,000 bytes. Two make 80,000 and fit into 102,400, a third
    // would make 120,000, so older entries have to go.
    EXPECT_EQ(cache.count(), 2);
    EXPECT_TRUE(cache.find(QStringLiteral("9")));
    EXPECT_FALSE(cache.find(QStringLiteral("0")));
    cache.insert(QStringLiteral("big"), QImage(200, 200, QImage::Format_ARGB32_Premultiplied));
    // At 160,000 bytes this image alone exceeds the budget and is not kept.
    EXPECT_FALSE(cache.find(QStringLiteral("big")));
    cache.setBudget(0);
    // Lowering the budget evicts at once, without waiting for the next insert.
    EXPECT_EQ(cache.count(), 0);
}

TEST_F(PdfArtworkTest, RendersFromManyThreadsAtOnce)
{
    writeTestPdf(path("art.pdf"), QSizeF(50, 50), [](QPainter& painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::blue);
        painter.drawEllipse(QRectF(5, 5, 40, 40));
    });
    ArtworkCache cache;
    const ArtworkRaster reference = PdfArtwork::rasterise(path("art.pdf"), QSize(64, 64));
    ASSERT_FALSE(reference.error);
    QList<int> jobs(64);
    std::iota(jobs.begin(), jobs.end(), 0);
    // 64 jobs share four widths, 64 to 67, so 16 jobs compete for each cache entry with no lock
    // around the calls. blockingMapped returns results in the order of the jobs, which lets
    // images[i] be checked against i.
    const QList<QImage> images = QtConcurrent::blockingMapped(jobs, [&](int i) {
        return PdfArtwork::render(path("art.pdf"), QSize(64 + i % 4, 64), {}, cache).image;
    });
    for (int i = 0; i < images.size(); ++i) {
        ASSERT_EQ(images[i].size(), QSize(64 + i % 4, 64));
        // Only these jobs have the reference's size of 64 x 64; the comparison is by pixels.
        if (i % 4 == 0) {
            EXPECT_EQ(images[i], reference.image);
        }
    }
}

} // namespace
