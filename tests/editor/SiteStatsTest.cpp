#include "EditorTestSupport.h"

#include "editor/SiteStats.h"

#include <cmath>

using namespace testeditor;

namespace {

Site site(const QString& id, qint64 type, double x, double y, double length, double breadth, double angle = 0)
{
    Site s;
    s.siteUUID = id;
    s.type = type;
    s.placement.pivot = {x, y};
    s.placement.length = length;
    s.placement.breadth = breadth;
    s.placement.baselineAngle = angle;
    return s;
}

// The worked example's document: layoutInch 100, a first panel of 850 × 1100
// holding a text site at (400, 500), 300 × 150; a second, larger panel.
QMRFFile example()
{
    QMRFFile file = makeCard(2, 72, 100, 850, 1100);
    auto& panels = file.zedocument.greetingCard.panels;
    panels[0].sites = {site("text", 8, 400, 500, 300, 150), site("a", 512, 100, 100, 100, 50),
                       site("b", 1024, 300, 200, 50, 100), site("turned", 2560, 300, 300, 100, 50, M_PI / 2),
                       site("odd", 77, 0, 0, 1, 1)};
    panels[1].layoutWidth = 1700;
    panels[1].layoutHeight = 2200;
    panels[1].sites = {site("second", 2048, 850, 1100, 170, 220)};
    return file;
}

const QSizeF canvas(425, 550);

QStringList texts(const std::optional<SiteStatsModel>& stats)
{
    return stats ? QStringList{stats->name} + stats->valueTexts() : QStringList{};
}

} // namespace

TEST(SiteStatsTest, WorkedExampleInBothUnits)
{
    const QMRFFile doc = example();
    const Site& text = *SiteStats::findSite("text", doc);
    EXPECT_EQ(texts(SiteStats::makeSiteStats(text, doc, "Inches", canvas)),
              (QStringList{"Text", "Pivot: X 400.0, Y 500.0 (QMRF)", "X 4.00in, Y 5.00in (Doc)",
                           "X 200.0, Y 250.0 (Screen)", "Size: W 300.0, H 150.0 (QMRF)", "W 3.00in, H 1.50in (Doc)",
                           "W 150.0, H 75.0 (Screen)"}));
    const QStringList cm = texts(SiteStats::makeSiteStats(text, doc, "Centimiters", canvas));
    const QStringList inches = texts(SiteStats::makeSiteStats(text, doc, "Inches", canvas));
    EXPECT_EQ(cm[2], QStringLiteral("X 10.16cm, Y 12.70cm (Doc)"));
    EXPECT_EQ(cm[5], QStringLiteral("W 7.62cm, H 3.81cm (Doc)"));
    // Only the user-unit values change with the unit; any other text is inches.
    for (int i : {0, 1, 3, 4, 6})
        EXPECT_EQ(cm[i], inches[i]);
    EXPECT_EQ(texts(SiteStats::makeSiteStats(text, doc, "centimeters", canvas)), inches);

    // The bar's short row: the user's unit only, every value saying it; the
    // tooltip holds the seven texts, one a line.
    struct Row {
        const char* measurements;
        const char* pivot;
        const char* size;
    };
    for (const Row& row : {Row{"Inches", "Pivot X 4.00 in, Y 5.00 in", "Size W 3.00 in, H 1.50 in"},
                           Row{"Centimiters", "Pivot X 10.16 cm, Y 12.70 cm", "Size W 7.62 cm, H 3.81 cm"}}) {
        const SiteStatsModel stats = SiteStats::makeSiteStats(text, doc, row.measurements, canvas);
        EXPECT_EQ(stats.pivotShortText(), QLatin1String(row.pivot));
        EXPECT_EQ(stats.sizeShortText(), QLatin1String(row.size));
        EXPECT_EQ(stats.toolTipText(), texts(stats).join('\n'));
    }
    // Every read-out is a new one.
    EXPECT_NE(SiteStats::makeSiteStats(text, doc, "Inches", canvas).id,
              SiteStats::makeSiteStats(text, doc, "Inches", canvas).id);

    // A site on the second, larger page is scaled by the first page's size.
    const SiteStatsModel second = SiteStats::makeSiteStats(*SiteStats::findSite("second", doc), doc, "Inches", canvas);
    EXPECT_EQ(second.name, QStringLiteral("Group"));
    EXPECT_EQ(second.pivotScreenText(), QStringLiteral("X 425.0, Y 550.0 (Screen)"));
}

