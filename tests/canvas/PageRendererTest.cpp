// renderPageImage: a page drawn off-screen, checked where known colours land.
#include "CanvasTestSupport.h"
#include "HeldPool.h"

#include "artwork/ArtworkCache.h"
#include "artwork/ImageDrawing.h"
#include "canvas/BackPage.h"
#include "canvas/PageImageRenderer.h"
#include "canvas/SitePicture.h"
#include "canvas/FrameAttributes.h"
#include "canvas/PaintContext.h"
#include "canvas/PaintText.h"
#include "canvas/SitePainters.h"
#include "editing/EditingServices.h"
#include "editing/QMRFFileHandler.h"
#include "platform/NotificationCenter.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFontMetricsF>
#include <QtConcurrent/QtConcurrentRun>

#include <future>

using namespace testcanvas;

namespace {

const QColor magenta(255, 0, 255);
const QColor cyan(0, 255, 255);
const QColor orange(255, 128, 0);
const QColor white(255, 255, 255);
const QColor black(0, 0, 0);

// A Letter page with, bottom to top: a stretched raster graphic (a 2 x 1
// image, magenta | cyan, in a 200 x 50 box); a frame holding a photo of four
// coloured quadrants, moved 10 points right, zoomed twice and turned a
// quarter, under a frame artwork with a black 4-point border; a shape whose
// PDF artwork is a solid orange page, painted in its fill colour (cyan, as
// the site has none); and a text site whose text is empty.
struct Fixture {
    DocumentBuilder doc;
    Library library;

    explicit Fixture(double dpi = 300, double layoutInch = 1000) : doc(dpi, layoutInch)
    {
        doc.embed("G1", pngBytes(quadrants(QSize(2, 1), magenta, cyan, magenta, cyan)));
        Site& graphic = doc.add(512, QRectF(56, 75, 200, 50));
        graphic.miscGraphicFile = "Clip Art/bar.png?ResID=G1";
        graphic.placement.stretch = 1;
        graphic.siteUUID = "graphic";

        doc.embed("P1", pngBytes(quadrants(QSize(100, 100), Qt::red, Qt::green, Qt::blue, Qt::yellow)));
        QImage artwork(100, 100, QImage::Format_ARGB32);
        artwork.fill(Qt::transparent);
        {
            QPainter p(&artwork);
            p.setPen(QPen(Qt::black, 8));
            p.drawRect(0, 0, 100, 100); // 4 pixels inside the edge
        }
        doc.embed("FA", pngBytes(artwork));
        Site& frame = doc.add(2560, QRectF(256, 250, 100, 100));
        frame.miscGraphicFile = "Frames/square.png?ResID=FA";
        frame.photoUUID = "P1";
        frame.photoPlacement = Site::PhotoPlacement{{doc.units(10), 0}, 2.0, 90.0};
        frame.siteUUID = "frame";

        library.put("Basic Shapes/bar.pdf", solidPdf(orange));
        Site& shape = doc.add(1024, QRectF(106, 570, 100, 60));
        shape.miscGraphicFile = "Basic Shapes/bar.pdf";
        shape.outlineThickness = 0.5; // a hairline; 5 points of outline allowance on each side
        shape.siteUUID = "shape";

        Site& text = doc.add(8, QRectF(300, 600, 200, 40));
        text.siteUUID = "text";
        text.keyedData = RichText(); // a site without text at all is reported missing
    }

    RenderedPage render(double resolution, qint64 page = 0)
    {
        const SiteArtwork artwork = library.artwork();
        PageRenderOptions options;
        options.artwork = &artwork;
        options.download = SiteArtwork::Download::never;
        return renderPageImage(&doc.file, page, resolution, options);
    }
};

struct Probe {
    const char* what;
    QPointF at; // points
    QColor colour;
};

// The first page of `file` drawn site by site, and as a renderer with an
// artwork cache draws it, leaving out what is covered: the two must agree.
struct DrawnBothWays {
    RenderedPage everySite;
    RenderedPage page;
};

DrawnBothWays drawnBothWays(const QMRFFile& file, const Library& library)
{
    const SiteArtwork artwork = library.artwork();
    PageRenderOptions options;
    options.artwork = &artwork;
    options.download = SiteArtwork::Download::never;
    DrawnBothWays drawn;
    drawn.everySite = renderPageImage(&file, 0, 72, options);
    ArtworkCache cache;
    options.artworkCache = &cache;
    drawn.page = renderPageImage(&file, 0, 72, options);
    return drawn;
}

} // namespace

