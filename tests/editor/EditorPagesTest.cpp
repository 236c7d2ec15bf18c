/*
 * Pins the arithmetic that takes a page from layout units to canvas points, then to the status
 * line and to zoom factors. Cards from makeCard go through EditorPages, which derives a canvas
 * size from a page's size, dpi and layoutInch and also settles titles, page kinds and indices.
 * EditorZoom is tested on plain sizes and factors, some written out from the same example: a 5000
 * × 7000 page at 300 dpi has a canvas of 1500 × 2100. Null files, zero sizes and indices past the
 * end have fallbacks of their own, which the expectations hold fixed.
 */
#include "EditorTestSupport.h"

#include "editor/EditorPages.h"

#include <cmath>
#include <optional>

using namespace testeditor;

TEST(EditorPagesTest, CanvasSizeFollowsDpiAndLayoutInch)
{
    struct Case {
        double dpi, layoutInch, width, height;
        QSizeF expected;
    };
    // The size is layout units / layoutInch * dpi: 5000 / 1000 * 300 = 1500. The 72-dpi row leaves
    // that formula, which would give 44.064 for 612. The last row's height, 64.0078125, keeps its
    // fraction, so the size must not be rounded.
    const Case cases[] = {
        {72, 1000, 612, 792, {612, 792}},   // 72 dpi: layout units are canvas points
        {300, 1000, 5000, 7000, {1500, 2100}},
        {300, 0, 5000, 7000, {0, 0}},       // no layoutInch: nothing to show
        {0, 1000, 5000, 7000, {0, 0}},
        {96, 4096, 2048, 2731, {48, 96 * 2731 / 4096.0}},
    };
    for (const Case& c : cases) {
        const QMRFFile card = makeCard(4, c.dpi, c.layoutInch, c.width, c.height);
        const QSizeF size = EditorPages::physicalCanvasSize(&card, 0);
        EXPECT_DOUBLE_EQ(size.width(), c.expected.width()) << c.dpi << " " << c.layoutInch;
        EXPECT_DOUBLE_EQ(size.height(), c.expected.height()) << c.dpi << " " << c.layoutInch;
    }
    const QMRFFile card = makeCard(4, 300, 1000, 5000, 7000);
    // Pages count from 0, so 4 is one past the last of four.
    EXPECT_EQ(EditorPages::physicalCanvasSize(&card, 4), QSizeF(0, 0));
    EXPECT_EQ(EditorPages::physicalCanvasSize(nullptr, 0), QSizeF(0, 0));
}

TEST(EditorPagesTest, StatusTextInInchesAndCentimetres)
{
    const QMRFFile card = makeCard(4, 300, 1000, 5000, 7000);
    const QSizeF size = EditorPages::physicalCanvasSize(&card, 0);
    EXPECT_EQ(EditorPages::pageStatsText(&card, size, 0, QStringLiteral("Inches")),
              QStringLiteral("W: 5.0 \" × H: 7.0 \" (1500×2100px) @ 300 DPI"));
    // The key has to match in spelling and in its capital. 7 in * 2.54 = 17.78, shown with one
    // decimal as 17.8.
    EXPECT_EQ(EditorPages::pageStatsText(&card, size, 0, QStringLiteral("Centimiters")),
              QStringLiteral("W: 12.7 cm × H: 17.8 cm (1500×2100px) @ 300 DPI"));
    // Any other value means inches.
    EXPECT_EQ(EditorPages::pageStatsText(&card, size, 0, QStringLiteral("centimiters")),
              QStringLiteral("W: 5.0 \" × H: 7.0 \" (1500×2100px) @ 300 DPI"));

    // The zero size is tested before the layoutInch.
    const QMRFFile noInch = makeCard(4, 300, 0, 5000, 7000);
    EXPECT_EQ(EditorPages::pageStatsText(&noInch, EditorPages::physicalCanvasSize(&noInch, 0), 0, {}),
              QStringLiteral("No file open"));
    // A size that is not zero gets past the first test, so the layoutInch of 0 is reported
    // instead.
    EXPECT_EQ(EditorPages::pageStatsText(&noInch, QSizeF(10, 10), 0, {}), QStringLiteral("Invalid layoutInch"));
    EXPECT_EQ(EditorPages::pageStatsText(&card, size, 7, {}), QStringLiteral("Invalid page"));
    EXPECT_EQ(EditorPages::pageStatsText(nullptr, size, 0, {}), QStringLiteral("No file open"));
}

