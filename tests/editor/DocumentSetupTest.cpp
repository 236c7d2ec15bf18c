#include "EditorTestSupport.h"

#include "canvas/DocumentPageSource.h"
#include "document/DesignLimits.h"
#include "editor/DocumentSetup.h"
#include "text/TextSitePainter.h"

#include <QTextLayout>

#include <cmath>

using namespace testeditor;

namespace {

QMRFFile letterAt500(int panels = 2)
{
    QMRFFile document = makeCard(panels, 300, 500, 4250, 5500, 2);
    for (auto& panel : document.zedocument.greetingCard.panels) {
        for (qsizetype i = 0; i < panel.sites.size(); ++i) {
            auto& placement = panel.sites[i].placement;
            placement.pivot.x = 100.0 * double(i + 1);
            placement.pivot.y = -50.0 * double(i + 1);
            placement.baselineAngle = 0.25;
            placement.skew = 0.5;
        }
    }
    return document;
}

DocumentSetupData entry(double width, double height, bool resizeObjects)
{
    DocumentSetupData data;
    data.width = width;
    data.height = height;
    data.resizeObjects = resizeObjects;
    return data;
}

} // namespace

TEST(DocumentSetupTest, SizesAreWrittenAndReadInTheFieldsForm)
{
    const struct {
        double value;
        const char* text;
    } written[] = {{8.5, "8.5"}, {11, "11.0"}, {21.59, "21.59"}, {1.0 / 3.0, "0.333"}, {150, "150.0"},
                   {8.5 + 0.1, "8.6"}, {27.94, "27.94"}, {0.0004, "0.0"}, {1234567.891, "1234567.891"}};
    for (const auto& c : written)
        EXPECT_EQ(DocumentSetup::formatSize(c.value), QString::fromLatin1(c.text)) << c.value;

    const struct {
        const char* text;
        std::optional<double> size;
    } read[] = {{"8.5", 8.5},      {"150", 150.0},       {" 21.59 ", 21.59}, {".5", 0.5},
                {"7.", 7.0},       {"0", std::nullopt},  {"-2", std::nullopt}, {"word", std::nullopt},
                {"", std::nullopt}, {"1e3", std::nullopt}, {"8,5", std::nullopt}, {"1,000", std::nullopt},
                {"inf", std::nullopt}, {"nan", std::nullopt}, {"0.000", std::nullopt}};
    for (const auto& c : read)
        EXPECT_EQ(DocumentSetup::parseSize(QString::fromLatin1(c.text)), c.size) << c.text;
    EXPECT_EQ(DocumentSetup::parseNumber(QStringLiteral("-2")), -2.0);

    EXPECT_EQ(DocumentSetup::unitLabel(QStringLiteral("Centimiters")), QStringLiteral("cm"));
    for (const char* other : {"Inches", "", "Centimeters", "centimiters"})
        EXPECT_EQ(DocumentSetup::unitLabel(QString::fromLatin1(other)), QStringLiteral("in")) << other;
}

TEST(DocumentSetupTest, TheFormStartsFromTheFirstAndTheCurrentSizeEachInItsOwnUnits)
{
    DocumentSetup::LayoutFields fields{4250, 5500, 500, 4250, 5500, 500};
    auto inches = DocumentSetup::dataFor(fields, QStringLiteral("Inches"));
    ASSERT_TRUE(inches);
    EXPECT_EQ(DocumentSetup::formatSize(inches->initialWidth), QStringLiteral("8.5"));
    EXPECT_EQ(DocumentSetup::formatSize(inches->height), QStringLiteral("11.0"));
    EXPECT_TRUE(inches->resizeObjects);
    auto cm = DocumentSetup::dataFor(fields, QStringLiteral("Centimiters"));
    ASSERT_TRUE(cm);
    EXPECT_EQ(DocumentSetup::formatSize(cm->width), QStringLiteral("21.59"));
    EXPECT_EQ(DocumentSetup::formatSize(cm->height), QStringLiteral("27.94"));

    // After Save As (layoutInch 1000 -> 4096) both sizes still read 8.5 x 11.
    fields = {8500, 11000, 1000, 8500 * 4.096, 11000 * 4.096, 4096};
    inches = DocumentSetup::dataFor(fields, QStringLiteral("Inches"));
    ASSERT_TRUE(inches);
    EXPECT_DOUBLE_EQ(inches->initialWidth, 8.5);
    EXPECT_DOUBLE_EQ(inches->width, 8.5);
    EXPECT_DOUBLE_EQ(inches->height, 11.0);

    // Anything missing, or a layoutInch not above 0: no form.
    EXPECT_FALSE(DocumentSetup::dataFor({4250, 5500, 500, std::nullopt, 5500, 500}, QStringLiteral("Inches")));
    EXPECT_FALSE(DocumentSetup::dataFor({4250, 5500, 0, 4250, 5500, 500}, QStringLiteral("Inches")));
    EXPECT_FALSE(DocumentSetup::dataFor({4250, 5500, 500, 4250, 5500, -1}, QStringLiteral("Inches")));
}

