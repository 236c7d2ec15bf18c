// Site geometry: the transform containers, the page's scales and a site's box.
#include "CanvasTestSupport.h"

#include "canvas/PageGeometry.h"
#include "canvas/RenderingContainer.h"
#include "canvas/SiteGeometry.h"

#include <numbers>

using namespace testcanvas;

namespace {

::testing::AssertionResult samePoint(QPointF actual, QPointF expected)
{
    // The tolerance is needed because the cosine of a quarter turn is not exactly 0 in floating
    // point. A NaN coordinate fails too, as a comparison with NaN is false.
    if (std::abs(actual.x() - expected.x()) < 1e-9 && std::abs(actual.y() - expected.y()) < 1e-9)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x() << ", " << actual.y() << "), expected (" << expected.x()
                                         << ", " << expected.y() << ")";
}

// One row of the mapping table: the point `from` in the frame must land on `to`. The rotation is
// in radians, a stretch of 1 leaves the width alone, and a skew of 0 leaves the sides upright.
struct CornerCase {
    const char* name;
    double rotation, skew, stretch;
    QPointF from, to;
};

} // namespace

// Rows differ from the identity in a single factor, so a failing name points at the factor
// concerned. The shear moves x by skew times the distance from the top: (0, 50) at 0.5 goes to 0 +
// 0.5 x 50 = 25. For the quarter turn, (0, 0) lies (-50, -25) from the centre (50, 25); turned
// with y pointing down that becomes (25, -50), hence (75, -25).
TEST(RenderingContainer, MapsFramePointsByTurnThenStretchThenShear)
{
    // A 100 x 50 frame: the turn is about its centre, stretch and shear about its top-left corner.
    const CornerCase cases[] = {
        {"identity", 0, 0, 1, {100, 50}, {100, 50}},
        {"skew 0.5, top-left", 0, 0.5, 1, {0, 0}, {0, 0}},
        {"skew 0.5, top-right", 0, 0.5, 1, {100, 0}, {100, 0}},
        {"skew 0.5, bottom-left", 0, 0.5, 1, {0, 50}, {25, 50}},
        {"skew 0.5, bottom-right", 0, 0.5, 1, {100, 50}, {125, 50}},
        {"quarter turn, corner", std::numbers::pi / 2, 0, 1, {0, 0}, {75, -25}},
        {"quarter turn, centre", std::numbers::pi / 2, 0, 1, {50, 25}, {50, 25}},
        {"stretch 2, corner", 0, 0, 2, {100, 0}, {200, 0}},
        {"stretch 2, centre", 0, 0, 2, {50, 25}, {100, 25}},
    };
    for (const auto& c : cases) {
        RenderingContainer container;
        container.size = QSizeF(100, 50);
        container.rotation = c.rotation;
        container.skewFactor = c.skew;
        container.stretchX = c.stretch;
        EXPECT_TRUE(samePoint(container.localTransform().map(c.from), c.to)) << c.name;
    }
}

TEST(RenderingContainer, ShrinksShearedSitesAndCentresThemOnTheCanvas)
{
    // The factor is 1 up to a skew of 1, then loses a quarter for each further unit, and stops at
    // 0.5. So 1.5 gives 1 - 0.5 x 0.25 = 0.875, and both 3 and 10 give 0.5. The sign does not
    // matter: -2 and 2 give the same.
    const std::pair<double, double> factors[] = {{0, 1}, {1, 1}, {1.5, 0.875}, {2, 0.75}, {-2, 0.75}, {3, 0.5}, {10, 0.5}};
    for (const auto& [skew, factor] : factors)
        EXPECT_DOUBLE_EQ(RenderingContainer::sizeFactor(skew), factor) << "skew " << skew;

    RenderingContainer container;
    container.centre = QPointF(300, 200);
    container.size = QSizeF(200, 100);
    container.skewFactor = 2;
    // A skew of 2 has the factor 0.75, so 200 x 100 becomes 150 x 75. The frame's top middle (75,
    // 0) is then drawn half a frame height above the site's centre: 200 - 37.5 = 162.5.
    EXPECT_EQ(container.frameSize(), QSizeF(150, 75));
    // The frame's centre lands on the site's centre; the content keeps its size, centred in the frame.
    EXPECT_TRUE(samePoint(container.toCanvas().map(QPointF(75, 0)), QPointF(300 + 0, 162.5)));
    // Content larger than the frame sticks out equally on opposite sides: (150 - 200) / 2 = -25
    // and (75 - 100) / 2 = -12.5.
    EXPECT_EQ(container.contentBox(QSizeF(200, 100)), QRectF(-25, -12.5, 200, 100));
}

