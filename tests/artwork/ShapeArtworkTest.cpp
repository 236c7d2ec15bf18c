/*
 * Checks how a site's fill and outline settings recolour PDF artwork. The settings become
 * ShapeAttributes, which decide whether recolouring and an outline are needed, and
 * paintShapeArtwork then draws the file accordingly. Attributes, the enlarged frame and the
 * growing of a coverage mask are tested as plain calculations; the ShapePaintTest fixture runs the
 * whole path onto a canvas, at 72 or 300 dpi, and reads pixels back. Its paint leaves the outcome
 * in `error`, which holds for the latest call only, and its cache lasts for one test, so repeated
 * paints share rasters.
 */
#include "ArtworkTestSupport.h"
#include "artwork/ShapeArtwork.h"
#include "artwork/ShapeRecolouring.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using Site = QMRFFile::GreetingCard::Panel::Site;

// The default outline is an invalid QColor, meaning no colour given. That is not the same as
// Qt::transparent, and the cases below use both.
ShapeAttributes shape(QColor fill, QColor outline = {}, double thickness = 0)
{
    return {fill, outline, thickness};
}

TEST(ShapeAttributesTest, SiteColoursWithTheirDefaults)
{
    Site plain;
    const ShapeAttributes defaults = ShapeAttributes::fromSite(plain);
    // A site that sets nothing still gets a cyan fill and a black outline of thickness 1.
    EXPECT_EQ(defaults, shape(Qt::cyan, Qt::black, 1.0));

    Site styled;
    styled.fillColor = Site::FillColor{1.0, 0.5, 0.0, 1.0};
    styled.outlineColor = Site::OutlineColor{2.0, -1.0, std::nan(""), 0.5}; // out of range: clamped
    styled.outlineThickness = 2.5;
    const ShapeAttributes attributes = ShapeAttributes::fromSite(styled);
    // 0.5 * 255 = 127.5 rounds up to 128.
    EXPECT_EQ(attributes.fillColor.rgba(), qRgba(255, 128, 0, 255));
    // 2.0 is cut to 1 and -1.0 raised to 0. Not-a-number ends as 0 too, which an ordinary clamp
    // does not ensure, as every ordered comparison with it is false.
    EXPECT_EQ(attributes.outlineColor.rgba(), qRgba(255, 0, 0, 128));
    EXPECT_EQ(attributes.outlineThickness, 2.5);
}

TEST(ShapeAttributesTest, WhenArtworkIsRecolouredAndOutlined)
{
    struct Case {
        const char* name;
        ShapeAttributes attributes;
        bool recolours;
        bool outlined;
    };
    // The two answers differ on purpose: an outline colour or a thickness alone is enough to
    // recolour, while hasOutline needs a visible colour and a positive thickness together. Alpha 2
    // of 255 is too faint to count. White leaves the artwork alone only when opaque; at half alpha
    // it is a fill like any other.
    const Case cases[] = {
        {"nothing", shape({}), false, false},
        {"clear fill", shape(Qt::transparent), false, false},
        {"white fill", shape(Qt::white), false, false},
        {"red fill", shape(Qt::red), true, false},
        {"half-clear white fill", shape(QColor(255, 255, 255, 128)), true, false},
        {"thickness without colour", shape(Qt::white, {}, 2), true, false},
        {"outline colour, thickness 0", shape(Qt::white, Qt::blue, 0), true, false},
        {"outline almost clear", shape(Qt::red, QColor(0, 0, 255, 2), 2), true, false},
        {"outline", shape(Qt::red, Qt::blue, 2), true, true},
        {"negative thickness", shape(Qt::red, Qt::blue, -1), true, false},
        {"thickness not a number", shape({}, Qt::blue, std::nan("")), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.attributes.recolours(), c.recolours);
        EXPECT_EQ(c.attributes.hasOutline(), c.outlined);
    }
    EXPECT_EQ(shape(Qt::red, Qt::blue, 1e9).effectiveThickness(), ShapeAttributes::maxOutlineThickness);
}