TEST(EditorPagesTest, TitlesIndicesAndAspectRatios)
{
    const QString titles[] = {QStringLiteral("Front"), QStringLiteral("Inside Left"), QStringLiteral("Inside Right"),
                              QStringLiteral("Back"), QStringLiteral("Page 5")};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(EditorPages::pageTitle(i, true), titles[i]);
    // Only a folded card's pages have a card's names: a planner's fourth
    // page is "Page 4", not "Back".
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(EditorPages::pageTitle(i, false), QStringLiteral("Page %1").arg(i + 1));
    // Folded takes both a card's project type and four pages: the four-page calendar fails on its
    // type, the two-page greeting card on its count.
    const struct {
        const char* what;
        ProjectType type;
        int pages;
        bool folded;
    } kinds[] = {
        {"greeting card", ProjectType::greetingCard, 4, true},
        {"invitation", ProjectType::invitation, 4, true},
        {"photo greeting card", ProjectType::photoGreetingCard, 4, true},
        {"planner of 12 pages", ProjectType::calendar, 12, false},
        {"calendar of 4 pages", ProjectType::calendar, 4, false},
        {"poster of 4 pages", ProjectType::posterSign, 4, false},
        {"card of 2 pages", ProjectType::greetingCard, 2, false},
    };
    for (const auto& kind : kinds) {
        QMRFFile file = makeCard(kind.pages, 300, 1000, 5000, 7000, 1);
        file.zedocument.greetingCard.projectType = kind.type;
        EXPECT_EQ(EditorPages::isFoldedCard(&file), kind.folded) << kind.what;
    }
    EXPECT_FALSE(EditorPages::isFoldedCard(nullptr));

    QMRFFile card = makeCard(4, 300, 1000, 5000, 7000, 1);
    using I = EditorPages::Indices;
    // The index runs through the four panels for their first sites, then through them again for
    // their second: 2 is panel 2, site 0, and 5 = 4 + 1 is panel 1, site 1.
    EXPECT_EQ(EditorPages::panelAndSiteIndices(&card, true, 2), (I{2, 0}));
    // Panel 1 holds one site: its second is limited to the first.
    EXPECT_EQ(EditorPages::panelAndSiteIndices(&card, true, 5), (I{1, 0}));
    // By the same count 9 would land on panel 1 too, but here the panel falls back to 0 and is not
    // kept with a limited site.
    EXPECT_EQ(EditorPages::panelAndSiteIndices(&card, true, 9), (I{0, 0}));
    EXPECT_EQ(EditorPages::panelAndSiteIndices(&card, false, 2), (I{0, 0}));
    // With a second site on panel 1, the index 5 that was limited above now reaches it.
    card.zedocument.greetingCard.panels[1].sites.append(card.zedocument.greetingCard.panels[1].sites[0]);
    EXPECT_EQ(EditorPages::panelAndSiteIndices(&card, true, 5), (I{1, 1}));

    // The ratio is height over width, 7000 / 5000; a page that does not exist counts as square.
    EXPECT_DOUBLE_EQ(EditorPages::aspectRatio(&card, true, 0), 1.4);
    EXPECT_DOUBLE_EQ(EditorPages::aspectRatio(&card, true, 4), 1.0);
    EXPECT_DOUBLE_EQ(EditorPages::aspectRatio(&card, false, 0), 1.0);
    EXPECT_EQ(EditorPages::pageCount(&card), 4);
    EXPECT_EQ(EditorPages::pageCount(nullptr), 1);
}

TEST(EditorZoomTest, StepsFitsAndAdjustments)
{
    // A step from outside the range lands on its nearest end, even against the direction asked
    // for: zooming out from 0.1 gives 0.25, and zooming in from 8.0 gives 4.0.
    EXPECT_DOUBLE_EQ(EditorZoom::zoomOut(0.1), 0.25);
    EXPECT_DOUBLE_EQ(EditorZoom::zoomIn(8.0), 4.0);
    EXPECT_DOUBLE_EQ(EditorZoom::zoomIn(16.0), 4.0);
    EXPECT_DOUBLE_EQ(EditorZoom::zoomIn(1.0), 1.25);
    EXPECT_DOUBLE_EQ(EditorZoom::zoomOut(0.25), 0.25);
    // 30 × 30 leaves one point a side to fit in.
    EXPECT_DOUBLE_EQ(EditorZoom::zoomToFit({612, 792}, {30, 30}), 0.1);
    // An empty pane or an empty page has no ratio to take, so the answer is 1.0 and not the lower
    // limit of 0.1.
    EXPECT_DOUBLE_EQ(EditorZoom::zoomToFit({612, 792}, {0, 0}), 1.0);
    EXPECT_DOUBLE_EQ(EditorZoom::zoomToFit({0, 0}, {800, 600}), 1.0);
    // The pane would allow a factor of about 100; the fit stops at 4.0.
    EXPECT_DOUBLE_EQ(EditorZoom::zoomToFit({100, 100}, {10040, 10040}), 4.0);
    // The adjusted zoom has a floor of 0.1, so 0.05 is raised to it while 0.5 stays.
    EXPECT_DOUBLE_EQ(EditorZoom::afterSaveAdjustment(1.0, 0.05), 0.1);
    EXPECT_DOUBLE_EQ(EditorZoom::afterSaveAdjustment(1.0, 0.5), 0.5);
}