// One way to store and draw the page: layout units per inch, the document's own dpi, and the
// canvas pixels per inch asked for. The expected values are built from the last alone.
struct PageCase {
    double layoutInch, dpi, resolution;
};

// The builder turns the box from points into layout units, and the geometry must bring it back at
// the canvas resolution. With 600 units an inch at 300, r is 300 / 72, the page is 2550 x 3300
// pixels, and the box's centre (200, 225) lands on (833.3, 937.5).
TEST(PageGeometry, ScalesComeFromTheCanvasOverTheLayoutWhateverTheDocumentDpi)
{
    // The same Letter page and the same site, stored in layouts of every kind:
    // at a resolution R the page is 8.5 R x 11 R and the site's box is its box
    // in points times R / 72, whatever the document's own dpi.
    const PageCase cases[] = {
        {1000, 72, 72}, {1000, 300, 72}, {600, 72, 72}, {600, 150, 300},
        {999, 300, 300}, {4096, 96, 300}, {1200, 300, 150}, {1000, 72, 300},
    };
    const QRectF boxInPoints(100, 200, 200, 50);
    for (const auto& c : cases) {
        DocumentBuilder doc(c.dpi, c.layoutInch);
        const Site& site = doc.add(512, boxInPoints);
        const Card& card = doc.file.zedocument.greetingCard;
        const auto page = PageGeometry::of(card.panels[0], card.layoutInch, c.resolution);
        // Stops here when there is no page, since the checks below dereference it.
        ASSERT_TRUE(page);
        const double r = c.resolution / 72;
        const std::string name = "layoutInch " + std::to_string(c.layoutInch) + ", dpi " + std::to_string(c.dpi)
                                 + ", resolution " + std::to_string(c.resolution);
        EXPECT_NEAR(page->canvasSize.width(), 612 * r, 1e-9) << name;
        EXPECT_NEAR(page->canvasSize.height(), 792 * r, 1e-9) << name;
        // Points and layout units have separate scales. At 300 with 600 units an inch, a point is
        // 4.17 pixels and a layout unit is 0.5, so 600 units make up the 300 pixels of an inch.
        EXPECT_NEAR(page->pointScale, r, 1e-12) << name;
        // One scale for drawing and for moving: a move of one layout inch is one inch of canvas.
        EXPECT_NEAR(page->scaleX * card.layoutInch, c.resolution, 1e-9) << name;

        // The table holds layouts of both the older and the newer kind, and the box must come out
        // the same for either. The effective x and y are the centre of the box, not its corner.
        const SiteGeometry geometry = SiteGeometry::initial(site, *page, SiteGeometry::isLegacyLayout(card));
        EXPECT_NEAR(geometry.effectiveX(), boxInPoints.center().x() * r, 1e-9) << name;
        EXPECT_NEAR(geometry.effectiveY(), boxInPoints.center().y() * r, 1e-9) << name;
        EXPECT_NEAR(geometry.effectiveWidth(), 200 * r, 1e-9) << name;
        EXPECT_NEAR(geometry.effectiveHeight(), 50 * r, 1e-9) << name;
    }
}

TEST(PageGeometry, RefusesWhatHasNoSize)
{
    // A zero layout inch, a zero or negative resolution and a NaN each give an empty result
    // instead of a page with useless scales, so callers must test the result before using it.
    DocumentBuilder doc;
    const Panel& panel = doc.file.zedocument.greetingCard.panels[0];
    EXPECT_FALSE(PageGeometry::of(panel, 0, 300));
    EXPECT_FALSE(PageGeometry::of(panel, 1000, 0));
    EXPECT_FALSE(PageGeometry::of(panel, 1000, -72));
    EXPECT_FALSE(PageGeometry::of(panel, std::nan(""), 72));
    Panel a4Panel;
    a4Panel.layoutWidth = 8267.7; // 210 x 297 mm at 1000 units per inch
    a4Panel.layoutHeight = 11692.9;
    const auto a4 = PageGeometry::of(a4Panel, 1000, 300);
    ASSERT_TRUE(a4);
    // The pixel size is rounded to the nearest whole pixel, not cut off: 8267.7 x 0.3 = 2480.31
    // gives 2480, and 11692.9 x 0.3 = 3507.87 gives 3508.
    EXPECT_EQ(a4->pixelSize(), QSize(2480, 3508));
}