TEST(PageRenderer, DrawsGraphicFramedPhotoAndShapeWhereTheyBelongAtEveryResolution)
{
    const Probe probes[] = {
        {"page ground (first site is a picture)", {20, 20}, white},
        {"graphic stretched: left half", {80, 80}, magenta},
        {"graphic stretched: left half, bottom edge", {80, 123}, magenta},
        {"graphic stretched: right half", {230, 120}, cyan},
        {"outside the graphic's box", {156, 130}, white},
        // The photo turned a quarter clockwise: its bottom-left quadrant is now top-left.
        {"photo top-left", {280, 275}, Qt::blue},
        {"photo top-right (moved 10 points right)", {340, 275}, Qt::red},
        {"photo left of the moved centre", {312, 275}, Qt::blue},
        {"photo bottom-left", {280, 325}, Qt::yellow},
        {"photo bottom-right", {340, 325}, Qt::green},
        {"frame artwork over the photo", {257.5, 300}, black},
        {"photo clipped at the frame's left edge", {250, 300}, white},
        {"photo clipped at the frame's top edge", {300, 246}, white},
        {"shape's artwork inside its box, in its fill colour", {156, 600}, cyan},
        {"shape's artwork stays in its box", {103, 600}, white},
        {"beyond the shape's outline allowance", {98, 600}, white},
        {"nothing drawn for text", {400, 620}, white},
    };
    for (double resolution : {72.0, 300.0}) {
        Fixture fixture;
        const RenderedPage page = fixture.render(resolution);
        ASSERT_FALSE(page.image.isNull()) << page.error.toStdString();
        EXPECT_TRUE(page.missing.isEmpty()) << page.missing.join('\n').toStdString();
        for (const Probe& probe : probes)
            EXPECT_TRUE(near(colourAt(page.image, probe.at, resolution), probe.colour))
                << probe.what << " at " << resolution << " dpi";
    }
}

TEST(PageRenderer, ThePageImageKnowsItsPhysicalSize)
{
    Fixture fixture;
    for (double resolution : {72.0, 150.0, 300.0}) {
        const RenderedPage page = fixture.render(resolution);
        EXPECT_EQ(page.image.size(), QSize(qRound(8.5 * resolution), qRound(11 * resolution)));
        EXPECT_EQ(page.sizeInInches, QSizeF(8.5, 11));
        const QSizeF points = RenderedPage::sizeInPoints(page.image);
        // Dots per metre are whole numbers: the size read back is within 0.02 %.
        EXPECT_NEAR(points.width(), 612, 0.1) << resolution;
        EXPECT_NEAR(points.height(), 792, 0.1) << resolution;
    }
}

TEST(PageRenderer, DrawsTheSamePageWhateverTheDocumentsOwnDpiAndLayoutUnits)
{
    const QImage reference = Fixture(300, 1000).render(300).image;
    ASSERT_FALSE(reference.isNull());
    for (const auto& [dpi, layoutInch] : {std::pair{72.0, 1000.0}, {72.0, 600.0}, {96.0, 4096.0}}) {
        const QImage image = Fixture(dpi, layoutInch).render(300).image;
        ASSERT_EQ(image.size(), reference.size()) << dpi << " dpi";
        // Only rounding differs between layouts of other units.
        int differing = 0;
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); x += 7)
                differing += !near(image.pixelColor(x, y), reference.pixelColor(x, y), 40);
        EXPECT_LT(differing, 200) << dpi << " dpi, layoutInch " << layoutInch;
    }
}

TEST(PageRenderer, GivesNoImageForWhatHasNoPage)
{
    Fixture fixture;
    EXPECT_TRUE(fixture.render(0).image.isNull());
    EXPECT_TRUE(fixture.render(-300).image.isNull());
    EXPECT_TRUE(fixture.render(300, -1).image.isNull());
    EXPECT_TRUE(renderPageImage(nullptr, 0, 300).image.isNull());

    Fixture noInch;
    noInch.doc.file.zedocument.greetingCard.layoutInch = 0;
    EXPECT_TRUE(noInch.render(300).image.isNull());
    Fixture noDpi;
    noDpi.doc.file.zedocument.greetingCard.dpi = 0;
    EXPECT_TRUE(noDpi.render(300).image.isNull());
    Fixture noPanels;
    noPanels.doc.file.zedocument.greetingCard.panels.clear();
    EXPECT_TRUE(noPanels.render(300).image.isNull());
}

