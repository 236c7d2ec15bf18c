/*
 * Checks text drawing by the pixels it leaves. textSite builds a site from a text and a box in
 * inches, render paints it through paintTextSite onto a canvas three times the size of the box,
 * and the tests measure the ink against the box. Where pixels say too little, they ask the layout
 * itself for line counts, heights, arc spans or letter cells. Several tests repeat a case at more
 * than one resolution, since the same text must lay out alike and merely scale.
 */
#include "text/TextSitePainter.h"

#include "TextTestSupport.h"
#include "text/CurvedText.h"
#include "text/TextLineWrapping.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QtConcurrent>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

using Site = QMRFFile::GreetingCard::Panel::Site;
using TextTest::canvas;
using TextTest::inkBands;
using TextTest::inkBounds;

namespace {

// A text site on a page of 1000 layout units per inch.
constexpr double layoutInch = 1000.0;

// Stores the box in layout units, so a width of 3 inches becomes 3000. An absent text is passed on
// as absent, which is how the missing-text case is made.
Site textSite(const std::optional<RichText>& text, double widthInches, double heightInches,
              Site::Placement::ArcType arc = Site::Placement::ArcType::none, double angleRange = 0)
{
    Site site;
    site.type = 8;
    site.keyedData = text;
    site.placement.length = widthInches * layoutInch;
    site.placement.breadth = heightInches * layoutInch;
    site.placement.type = qint64(arc);
    site.placement.angleRange = angleRange;
    return site;
}

// Points and layout units reach the canvas by separate factors. At 300 dpi a point is 300 / 72,
// about 4.17 pixels, and a layout unit is 0.3, so a box 3000 units wide takes 900 pixels.
TextPaintScale scaleAt(double resolution)
{
    return TextPaintScale{resolution / 72.0, resolution / layoutInch};
}

// Renders `site` at `resolution` into a canvas with a margin of its own size
// around the box, so that what overflows the box is seen too.
struct Rendered {
    QImage image;
    // Where the site's box lies in the image, in pixels: the middle third in each direction.
    QRectF box;
    QStringList problems;
};

// Puts the box one box width from the left and one box height from the top. A site of 3 by 1
// inches at 72 dpi has a box of 216 by 72 pixels at (216, 72), on a canvas of 648 by 216.
Rendered render(const Site& site, double resolution)
{
    const TextPaintScale scale = scaleAt(resolution);
    const QSizeF boxSize(site.placement.length * scale.canvasUnitsPerLayoutUnit,
                         site.placement.breadth * scale.canvasUnitsPerLayoutUnit);
    Rendered r;
    // Rounded up, since a box may come to a fraction of a pixel and the canvas must still hold the
    // full margin.
    r.image = canvas(QSize(int(std::ceil(boxSize.width() * 3)), int(std::ceil(boxSize.height() * 3))));
    r.box = QRectF(QPointF(boxSize.width(), boxSize.height()), boxSize);
    QPainter painter(&r.image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    r.problems = paintTextSite(painter, site, r.box, scale);
    return r;
}

} // namespace

TEST(TextSitePainter, TwelvePointCapitalsScaleWithTheRenderResolution)
{
    // The capitals of Helvetica's stand-in are 0.729 em high: 12 points at
    // 300 dpi is 50 px per em, about 36 px of ink.
    for (const double resolution : {72.0, 150.0, 300.0}) {
        // H has neither a descender nor a round overshoot, so the height of its ink is the capital
        // height. At 72 dpi that is 0.729 * 12, about 8.7 pixels; the fixed 1.5 pixels allow for
        // smoothed edges.
        const Rendered r = render(textSite(TextTest::text(QStringLiteral("HHHH")), 3, 1), resolution);
        const QRect ink = inkBounds(r.image);
        ASSERT_FALSE(ink.isNull()) << resolution;
        EXPECT_NEAR(ink.height(), 0.729 * 12 * resolution / 72, 1.5) << resolution;
    }
}

TEST(TextSitePainter, ParagraphsDrawAsTheirOwnLines)
{
    const double resolution = 144;
    auto bands = [&](const QString& text) {
        return inkBands(render(textSite(TextTest::text(text, QStringLiteral("Helvetica"), 24), 4, 2), resolution).image);
    };
    const QList<TextTest::Band> two = bands(QStringLiteral("HH\nHH"));
    // The blank line leaves no ink and so no band of its own. It shows as a larger distance
    // between the two bands around it.
    const QList<TextTest::Band> blank = bands(QStringLiteral("HH\n\nHH"));
    ASSERT_EQ(two.size(), 2) << "two paragraphs, two lines";
    ASSERT_EQ(blank.size(), 2);
    // From the top of one line to the top of the next. With 24 points at 144 dpi the em is 48
    // pixels, so the pitch must lie between 48 and 72; an extra empty line would double it and
    // fail.
    const double pitch = two[1].top - two[0].top;
    const double emInPixels = 24 * resolution / 72;
    EXPECT_GT(pitch, emInPixels) << "lines do not overlap";
    EXPECT_LT(pitch, 1.5 * emInPixels) << "no empty line after a paragraph break";
    EXPECT_NEAR(blank[1].top - blank[0].top, 2 * pitch, 2) << "the user's blank line is one line";
}

TEST(TextSitePainter, LongTextWrapsInsideTheBoxAtEveryResolution)
{
    const struct {
        const char* what;
        QString text;
        double width;
        int lines;
    } cases[] = {
        {"words wrap at the box width", QStringLiteral("Happy birthday to you"), 1.5, 3},
        {"a word wider than the box breaks inside the word", QStringLiteral("Congratulations"), 1.0, 3},
    };
    for (const auto& c : cases) {
        // The line count must not change with the resolution, or the same page would break
        // differently as a thumbnail and at print size.
        for (const double resolution : {72.0, 300.0}) {
            const Rendered r = render(textSite(TextTest::text(c.text, QStringLiteral("Helvetica"), 24), c.width, 3),
                                      resolution);
            EXPECT_EQ(inkBands(r.image).size(), c.lines) << c.what << " at " << resolution;
            const QRect ink = inkBounds(r.image);
            // Smoothed edges may spill one pixel past the box.
            EXPECT_GE(ink.left(), r.box.left() - 1) << c.what;
            EXPECT_LE(ink.right(), r.box.right() + 1) << c.what;
        }
    }
}

// A box narrower than its text's letters (narrowed past them, or so narrow
// its lines cannot wrap) keeps the text's ink inside it: no line runs out
// of its box across the page.
TEST(TextSitePainter, ABoxNarrowerThanItsLettersKeepsTheInkInside)
{
    const double resolution = 300;
    int inked = 0;
    for (const double size : {12.0, 24.0, 48.0}) {
        // In points the widths are 3.6, 7.2, 10.08 and 14.4. The first two are under the 10 points
        // up to which wrapAttributedText leaves a text unbroken and the third is just over, so
        // both wrapped and unwrapped texts are tried in a narrow box.
        for (const double width : {0.05, 0.1, 0.14, 0.2}) {
            SCOPED_TRACE(std::to_string(size) + " pt in a box " + std::to_string(width) + " in wide");
            const Rendered r = render(
                textSite(TextTest::text(QStringLiteral("Select a wide text"), QStringLiteral("Helvetica"), size), width,
                         2),
                resolution);
            const QRect ink = inkBounds(r.image);
            // A box may show none of its text, and empty ink has no edges to check. The count
            // after the loops keeps the test from passing on empty pictures: at least 9 of the 12
            // must have ink.
            if (ink.isNull())
                continue;
            ++inked;
            EXPECT_GE(ink.left(), r.box.left() - 1);
            EXPECT_LE(ink.right(), r.box.right() + 1);
            EXPECT_GE(ink.top(), r.box.top() - 1);
            EXPECT_LE(ink.bottom(), r.box.bottom() + 1);
        }
    }
    EXPECT_GE(inked, 9) << "what the boxes show of their text is drawn";
}

// A text taller than its box reads from its first line: the lines the box
// holds whole are drawn from its top, none past it, and the fit tells how
// many are left unseen. Every line is in one of the two.
TEST(TextSitePainter, ATextTallerThanItsBoxShowsItsFirstLinesAndTellsOfTheRest)
{
    // Joined with no break after the last line, so the text has exactly count lines: rows(2) is
    // "Row 1\nRow 2".
    const auto rows = [](int count) {
        QStringList lines;
        for (int i = 1; i <= count; ++i)
            lines << QStringLiteral("Row %1").arg(i);
        return lines.join(u'\n');
    };
    // These texts are too tall for their boxes. Three lines at 96 points take at least 288 points
    // against 2 inches, which is 144; two at 24 points take at least 48 against 36, which leaves
    // room for one.
    const struct {
        int lines;
        double size;
        double height; // inches
    } cases[] = {
        {30, 24, 5.5}, {30, 24, 11.69}, {12, 6, 0.5}, {3, 96, 2.0}, {5, 48, 1.2}, {2, 24, 0.5},
    };
    const double resolution = 72;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.lines << " lines at " << c.size << " pt in " << c.height << " in");
        // A row fits in 4.25 inches even at 96 points, so nothing wraps and the fit must count the
        // same lines that were put in.
        const Site site = textSite(TextTest::text(rows(c.lines), QStringLiteral("Helvetica"), c.size), 4.25, c.height);
        const Rendered r = render(site, resolution);
        // The fit takes its box in points, 4.25 * 72 = 306 wide, while the drawing takes it from
        // the site. The two describe the same box and must agree on the lines shown.
        const TextFit fit = textSiteFit(site, QSizeF(4.25 * 72, c.height * 72));
        ASSERT_EQ(fit.lines, c.lines);
        EXPECT_TRUE(fit.holdsMore());
        EXPECT_GE(fit.shownLines, 1);
        const QList<TextTest::Band> bands = inkBands(r.image);
        EXPECT_EQ(bands.size(), fit.shownLines) << "each line shown is drawn, no other";
        const QRect ink = inkBounds(r.image);
        ASSERT_FALSE(ink.isNull());
        EXPECT_GE(ink.top(), r.box.top() - 1) << "nothing above the box";
        EXPECT_LE(ink.bottom(), r.box.bottom() + 1) << "nothing below the box";
        // At 72 dpi a point is a pixel, so c.size is also the em in pixels. Half of it covers the
        // gap above the capitals but not a start one line too low.
        EXPECT_LT(ink.top(), r.box.top() + c.size * 0.5) << "the first line stands at the top";
    }
    // A text its box holds shows every line, centred as before.
    const Site fits = textSite(TextTest::text(rows(3), QStringLiteral("Helvetica"), 24), 4.25, 2);
    EXPECT_FALSE(textSiteFit(fits, QSizeF(4.25 * 72, 2 * 72)).holdsMore());
    EXPECT_EQ(inkBands(render(fits, resolution).image).size(), 3);
}

