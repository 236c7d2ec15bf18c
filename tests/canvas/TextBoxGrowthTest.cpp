// How a text's box grows with its text: within its page as it stands there,
// turned or resized past it.
#include "CanvasTestSupport.h"

#include "canvas/PageGeometry.h"
#include "canvas/SiteGeometry.h"
#include "canvas/TextBoxGrowth.h"
#include "text/TextSitePainter.h"

#include <QPolygonF>
#include <QTextLayout>
#include <QTransform>

#include <cmath>
#include <numbers>

using namespace testcanvas;

namespace {

RichText text(const QString& plain, double size, bool bold = false)
{
    RichText::Attributes attributes = RichText::defaultAttributes();
    attributes.family = QStringLiteral("Helvetica");
    attributes.fontName = bold ? QStringLiteral("Helvetica-Bold") : QStringLiteral("Helvetica");
    attributes.size = size;
    attributes.bold = bold;
    return RichText(plain, attributes);
}

// The corners of a box of `size` centred at `centre` turned by `angle` about it.
QRectF turnedBounds(QPointF centre, QSizeF size, double angle)
{
    QTransform turn;
    turn.translate(centre.x(), centre.y());
    turn.rotateRadians(angle);
    const QRectF box(-size.width() / 2, -size.height() / 2, size.width(), size.height());
    return turn.map(QPolygonF(box)).boundingRect();
}

struct GrowthCase {
    const char* name;
    QRectF box;   // points on the 306 x 396 page, before the turn
    double angle; // radians
    RichText text;
};

} // namespace

// Whatever the box was made (resized wider or taller than the page, turned so
// that its corners reach past it) and whatever is typed, the box the text
// grows to lies within its page as it is turned there and holds its lines.
TEST(TextBoxGrowth, AGrownTextLiesWithinItsPageAsTurnedThereAndHoldsItsLines)
{
    const RichText party = text(QStringLiteral("Happy\nBirthday! Supercalifragilistic"), 34, true);
    const RichText words = text(QStringLiteral("now and there party and Hello there"), 24);
    const GrowthCase cases[] = {
        // A box resized to twice the page's width, its text then formatted.
        {"resized past the page's sides", QRectF(-160, 150, 626, 60), 0.0, words},
        // A box resized taller than the page.
        {"resized past the page's top and bottom", QRectF(50, -40, 200, 480), 0.0, words},
        // The card's own greeting turned 0.93 rad, a long word typed into it.
        {"turned, a long word typed", QRectF(22, 175, 263, 115), 0.93, party},
        // A quarter turn near the left edge: its width runs down the page.
        {"a quarter turn at the side", QRectF(-60, 170, 200, 40), std::numbers::pi / 2, words},
        // Turned and resized wider than the page.
        {"turned and resized past the page", QRectF(-100, 150, 500, 80), -0.4, party},
    };
    for (const GrowthCase& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentBuilder doc(72);
        auto& panel = doc.file.zedocument.greetingCard.panels[0];
        panel.layoutWidth = doc.units(306);
        panel.layoutHeight = doc.units(396);
        Site& site = doc.add(8, c.box);
        site.placement.pivot = {doc.units(c.box.center().x() - 153), doc.units(c.box.center().y() - 198)};
        site.placement.baselineAngle = c.angle;
        site.keyedData = c.text;
        const auto page = PageGeometry::of(panel, doc.layoutInch, 72);
        ASSERT_TRUE(page);
        const SiteGeometry geometry = SiteGeometry::initial(site, *page, false);

        const TextBoxGrowth::Grown grown = TextBoxGrowth::grown(geometry, c.text);
        const QRectF bounds = turnedBounds(c.box.center() + grown.shift, grown.size, c.angle);
        EXPECT_GE(bounds.left(), -1e-6) << bounds.left();
        EXPECT_GE(bounds.top(), -1e-6) << bounds.top();
        EXPECT_LE(bounds.right(), 306 + 1e-6) << bounds.right();
        EXPECT_LE(bounds.bottom(), 396 + 1e-6) << bounds.bottom();

        // Its lines, as the painters wrap them in the box, are in it.
        TextSiteLayout lines;
        lines.prepare(c.text, grown.size.width(), false);
        EXPECT_LE(lines.height(), grown.size.height() + 1e-6) << "in a box " << grown.size.width() << " wide";
        for (const auto& line : lines.lines())
            EXPECT_LE(line->lineAt(0).naturalTextWidth(), grown.size.width() + 1e-6);
    }
}