TEST(PageRenderer, AnIndexPastTheEndRendersTheLastPage)
{
    DocumentBuilder doc(300, 1000, 3);
    doc.embed("G1", pngBytes(quadrants(QSize(2, 2), magenta, magenta, magenta, magenta)));
    doc.file.zedocument.greetingCard.panels[2].layoutWidth = 5 * 1000; // a narrower last page
    Site& graphic = doc.add(512, QRectF(10, 10, 100, 100), 2);
    graphic.miscGraphicFile = "x.png?ResID=G1";
    const SiteArtwork embeddedOnly;
    PageRenderOptions options;
    options.artwork = &embeddedOnly;
    const RenderedPage last = renderPageImage(&doc.file, 2, 72, options);
    const RenderedPage past = renderPageImage(&doc.file, 9, 72, options);
    ASSERT_FALSE(last.image.isNull());
    ASSERT_TRUE(last.missing.isEmpty()) << last.missing.join('\n').toStdString();
    EXPECT_EQ(past.image.size(), QSize(360, 792));
    EXPECT_EQ(past.image, last.image);
}

TEST(PageRenderer, LoadsWhatItDrawsAndReportsWhatItCannot)
{
    Fixture fixture;
    Site& missing = fixture.doc.add(512, QRectF(400, 50, 100, 100));
    missing.miscGraphicFile = "Clip Art/not-there.png";
    Site& missingShape = fixture.doc.add(1024, QRectF(400, 200, 100, 100));
    missingShape.miscGraphicFile = "Basic Shapes/gone.pdf";
    Site& emptyFrame = fixture.doc.add(2560, QRectF(400, 400, 100, 100));
    emptyFrame.miscGraphicFile = "Frames/square.png?ResID=FA";
    emptyFrame.photoUUID = "no such photo";

    const RenderedPage page = fixture.render(72);
    ASSERT_FALSE(page.image.isNull());
    ASSERT_EQ(page.missing.size(), 3) << page.missing.join('\n').toStdString();
    EXPECT_TRUE(page.missing[0].contains("not-there.png"));
    EXPECT_TRUE(page.missing[1].contains("gone.pdf"));
    EXPECT_TRUE(page.missing[2].contains("no such photo"));
    // Nothing stands in for them: no placeholder, no loading box.
    for (const QPointF at : {QPointF(450, 100), QPointF(450, 250), QPointF(405, 405)})
        EXPECT_TRUE(near(colourAt(page.image, at, 72), white)) << at.x() << ", " << at.y();
    // The empty frame shows white under its artwork's border.
    EXPECT_TRUE(near(colourAt(page.image, QPointF(401.5, 450), 72), black));
}

TEST(PageRenderer, DrawsTheSameOnAnyThread)
{
    Fixture fixture;
    const QImage here = fixture.render(72).image;
    const QImage there = QtConcurrent::run([&fixture] { return fixture.render(72).image; }).result();
    ASSERT_FALSE(here.isNull());
    EXPECT_EQ(here, there);
}