TEST(DocumentSetupTest, EveryPageGetsTheEntryAndTheSitesPageZerosFactors)
{
    const QMRFFile original = letterAt500();
    const auto& before = original.zedocument.greetingCard.panels;

    // 17 x 11 in with "Resize Objects": length and pivot.x double, the rest stays.
    QMRFFile resized = DocumentSetup::resized(original, entry(17, 11, true), QStringLiteral("Inches"), 500, 4250, 5500);
    const auto& after = resized.zedocument.greetingCard.panels;
    ASSERT_EQ(after.size(), before.size());
    for (qsizetype p = 0; p < after.size(); ++p) {
        EXPECT_EQ(after[p].layoutWidth, 8500);
        EXPECT_EQ(after[p].layoutHeight, 5500);
        for (qsizetype s = 0; s < after[p].sites.size(); ++s) {
            const auto& was = before[p].sites[s].placement;
            const auto& is = after[p].sites[s].placement;
            EXPECT_EQ(is.length, 2 * was.length);
            EXPECT_EQ(is.pivot.x, 2 * was.pivot.x);
            EXPECT_EQ(is.breadth, was.breadth);
            EXPECT_EQ(is.pivot.y, was.pivot.y);
            EXPECT_EQ(is.baselineAngle, was.baselineAngle);
            EXPECT_EQ(is.skew, was.skew);
        }
    }
    EXPECT_EQ(resized.zedocument.greetingCard.layoutInch, 500);
    EXPECT_EQ(resized.zedocument.greetingCard.dpi, 300);

    // Without it only the pages change.
    resized = DocumentSetup::resized(original, entry(17, 11, false), QStringLiteral("Inches"), 500, 4250, 5500);
    QMRFFile expected = original;
    for (auto& panel : expected.zedocument.greetingCard.panels)
        panel.layoutWidth = 8500;
    EXPECT_TRUE(sameCard(resized, expected));

    // Centimetres: the size shown gives the size back, up to rounding.
    resized =
        DocumentSetup::resized(original, entry(21.59, 27.94, true), QStringLiteral("Centimiters"), 500, 4250, 5500);
    EXPECT_NEAR(resized.zedocument.greetingCard.panels[1].layoutWidth, 4250, 1e-9);
    EXPECT_NEAR(resized.zedocument.greetingCard.panels[1].layoutHeight, 5500, 1e-9);
    EXPECT_NEAR(resized.zedocument.greetingCard.panels[1].sites[1].placement.pivot.x, 200, 1e-9);

    // Pages of other sizes get the entry, their sites page 0's factors; a
    // current size of 0 is a factor of 1.
    QMRFFile mixed = original;
    mixed.zedocument.greetingCard.panels[1].layoutWidth = 1000;
    resized = DocumentSetup::resized(mixed, entry(17, 22, true), QStringLiteral("Inches"), 500, 4250, 5500);
    EXPECT_EQ(resized.zedocument.greetingCard.panels[1].layoutWidth, 8500);
    EXPECT_EQ(resized.zedocument.greetingCard.panels[1].sites[0].placement.length, 2 * 425);
    EXPECT_EQ(resized.zedocument.greetingCard.panels[1].sites[0].placement.breadth, 2 * 550);
    resized = DocumentSetup::resized(mixed, entry(17, 22, true), QStringLiteral("Inches"), 500, 0, 5500);
    EXPECT_EQ(resized.zedocument.greetingCard.panels[0].sites[0].placement.length, 425);
    EXPECT_EQ(resized.zedocument.greetingCard.panels[0].sites[0].placement.breadth, 2 * 550);
}

