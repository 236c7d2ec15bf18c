/*
 * Checks the paddings, gaps and cell sizes that monthGridMetrics and yearGridMetrics derive from a
 * canvas size, a column count and a unit. Each table row becomes one test that compares the result
 * field by field. The rows cover portrait, landscape and square shapes, sizes small enough to
 * reach the lower limits, and the same pages at a higher resolution.
 */
#include "calendar/CalendarGridMetrics.h"

#include <gtest/gtest.h>

namespace {

// Wide enough for rounding and for expected values written with twelve decimals, such as
// 18.942857142857.
constexpr double tolerance = 1e-6;

struct MonthCase {
    const char* name;
    QSizeF size;
    int totalColumns;
    double unit;
    MonthGridMetrics expected;
};

// Tests are listed by the case's name.
void PrintTo(const MonthCase& c, std::ostream* os)
{
    *os << c.name;
}

class MonthMetricsTable : public ::testing::TestWithParam<MonthCase> {};

TEST_P(MonthMetricsTable, Numbers)
{
    const MonthCase& c = GetParam();
    const MonthGridMetrics m = monthGridMetrics(c.size, c.totalColumns, c.unit);
    EXPECT_NEAR(m.sidePadding, c.expected.sidePadding, tolerance);
    EXPECT_NEAR(m.headingPadding, c.expected.headingPadding, tolerance);
    EXPECT_NEAR(m.spacing, c.expected.spacing, tolerance);
    EXPECT_NEAR(m.minCellHeight, c.expected.minCellHeight, tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, MonthMetricsTable,
    ::testing::Values(MonthCase{"LetterPortrait", {612, 792}, 9, 1, {42.84, 39.6, 6.12, 79.2}},
                      MonthCase{"LetterLandscape", {792, 612}, 9, 1, {55.44, 30.6, 7.92, 68}},
                      // A square grid is not portrait: n is the column count itself.
                      MonthCase{"Square", {500, 500}, 9, 1, {35, 25, 5, 500.0 / 9}},
                      MonthCase{"NarrowUsesTheFloor", {80, 120}, 9, 1, {5.6, 6, 1, 12}},
                      // At 300 dpi for a 72-dpi page every number, floors too, is 300/72 times larger.
                      MonthCase{"LetterAt300", {2550, 3300}, 9, 300.0 / 72, {178.5, 165, 25.5, 330}},
                      MonthCase{"NarrowAt300", {80 * 300.0 / 72, 120 * 300.0 / 72}, 9, 300.0 / 72,
                                {5.6 * 300 / 72, 6 * 300.0 / 72, 300.0 / 72, 12 * 300.0 / 72}}),
    [](const auto& info) { return std::string(info.param.name); });

struct YearCase {
    const char* name;
    QSizeF size;
    int columns;
    double unit;
    YearGridMetrics expected;
};

// Tests are listed by the case's name.
void PrintTo(const YearCase& c, std::ostream* os)
{
    *os << c.name;
}

class YearMetricsTable : public ::testing::TestWithParam<YearCase> {};

TEST_P(YearMetricsTable, Numbers)
{
    const YearCase& c = GetParam();
    const YearGridMetrics m = yearGridMetrics(c.size, c.columns, c.unit);
    const YearGridMetrics& e = c.expected;
    EXPECT_NEAR(m.blockSidePadding, e.blockSidePadding, tolerance);
    EXPECT_NEAR(m.columnGap, e.columnGap, tolerance);
    EXPECT_NEAR(m.rowSpacing, e.rowSpacing, tolerance);
    EXPECT_NEAR(m.gridSidePadding, e.gridSidePadding, tolerance);
    EXPECT_NEAR(m.gridVerticalPadding, e.gridVerticalPadding, tolerance);
    EXPECT_NEAR(m.dayColumnWidth, e.dayColumnWidth, tolerance);
    EXPECT_NEAR(m.dayGap, e.dayGap, tolerance);
    // Seven day columns and the six gaps between them: 7 × 18.942857 + 6 × 1 = 138.6 for the
    // portrait letter page.
    EXPECT_NEAR(m.boxMinContentWidth, e.boxMinContentWidth, tolerance);
    EXPECT_NEAR(m.boxPadding, e.boxPadding, tolerance);
    EXPECT_NEAR(m.stackSpacing, e.stackSpacing, tolerance);
}

constexpr double k = 300.0 / 72;

// The day column is 0.65 of a month's share of the width, split by seven: 0.65 × 612 / 3 / 7 =
// 18.942857. At a width of 100 that would be about 3.1, so the floor of 8 applies. In the rows at
// 300 dpi the size and the unit both grow by k, and so must each result, floors included.
INSTANTIATE_TEST_SUITE_P(
    Sizes, YearMetricsTable,
    ::testing::Values(
        YearCase{"LetterPortrait3Columns", {612, 792}, 3, 1,
                 {30, 12.24, 27.72, 15.3, 11.88, 18.942857142857, 1, 138.6, 3.672, 2.376}},
        YearCase{"LetterLandscape4Columns", {792, 612}, 4, 1,
                 {30, 15.84, 12.24, 19.8, 9.18, 18.385714285714, 1.188, 135.828, 4.752,
                  1.836}},
        // A small view uses every floor; portrait rows are 10 apart, others 8.
        YearCase{"SmallPortrait", {100, 150}, 3, 1, {30, 5, 10, 10, 5, 8, 1, 62, 2, 1}},
        YearCase{"SmallSquare", {100, 100}, 3, 1, {30, 5, 8, 10, 5, 8, 1, 62, 2, 1}},
        YearCase{"LetterPortraitAt300", {2550, 3300}, 3, k,
                 {30 * k, 12.24 * k, 27.72 * k, 15.3 * k, 11.88 * k, 78.928571428571, k, 138.6 * k, 3.672 * k,
                  2.376 * k}},
        YearCase{"SmallAt300", {100 * k, 150 * k}, 3, k, {30 * k, 5 * k, 10 * k, 10 * k, 5 * k, 8 * k, k, 62 * k, 2 * k, k}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