TEST(PageRenderer, DrawsTheBackPageOnlyOnTheLastPageOfFoldedCardsWithItsOwnSitesOverIt)
{
    struct Case {
        const char* name;
        ProjectType type;
        int panels;
        qint64 page;
        bool backPage;
    };
    const Case cases[] = {
        {"greeting card, last of four", ProjectType::greetingCard, 4, 3, true},
        {"invitation, last of four", ProjectType::invitation, 4, 3, true},
        {"photo greeting card, last of four", ProjectType::photoGreetingCard, 4, 3, true},
        {"greeting card, past the end", ProjectType::greetingCard, 4, 7, true},
        {"greeting card, front page", ProjectType::greetingCard, 4, 0, false},
        {"greeting card of three pages", ProjectType::greetingCard, 3, 2, false},
        {"four-page calendar", ProjectType::calendar, 4, 3, false},
        {"four-page newsletter", ProjectType::newsletter, 4, 3, false},
    };
    // The middle column of the page crosses the centre logo's teal ring.
    const auto inkInMiddleColumn = [](const QImage& image) {
        int ink = 0;
        for (int y = 0; y < image.height(); ++y) {
            const QRgb pixel = image.pixel(image.width() / 2, y);
            ink += qAlpha(pixel) > 128 && qGray(pixel) < 200;
        }
        return ink;
    };
    for (const Case& c : cases) {
        DocumentBuilder doc(300, 1000, c.panels, c.type);
        doc.embed("G1", pngBytes(quadrants(QSize(2, 2), magenta, magenta, magenta, magenta)));
        // A magenta square in the top left corner of every page.
        for (int panel = 0; panel < c.panels; ++panel)
            doc.add(512, QRectF(0, 0, 100, 100), panel).miscGraphicFile = "x.png?ResID=G1";
        const SiteArtwork embeddedOnly;
        PageRenderOptions options;
        options.artwork = &embeddedOnly;
        const RenderedPage page = renderPageImage(&doc.file, c.page, 72, options);
        ASSERT_FALSE(page.image.isNull()) << c.name;
        // Every page draws its own square; the back page draws it over its
        // white page, logos and notice.
        EXPECT_TRUE(near(colourAt(page.image, {10, 10}, 72), magenta)) << c.name;
        EXPECT_EQ(inkInMiddleColumn(page.image) > 10, c.backPage) << c.name;
    }

    // Without sites of its own the back page is as it always was; with a
    // square in its middle, the square lies over the centre logo.
    DocumentBuilder bare(300, 1000, 4, ProjectType::greetingCard);
    const SiteArtwork embeddedOnly;
    PageRenderOptions options;
    options.artwork = &embeddedOnly;
    const QImage plain = renderPageImage(&bare.file, 3, 72, options).image;
    DocumentBuilder covered(300, 1000, 4, ProjectType::greetingCard);
    covered.embed("G1", pngBytes(quadrants(QSize(2, 2), magenta, magenta, magenta, magenta)));
    covered.add(512, QRectF(206, 0, 200, 792), 3).miscGraphicFile = "x.png?ResID=G1";
    const QImage over = renderPageImage(&covered.file, 3, 72, options).image;
    ASSERT_EQ(plain.size(), over.size());
    EXPECT_GT(inkInMiddleColumn(plain), 10);
    EXPECT_TRUE(near(colourAt(over, {306, 396}, 72), magenta));
    EXPECT_EQ(plain.pixel(20, 780), over.pixel(20, 780));
}

TEST(PageRenderer, TheBackPagesNoticeIsWholeAtEveryResolution)
{
    DocumentBuilder doc(300, 1000, 4, ProjectType::greetingCard);
    const SiteArtwork embeddedOnly;
    PageRenderOptions options;
    options.artwork = &embeddedOnly;
    // The notice's ink, in points from the top, between the bottom logo and
    // the 45-point margin under the notice.
    const auto noticeInk = [&](double dpi) {
        const RenderedPage page = renderPageImage(&doc.file, 3, dpi, options);
        const double scale = dpi / 72.0;
        const int bottom = page.image.height();
        std::optional<int> first, last;
        for (int y = bottom - int(70 * scale); y < bottom - int(40 * scale); ++y) {
            for (int x = 0; x < page.image.width(); ++x) {
                if (qGray(page.image.pixel(x, y)) < 100) {
                    first = first.value_or(y);
                    last = y;
                    break;
                }
            }
        }
        return first ? std::make_pair(*first / scale, (*last + 1) / scale) : std::make_pair(0.0, 0.0);
    };
    const auto atScreen = noticeInk(72);
    ASSERT_GT(atScreen.second - atScreen.first, 7.0) << "a 10-point line of capitals and descenders";
    for (const double dpi : {150.0, 300.0}) {
        const auto ink = noticeInk(dpi);
        EXPECT_NEAR(ink.first, atScreen.first, 1.0) << dpi << " dpi: the top of the line is there";
        EXPECT_NEAR(ink.second, atScreen.second, 1.0) << dpi << " dpi: the foot of the line is there";
    }
}

