#include "editor/RulerLayout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A 72-dpi Letter page at zoom 1, unscrolled, in a visible area smaller than
// it: the page starts at the padding.
RulerInput letter(RulerOrientation orientation = RulerOrientation::horizontal, QString unit = "Inches")
{
    RulerInput input;
    input.unit = std::move(unit);
    input.documentDPI = 72;
    input.zoom = 1;
    input.contentPadding = 1;
    input.scrollViewSize = QSizeF(500, 600);
    input.canvasSize = QSizeF(612, 792);
    input.orientation = orientation;
    input.length = 500;
    return input;
}

} // namespace

TEST(RulerLayoutTest, InchesAtFullSizeStartAtThePageEdge)
{
    const RulerTicks ticks = RulerLayout::layOutTicks(letter());
    ASSERT_GE(ticks.majors.size(), 3);
    EXPECT_EQ(ticks.majors.mid(0, 3), (QList<double>{1, 73, 145}));
    // Seven minors between two majors, 9 apart.
    EXPECT_EQ(ticks.minors.mid(0, 7), (QList<double>{10, 19, 28, 37, 46, 55, 64}));
    // No "0": its tick lies before 15. "1" begins 3 past its tick.
    ASSERT_FALSE(ticks.labels.isEmpty());
    EXPECT_EQ(ticks.labels.first().text, QStringLiteral("1"));
    EXPECT_EQ(ticks.labels.first().anchor, 76);
    // Ticks run to the ruler's end and one unit past it.
    EXPECT_EQ(ticks.majors.last(), 505);
    for (double m : ticks.minors)
        EXPECT_LE(m, 501);
}

TEST(RulerLayoutTest, CentimetresAndTheUprightRuler)
{
    const double k = 72 / 2.54;
    const RulerTicks cm = RulerLayout::layOutTicks(letter(RulerOrientation::horizontal, "Centimiters"));
    ASSERT_GE(cm.majors.size(), 3);
    for (int u = 0; u < 3; ++u)
        EXPECT_NEAR(cm.majors[u], 1 + k * u, 1e-9);
    // Nine minors divide each centimetre into ten.
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(cm.minors[i], 1 + k * (i + 1) * 0.1, 1e-9);
    EXPECT_NEAR(cm.minors[9], 1 + k * 1.1, 1e-9);
    // Any unit but "Inches" is centimetres.
    EXPECT_EQ(RulerLayout::layOutTicks(letter(RulerOrientation::horizontal, "Metres")).majors, cm.majors);

    // The upright ruler's scale sits 25 lower than the same one across.
    RulerInput upright = letter(RulerOrientation::vertical);
    upright.scrollViewSize = QSizeF(600, 500);
    upright.canvasSize = QSizeF(792, 612);
    const RulerTicks vertical = RulerLayout::layOutTicks(upright);
    EXPECT_EQ(vertical.majors.mid(0, 3), (QList<double>{26, 98, 170}));
    EXPECT_EQ(vertical.labels.first().text, QStringLiteral("0"));
    EXPECT_EQ(vertical.labels.first().anchor, 29);
}

TEST(RulerLayoutTest, ScrollCentringAndDegenerateInput)
{
    // A page smaller than the visible area is centred: the scale moves with it.
    RulerInput small = letter();
    small.canvasSize = QSizeF(200, 200);
    small.scrollViewSize = QSizeF(500, 500);
    // (500 - (2 + 200)) / 2 = 149 of centring; the units before the page
    // have their ticks too.
    const RulerTicks centred = RulerLayout::layOutTicks(small);
    EXPECT_EQ(centred.majors.mid(0, 4), (QList<double>{6, 78, 150, 222}));
    EXPECT_EQ(centred.labels.first().text, QStringLiteral("0"));
    EXPECT_EQ(centred.labels.first().position, 150);

    // Scrolled 100 right: units before the page have ticks, no labels; a unit
    // whose tick is off the ruler's start is left out with its minors.
    RulerInput scrolled = letter();
    scrolled.scrollOffset = QPointF(100, 0);
    const RulerTicks ticks = RulerLayout::layOutTicks(scrolled);
    EXPECT_EQ(ticks.majors.first(), 45);           // unit 2: 144 - 100 + 1
    EXPECT_EQ(ticks.minors.first(), 54);           // unit 1's minors (-18 … 36) are not drawn
    EXPECT_EQ(ticks.labels.first().text, QStringLiteral("2"));

    RulerInput before = letter();
    before.scrollOffset = QPointF(-200, 0);        // content pulled right: negative units
    const RulerTicks negative = RulerLayout::layOutTicks(before);
    EXPECT_EQ(negative.majors.first(), 57);        // unit -2
    for (const RulerTicks::Label& label : negative.labels)
        EXPECT_GE(label.value, 0);
    EXPECT_EQ(negative.labels.first().text, QStringLiteral("0"));

    // Nothing but the baseline for a dpi or zoom that is not positive, and a
    // bounded layout for a resolution no page has.
    for (auto [dpi, zoom] : {std::pair{0.0, 1.0}, {72.0, 0.0}, {-72.0, 1.0}, {NAN, 1.0}, {INFINITY, 1.0}}) {
        RulerInput input = letter();
        input.documentDPI = dpi;
        input.zoom = zoom;
        const RulerTicks none = RulerLayout::layOutTicks(input);
        EXPECT_TRUE(none.majors.isEmpty() && none.minors.isEmpty() && none.labels.isEmpty()) << dpi << " " << zoom;
    }
    RulerInput tiny = letter();
    tiny.documentDPI = 1e-9;
    EXPECT_LE(RulerLayout::layOutTicks(tiny).majors.size(), RulerLayout::maximumUnits);
}

TEST(RulerLayoutTest, NewGuidesAndTheirLabels)
{
    using O = RulerOrientation;
    // Horizontal: 25 above the middle of the visible height; vertical: the
    // middle of the width. Unscrolled, the page larger than the area.
    EXPECT_DOUBLE_EQ(RulerLayout::newGuidePosition(O::horizontal, 1, {}, 1, {500, 600}, {612, 792}), 300 - 25 - 1);
    EXPECT_DOUBLE_EQ(RulerLayout::newGuidePosition(O::vertical, 1, {}, 1, {500, 600}, {612, 792}), 250 - 1);
    // Zoom 2, scrolled: canvas points.
    EXPECT_DOUBLE_EQ(RulerLayout::newGuidePosition(O::horizontal, 2, {0, 100}, 1, {500, 600}, {612, 792}),
                     (300 + 100 - 25 - 1) / 2.0);
    // Limited to the page: above it 0, below it its height.
    EXPECT_EQ(RulerLayout::newGuidePosition(O::horizontal, 1, {}, 1, {500, 40}, {612, 792}), 0);
    EXPECT_EQ(RulerLayout::newGuidePosition(O::horizontal, 1, {0, 5000}, 1, {500, 600}, {612, 792}), 792);
    EXPECT_EQ(RulerLayout::newGuidePosition(O::vertical, 0, {}, 1, {500, 600}, {612, 792}), 0);

    EXPECT_EQ(RulerLayout::guideLabel(144, 72, "Inches"), QStringLiteral("2.00\""));
    EXPECT_EQ(RulerLayout::guideLabel(144, 72, "Centimiters"), QStringLiteral("5.08cm"));
    EXPECT_EQ(RulerLayout::guideLabel(-36, 72, "Inches"), QStringLiteral("-0.50\""));
    EXPECT_EQ(RulerLayout::documentDPI(nullptr), 72);
}