TEST(EditorZoomTest, InitialFit)
{
    const std::optional<double> letter = EditorZoom::initialFit({1000, 800}, {612, 792});
    ASSERT_TRUE(letter);
    // Two points come off each side of the pane, and the tighter side decides: 998 / 612 is about
    // 1.63, 798 / 792 about 1.008.
    EXPECT_NEAR(*letter, 798.0 / 792.0, 1e-12);
    EXPECT_NEAR(*letter, 1.00758, 1e-5);
    // 98 / 5000 = 0.0196 is raised to the floor of 0.05, which is lower than zoomToFit's 0.1.
    EXPECT_DOUBLE_EQ(*EditorZoom::initialFit({100, 100}, {5000, 5000}), 0.05);
    // A width of 2 leaves nothing once the two points are off, so there is no fit at all; callers
    // must handle the empty optional.
    EXPECT_FALSE(EditorZoom::initialFit({2, 500}, {612, 792}));
    EXPECT_FALSE(EditorZoom::initialFit({0, 500}, {612, 792}));
    // No upper bound: a small page in a large pane is magnified.
    EXPECT_DOUBLE_EQ(*EditorZoom::initialFit({1002, 1002}, {100, 100}), 10.0);
    EXPECT_EQ(EditorZoom::effectiveCanvasSize({0, 0}), QSizeF(300, 300));
    EXPECT_EQ(EditorZoom::effectiveCanvasSize({0, 500}), QSizeF(0, 500));
}

TEST(EditorZoomTest, PickerRows)
{
    struct Case {
        double zoom;
        std::optional<int> percent;
    };
    // A zoom matches a row within a small tolerance: 0.9995 still counts as 100 percent, 0.998
    // does not. 0.3 lies on no row, so nothing is selected.
    const Case cases[] = {{0.9995, 100}, {0.998, std::nullopt}, {1.25, 125}, {0.3, std::nullopt},
                          {16.0, 1600},  {0.05, 5}};
    for (const Case& c : cases) {
        const std::optional<int> row = EditorZoom::pickerRow(c.zoom);
        ASSERT_EQ(row.has_value(), c.percent.has_value()) << c.zoom;
        if (row) {
            // The result is an index into levels, not a percentage, hence the lookup.
            EXPECT_EQ(EditorZoom::levels[size_t(*row)], *c.percent) << c.zoom;
        }
    }
}

TEST(EditorZoomTest, SceneZoomShowsThePageAtItsCanvasSize)
{
    // A 300-dpi page of 5 inches: 1500 points wide; the scene draws 72 units
    // an inch at its zoom 1, so it needs 300 / 72 at zoom 1.
    EXPECT_DOUBLE_EQ(EditorZoom::sceneZoom(1.0, {1500, 2100}, 5000, 1000), 300.0 / 72.0);
    // The page is 5000 / 1000 * 72 = 360 scene units wide, so twice its 1500 points needs 3000 /
    // 360, or 600 / 72.
    EXPECT_DOUBLE_EQ(EditorZoom::sceneZoom(2.0, {1500, 2100}, 5000, 1000), 600.0 / 72.0);
    // At 72 dpi the layout units are points whatever the layoutInch.
    EXPECT_DOUBLE_EQ(EditorZoom::sceneZoom(1.0, {612, 792}, 612, 1000), 1000.0 / 72.0);
    // With no page width to divide by, the zoom comes back unchanged.
    EXPECT_DOUBLE_EQ(EditorZoom::sceneZoom(1.5, {0, 0}, 0, 0), 1.5);
}