TEST(ShapeArtworkTest, FrameIsEnlargedByTenPointsPerUnitOfThicknessOnEachSide)
{
    // The margin is 10 * 2 * 1 = 20 on each side, so the width grows by 40 to 140 and the height
    // to 90.
    EXPECT_EQ(ShapeArtwork::frameRect(QRectF(0, 0, 100, 50), 2, 1), QRectF(-20, -20, 140, 90));
    // Only the margin is multiplied by the pixels per point, 10 * 300 / 72 = 125 / 3; the
    // rectangle is already in pixels. QRectF compares with a tolerance, so rounding in the thirds
    // does no harm.
    EXPECT_EQ(ShapeArtwork::frameRect(QRectF(10, 10, 100, 50), 1, 300.0 / 72), QRectF(10 - 125.0 / 3, 10 - 125.0 / 3, 100 + 250.0 / 3, 50 + 250.0 / 3));
    EXPECT_EQ(ShapeArtwork::frameRect(QRectF(0, 0, 100, 50), 0, 1), QRectF(0, 0, 100, 50));
    // A thickness that is not a number counts as none, which keeps it out of the geometry.
    EXPECT_EQ(ShapeArtwork::frameRect(QRectF(0, 0, 100, 50), std::nan(""), 1), QRectF(0, 0, 100, 50));
}

TEST(ShapeRecolouringTest, GrownEdgeKeepsItsSubPixelPosition)
{
    // A column whose edge pixel is half covered: the edge is at 10.5, and
    // growing by r puts the new edge at 10.5 + r, whatever r.
    for (double radius : {0.75, 1.5, 3.125, 6.0}) {
        SCOPED_TRACE(radius);
        QImage coverage(40, 5, QImage::Format_Alpha8);
        coverage.fill(0);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 10; ++x)
                coverage.scanLine(y)[x] = 255;
            // 128 / 255 is about half, so each row adds up to 10.5 covered pixels.
            coverage.scanLine(y)[10] = 128;
        }
        const QImage grown = ShapeRecolouring::grow(coverage, radius);
        double sum = 0;
        // The covered part starts at the left border, so a row's sum is the position of its right
        // edge, however the soft pixels are spread. Radius 1.5 should give 12.0; the largest, 6,
        // ends at 16.5, well inside the 40 columns.
        for (int x = 0; x < 40; ++x)
            sum += grown.constScanLine(2)[x] / 255.0;
        EXPECT_NEAR(sum, 10.5 + radius, 0.05);
    }
}