// A box that fits its page keeps its place and never shrinks.
TEST(TextBoxGrowth, ABoxThatFitsItsPageNeverShrinks)
{
    DocumentBuilder doc(72);
    Site& site = doc.add(8, QRectF(100, 100, 300, 200));
    site.placement.baselineAngle = 0.2;
    const RichText hi = text(QStringLiteral("Hi"), 12);
    site.keyedData = hi;
    const auto page = PageGeometry::of(doc.file.zedocument.greetingCard.panels[0], doc.layoutInch, 72);
    ASSERT_TRUE(page);
    const TextBoxGrowth::Grown grown = TextBoxGrowth::grown(SiteGeometry::initial(site, *page, false), hi);
    EXPECT_EQ(grown.size, QSizeF(300, 200));
    EXPECT_EQ(grown.shift, QPointF());
}

// A text of a million characters on one line, typed into a
// turned box: it overflows the page at every width, so the box takes the
// page's height and narrows until, turned, it lies within the page. Each
// width tried lays out only the lines the page can hold, so this takes
// moments where laying out every line at every width took minutes.
TEST(TextBoxGrowth, AVeryLongLineGrowsTheBoxToThePageInMoments)
{
    QString plain;
    const QString words = QStringLiteral("lorem ipsum dolor sit amet ");
    plain.reserve(1'000'000 + words.size());
    while (plain.size() < 1'000'000)
        plain += words;
    const RichText longLine = text(plain, 12);
    const double angle = 0.3;
    DocumentBuilder doc(72);
    auto& panel = doc.file.zedocument.greetingCard.panels[0];
    panel.layoutWidth = doc.units(306);
    panel.layoutHeight = doc.units(396);
    const QRectF box(103, 178, 100, 40); // centred on the page
    Site& site = doc.add(8, box);
    site.placement.pivot = {0, 0};
    site.placement.baselineAngle = angle;
    site.keyedData = longLine;
    const auto page = PageGeometry::of(panel, doc.layoutInch, 72);
    ASSERT_TRUE(page);

    const TextBoxGrowth::Grown grown =
        TextBoxGrowth::grown(SiteGeometry::initial(site, *page, false), longLine);
    EXPECT_EQ(grown.shift, QPointF());
    // As tall as the page, the most its lines are given, and as wide as the
    // page then holds it turned.
    EXPECT_DOUBLE_EQ(grown.size.height(), 396.0);
    EXPECT_NEAR(grown.size.width(), 396.0 * (1 - std::cos(angle)) / std::sin(angle), 0.02);
    const QRectF bounds = turnedBounds(box.center(), grown.size, angle);
    EXPECT_NEAR(bounds.height(), 396.0, 0.02);
    EXPECT_GE(bounds.top(), -1e-6);
    EXPECT_LE(bounds.bottom(), 396 + 1e-6);
}