TEST(SiteStatsTest, KindsAndMissingScales)
{
    QMRFFile doc = example();
    const std::pair<const char*, const char*> kinds[] = {
        {"text", "Text"}, {"a", "Graphic"}, {"b", "Shape"}, {"turned", "Frame"}, {"second", "Group"}, {"odd", "Unknown"}};
    for (auto [id, name] : kinds)
        EXPECT_EQ(SiteStats::makeSiteStats(*SiteStats::findSite(id, doc), doc, "Inches", canvas).name, name);

    // No layoutInch: the user-unit values are 0; no first page width: the screen values.
    doc.zedocument.greetingCard.layoutInch = 0;
    doc.zedocument.greetingCard.panels[0].layoutWidth = 0;
    const QStringList zero = texts(SiteStats::makeSiteStats(*SiteStats::findSite("text", doc), doc, "Inches", canvas));
    EXPECT_EQ(zero[2], QStringLiteral("X 0.00in, Y 0.00in (Doc)"));
    EXPECT_EQ(zero[3], QStringLiteral("X 0.0, Y 0.0 (Screen)"));
    EXPECT_EQ(zero[1], QStringLiteral("Pivot: X 400.0, Y 500.0 (QMRF)"));
}

TEST(SiteStatsTest, SelectionsAndGroups)
{
    const QMRFFile doc = example();
    using Set = QSet<QString>;
    // Two sites, not turned: the box around both.
    const auto two = SiteStats::computeStats(&doc, Set{"a", "b"}, "Inches", canvas);
    ASSERT_TRUE(two);
    EXPECT_EQ(two->name, QStringLiteral("Group (2 items)"));
    // The same two, not grouped, read as a selection.
    EXPECT_EQ(SiteStats::computeStats(&doc, Set{"a", "b"}, "Inches", canvas, false)->name,
              QStringLiteral("Selection (2 items)"));
    EXPECT_EQ(two->sizeDocText(), QStringLiteral("Size: W 275.0, H 175.0 (QMRF)"));
    EXPECT_EQ(two->pivotDocText(), QStringLiteral("Pivot: X 187.5, Y 162.5 (QMRF)"));

    // A quarter turn counts with its turned corners: 50 wide, 100 high.
    const Site inside = site("inside", 512, 300, 300, 10, 10);
    const auto turned = SiteStats::makeGroupSiteStats({SiteStats::findSite("turned", doc), &inside}, doc, "Inches",
                                                      canvas);
    ASSERT_TRUE(turned);
    EXPECT_NEAR(turned->sizeDocLength, 50, 1e-9);
    EXPECT_NEAR(turned->sizeDocBreadth, 100, 1e-9);
    EXPECT_EQ(turned->name, QStringLiteral("Group (2 items)"));

    // One of two ids missing: a group of one. A lone unknown id, an empty
    // selection or no document: none.
    EXPECT_EQ(texts(SiteStats::computeStats(&doc, Set{"a", "gone"}, "Inches", canvas)).value(0),
              QStringLiteral("Group (1 items)"));
    EXPECT_FALSE(SiteStats::computeStats(&doc, Set{"gone"}, "Inches", canvas));
    EXPECT_FALSE(SiteStats::computeStats(&doc, Set{}, "Inches", canvas));
    EXPECT_FALSE(SiteStats::computeStats(nullptr, Set{"a"}, "Inches", canvas));
    EXPECT_FALSE(SiteStats::makeGroupSiteStats({}, doc, "Inches", canvas));
    // One id found: the site's own read-out.
    EXPECT_EQ(SiteStats::computeStats(&doc, Set{"b"}, "Inches", canvas)->name, QStringLiteral("Shape"));

    // findSite: the first of two sites with one id; a site without one never matches.
    QMRFFile twice = doc;
    twice.zedocument.greetingCard.panels[1].sites.append(site("a", 8, 1, 2, 3, 4));
    twice.zedocument.greetingCard.panels[0].sites.append(Site());
    twice.zedocument.greetingCard.panels[0].sites.last().siteUUID.reset();
    EXPECT_EQ(SiteStats::findSite("a", twice)->siteType(), Site::SiteType::graphic);
    EXPECT_EQ(SiteStats::computeStats(&twice, Set{"a", "b"}, "Inches", canvas)->sizeDocText(),
              QStringLiteral("Size: W 275.0, H 175.0 (QMRF)"));
    EXPECT_EQ(SiteStats::findSite("", twice), nullptr);
}

// A text its box cannot hold says so in the read-out, with how many of its
// lines are seen; one its box holds keeps its plain name.
TEST(SiteStatsTest, ATextHoldingMoreThanItsBoxShowsSaysSo)
{
    QMRFFile doc = example();
    Site& text = doc.zedocument.greetingCard.panels[0].sites[0];
    const struct {
        QString plain;
        double breadth; // layout units, 100 an inch
        QString name;
    } cases[] = {
        {QStringLiteral("One line"), 150, QStringLiteral("Text")},
        {QStringLiteral("A\nB\nC\nD\nE\nF"), 150, QStringLiteral("Text (3 of 6 lines shown)")},
        {QStringLiteral("A\nB\nC\nD\nE\nF"), 450, QStringLiteral("Text")},
    };
    for (const auto& c : cases) {
        RichText::Attributes attributes = RichText::defaultAttributes();
        attributes.fontName = QStringLiteral("Helvetica");
        attributes.size = 24;
        text.keyedData = RichText(c.plain, attributes);
        text.placement.breadth = c.breadth;
        EXPECT_EQ(SiteStats::makeSiteStats(text, doc, "Inches", canvas).name, c.name) << c.plain.size();
    }
}