// An empty frame on the canvas asks for a photo in words that keep to the
// middle of its box, where its artwork leaves room, however narrow the frame.
TEST(PageRenderer, AnEmptyFramesWordsKeepToTheMiddleOfItsBox)
{
    for (const double width : {300.0, 100.0, 60.0}) {
        SCOPED_TRACE(width);
        Site frame;
        frame.type = 2560;
        PaintContext context;
        context.offscreen = false;
        // The frame's artwork: clear all over, so that only the words show.
        frame.miscGraphicFile = QStringLiteral("window.png");
        QImage clear(8, 8, QImage::Format_ARGB32_Premultiplied);
        clear.fill(Qt::transparent);
        context.artwork = [clear](const QString&, QSize) { return SiteArtwork::Result{clear, {}, {}, clear.size()}; };
        QImage image(int(width) + 200, 300, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        const QRectF box(100, 50, width, 200);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::TextAntialiasing);
            SitePainters::paintFrameContent(painter, frame, box, context);
        }
        // The words' grey, darker than the frame's tint.
        int left = image.width(), right = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qGray(image.pixel(x, y)) < 200) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        ASSERT_GE(right, left) << "the words are drawn";
        const double margin = width * 0.2;
        EXPECT_GE(left, box.left() + margin - 1);
        EXPECT_LE(right, box.right() - margin + 1);
    }
}