// A live centre and the centre that must be drawn for it. The layout inch and the dpi decide
// whether the document counts as being of the older layout.
struct FallbackCase {
    const char* name;
    double layoutInch, dpi;
    QPointF live;     // the live centre
    QPointF expected; // the centre drawn
};

// The canvas centre is (300, 200), so the pivot (10, -20) falls on (310, 180). In the older layout
// the fallback takes y the other way, 200 + 20 = 220. On the left, 10 units outside the page are
// tolerated and 400 are not.
TEST(SiteGeometry, FallsBackToThePivotOnlyWhenTheLiveCentreIsFarOffThePage)
{
    // A 600 x 400 canvas; the site's pivot is (10, -20) points from the page's centre.
    const FallbackCase cases[] = {
        {"on the page", 1000, 300, {310, 180}, {310, 180}},
        {"x a little left of the page is kept", 1000, 300, {-10, 180}, {-10, 180}},
        {"x far left falls back", 1000, 300, {-400, 180}, {310, 180}},
        {"y above the window falls back", 1000, 300, {310, -400}, {310, 180}},
        {"y below the window falls back", 1000, 300, {310, 900}, {310, 180}},
        {"older layout measures the fallback pivot upwards", 600, 300, {310, 900}, {310, 220}},
        {"a 72-dpi document is of the older layout", 1000, 72, {310, 900}, {310, 220}},
    };
    for (const auto& c : cases) {
        Card card;
        card.layoutInch = c.layoutInch;
        card.dpi = c.dpi;
        Site site;
        site.type = 512;
        site.placement.pivot = {10, -20};
        site.placement.length = 100;
        site.placement.breadth = 50;
        PageGeometry page; // scale 1: the pivot is in canvas units
        page.canvasSize = QSizeF(600, 400);
        SiteGeometry geometry = SiteGeometry::initial(site, page, SiteGeometry::isLegacyLayout(card));
        // Before anything is dragged, the centre is (310, 180) in the older layout as well; the
        // upward reading of the pivot shows up once the fallback is taken.
        EXPECT_EQ(geometry.effectiveCentre(), QPointF(310, 180)) << c.name;
        geometry.interactivePosition = c.live;
        EXPECT_EQ(geometry.effectiveCentre(), c.expected) << c.name;
    }
}

TEST(SiteGeometry, SitesWithoutASizeGetTheDefaultExtentOfTheirKindInPoints)
{
    const std::tuple<qint64, double, double> cases[] = {
        {512, 72, 200}, {8, 72, 100}, {1024, 72, 100}, {2560, 72, 100}, {512, 300, 200 * 300 / 72.0},
    };
    for (const auto& [type, resolution, extent] : cases) {
        DocumentBuilder doc;
        Site& site = doc.add(type, QRectF(100, 100, 0, 0));
        const auto page = PageGeometry::of(doc.file.zedocument.greetingCard.panels[0], 1000, resolution);
        const SiteGeometry geometry = SiteGeometry::initial(site, *page, false);
        EXPECT_DOUBLE_EQ(geometry.effectiveWidth(), extent) << type << " at " << resolution;
        EXPECT_DOUBLE_EQ(geometry.effectiveHeight(), extent) << type << " at " << resolution;
    }
}

// At a resolution of 72 a canvas unit is one point, so the numbers below can be read directly
// against the box: its stored size is 100 x 50 and its centre is (150, 125).
TEST(SiteGeometry, SyncPullsBackOnlyUnsetOrDriftedGeometry)
{
    DocumentBuilder doc;
    Site& site = doc.add(512, QRectF(100, 100, 100, 50));
    const auto page = PageGeometry::of(doc.file.zedocument.greetingCard.panels[0], 1000, 72);
    SiteGeometry geometry = SiteGeometry::initial(site, *page, false);

    geometry.interactiveSize = QSizeF(140, 50); // 40 points off: kept
    geometry.syncInteractiveState();
    EXPECT_EQ(geometry.interactiveSize, QSizeF(140, 50));

    geometry.interactiveSize = QSizeF(0, 0); // unset: the stored size comes back
    geometry.syncInteractiveState();
    EXPECT_EQ(geometry.interactiveSize, QSizeF(100, 50));
    // Restoring the size must leave the position at the site's centre.
    EXPECT_EQ(geometry.interactivePosition, QPointF(150, 125));
}