TEST(DocumentSetupTest, PagesBeyondThePixelBudgetAreShrunkOrRefusedBeforeAnyPixel)
{
    // A page of 1000 x 1000 inches: 72 000 pixels a side at 72 dpi.
    QMRFFile huge = makeCard(1, 96, 1000, 1'000'000, 1'000'000, 1);
    EXPECT_DOUBLE_EQ(DocumentPageSource::pagePixels(huge, 0, 72), 72000.0 * 72000.0);
    const double thumbnail =
        DocumentPageSource::resolutionWithin(huge, 0, 72, DocumentPageSource::thumbnailPixelBudget);
    EXPECT_LT(thumbnail, 72);
    EXPECT_LE(DocumentPageSource::pagePixels(huge, 0, thumbnail), double(DocumentPageSource::thumbnailPixelBudget));
    EXPECT_GT(DocumentPageSource::pagePixels(huge, 0, thumbnail), 0.99 * DocumentPageSource::thumbnailPixelBudget);
    // A page within the budget keeps its resolution.
    const QMRFFile letter = makeCard(1, 300, 1000, 8500, 11000);
    EXPECT_EQ(DocumentPageSource::resolutionWithin(letter, 0, 72, DocumentPageSource::thumbnailPixelBudget), 72);

    DocumentPageSource source(nullptr);
    auto document = std::make_shared<const QMRFFile>(huge);
    const QImage refused = source.pages(document, SiteArtwork::Download::never)(0, 300);
    EXPECT_TRUE(refused.isNull());
    const QImage shrunk =
        source.pages(document, SiteArtwork::Download::never, {}, DocumentPageSource::OverBudget::shrink)(0, 72);
    ASSERT_FALSE(shrunk.isNull());
    EXPECT_LE(qint64(shrunk.width()) * shrunk.height(), DocumentPageSource::thumbnailPixelBudget);
    // The image still knows its physical size: 1000 inches a side.
    EXPECT_NEAR(RenderedPage::sizeInPoints(shrunk).width(), 72000, 72000 * 0.01);
    // A size typed without bound never overflows the count.
    QMRFFile absurd = makeCard(1, 96, 1000, 1e300, 1e300);
    EXPECT_EQ(DocumentPageSource::pagePixels(absurd, 0, 300), 0.0);
    EXPECT_TRUE(source.pages(std::make_shared<const QMRFFile>(absurd), SiteArtwork::Download::never)(0, 300).isNull());
}

// A page turned from 11 x 8.5 in to 8.5 x 11 with "Resize Objects": a text
// whose narrower box now wraps it onto more lines grows to hold them (as a
// typed text's box grows), within the page; a text whose lines fit, and an
// arc text, keep the box the page's scale gave them.
TEST(DocumentSetupTest, ResizedTextBoxesGrowToTheLinesTheirTextWrapsInto)
{
    QMRFFile document = makeCard(1, 300, 1000, 11000, 8500);
    auto& sites = document.zedocument.greetingCard.panels[0].sites;
    const auto textSite = [&](const QString& id, const QString& plain, double width, double height, double y) {
        Site site;
        site.type = 8;
        site.siteUUID = id;
        RichText::Attributes attributes = RichText::defaultAttributes();
        attributes.fontName = QStringLiteral("Helvetica");
        attributes.family = QStringLiteral("Helvetica");
        attributes.size = 24;
        site.keyedData = RichText(plain, attributes);
        site.placement.length = width;
        site.placement.breadth = height;
        site.placement.pivot = {0, y};
        sites.append(site);
        return sites.size() - 1;
    };
    // "New Text" at 24 points is about 95 points wide: one line in a box of
    // 1.6 in, two once it is 1.6 * 8.5 / 11 = 1.24 in wide.
    const qsizetype wrapped = textSite(QStringLiteral("new"), QStringLiteral("New Text"), 1600, 450, 4000);
    const qsizetype fits = textSite(QStringLiteral("fits"), QStringLiteral("Hi"), 1600, 450, 0);
    const qsizetype arc = textSite(QStringLiteral("arc"), QStringLiteral("New Text"), 1600, 450, -2000);
    sites[arc].placement.type = qint64(Site::Placement::ArcType::arcUp);

    const QMRFFile resized =
        DocumentSetup::resized(document, entry(8.5, 11, true), QStringLiteral("Inches"), 1000, 11000, 8500);
    const auto& after = resized.zedocument.greetingCard.panels[0].sites;
    const double sx = 8.5 / 11;
    const double sy = 11 / 8.5;

    const auto& grown = after[wrapped].placement;
    EXPECT_NEAR(grown.length, 1600 * sx, 1e-6) << "its width as scaled";
    TextSiteLayout lines;
    lines.prepare(*after[wrapped].keyedData, grown.length / 1000 * 72, false);
    ASSERT_EQ(lines.lines().size(), 2u) << "wrapped onto two lines";
    EXPECT_GE(grown.breadth, lines.height() / 72 * 1000 - 1e-6) << "the box holds both lines";
    EXPECT_GT(grown.breadth, 450 * sy);
    // Within the 8.5 x 11 in page (the pivot from its centre): near its
    // bottom, the grown box moved up.
    EXPECT_LE(std::abs(grown.pivot.y) + grown.breadth / 2, 5500 + 1e-6);
    EXPECT_LE(std::abs(grown.pivot.x) + grown.length / 2, 4250 + 1e-6);

    for (const qsizetype kept : {fits, arc}) {
        EXPECT_NEAR(after[kept].placement.length, 1600 * sx, 1e-6) << kept;
        EXPECT_NEAR(after[kept].placement.breadth, 450 * sy, 1e-6) << kept;
        EXPECT_EQ(after[kept].placement.pivot.y, sites[kept].placement.pivot.y * sy) << kept;
    }
}