// On the canvas a text its box cannot hold is marked in the box's bottom
// right corner; one its box holds, and every page drawn for print, is not.
TEST(PageRenderer, TheCanvasMarksATextThatHoldsMoreThanItsBoxShows)
{
    const struct {
        const char* what;
        QString plain;
        bool offscreen;
        bool marked;
    } cases[] = {
        {"six lines in a box of two, on the canvas", QStringLiteral("A\nB\nC\nD\nE\nF"), false, true},
        {"the same drawn for print", QStringLiteral("A\nB\nC\nD\nE\nF"), true, false},
        {"one line, on the canvas", QStringLiteral("A"), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Site text;
        text.type = 8;
        RichText::Attributes attributes = RichText::defaultAttributes();
        attributes.size = 24;
        text.keyedData = RichText(c.plain, attributes);
        PaintContext context;
        context.offscreen = c.offscreen;
        QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        const QRectF box(100, 50, 200, 60);
        {
            QPainter painter(&image);
            SitePainters::paintTextContent(painter, text, box, context);
        }
        // The mark's red, which no black text has.
        bool red = false;
        for (int y = 0; y < image.height() && !red; ++y)
            for (int x = 0; x < image.width() && !red; ++x)
                red = qRed(image.pixel(x, y)) > 150 && qGreen(image.pixel(x, y)) < 100;
        EXPECT_EQ(red, c.marked);
    }
}

// A frame with rounded corners keeps its photo inside its outline, however
// far the photo is moved: the page shows beyond the corners, never in the
// opening.
TEST(PageRenderer, AFramePhotoStaysInsideTheFramesOutline)
{
    struct Case {
        const char* what;
        double moved; // points right
        double turn;  // degrees
    };
    const Case cases[] = {{"in place", 0, 0}, {"moved far right", 150, 0}, {"moved far left and turned", -150, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DocumentBuilder doc;
        doc.embed("P1", pngBytes(quadrants(QSize(40, 40), Qt::red, Qt::red, Qt::red, Qt::red)));
        // A black ring with rounded corners, clear inside and beyond its corners.
        QImage artwork(100, 100, QImage::Format_ARGB32);
        artwork.fill(Qt::transparent);
        {
            QPainter p(&artwork);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(Qt::black, 10));
            p.drawRoundedRect(QRectF(5, 5, 90, 90), 30, 30);
        }
        doc.embed("FA", pngBytes(artwork));
        Site& frame = doc.add(2560, QRectF(100, 100, 200, 200));
        frame.miscGraphicFile = "Frames/rounded.png?ResID=FA";
        frame.photoUUID = "P1";
        frame.photoPlacement = Site::PhotoPlacement{{doc.units(c.moved), 0}, 1.0, c.turn};
        const SiteArtwork embeddedOnly;
        PageRenderOptions options;
        options.artwork = &embeddedOnly;
        for (const double dpi : {72.0, 300.0}) {
            const RenderedPage page = renderPageImage(&doc.file, 0, dpi, options);
            ASSERT_FALSE(page.image.isNull());
            for (const QPointF corner : {QPointF(102, 102), QPointF(298, 102), QPointF(102, 298), QPointF(298, 298)})
                EXPECT_TRUE(near(colourAt(page.image, corner, dpi), white)) << "beyond the corner " << corner.x()
                                                                               << ", " << corner.y() << " at " << dpi;
            for (const QPointF inside : {QPointF(200, 200), QPointF(125, 200), QPointF(275, 200), QPointF(200, 125),
                                         QPointF(200, 275), QPointF(150, 150), QPointF(250, 250)})
                EXPECT_TRUE(near(colourAt(page.image, inside, dpi), Qt::red))
                    << "the opening at " << inside.x() << ", " << inside.y() << " at " << dpi;
        }
    }
}

// A frame's photo stored as a picture file is decoded at the pixels the frame
// draws it at, not at its own size, on the canvas and on a page alike.
TEST(PageRenderer, AFramesPhotoIsDecodedAtTheSizeItIsDrawnAt)
{
    const QSize full(1600, 1200);
    QImage photo(full, QImage::Format_RGB32);
    photo.fill(Qt::red);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "JPEG");
    DocumentBuilder doc;
    doc.embed("P1", jpeg);
    Site& frame = doc.add(2560, QRectF(100, 100, 80, 60));
    frame.photoUUID = "P1";
    const FrameAttributes attributes = FrameAttributes::fromSite(&frame, &doc.file, 1, 1);
    ASSERT_TRUE(attributes.placedImage);
    EXPECT_TRUE(attributes.placedImage->image.isNull()) << "decoded whole as the frame was read";
    EXPECT_EQ(attributes.placedImage->naturalSize(), QSizeF(full));

    struct Case {
        QSize drawn;
        QSize decoded;
    };
    for (const Case& c : {Case{{100, 75}, {100, 75}}, Case{{500, 375}, {800, 600}}, Case{{2000, 1500}, full}}) {
        SCOPED_TRACE(c.drawn.width());
        QImage device(c.drawn, QImage::Format_ARGB32_Premultiplied);
        device.fill(Qt::white);
        QPainter painter(&device);
        EXPECT_TRUE(paintPictureStretched(painter, *attributes.placedImage, QRectF(QPointF(0, 0), c.drawn)));
        painter.end();
        EXPECT_TRUE(near(device.pixelColor(c.drawn.width() / 2, c.drawn.height() / 2), Qt::red));
        // What that paint decoded, kept for the next one at that size.
        EXPECT_EQ(attributes.placedImage->rasterFor(c.drawn).size(), c.decoded);
    }
    // A page draws it whole where the frame is.
    const SiteArtwork embeddedOnly;
    PageRenderOptions options;
    options.artwork = &embeddedOnly;
    const RenderedPage page = renderPageImage(&doc.file, 0, 150, options);
    ASSERT_FALSE(page.image.isNull());
    EXPECT_TRUE(near(colourAt(page.image, {140, 130}, 150), Qt::red));
}