// A text typed large in a box low or high on its page grows the box to the
// page's full height: the box then covers the page, however its sizes round,
// rather than running past the page's foot or top from where it stood.
TEST(TextBoxGrowth, ATextGrownToItsPagesFullHeightCoversThePage)
{
    const RichText large = text(QStringLiteral("Happy Mother's Day to the very best of mothers, Third line"), 96);
    for (const QSizeF pageSize : {QSizeF(416.16, 377.28), QSizeF(295.2, 266.4), QSizeF(612, 792)}) {
        // Box centres across the page's height, at a few places across.
        for (int step = 1; step < 20; ++step) {
            const QPointF centre(pageSize.width() * (0.3 + 0.02 * step), pageSize.height() * step / 20.0);
            SCOPED_TRACE(QStringLiteral("a box at %1, %2 on a page of %3 x %4")
                             .arg(centre.x())
                             .arg(centre.y())
                             .arg(pageSize.width())
                             .arg(pageSize.height())
                             .toStdString());
            DocumentBuilder doc(72);
            auto& panel = doc.file.zedocument.greetingCard.panels[0];
            panel.layoutWidth = doc.units(pageSize.width());
            panel.layoutHeight = doc.units(pageSize.height());
            Site& site = doc.add(8, QRectF(0, 0, 100, 36));
            site.placement.pivot = {doc.units(centre.x() - pageSize.width() / 2),
                                    doc.units(centre.y() - pageSize.height() / 2)};
            site.keyedData = large;
            const auto page = PageGeometry::of(panel, doc.layoutInch, 72);
            ASSERT_TRUE(page);

            const TextBoxGrowth::Grown grown =
                TextBoxGrowth::grown(SiteGeometry::initial(site, *page, false), large);
            EXPECT_NEAR(grown.size.height(), page->canvasSize.height(), 1e-6);
            const QRectF bounds = turnedBounds(centre + grown.shift, grown.size, 0);
            EXPECT_GE(bounds.left(), -1e-6) << bounds.left();
            EXPECT_GE(bounds.top(), -1e-6) << bounds.top();
            EXPECT_LE(bounds.right(), page->canvasSize.width() + 1e-6) << bounds.right();
            EXPECT_LE(bounds.bottom(), page->canvasSize.height() + 1e-6) << bounds.bottom();
        }
    }
}

// Turned all but a quarter, a large text grows down its box to the page's full
// width, where its corners measure the page only to their rounding: it lies
// on the page all the same, wherever across the page it stood, and keeps at
// least the width it had, whatever hair its width adds across the page.
TEST(TextBoxGrowth, ATextTurnedNearlyAQuarterGrownToThePagesWidthLiesOnThePageAsWideAsItWas)
{
    const RichText address = text(QStringLiteral("Jordan Avery\n27 Willow Road\nSpringfield, ST 12345"), 96);
    const QSizeF pageSize(457.2, 518.4);
    for (const double angle : {-1.57, 1.57, -1.5707, std::numbers::pi / 2}) {
        for (const double across : {0.3, 0.5, 0.6, 0.75}) {
            const QPointF centre(pageSize.width() * across, pageSize.height() / 2);
            SCOPED_TRACE(QStringLiteral("turned %1 at %2, %3").arg(angle).arg(centre.x()).arg(centre.y()).toStdString());
            DocumentBuilder doc(72);
            auto& panel = doc.file.zedocument.greetingCard.panels[0];
            panel.layoutWidth = doc.units(pageSize.width());
            panel.layoutHeight = doc.units(pageSize.height());
            Site& site = doc.add(8, QRectF(0, 0, 190.8, 144));
            site.placement.pivot = {doc.units(centre.x() - pageSize.width() / 2), 0};
            site.placement.baselineAngle = angle;
            site.keyedData = address;
            const auto page = PageGeometry::of(panel, doc.layoutInch, 72);
            ASSERT_TRUE(page);

            const TextBoxGrowth::Grown grown = TextBoxGrowth::grown(SiteGeometry::initial(site, *page, false), address);
            const QRectF bounds = turnedBounds(centre + grown.shift, grown.size, angle);
            EXPECT_GE(bounds.left(), -1e-5) << bounds.left();
            EXPECT_GE(bounds.top(), -1e-5) << bounds.top();
            EXPECT_LE(bounds.right(), pageSize.width() + 1e-5) << bounds.right();
            EXPECT_LE(bounds.bottom(), pageSize.height() + 1e-5) << bounds.bottom();
            EXPECT_GE(grown.size.width(), 190.8);
        }
    }
}