// Resize Objects scales the type with its box: an invitation of 4.25 x 5.5 in
// made A4 doubles its 24-point type as it doubles its boxes, straight, arced or
// of several sizes; without it, the type keeps its size.
TEST(DocumentSetupTest, ResizeObjectsScalesTheTypeWithTheBoxes)
{
    QMRFFile document = makeCard(1, 96, 1000, 4250, 5500);
    auto& sites = document.zedocument.greetingCard.panels[0].sites;
    const auto font = [](double size) {
        RichText::Attributes attributes = RichText::defaultAttributes();
        attributes.fontName = attributes.family = QStringLiteral("Helvetica");
        attributes.size = size;
        return attributes;
    };
    struct Case {
        const char* name;
        RichText text;
        Site::Placement::ArcType arc;
    };
    const Case cases[] = {
        {"straight", RichText(QStringLiteral("Party"), font(24)), Site::Placement::ArcType::none},
        {"arc up", RichText(QStringLiteral("Party"), font(24)), Site::Placement::ArcType::arcUp},
        {"arc down", RichText(QStringLiteral("Party"), font(24)), Site::Placement::ArcType::arcDown},
        {"three sizes",
         RichText(QStringLiteral("Come to tea"), QList<RichText::Run>{{0, 5, font(12)}, {5, 3, font(24)}, {8, 3, font(36)}}),
         Site::Placement::ArcType::none},
    };
    for (const Case& c : cases) {
        Site site;
        site.type = 8;
        site.keyedData = c.text;
        site.placement.length = 3000;
        site.placement.breadth = 1200;
        site.placement.type = qint64(c.arc);
        sites.append(site);
    }
    const double a4Width = 21.0 / 2.54;
    const double a4Height = 29.7 / 2.54;
    const QMRFFile scaled =
        DocumentSetup::resized(document, entry(a4Width, a4Height, true), QStringLiteral("Inches"), 1000, 4250, 5500);
    const QMRFFile kept =
        DocumentSetup::resized(document, entry(a4Width, a4Height, false), QStringLiteral("Inches"), 1000, 4250, 5500);
    const double factor = std::sqrt(a4Width / 4.25 * a4Height / 5.5);
    ASSERT_NEAR(factor, 2.03, 0.01);
    for (qsizetype i = 0; i < sites.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const Site& after = scaled.zedocument.greetingCard.panels[0].sites[i];
        EXPECT_NEAR(after.placement.length, 3000 * a4Width / 4.25, 1e-6);
        ASSERT_TRUE(after.keyedData);
        EXPECT_EQ(after.keyedData->plainText(), cases[i].text.plainText());
        const QList<RichText::Run>& before = cases[i].text.runs();
        ASSERT_EQ(after.keyedData->runs().size(), before.size());
        for (qsizetype r = 0; r < before.size(); ++r)
            EXPECT_NEAR(after.keyedData->runs()[r].attributes.size, before[r].attributes.size * factor, 0.01) << r;
        EXPECT_EQ(kept.zedocument.greetingCard.panels[0].sites[i].keyedData, cases[i].text) << "not resized";
    }
}

