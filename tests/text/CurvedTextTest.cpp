/*
 * Checks the geometry of text set on an arc, from the angle it spans to the centre of each
 * character. The span and a radius go into the layout, which gives each character a rotation and a
 * distance; the direction then turns that pair into a point. Angles are in radians and y grows
 * downwards, so a point above the centre has a negative y.
 */
#include "text/CurvedText.h"

#include <gtest/gtest.h>

#include <numbers>

using CurvedText::ArcDirection;

namespace {
constexpr double pi = std::numbers::pi;
}

TEST(CurvedText, AngleRangeOfAnArcLine)
{
    // Without a stored range the angle is width / radius: 150 / 100 gives 1.5, while 400 / 100 = 4
    // is cut to pi. A stored range comes back even with radius 0, where a derived one would be 0.
    const struct {
        const char* what;
        double stored, width, radius, expected;
    } cases[] = {
        {"the stored range wins", 1.25, 500, 100, 1.25},
        {"no stored range: width over radius", 0, 150, 100, 1.5},
        {"box wider than pi r: capped at pi", 0, 400, 100, pi},
        {"box exactly pi r wide", 0, pi * 100, 100, pi},
        {"radius 0", 0, 150, 0, 0},
        {"negative radius", 0, 150, -5, 0},
        {"radius 0 with a stored range", 2.0, 150, 0, 2.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(CurvedText::angleRange(c.stored, c.width, c.radius), c.expected) << c.what;
}

TEST(CurvedText, RadiusIsHalfTheBoxLengthOnTheCanvas)
{
    // 1000 layout units at 4096 per inch, on a 300-dpi canvas and on a 72-dpi one.
    EXPECT_DOUBLE_EQ(CurvedText::siteRadius(1000, 300.0 / 4096), 500 * 300.0 / 4096);
    EXPECT_DOUBLE_EQ(CurvedText::siteRadius(1000, 72.0 / 4096), 500 * 72.0 / 4096);
    EXPECT_DOUBLE_EQ(CurvedText::siteRadius(0, 1.0), 0);
}

TEST(CurvedText, CharacterAnglesShareTheSpanByWidth)
{
    // A character stands at the middle of its own share: the widths before it plus half its own,
    // over the total. For widths 1 and 3 the second is at (1 + 1.5) / 4 = 5/8 of A.
    const double A = 1.2;
    const struct {
        const char* what;
        QList<double> widths;
        int index;
        double up;
    } cases[] = {
        {"one character stands at half the span", {17}, 0, A / 2},
        {"two equal characters: first", {10, 10}, 0, A / 4},
        {"two equal characters: second", {10, 10}, 1, 3 * A / 4},
        {"unequal widths: first", {1, 3}, 0, A / 8},
        {"unequal widths: second", {1, 3}, 1, 5 * A / 8},
        {"no width at all", {0, 0}, 1, 0},
        {"index out of range", {10}, 3, 0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(CurvedText::characterAngle(c.widths, c.index, A, ArcDirection::up), c.up) << c.what;
        EXPECT_DOUBLE_EQ(CurvedText::characterAngle(c.widths, c.index, A, ArcDirection::down), -c.up) << c.what;
    }
}

TEST(CurvedText, WholeArcTurnsByMinusHalfTheSpanInBothDirections)
{
    // Each rotation is the character's angle minus A / 2 plus the start angle. Two equal
    // characters down have the angles -A / 4 and -3A / 4, which become -3A / 4 and -5A / 4.
    const double A = 1.2, r = 100;
    const struct {
        const char* what;
        QList<QSizeF> sizes;
        ArcDirection direction;
        double startAngle;
        QList<double> rotations;
    } cases[] = {
        {"one character up stands on top", {{10, 14}}, ArcDirection::up, 0, {0}},
        {"two equal characters up", {{10, 14}, {10, 14}}, ArcDirection::up, 0, {-A / 4, A / 4}},
        {"start angle turns the whole arc", {{10, 14}, {10, 14}}, ArcDirection::up, 0.5, {-A / 4 + 0.5, A / 4 + 0.5}},
        // Down: -theta, then -A/2 as well (not +A/2).
        {"one character down", {{10, 14}}, ArcDirection::down, 0, {-A}},
        {"two equal characters down", {{10, 14}, {10, 14}}, ArcDirection::down, 0, {-3 * A / 4, -5 * A / 4}},
    };
    for (const auto& c : cases) {
        const QList<CurvedText::Placement> placements = CurvedText::layout(c.sizes, r, c.direction, A, c.startAngle);
        // Must stop the test here, since the loop indexes both lists with the same i.
        ASSERT_EQ(placements.size(), c.rotations.size()) << c.what;
        for (int i = 0; i < placements.size(); ++i) {
            EXPECT_NEAR(placements[i].rotation, c.rotations[i], 1e-12) << c.what << " #" << i;
            // Distance does not depend on direction or start angle: with r = 100 and a height of
            // 14 it is 150 - 7 = 143.
            EXPECT_DOUBLE_EQ(placements[i].distance, 1.5 * r - c.sizes[i].height() / 2) << c.what;
        }
    }
}

TEST(CurvedText, CharactersStandAboveOrBelowTheCentre)
{
    const CurvedText::Placement onTop{0.0, 140.0};
    EXPECT_NEAR(onTop.centre(ArcDirection::up).x(), 0, 1e-9);
    EXPECT_NEAR(onTop.centre(ArcDirection::up).y(), -140, 1e-9);
    EXPECT_NEAR(onTop.centre(ArcDirection::down).y(), 140, 1e-9);
    // A positive turn is clockwise on screen: from the top towards the right.
    const CurvedText::Placement turned{pi / 2, 140.0};
    // The cosine of pi / 2 is not exactly 0 in a double, hence a tolerance instead of an exact
    // comparison.
    EXPECT_NEAR(turned.centre(ArcDirection::up).x(), 140, 1e-9);
    EXPECT_NEAR(turned.centre(ArcDirection::up).y(), 0, 1e-9);
    // Below the centre a clockwise turn moves towards the left.
    EXPECT_NEAR(turned.centre(ArcDirection::down).x(), -140, 1e-9);
}