class ShapePaintTest : public ::testing::Test {
protected:
    // A shape filling its whole 100 x 100 point page, drawn into a box at
    // (50, 50) points on a 200 x 200 point canvas at `dpi`; returns the canvas.
    QImage paint(const ShapeAttributes& attributes, double dpi, QColor artwork = Qt::black)
    {
        // One file per artwork colour, for example shape-000000.pdf for black.
        const QString file = dir.filePath(QStringLiteral("shape-%1.pdf").arg(artwork.name().mid(1)));
        // An existing file is left as it is: writing it again could change its stamp, and the
        // cache would take it for a replaced file.
        if (!QFile::exists(file))
            writeRectanglePdf(file, QSizeF(100, 100), QRectF(0, 0, 100, 100), artwork);
        // Pixels per point: 1 at 72 dpi and about 4.17 at 300, where the box runs from pixel
        // 208.33 to 625.
        const double u = dpi / 72.0;
        QImage canvas(qRound(200 * u), qRound(200 * u), QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        error = paintShapeArtwork(painter, file, QRectF(50 * u, 50 * u, 100 * u, 100 * u), attributes, u, cache);
        return canvas;
    }
    QTemporaryDir dir;
    ArtworkCache cache;
    // Empty after a successful paint; each paint overwrites it, so it has to be checked before the
    // next one.
    std::optional<ArtworkError> error;
};

TEST_F(ShapePaintTest, FillInsideNothingOutside)
{
    for (double dpi : {72.0, 300.0}) {
        SCOPED_TRACE(dpi);
        const double u = dpi / 72;
        const QImage canvas = paint(shape(QColor(200, 30, 40)), dpi);
        ASSERT_FALSE(error);
        EXPECT_EQ(pixelAt(canvas, int(100 * u), int(100 * u)), QColor(200, 30, 40));
        // Two points in from a corner, to show that the fill reaches the edges and not just the
        // centre.
        EXPECT_EQ(pixelAt(canvas, int(52 * u), int(148 * u)), QColor(200, 30, 40));
        for (QPoint outside : {QPoint(int(48 * u), int(100 * u)), QPoint(int(100 * u), int(152 * u)), QPoint(2, 2)})
            EXPECT_EQ(qAlpha(canvas.pixel(outside)), 0) << outside.x() << "," << outside.y();
    }
}

// How far the outline reaches beyond the shape's edge (at 150 points), in
// points, along the middle row and the middle column: the coverage summed from
// the centre outwards, less the shape's own half width.
std::pair<double, double> ringWidths(const QImage& canvas, double u)
{
    const int middle = int(100 * u);
    double across = 0, down = 0;
    for (int i = middle; i < canvas.width(); ++i) {
        across += qAlpha(canvas.pixel(i, middle)) / 255.0;
        down += qAlpha(canvas.pixel(middle, i)) / 255.0;
    }
    // The distance from the starting pixel to the shape's edge. At 72 dpi and thickness 2 the sum
    // is 51.5, and 51.5 - 50 leaves a ring of 1.5 points. This holds only for an opaque shape, as
    // a clear inside adds nothing to the sum.
    const double halfShape = 150 * u - middle;
    return {(across - halfShape) / u, (down - halfShape) / u};
}

TEST_F(ShapePaintTest, OutlineRingIsThreeQuartersOfAPointPerUnitOfThicknessAtEveryDensity)
{
    for (double dpi : {72.0, 300.0}) {
        for (double thickness : {1.0, 2.0, 3.0}) {
            SCOPED_TRACE(testing::Message() << dpi << " dpi, thickness " << thickness);
            const QImage canvas = paint(shape(Qt::red, Qt::blue, thickness), dpi);
            ASSERT_FALSE(error);
            const auto [across, down] = ringWidths(canvas, dpi / 72);
            // Above thickness 2 the rounding step makes the ring a little bolder.
            const double expected = 0.75 * thickness * (thickness > 2 ? 1.1 : 1.0);
            // The tolerance grows with the ring: 0.75 give or take 0.09 points at thickness 1,
            // 2.475 give or take 0.297 at thickness 3.
            EXPECT_NEAR(across, expected, 0.12 * expected);
            EXPECT_NEAR(down, expected, 0.12 * expected);
        }
    }
}

TEST_F(ShapePaintTest, RedShapeBlueRingNothingBeyond)
{
    for (double dpi : {72.0, 300.0}) {
        SCOPED_TRACE(dpi);
        const double u = dpi / 72;
        const QImage canvas = paint(shape(Qt::red, Qt::blue, 2), dpi); // a 1.5-point ring
        const int middle = int(100 * u);
        EXPECT_EQ(pixelAt(canvas, middle, middle), QColor(Qt::red));
        // The ring runs from 150 to 151.5 points, so this is its middle; at 72 dpi it is pixel
        // 150, the only one on this side that the ring covers fully.
        EXPECT_EQ(pixelAt(canvas, int(150.75 * u), middle), QColor(Qt::blue));
        EXPECT_EQ(pixelAt(canvas, middle, int(49.25 * u)), QColor(Qt::blue));
        // The extra pixels here and below leave room for the soft outer rim of the ring.
        EXPECT_EQ(qAlpha(canvas.pixel(int(152 * u) + 1, middle)), 0);
        EXPECT_EQ(qAlpha(canvas.pixel(middle, int(48 * u) - 2)), 0);
    }
}

TEST_F(ShapePaintTest, ClearFillLeavesOnlyTheOutline)
{
    const double u = 300.0 / 72;
    const QImage canvas = paint(shape(Qt::transparent, Qt::blue, 2), 300);
    ASSERT_FALSE(error);
    const int middle = int(100 * u);
    EXPECT_EQ(qAlpha(canvas.pixel(middle, middle)), 0);
    // One point inside the edge is still clear: the outline lies outside the shape and does not
    // cover its rim.
    EXPECT_EQ(qAlpha(canvas.pixel(int(149 * u), middle)), 0);
    EXPECT_EQ(pixelAt(canvas, int(150.75 * u), middle), QColor(Qt::blue));
    const auto [across, down] = ringWidths(canvas, u);
    // ringWidths took off a half width that is not covered here, giving about -48.66. Adding the
    // same 209 pixels, 50.16 points, back leaves the ring's 1.5.
    EXPECT_NEAR(across + (150 * u - middle) / u, 1.5, 0.2) << "the ring alone is covered";
}

TEST_F(ShapePaintTest, ArtworkKeepsItsOwnColoursWithoutOutlineAndWithClearOrWhiteFill)
{
    const QColor green(20, 160, 60);
    for (QColor fill : {QColor(), QColor(Qt::transparent), QColor(Qt::white)}) {
        SCOPED_TRACE(fill.name(QColor::HexArgb).toStdString());
        const QImage canvas = paint(shape(fill, {}, 0), 72, green);
        ASSERT_FALSE(error);
        EXPECT_EQ(pixelAt(canvas, 100, 100), green);
        EXPECT_EQ(qAlpha(canvas.pixel(48, 100)), 0);
    }
}

TEST_F(ShapePaintTest, WithoutAnOutlineOnlyTheFillIsApplied)
{
    const QColor green(20, 160, 60);
    struct Case {
        const char* name;
        ShapeAttributes attributes;
        QColor centre; // invalid: nothing there
    };
    // In the last row the outline colour alone makes recolours() true, so the clear fill is
    // applied and the green vanishes. With no outline colour, as in the test above, the same clear
    // fill leaves the artwork as it is.
    const Case cases[] = {
        {"outline of thickness 0", shape(Qt::red, Qt::blue, 0), Qt::red},
        {"outline almost clear", shape(Qt::red, QColor(0, 0, 255, 2), 3), Qt::red},
        {"clear fill, no outline", shape(Qt::transparent, Qt::blue, 0), QColor()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage canvas = paint(c.attributes, 72, green);
        ASSERT_FALSE(error);
        if (c.centre.isValid())
            EXPECT_EQ(pixelAt(canvas, 100, 100), c.centre);
        else
            EXPECT_EQ(qAlpha(canvas.pixel(100, 100)), 0);
        EXPECT_EQ(qAlpha(canvas.pixel(int(150.5), 100)), 0) << "no ring";
    }
}

TEST_F(ShapePaintTest, ThinOutlineIsAHairlineAlongTheEdge)
{
    const double u = 300.0 / 72;
    const QImage canvas = paint(shape(Qt::red, Qt::blue, 0.5), 300);
    ASSERT_FALSE(error);
    const int middle = int(100 * u);
    EXPECT_EQ(pixelAt(canvas, middle, middle), QColor(Qt::red));
    // The edge lies at pixel 625's left side; a quarter point is one pixel.
    EXPECT_GE(qBlue(canvas.pixel(int(150 * u), middle)), 250) << "blue just outside the edge";
    // 150.25 points is pixel 626.04, so pixel 627 is the first one the line cannot touch.
    EXPECT_EQ(qAlpha(canvas.pixel(int(150.25 * u) + 1, middle)), 0) << "nothing beyond a quarter point";
}

TEST_F(ShapePaintTest, ChangingAColourReusesTheRasterisedArtwork)
{
    paint(shape(Qt::red, Qt::blue, 2), 72);
    EXPECT_EQ(cache.count(), 2); // the plain raster and the recoloured shape
    const QImage again = paint(shape(Qt::red, Qt::blue, 2), 72);
    EXPECT_EQ(cache.count(), 2);
    paint(shape(Qt::green, Qt::blue, 2), 72);
    // A new fill adds only a recoloured image; the plain raster is shared, otherwise the count
    // would be 4.
    EXPECT_EQ(cache.count(), 3);
    EXPECT_EQ(pixelAt(again, 100, 100), QColor(Qt::red));
}

TEST_F(ShapePaintTest, MissingFileIsReportedAndNothingDrawn)
{
    QImage canvas(10, 10, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    EXPECT_EQ(paintShapeArtwork(painter, dir.filePath("none.pdf"), QRectF(0, 0, 10, 10), shape(Qt::red), 1, cache),
              ArtworkError::fileMissing);
    painter.end();
    // All four channels are still zero, so nothing was drawn before the error came back.
    EXPECT_EQ(canvas.pixel(5, 5), 0u);
}

} // namespace