// "Resize Objects" through the largest and the smallest page there is and
// back (3.5 x 2 in, 1000 x 2, 0.1 x 0.1, 3.5 x 2) loses nothing on the way:
// after every step each object is still there, within what a design may
// hold and on its page, each text with its words; the shapes and pictures
// end where they began.
TEST(DocumentSetupTest, ResizeObjectsLosesNothingThroughTheLargestAndSmallestPage)
{
    const double inch = 4096;
    QMRFFile document = makeCard(1, 96, inch, 3.5 * inch, 2 * inch);
    auto& sites = document.zedocument.greetingCard.panels[0].sites;
    Site shape;
    shape.type = 1024;
    shape.siteUUID = QStringLiteral("shape");
    shape.placement.length = 3.5 * inch;
    shape.placement.breadth = 2 * inch;
    shape.fillColor = Site::FillColor{0.1, 0.1, 0.3, 1};
    sites.append(shape);
    const char* words[] = {"Happy Birthday", "Mom", "Love from all of us"};
    for (int i = 0; i < 3; ++i) {
        Site text;
        text.type = 8;
        text.siteUUID = QStringLiteral("text-%1").arg(i);
        RichText::Attributes attributes = RichText::defaultAttributes();
        attributes.fontName = attributes.family = QStringLiteral("Helvetica");
        attributes.size = 14 + 4 * i;
        text.keyedData = RichText(QString::fromLatin1(words[i]), attributes);
        text.placement.length = 2.5 * inch;
        text.placement.breadth = 0.4 * inch;
        text.placement.pivot = {0, (i - 1) * 0.5 * inch};
        sites.append(text);
    }
    const QMRFFile original = document;

    QMRFFile now = document;
    const std::pair<double, double> steps[] = {{1000, 2}, {0.1, 0.1}, {3.5, 2}};
    for (const auto& [width, height] : steps) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        const auto& page = now.zedocument.greetingCard.panels[0];
        DocumentSetupData data = entry(width, height, true);
        now = DocumentSetup::resized(now, data, QStringLiteral("Inches"), inch, page.layoutWidth, page.layoutHeight);
        ASSERT_EQ(DesignLimits::impossiblePagesReason(now), std::nullopt);
        const auto& resizedPage = now.zedocument.greetingCard.panels[0];
        ASSERT_EQ(resizedPage.sites.size(), original.zedocument.greetingCard.panels[0].sites.size());
        for (qsizetype i = 0; i < resizedPage.sites.size(); ++i) {
            const Site& site = resizedPage.sites[i];
            SCOPED_TRACE(site.id().toStdString());
            EXPECT_EQ(DesignLimits::impossibleSiteReason(site), QString());
            const auto& p = site.placement;
            EXPECT_GT(p.length, 0);
            EXPECT_GT(p.breadth, 0);
            EXPECT_LT(std::abs(p.pivot.x) - p.length / 2, resizedPage.layoutWidth / 2) << "off the page";
            EXPECT_LT(std::abs(p.pivot.y) - p.breadth / 2, resizedPage.layoutHeight / 2) << "off the page";
            const Site& before = original.zedocument.greetingCard.panels[0].sites[i];
            if (before.keyedData) {
                ASSERT_TRUE(site.keyedData);
                EXPECT_EQ(site.keyedData->plainText(), before.keyedData->plainText());
            }
        }
    }
    // Back at 3.5 x 2 in: the shape as it was; each text's type, held at the
    // least size a text may have on the way, at most twice what it was
    // (held at the least a size step makes, it came back eleven times as
    // large, a dark block of cut letters), and its box on the page.
    const auto& back = now.zedocument.greetingCard.panels[0].sites;
    EXPECT_NEAR(back[0].placement.length, 3.5 * inch, 1e-6 * inch);
    EXPECT_NEAR(back[0].placement.breadth, 2 * inch, 1e-6 * inch);
    for (qsizetype i = 1; i < back.size(); ++i) {
        const auto& before = sites[i].keyedData->runs();
        const auto& after = back[i].keyedData->runs();
        ASSERT_EQ(after.size(), before.size());
        EXPECT_GE(after[0].attributes.size, DesignLimits::minimumFontSize) << i;
        EXPECT_LE(after[0].attributes.size, 2 * before[0].attributes.size) << i;
        const auto& p = back[i].placement;
        EXPECT_LE(std::abs(p.pivot.y) + p.breadth / 2, inch + 1e-6) << i;
        EXPECT_LE(std::abs(p.pivot.x) + p.length / 2, 1.75 * inch + 1e-6) << i;
    }
}