// A page of many photos draws each on the painting thread, never waiting for
// the shared threads that workers keep busy.
TEST(PageRenderer, APhotoOfManyRowsIsDrawnWhileTheSharedPoolIsBusy)
{
    SitePicture photo;
    photo.image = QImage(QSize(160, 120), QImage::Format_RGB32);
    photo.image.fill(Qt::red);
    const QRectF box(10.5, 20.25, 300.3, 225.6);
    const auto paint = [&] {
        QImage device(400, 300, QImage::Format_ARGB32_Premultiplied);
        device.fill(Qt::white);
        QPainter painter(&device);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        return paintPictureStretched(painter, photo, box) ? device : QImage();
    };
    const QImage first = paint();
    ASSERT_FALSE(first.isNull());
    std::future<QImage> drawn;
    {
        HeldPool held;
        drawn = std::async(std::launch::async, paint);
        EXPECT_EQ(drawn.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the drawing waited for the pool";
    }
    EXPECT_EQ(drawn.get(), first);
    EXPECT_TRUE(near(first.pixelColor(160, 130), Qt::red));
}

TEST(PageRenderer, DrawsAFramePhotoStoredAsAOnePagePdf)
{
    // Photos placed in frames are kept in the document as one-page PDFs.
    DocumentBuilder doc;
    doc.embed("P1", solidPdf(QColor(40, 160, 90), 300));
    Site& frame = doc.add(2560, QRectF(100, 100, 200, 100));
    frame.photoUUID = "P1";
    frame.miscGraphicFile = "Frames/none.png?ResID=none"; // the frame's artwork is missing: reported
    const SiteArtwork embeddedOnly;
    PageRenderOptions options;
    options.artwork = &embeddedOnly;
    const RenderedPage page = renderPageImage(&doc.file, 0, 150, options);
    ASSERT_FALSE(page.image.isNull());
    EXPECT_TRUE(near(colourAt(page.image, {110, 110}, 150), QColor(40, 160, 90)));
    EXPECT_TRUE(near(colourAt(page.image, {290, 195}, 150), QColor(40, 160, 90)));
    EXPECT_EQ(colourAt(page.image, {95, 150}, 150).alpha(), 255); // white ground: the first site is a picture
    EXPECT_TRUE(near(colourAt(page.image, {95, 150}, 150), white));
    ASSERT_EQ(page.missing.size(), 1);
    EXPECT_TRUE(page.missing[0].contains("none.png"));
}

// A page of many stacked copies costs the copies that show: a site wholly
// under an opaque shape is left out, and the page is the same, pixel for
// pixel, as when every site is drawn (the page drawn without an artwork cache
// draws them all).
TEST(PageRenderer, SitesWhollyUnderAnOpaqueShapeAreLeftOutAndThePageStaysTheSame)
{
    struct Case {
        const char* what;
        QRectF top;            // the shape on top (points)
        QRectF copies;         // where the 20 shapes beneath it lie
        double fillAlpha;      // of the top shape
        double turn;           // of the top shape, degrees
        bool textBeneath;      // a text site among the copies
        int drawn;             // sites drawn of the 21 (22 with the text)
    };
    const Case cases[] = {
        {"a page-filling shape over copies of itself", {0, 0, 612, 792}, {0, 0, 612, 792}, 1.0, 0, false, 1},
        {"a shape over smaller copies inside it", {100.3, 200.7, 150.2, 90.6}, {110, 210, 100, 60}, 1.0, 0, false, 1},
        {"a shape over copies at its own place: their smoothed edges show", {100.3, 200.7, 150.2, 90.6},
         {100.3, 200.7, 150.2, 90.6}, 1.0, 0, false, 21},
        {"a see-through shape over copies: the highest copy hides the others", {0, 0, 612, 792}, {0, 0, 612, 792},
         0.5, 0, false, 2},
        {"a turned shape over copies", {100, 100, 300, 300}, {200, 200, 50, 50}, 1.0, 30, false, 21},
        {"a page-filling shape over copies and a text", {0, 0, 612, 792}, {0, 0, 612, 792}, 1.0, 0, true, 2},
    };
    for (const Case& c : cases) {
        DocumentBuilder doc;
        Library library;
        library.put("Basic Shapes/square.pdf", solidPdf(orange));
        for (int i = 0; i < 20; ++i) {
            Site& copy = doc.add(1024, c.copies);
            copy.miscGraphicFile = "Basic Shapes/square.pdf";
            copy.siteUUID = QStringLiteral("copy-%1").arg(i);
            copy.fillColor = Site::FillColor{double(i % 3) / 2, 0.25, 1.0, 1.0};
            if (c.textBeneath && i == 10) {
                Site& text = doc.add(8, QRectF(100, 100, 300, 60));
                text.siteUUID = "text";
                text.keyedData = RichText(QStringLiteral("Under the shape"), RichText::defaultAttributes());
            }
        }
        Site& top = doc.add(1024, c.top);
        top.miscGraphicFile = "Basic Shapes/square.pdf";
        top.siteUUID = "top";
        top.fillColor = Site::FillColor{1.0, 0.95, 0.9, c.fillAlpha};
        top.placement.baselineAngle = c.turn;

        const auto [everySite, page] = drawnBothWays(doc.file, library);

        ASSERT_FALSE(page.image.isNull()) << c.what << ": " << page.error.toStdString();
        EXPECT_EQ(everySite.sitesDrawn, c.textBeneath ? 22 : 21) << c.what;
        EXPECT_EQ(page.sitesDrawn, c.drawn) << c.what;
        EXPECT_EQ(page.missing, everySite.missing) << c.what;
        EXPECT_TRUE(page.image == everySite.image) << c.what << ": the page differs from the one with every site drawn";
    }
}

// Copies of one shape stacked at a place between whole pixels: each draws
// its smoothed edge over the others', so none is wholly covered, yet past
// the top 255 of an unbroken run of equal drawings the copies beneath change
// no pixel. A copy of another colour breaks the run, and is drawn.
TEST(PageRenderer, AStackOfEqualCopiesIsDrawnUntilMoreChangeNoPixel)
{
    constexpr int settle = SitePainters::CoverStack::sameDrawingsThatSettle;
    struct Case {
        const char* what;
        int copies;
        int otherAt; // a copy of another colour at this height, or -1
        int drawn;
    };
    const Case cases[] = {
        {"a run longer than what settles", settle + 45, -1, settle},
        {"a run no longer than what settles", settle, -1, settle},
        {"a run broken by a copy of another colour", settle + 45, 40, settle + 40 + 1},
    };
    for (const Case& c : cases) {
        DocumentBuilder doc;
        Library library;
        library.put("Basic Shapes/square.pdf", solidPdf(orange));
        for (int i = 0; i < c.copies; ++i) {
            Site& copy = doc.add(1024, QRectF(100.3, 200.7, 150.2, 90.6));
            copy.miscGraphicFile = "Basic Shapes/square.pdf";
            copy.siteUUID = QStringLiteral("copy-%1").arg(i);
            copy.fillColor = i == c.otherAt ? Site::FillColor{0.1, 0.5, 1.0, 1.0} : Site::FillColor{1.0, 0.25, 0.5, 1.0};
        }
        const auto [everySite, page] = drawnBothWays(doc.file, library);

        ASSERT_FALSE(page.image.isNull()) << c.what << ": " << page.error.toStdString();
        EXPECT_EQ(everySite.sitesDrawn, c.copies) << c.what;
        EXPECT_EQ(page.sitesDrawn, c.drawn) << c.what;
        EXPECT_TRUE(page.image == everySite.image) << c.what << ": the page differs from the one with every site drawn";
        // The copies' once-smoothed pixels go with the page that drew them.
        EXPECT_EQ(ImageDrawing::keptLayerBytes(), 0) << c.what;
    }
}

// The words of a placeholder fit its box, wrapped where they may be, or are
// shortened at the end with "…": never cut by the box's edges ("LD NOT LOAD
// GRAPH", "Shape not found. Downloading..." across the artwork).
TEST(PlaceholderWords, FitTheirBoxOrEndInAnEllipsis)
{
    QImage image(400, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(PaintText::fontOfSize(painter, 13));
    const QFontMetricsF metrics(painter.font(), &image);
    const QString caption = QStringLiteral("COULD NOT LOAD GRAPHIC...");
    const QString message = QStringLiteral("Shape not found. Downloading...");
    const struct {
        QString words;
        QSizeF box;
        int flags;
        bool whole;
    } cases[] = {
        {caption, {400, 20}, Qt::AlignCenter, true},
        {caption, {60, 20}, Qt::AlignCenter, false},
        {message, {150, 120}, Qt::AlignCenter | Qt::TextWordWrap, true},
        {message, {150, 16}, Qt::AlignCenter | Qt::TextWordWrap, false},
        {message, {30, 120}, Qt::AlignCenter | Qt::TextWordWrap, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.toStdString() + " in " + std::to_string(c.box.width()) + " x "
                     + std::to_string(c.box.height()));
        const QRectF box(QPointF(0, 0), c.box);
        const QString drawn = PaintText::drawFitted(painter, box, c.flags, c.words);
        if (c.whole) {
            EXPECT_EQ(drawn, c.words);
            continue;
        }
        EXPECT_TRUE(drawn.isEmpty() || drawn.endsWith(QChar(0x2026))) << drawn.toStdString();
        EXPECT_LE(metrics.horizontalAdvance(drawn), c.box.width() + 0.5) << drawn.toStdString();
    }
}