// A page drawn off the screen lays out only the lines its box shows: what
// it draws is what a layout of every line draws, whether the text fits, runs
// past the box by less than a quarter of a line or by many, or starts with a
// line taller than the box; and a long text is broken a piece at a time into
// the lines it breaks into whole.
TEST(TextSitePainter, OnlyTheLinesTheBoxShowsAreLaidOutAndTheyDrawAsAllOfThem)
{
    const QString words = QStringLiteral("lorem ipsum dolor sit amet, consectetur adipiscing elit ");
    QString longParagraph;
    while (longParagraph.size() < 30000)
        longParagraph += words;
    // The boxes are in points and are painted with a factor of 1.0, so one point is one pixel. At
    // 24 points two lines fit in a height of 100, and three run a little past 75.
    const struct {
        const char* what;
        QString plain;
        double size;
        QSizeF box; // points
    } cases[] = {
        {"fits", QStringLiteral("Row 1\nRow 2"), 24, {200, 100}},
        {"runs past by a little", QStringLiteral("Row 1\nRow 2\nRow 3"), 24, {200, 75}},
        {"runs past by many lines", words.repeated(20), 12, {150, 60}},
        {"a first line taller than the box", QStringLiteral("Big\nsmall"), 96, {200, 40}},
        {"a long paragraph", longParagraph, 10, {120, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RichText text = TextTest::text(c.plain, QStringLiteral("Helvetica"), c.size);
        const QRectF box(QPointF(20, 20), c.box);
        // Leaves 20 pixels on each side, matching the box's corner at (20, 20), so that ink
        // outside the box is compared too.
        const QSize pixels(int(c.box.width()) + 40, int(c.box.height()) + 40);
        QImage limited = TextTest::canvas(pixels);
        QImage whole = TextTest::canvas(pixels);
        {
            // Each painter has a block of its own, so that it has finished with its image before
            // the two images are compared.
            QPainter painter(&limited);
            paintStraightText(painter, text, box, 1.0);
        }
        // Handing over a layout asks for every line, while the call without one may stop where the
        // box ends. The two pictures must still match pixel for pixel.
        TextSiteLayout all;
        {
            QPainter painter(&whole);
            paintStraightText(painter, text, box, 1.0, &all);
        }
        EXPECT_EQ(limited, whole);
        // Every line, as breaking the text whole gives them.
        const QList<RichText> lines = enumerateAttributedSubstrings(wrapAttributedText(text, c.box.width()));
        // The expected lines come from wrapping the text in one go and cutting it at the breaks.
        // The counts must agree before lines are compared by index.
        ASSERT_EQ(all.lines().size(), size_t(lines.size()));
        for (qsizetype i = 0; i < lines.size(); ++i)
            ASSERT_EQ(all.lines().at(size_t(i))->text(), lines[i].plainText()) << "line " << i;
        // With no limit the height is that of the whole text and must agree with the layout of
        // every line.
        EXPECT_DOUBLE_EQ(straightTextHeight(text, c.box.width(), std::numeric_limits<double>::infinity()),
                         all.height());
        // Asked only as far as the box, the height passes it where the lines do.
        const double upToBox = straightTextHeight(text, c.box.width(), c.box.height());
        // The limited height may stop short of the full one, so the two are not compared for
        // equality. It must give the same answer to whether the text is taller than the box, and
        // must not exceed the full height.
        EXPECT_EQ(upToBox > c.box.height(), all.height() > c.box.height());
        EXPECT_LE(upToBox, all.height());
    }
}

TEST(TextSitePainter, PaintsTheSameOnAnyThread)
{
    const Site site = textSite(TextTest::text(QStringLiteral("Many happy returns of the day"), QStringLiteral("Times"), 20),
                               2, 1.5, Site::Placement::ArcType::arcUp);
    const QImage onMain = render(site, 150).image;
    QList<QFuture<QImage>> others;
    // Each task captures its own copy of the site and paints an image of its own, so the threads
    // share no data of the test and a difference can come from the painting code alone.
    for (int i = 0; i < 4; ++i)
        others.append(QtConcurrent::run([site] { return render(site, 150).image; }));
    // result() waits for its task to finish. The images must match exactly, with no tolerance.
    for (QFuture<QImage>& other : others)
        EXPECT_EQ(other.result(), onMain);
}

TEST(TextSitePainter, LinesFollowTheirParagraphAlignment)
{
    const double resolution = 144;
    const struct {
        RichText::Alignment alignment;
        // Also chooses the check below: under 0 the ink must start at the left edge of the box,
        // over 1 it must end at the right edge, and in between its centre must be the box's.
        double expectedCentre; // share of the box width
    } cases[] = {
        {RichText::Alignment::Left, -1},
        {RichText::Alignment::Natural, -1},
        {RichText::Alignment::Center, 0.5},
        {RichText::Alignment::Right, 2},
    };
    for (const auto& c : cases) {
        const Rendered r = render(
            textSite(TextTest::text(QStringLiteral("HH"), QStringLiteral("Helvetica"), 24, c.alignment), 4, 1), resolution);
        const QRect ink = inkBounds(r.image);
        ASSERT_FALSE(ink.isNull());
        if (c.expectedCentre < 0)
            EXPECT_NEAR(ink.left(), r.box.left(), 6) << int(c.alignment);
        else if (c.expectedCentre > 1)
            EXPECT_NEAR(ink.right(), r.box.right(), 6) << int(c.alignment);
        else
            EXPECT_NEAR((ink.left() + ink.right()) / 2.0, r.box.center().x(), 3) << int(c.alignment);
        // The ink of capitals does not sit in the exact middle of a line, which also has room for
        // descenders. So 0.3 em is allowed: 0.3 * 24 * 144 / 72 = 14.4 pixels.
        EXPECT_NEAR((ink.top() + ink.bottom()) / 2.0, r.box.center().y(), 0.3 * 24 * resolution / 72)
            << "the stack is centred in the box";
    }
}

TEST(TextSitePainter, RunsKeepTheirColours)
{
    RichText text = TextTest::text(QStringLiteral("HHHH"), QStringLiteral("Helvetica"), 36);
    text = text.withAttributes(0, 4, [](RichText::Attributes& a) { a.foreground = QColor(220, 0, 0); });
    const Rendered r = render(textSite(text, 3, 1), 72);
    int red = 0, dark = 0;
    for (int y = 0; y < r.image.height(); ++y) {
        for (int x = 0; x < r.image.width(); ++x) {
            const QRgb p = r.image.pixel(x, y);
            // Each comparison adds 0 or 1. A pixel on a smoothed edge may fall in neither count,
            // so red asks for a fair number while dark must be exactly none. The text's own red is
            // 220, so a dark pixel would come from another colour, such as the default black.
            red += qRed(p) > 180 && qGreen(p) < 60 && qBlue(p) < 60;
            dark += qRed(p) < 100 && qGreen(p) < 100 && qBlue(p) < 100;
        }
    }
    EXPECT_GT(red, 100);
    EXPECT_EQ(dark, 0);
}

TEST(TextSitePainter, FamiliesThatAreNotInstalledDrawWithASubstitute)
{
    // A made-up family, real families, and PostScript names with and without a style suffix. Which
    // font stands in depends on what the machine has, so the test asks for ink and for no
    // particular shape.
    for (const QString& name : {QStringLiteral("Quillory No Such Family"), QStringLiteral("Zapfino"),
                                QStringLiteral("Hoefler Text"), QStringLiteral("American Typewriter"),
                                QStringLiteral("ArialMT"), QStringLiteral("TimesNewRomanPS-BoldMT"),
                                QStringLiteral("ZapfChancery-MediumItalic")}) {
        const Rendered r = render(textSite(TextTest::text(QStringLiteral("Hello"), name, 24), 3, 1), 144);
        EXPECT_FALSE(inkBounds(r.image).isNull()) << name.toStdString();
    }
}

TEST(TextSitePainter, ArcTextCurvesTheWayOfItsArc)
{
    const RichText words = TextTest::text(QStringLiteral("CELEBRATE WITH US"), QStringLiteral("Helvetica"), 18);
    const struct {
        const char* what;
        Site::Placement::ArcType arc;
        bool middleHigher;
    } cases[] = {
        {"upward arc", Site::Placement::ArcType::arcUp, true},
        {"downward arc", Site::Placement::ArcType::arcDown, false},
    };
    for (const auto& c : cases) {
        const Rendered r = render(textSite(words, 4, 2, c.arc), 72);
        const QRect ink = inkBounds(r.image);
        ASSERT_FALSE(ink.isNull()) << c.what;
        // Half a third at either end is compared with the middle third. Rows count downward, so a
        // smaller mean row stands higher on the page. The 20 pixels asked for below are over a
        // quarter of an inch at 72 dpi, more than level text could show.
        const int third = ink.width() / 3;
        const double left = TextTest::meanInkRow(r.image, ink.left(), ink.left() + third / 2);
        const double middle = TextTest::meanInkRow(r.image, ink.left() + third, ink.right() - third);
        const double right = TextTest::meanInkRow(r.image, ink.right() - third / 2, ink.right() + 1);
        if (c.middleHigher) {
            EXPECT_LT(middle + 20, left) << c.what;
            EXPECT_LT(middle + 20, right) << c.what;
        } else {
            EXPECT_GT(middle - 20, left) << c.what;
            EXPECT_GT(middle - 20, right) << c.what;
        }
        EXPECT_NEAR((ink.left() + ink.right()) / 2.0, r.box.center().x(), 0.05 * r.box.width()) << c.what;
        // The box is grown by half its height above and below, and the ink has to meet it
        // somewhere.
        EXPECT_TRUE(r.box.adjusted(0, -r.box.height() / 2, 0, r.box.height() / 2).intersects(QRectF(ink)))
            << c.what << ": the arc stays near its box";
    }
}

TEST(TextSitePainter, ArcTextScalesWithTheRenderResolution)
{
    for (const auto arc : {Site::Placement::ArcType::arcUp, Site::Placement::ArcType::arcDown}) {
        const Site site = textSite(TextTest::text(QStringLiteral("CELEBRATE WITH US"), QStringLiteral("Helvetica"), 18), 4, 2, arc);
        const Rendered low = render(site, 72);
        const Rendered high = render(site, 300);
        // Measured from the corner of the box, because the box itself moves with the resolution.
        // Without this the centre compared below would include the canvas margin.
        const QRectF lowInk = QRectF(inkBounds(low.image)).translated(-low.box.topLeft());
        const QRectF highInk = QRectF(inkBounds(high.image)).translated(-high.box.topLeft());
        const double factor = 300.0 / 72.0;
        // The factor is about 4.17, and the tolerances are shares of it: 5 per cent for width and
        // position, 8 for height. Ink is measured in whole pixels, which is coarse at 72 dpi.
        EXPECT_NEAR(highInk.width() / lowInk.width(), factor, 0.05 * factor) << int(arc);
        EXPECT_NEAR(highInk.height() / lowInk.height(), factor, 0.08 * factor) << int(arc);
        EXPECT_NEAR(highInk.center().y() / lowInk.center().y(), factor, 0.05 * factor) << int(arc);
    }
}

TEST(TextSitePainter, OneArcCharacterStandsAtTheMiddleOfItsArc)
{
    // Upward arcs are centred by the -A/2 turn whatever their span; downward
    // ones by that turn and the extra 115 degrees when the span is 115 degrees.
    const struct {
        const char* what;
        Site::Placement::ArcType arc;
        double span;
    } cases[] = {
        {"up, span 1", Site::Placement::ArcType::arcUp, 1.0},
        {"up, span 2.5", Site::Placement::ArcType::arcUp, 2.5},
        {"down, span 115 degrees", Site::Placement::ArcType::arcDown, CurvedText::downwardFormTurn},
    };
    for (const auto& c : cases) {
        const Rendered r = render(textSite(TextTest::text(QStringLiteral("I"), QStringLiteral("Helvetica"), 36), 3, 1.5,
                                           c.arc, c.span), 72);
        const QRect ink = inkBounds(r.image);
        ASSERT_FALSE(ink.isNull()) << c.what;
        EXPECT_NEAR((ink.left() + ink.right()) / 2.0, r.box.center().x(), 2) << c.what;
        // At 72 dpi the capital is about 26 pixels high (0.729 * 36), so a tilt of 30 degrees
        // would spread it over 13 pixels or more and fail.
        EXPECT_LT(ink.width(), 12) << c.what << ": upright, not tilted";
    }
}

// "Hello there" 8-point bold, a long word at 24 points and "Third line" at
// 72 points in a serif italic: lines of very different sizes.
RichText threeSizes(const QString& longLine)
{
    RichText::Attributes small = TextTest::font(QStringLiteral("Helvetica-Bold"), 8);
    small.bold = true;
    const RichText::Attributes middle = TextTest::font(QStringLiteral("Helvetica"), 24);
    RichText::Attributes large = TextTest::font(QStringLiteral("Liberation Serif"), 72);
    large.family = QStringLiteral("Liberation Serif");
    large.italic = true;
    // Each line break belongs to the run before it, so the three runs meet without a gap. With the
    // 34-letter word they cover 0 to 11, 12 to 46 and 47 to 56.
    const QString first = QStringLiteral("Hello there\n");
    const QString second = longLine + QLatin1Char('\n');
    const QString third = QStringLiteral("Third line");
    return RichText(first + second + third,
                    QList<RichText::Run>{{0, int(first.size()), small},
                                         {int(first.size()), int(second.size()), middle},
                                         {int(first.size() + second.size()), int(third.size()), large}});
}

TEST(TextSitePainter, AnArcTextOfMixedSizesStaysInItsBoxWhateverTheBox)
{
    const QString word = QStringLiteral("Supercalifragilisticexpialidocious");
    // The shapes force the text to shrink in different ways. The last box is 0.8 inches high,
    // which is 57.6 points and less than the em of the 72-point line alone, so three arcs cannot
    // stand in it at full size.
    const struct {
        const char* what;
        QString longLine;
        double width;
        double height;
    } boxes[] = {
        {"as made", word, 4.25, 1.75},
        {"after an edit", word + QStringLiteral(" now"), 4.25, 1.75},
        {"resized smaller", word + QStringLiteral(" now"), 3.21, 1.28},
        {"narrow and tall", word, 1.5, 4.0},
        {"wide and flat", word, 7.0, 0.8},
    };
    for (const auto arc : {Site::Placement::ArcType::arcUp, Site::Placement::ArcType::arcDown}) {
        for (const auto& b : boxes) {
            SCOPED_TRACE(std::string(b.what) + (arc == Site::Placement::ArcType::arcUp ? ", up" : ", down"));
            const Site site = textSite(threeSizes(b.longLine), b.width, b.height, arc);
            const Rendered r = render(site, 72);
            // Pictures are saved just when this variable names a folder, with the spaces of the
            // case's name turned into hyphens. The checks do not depend on them.
            if (const QString folder = qEnvironmentVariable("QUILLORY_SCREENSHOT_DIR"); !folder.isEmpty())
                r.image.save(folder + QStringLiteral("/arc-%1-%2.png").arg(int(arc)).arg(QString::fromLatin1(b.what).replace(u' ', u'-')));
            const QRect ink = inkBounds(r.image);
            ASSERT_FALSE(ink.isNull());
            // All the ink within the box, a pixel of smoothing aside.
            EXPECT_TRUE(r.box.adjusted(-1, -1, 1, 1).contains(QRectF(ink)))
                << "ink " << ink.left() << "," << ink.top() << " " << ink.width() << "x" << ink.height() << " box "
                << r.box.left() << "," << r.box.top() << " " << r.box.width() << "x" << r.box.height();
            // Readable: every line on its own arc of at most half a circle,
            // and the handles (the box) frame what is drawn.
            TextSiteLayout layout;
            const TextPaintScale scale = scaleAt(72);
            // Asks for the bounds with no painter involved and has the layout filled in on the
            // way, so that its arcs can be examined below.
            const QRectF drawn = paintedTextBounds(site, r.box, scale, &layout);
            EXPECT_TRUE(r.box.adjusted(-0.5, -0.5, 0.5, 0.5).contains(drawn));
            // Stops the test when there is no plan, since the lines below read through it.
            ASSERT_TRUE(layout.arcPlan());
            // Three paragraphs need at least three arcs. A line that wraps adds more, so this is a
            // lower bound.
            EXPECT_GE(layout.arcPlan()->lines.size(), 3);
            // Spans are in radians, and the 1e-9 allows for rounding in an arc of exactly half a
            // circle.
            for (const TextSiteLayout::ArcLine& line : layout.arcPlan()->lines)
                EXPECT_LE(line.span, std::numbers::pi + 1e-9);
        }
    }
}

// Letters on an arc read as the straight line does, at every size and on
// every line: no two neighbours' cells overlap, the steps from one letter to
// the next follow the straight line's advances (spaces included) in one
// proportion, and no word is broken inside, also a word longer than its arc.
TEST(TextSitePainter, ArcLettersKeepTheStraightLinesSpacingWithoutOverlapAtEverySize)
{
    // The last field is the number of arcs expected. The long word at 96 points is far wider than
    // its 4.25 inches and must still stay on one arc, while the box 0.68 inches wide gets one arc
    // for each of its three words.
    const struct {
        const char* what;
        QString text;
        double size;
        double width;
        double height;
        int lines;
    } cases[] = {
        {"96pt", QStringLiteral("Supercalifragilistic"), 96, 4.25, 1.75, 1},
        {"6pt", QStringLiteral("Tiny arc at six points today"), 6, 4.25, 0.5, 1},
        {"24pt-eight-lines", QStringLiteral("One\nTwo\nThree\nFour\nFive\nSix\nSeven\nEight"), 24, 4.25, 3.5, 8},
        {"24pt-narrow", QStringLiteral("Celebrate with us"), 24, 0.68, 0.48, 3},
    };
    const double resolution = 300;
    for (const auto arc : {Site::Placement::ArcType::arcUp, Site::Placement::ArcType::arcDown}) {
        for (const auto& c : cases) {
            const bool up = arc == Site::Placement::ArcType::arcUp;
            SCOPED_TRACE(std::string(c.what) + (up ? ", up" : ", down"));
            const RichText text = TextTest::text(c.text, QStringLiteral("Helvetica"), c.size);
            const Site site = textSite(text, c.width, c.height, arc);
            if (const QString folder = qEnvironmentVariable("QUILLORY_SCREENSHOT_DIR"); !folder.isEmpty()) {
                const Rendered r = render(site, resolution);
                r.image.copy(r.box.toAlignedRect().adjusted(-20, -20, 20, 20))
                    .save(folder + QStringLiteral("/arc-%1-%2.png").arg(QString::fromLatin1(c.what), up ? "up" : "down"));
            }
            const TextPaintScale scale = scaleAt(resolution);
            const QRectF box(0, 0, c.width * resolution, c.height * resolution);
            // Gives the letters of each line with their cells and centres, spaces left out, as the
            // matching below relies on. The box can start at (0, 0) because the checks use
            // distances between letters, not their place on a page.
            const auto lines = arcTextLetters(text, box, !up,
                                              CurvedText::siteRadius(site.placement.length, scale.canvasUnitsPerLayoutUnit),
                                              0, scale.canvasUnitsPerPoint);
            EXPECT_EQ(lines.size(), c.lines) << "one arc a line, no word broken inside";
            ASSERT_FALSE(lines.isEmpty());
            // The straight line's letter centres, measured large and brought back.
            QFont large = QFont(QStringLiteral("Helvetica"));
            // A large size keeps rounding in the metrics small against the advances. The division
            // by 200 further down brings the centres back to c.size.
            large.setPointSizeF(200);
            const QFontMetricsF metrics(large);
            for (const auto& letters : lines) {
                QString line;
                for (const auto& letter : letters)
                    line += letter.text;
                for (qsizetype i = 0; i + 1 < letters.size(); ++i) {
                    // The cells are turned along the arc, so the area they share is taken from the
                    // bounding box of their intersection. Neighbours may touch: less than 1 per
                    // cent of the cell's bounding box passes.
                    const QRectF overlap = letters.at(i).cell.intersected(letters.at(i + 1).cell).boundingRect();
                    const double cellArea = QRectF(letters.at(i).cell.boundingRect()).width()
                                            * QRectF(letters.at(i).cell.boundingRect()).height();
                    EXPECT_LT(overlap.width() * overlap.height(), 0.01 * cellArea)
                        << "letters " << i << " and " << i + 1 << " of " << line.toStdString() << " overlap";
                }
            }
            // Along one line, each step between letter centres over the
            // straight line's step between them: one proportion.
            const auto& letters = lines.first();
            // The first line: as many words of the first paragraph as it has letters.
            QString first;
            // Adds words until they have as many letters as the arc, spaces not counted. In the
            // narrow case the first arc holds the 9 letters of Celebrate, so the loop stops before
            // the second word.
            for (const QString& word : c.text.section(u'\n', 0, 0).split(u' ')) {
                if (QString(first).remove(u' ').size() >= letters.size())
                    break;
                first += (first.isEmpty() ? QString() : QStringLiteral(" ")) + word;
            }
            QList<double> straightCentres;
            // A character's centre is halfway between the widths of the text before it and of the
            // text including it. A space gets no entry but still pushes later centres on, so the
            // step across it includes its width.
            for (qsizetype i = 0; i < first.size(); ++i) {
                const double left = metrics.horizontalAdvance(first.left(i));
                const double right = metrics.horizontalAdvance(first.left(i + 1));
                if (first.at(i) != u' ')
                    straightCentres.append((left + right) / 2 * c.size / 200);
            }
            // The wrong count has been reported above. Going on could end the whole test at the
            // ASSERT below and leave the remaining cases untried.
            if (lines.size() != c.lines)
                continue;
            ASSERT_EQ(straightCentres.size(), letters.size());
            QList<double> ratios;
            for (qsizetype i = 0; i + 1 < letters.size(); ++i) {
                // The distance between two centres in pixels is divided by the straight line's
                // step in points. Resolution and fitting both enter the ratio, so no fixed value
                // is expected, just the same one along the line.
                const QPointF step = letters.at(i + 1).centre - letters.at(i).centre;
                ratios.append(std::hypot(step.x(), step.y()) / (straightCentres.at(i + 1) - straightCentres.at(i)));
            }
            // Needs a first line of two letters or more: with one, ratios would be empty and there
            // would be nothing to dereference. The largest ratio must stay under 1.06 times the
            // smallest; the distances are chords, slightly shorter than the arc.
            const auto [low, high] = std::minmax_element(ratios.cbegin(), ratios.cend());
            EXPECT_LT(*high / *low, 1.06) << "steps vary from " << *low << " to " << *high << " in "
                                          << first.toStdString();
        }
    }
}

TEST(TextSitePainter, MissingTextIsReportedAndDrawsNothing)
{
    // A site without text must not pass for an empty one: it paints nothing, and the list that
    // paintTextSite returns says why.
    const Rendered page = render(textSite(std::nullopt, 3, 1), 72);
    EXPECT_EQ(page.problems, QStringList{QStringLiteral("text data missing")});
    EXPECT_TRUE(inkBounds(page.image).isNull());
}
