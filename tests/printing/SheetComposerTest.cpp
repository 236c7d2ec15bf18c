// The sheet layouts, checked where the pages land: four solid-colour pages
// with a black corner marker are composed and the sheets drawn, and known
// places of each sheet must show the right page, white paper, or the
// marker in the corner that the page's turn puts it in.
#include "PrintingTestSupport.h"

#include "printing/PrintManager.h"
#include "printing/PrintPreview.h"
#include "printing/PrintSheet.h"
#include "printing/SheetComposer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <map>
#include <string>

using namespace testprint;

namespace {

constexpr double ppp = 2; // pixels per point of the drawn sheets

struct Probe {
    const char* what;
    int sheet;
    QPointF at; // points, y down
    int page;   // 0 white, -1 marker, otherwise the page number
};

QColor expected(int page)
{
    return page == 0 ? QColor(Qt::white) : page < 0 ? marker : pageColour(page);
}

void checkProbes(const QList<PrintSheet>& sheets, const QList<PrintPage>& pages, const std::vector<Probe>& probes)
{
    QList<QImage> drawn;
    for (const PrintSheet& sheet : sheets)
        drawn << PrintSheets::render(sheet, pages, ppp);
    for (const Probe& probe : probes) {
        const QColor colour = colourAt(drawn.at(probe.sheet), probe.at, ppp);
        EXPECT_TRUE(near(colour, expected(probe.page)))
            << probe.what << ": " << colour.name().toStdString() << " instead of "
            << expected(probe.page).name().toStdString();
    }
}

} // namespace

TEST(SheetComposer, SingleFoldPutsFourOverOneOutsideAndThreeOverTwoInsideMeetingAtTheFold)
{
    const QList<PrintSheet> sheets = SheetComposer::singleFoldSheets(letter, {4, cardPanel});
    ASSERT_EQ(sheets.size(), 2);
    for (const PrintSheet& sheet : sheets)
        EXPECT_EQ(sheet.size, letter);
    // Bands: y 0..396 and 396..792 on a Letter sheet, the fold between them.
    checkProbes(sheets, pages(4, cardPanel),
                {
                    {"cover, upper band", 0, {306, 200}, 4},
                    {"cover, lower band", 0, {306, 600}, 1},
                    {"cover, just above the fold", 0, {306, 395}, 4},
                    {"cover, just below the fold", 0, {306, 397}, 1},
                    // Turned clockwise: a page's top left corner is the band's top right.
                    {"cover, page 4 marker", 0, {605, 8}, -1},
                    {"cover, page 4 other corner", 0, {8, 8}, 4},
                    {"cover, page 1 marker", 0, {605, 409}, -1},
                    {"cover, page 1 other corner", 0, {605, 785}, 1},
                    {"inside, upper band", 1, {306, 200}, 3},
                    {"inside, lower band", 1, {306, 600}, 2},
                    {"inside, just above the fold", 1, {306, 395}, 3},
                    {"inside, just below the fold", 1, {306, 397}, 2},
                    // Turned counter-clockwise: a page's top left corner is the band's bottom left.
                    {"inside, page 3 marker", 1, {8, 384}, -1},
                    {"inside, page 3 other corner", 1, {605, 384}, 3},
                    {"inside, page 2 marker", 1, {8, 785}, -1},
                    {"inside, page 2 other corner", 1, {8, 409}, 2},
                });
}

TEST(SheetComposer, QuarterFoldTurnsOneAndFourInTheTopQuadrantsAndKeepsTwoAndThreeUpright)
{
    // Pages of a 4.25 x 5.5 inch card fill the quadrants of 306 x 396: no gap.
    const QSizeF quarterPanel(306, 396);
    const PrintSheet sheet = SheetComposer::quarterFoldSheet(letter, {4, quarterPanel});
    EXPECT_EQ(sheet.size, letter);
    checkProbes({sheet}, pages(4, quarterPanel),
                {
                    {"page 1", 0, {150, 200}, 1},
                    {"page 4", 0, {460, 200}, 4},
                    {"page 2", 0, {150, 600}, 2},
                    {"page 3", 0, {460, 600}, 3},
                    // Upside down: the marker sits in the quadrant's bottom right.
                    {"page 1 marker", 0, {300, 390}, -1},
                    {"page 1 not top left", 0, {6, 6}, 1},
                    {"page 4 marker", 0, {606, 390}, -1},
                    {"page 2 marker", 0, {6, 402}, -1},
                    {"page 3 marker", 0, {312, 402}, -1},
                    {"page 3 not bottom right", 0, {606, 786}, 3},
                });
}

namespace {

// A quarter-fold sheet folded as its user folds it: first across the line
// that keeps the inside pages 2 and 3 on one half, printed side out, then
// along the spine between 2 and 3, with them inside. What the folded card
// shows, or what is wrong with it.
struct FoldedCard {
    std::string wrong; // empty when front, inside and back come out in their places, upright
    double scale = 0;  // of the page most shrunk
    double frontFromSpine = 0; // points of white between the spine and the front page
};

FoldedCard foldQuarterSheet(const PrintSheet& sheet, QSizeF page)
{
    FoldedCard card;
    std::map<int, SheetPlacement> placed;
    for (const SheetPlacement& p : sheet.placements)
        placed[p.page] = p;
    if (placed.size() != 4 || sheet.placements.size() != 4 || !placed.count(0) || !placed.count(3)) {
        card.wrong = "not the four pages once each";
        return card;
    }
    const SheetPlacement& front = placed[0];
    const SheetPlacement& insideLeft = placed[1];
    const SheetPlacement& insideRight = placed[2];
    const SheetPlacement& back = placed[3];
    // Which way is up on the inside pages, and which way is right.
    const int turns = insideLeft.quarterTurns % 4;
    const QPointF ups[] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    const QPointF up = ups[turns];
    const QPointF right(-up.y(), up.x());
    const QPointF centre(sheet.size.width() / 2, sheet.size.height() / 2);
    auto along = [&](QPointF p, QPointF axis) { return QPointF::dotProduct(p - centre, axis); };
    // The extent of a rectangle along an axis through the centre.
    auto span = [&](const QRectF& r, QPointF axis) {
        const double values[] = {along(r.topLeft(), axis), along(r.topRight(), axis), along(r.bottomLeft(), axis),
                                 along(r.bottomRight(), axis)};
        return std::pair(*std::min_element(std::begin(values), std::end(values)),
                         *std::max_element(std::begin(values), std::end(values)));
    };
    constexpr double hair = 1e-6;
    if (insideRight.quarterTurns % 4 != turns || front.quarterTurns % 4 != (turns + 2) % 4
        || back.quarterTurns % 4 != (turns + 2) % 4)
        card.wrong = "the inside pages are not the same way up, or the front and back not the other way";
    else if (!(span(insideLeft.rect, right).second <= hair && span(insideRight.rect, right).first >= -hair))
        card.wrong = "page 2 is not left of the spine and page 3 right of it";
    else if (!(span(insideLeft.rect, up).second <= hair && span(insideRight.rect, up).second <= hair))
        card.wrong = "the inside pages do not stand below the first fold, their tops to it";
    else {
        // The first fold lays the other half over the inside pages' backs:
        // the front must lie over page 2, the back over page 3.
        auto mirrored = [&](const QRectF& r) {
            return r.translated(-2 * along(r.center(), up) * up);
        };
        const QRectF overTwo = mirrored(insideLeft.rect);
        const QRectF overThree = mirrored(insideRight.rect);
        auto same = [&](const QRectF& a, const QRectF& b) {
            return std::abs(a.left() - b.left()) < hair && std::abs(a.top() - b.top()) < hair
                && std::abs(a.width() - b.width()) < hair && std::abs(a.height() - b.height()) < hair;
        };
        if (!same(front.rect, overTwo) || !same(back.rect, overThree))
            card.wrong = "the front does not back page 2, or the back page 3";
    }
    card.scale = std::numeric_limits<double>::infinity();
    for (const SheetPlacement& p : sheet.placements) {
        const QSizeF turned = p.quarterTurns % 2 ? page.transposed() : page;
        card.scale = std::min({card.scale, p.rect.width() / turned.width(), p.rect.height() / turned.height()});
    }
    const auto [nearest, farthest] = span(front.rect, right);
    card.frontFromSpine = std::min(std::abs(nearest), std::abs(farthest));
    return card;
}

} // namespace

// Quarter fold on either paper, either way round: the Balloons card's tall
// pages fill their quarters (turned a quarter on landscape paper, so the
// sheet is the portrait layout turned), the front meets the spine fold, and
// after folding front, inside and back come out in their places, upright. A
// wide card does as well on portrait paper as on landscape. The printed
// sheet is what the layout window previews.
TEST(SheetComposer, QuarterFoldFillsItsQuartersOnEitherPaperAndFoldsIntoTheCard)
{
    const QSizeF balloons(306, 396); // 4.25 x 5.5 in
    const QSizeF wide(504, 360);     // 7 x 5 in
    const struct Case {
        const char* what;
        QSizeF page;
        PaperSizeOption paper;
        PaperOrientation orientation;
        double scale;
        double frontFromSpine;
    } cases[] = {
        {"Balloons, Letter portrait", balloons, PaperSizeOption::usLetterBorderless, PaperOrientation::portrait, 1, 0},
        {"Balloons, Letter landscape", balloons, PaperSizeOption::usLetterBorderless, PaperOrientation::landscape, 1, 0},
        {"Balloons, A4 portrait", balloons, PaperSizeOption::a4Borderless, PaperOrientation::portrait, 297.5 / 306, 0},
        {"Balloons, A4 landscape", balloons, PaperSizeOption::a4Borderless, PaperOrientation::landscape, 297.5 / 306,
         0},
        {"wide card, Letter portrait", wide, PaperSizeOption::usLetterBorderless, PaperOrientation::portrait,
         396 / 504.0, 0},
        {"wide card, Letter landscape", wide, PaperSizeOption::usLetterBorderless, PaperOrientation::landscape,
         396 / 504.0, 0},
        // Height-bound in its quarter: the white left over lies on the
        // quarter's outer side, the front still meeting the spine.
        {"wide card, A4 portrait", wide, PaperSizeOption::a4Borderless, PaperOrientation::portrait, 297.5 / 360, 0},
        {"wide card, A4 landscape", wide, PaperSizeOption::a4Borderless, PaperOrientation::landscape, 297.5 / 360, 0},
    };
    for (const Case& c : cases) {
        PrintSettings settings;
        settings.paperSize = c.paper;
        settings.paperOrientation = c.orientation;
        settings.printFormat = PrintFormat::quarterFold;
        const QList<PrintPage> card = pages(4, c.page);
        const PrintSheet sheet = SheetComposer::quarterFoldSheet(settings.sheetSize(), {4, c.page});
        EXPECT_EQ(sheet.size, settings.sheetSize()) << c.what << ": the sheet is the paper as it lies";
        const FoldedCard folded = foldQuarterSheet(sheet, c.page);
        EXPECT_EQ(folded.wrong, "") << c.what;
        EXPECT_NEAR(folded.scale, c.scale, 1e-6) << c.what;
        EXPECT_NEAR(folded.frontFromSpine, c.frontFromSpine, 1e-6) << c.what;
        EXPECT_EQ(PrintPreview::foldPreview(card, settings, 1), PrintSheets::render(sheet, card, 1)) << c.what;
    }

    // On landscape Letter the portrait layout is turned a quarter clockwise:
    // 2 above 3 on the left half, tops to the right; 1 above 4 on the right,
    // tops to the left. The drawn sheet shows it, page markers and all.
    const PrintSheet turned =
        SheetComposer::quarterFoldSheet(letter.transposed(), {4, balloons});
    EXPECT_EQ(turned.placements,
              (QList<SheetPlacement>{{0, QRectF(396, 0, 396, 306), 3},
                                     {3, QRectF(396, 306, 396, 306), 3},
                                     {1, QRectF(0, 0, 396, 306), 1},
                                     {2, QRectF(0, 306, 396, 306), 1}}));
    checkProbes({turned}, pages(4, balloons),
                {
                    {"page 2", 0, {200, 150}, 2},
                    {"page 3", 0, {200, 460}, 3},
                    {"page 1", 0, {590, 150}, 1},
                    {"page 4", 0, {590, 460}, 4},
                    // A top left marker turned clockwise sits top right, turned
                    // counter-clockwise bottom left.
                    {"page 2 marker", 0, {390, 6}, -1},
                    {"page 3 marker", 0, {390, 312}, -1},
                    {"page 1 marker", 0, {402, 300}, -1},
                    {"page 4 marker", 0, {402, 606}, -1},
                    {"page 1 not top left", 0, {402, 6}, 1},
                });
}

namespace {

// The two single-fold sheets folded as their user folds them: the inside
// printed on the back of the cover (the sheet turned over from left to
// right, as a page of a book), then the sheet folded in half with the cover
// outside. What is wrong with the card, and the least share of its half that
// a page fills.
struct FoldedOnce {
    std::string wrong;
    double fill = 0;
};

FoldedOnce foldSingleSheets(const QList<PrintSheet>& sheets, QSizeF page)
{
    FoldedOnce card;
    if (sheets.size() != 2 || sheets[0].placements.size() != 2 || sheets[1].placements.size() != 2) {
        card.wrong = "not two sheets of two pages";
        return card;
    }
    std::map<int, SheetPlacement> placed;
    for (const PrintSheet& sheet : sheets) {
        for (const SheetPlacement& p : sheet.placements)
            placed[p.page] = p;
    }
    if (placed.size() != 4 || !placed.count(0) || !placed.count(3)
        || (sheets[0].placements[0].page != 3 && sheets[0].placements[0].page != 0)) {
        card.wrong = "not pages 1 and 4 outside, 2 and 3 inside";
        return card;
    }
    const QSizeF size = sheets[0].size;
    const QPointF centre(size.width() / 2, size.height() / 2);
    const QPointF ups[] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    auto up = [&](const SheetPlacement& p) { return ups[p.quarterTurns % 4]; };
    auto rightOf = [&](const SheetPlacement& p) { return QPointF(-up(p).y(), up(p).x()); };
    auto along = [&](QPointF at, QPointF axis) { return QPointF::dotProduct(at - centre, axis); };
    auto span = [&](const QRectF& r, QPointF axis) {
        const double values[] = {along(r.topLeft(), axis), along(r.bottomRight(), axis)};
        return std::pair(std::min(values[0], values[1]), std::max(values[0], values[1]));
    };
    // The back of the sheet seen from behind: left and right exchanged.
    auto behind = [&](const QRectF& r) { return QRectF(size.width() - r.right(), r.top(), r.width(), r.height()); };
    auto behindVector = [](QPointF v) { return QPointF(-v.x(), v.y()); };
    constexpr double hair = 1e-6;
    auto same = [&](const QRectF& a, const QRectF& b) {
        return std::abs(a.left() - b.left()) < hair && std::abs(a.top() - b.top()) < hair
            && std::abs(a.width() - b.width()) < hair && std::abs(a.height() - b.height()) < hair;
    };
    const SheetPlacement& front = placed[0];
    const SheetPlacement& insideLeft = placed[1];
    const SheetPlacement& insideRight = placed[2];
    const SheetPlacement& back = placed[3];
    // The fold runs through the sheet's middle along the front's left edge.
    const QPointF right = rightOf(front);
    if (back.quarterTurns % 4 != front.quarterTurns % 4)
        card.wrong = "the back is not the same way up as the front";
    else if (!(span(front.rect, right).first >= -hair && span(back.rect, right).second <= hair))
        card.wrong = "the fold does not run between the back and the front, along the front's left edge";
    else if (!same(behind(insideLeft.rect), front.rect) || !same(behind(insideRight.rect), back.rect))
        card.wrong = "page 2 is not printed behind the front, or page 3 behind the back";
    else if (behindVector(up(insideLeft)) != up(front) || insideRight.quarterTurns != insideLeft.quarterTurns)
        card.wrong = "the open card's inside is not the front's way up";
    else if (!(span(insideLeft.rect, rightOf(insideLeft)).second <= hair
               && span(insideRight.rect, rightOf(insideLeft)).first >= -hair))
        card.wrong = "opened, page 2 is not left of the fold and page 3 right of it";
    // Each half: the sheet on one side of the fold.
    const bool foldDown = std::abs(right.x()) > 0.5;
    const double half = (foldDown ? size.width() : size.height()) / 2;
    const double halfArea = half * (foldDown ? size.height() : size.width());
    card.fill = std::numeric_limits<double>::infinity();
    for (const auto& [index, p] : placed) {
        const QSizeF turned = p.quarterTurns % 2 ? page.transposed() : page;
        if (std::abs(p.rect.width() / turned.width() - p.rect.height() / turned.height()) > 1e-9)
            card.wrong = "page " + std::to_string(index + 1) + " is out of proportion";
        card.fill = std::min(card.fill, p.rect.width() * p.rect.height() / halfArea);
    }
    return card;
}

} // namespace

// A four-page card folded once, on either paper either way round: each page
// within its half of the fold and filling it (on landscape paper the pages
// stand upright side by side, the fold down the middle, rather than being
// shrunk into the middle of the sheet), and folded it is the card, opening
// the right way. The preview shows what is printed, so landscape differs
// from portrait.
TEST(SheetComposer, SingleFoldFillsItsHalvesOnEitherPaperAndFoldsIntoTheCard)
{
    const QSizeF balloons(306, 396); // 4.25 x 5.5 in
    const struct Case {
        const char* what;
        PaperSizeOption paper;
        PaperOrientation orientation;
        double scale;
    } cases[] = {
        {"Letter portrait", PaperSizeOption::usLetterBorderless, PaperOrientation::portrait, 396 / 306.0},
        {"Letter landscape", PaperSizeOption::usLetterBorderless, PaperOrientation::landscape, 396 / 306.0},
        {"A4 portrait", PaperSizeOption::a4Borderless, PaperOrientation::portrait, 421 / 306.0},
        {"A4 landscape", PaperSizeOption::a4Borderless, PaperOrientation::landscape, 421 / 306.0},
    };
    for (const Case& c : cases) {
        PrintSettings settings;
        settings.paperSize = c.paper;
        settings.paperOrientation = c.orientation;
        const QList<PrintSheet> sheets = SheetComposer::singleFoldSheets(settings.sheetSize(), {4, balloons});
        ASSERT_EQ(sheets.size(), 2) << c.what;
        EXPECT_EQ(sheets[0].size, settings.sheetSize()) << c.what;
        const FoldedOnce folded = foldSingleSheets(sheets, balloons);
        EXPECT_EQ(folded.wrong, "") << c.what;
        EXPECT_GE(folded.fill, 0.75) << c.what;
        // The page's height as it stands on the sheet.
        const SheetPlacement& first = sheets[0].placements[0];
        EXPECT_NEAR(first.quarterTurns % 2 ? first.rect.width() : first.rect.height(), 396 * c.scale, 1e-6)
            << c.what << ": as large as the half allows";
    }

    // On landscape Letter: 4 left of 1 outside, 2 left of 3 inside, all
    // upright, each 396 points wide in its half, meeting at the fold.
    const QList<PrintSheet> landscape = SheetComposer::singleFoldSheets(letter.transposed(), {4, balloons});
    const double height = 396 * 396 / 306.0;
    const double top = (612 - height) / 2;
    EXPECT_EQ(landscape[0].placements,
              (QList<SheetPlacement>{{3, QRectF(0, top, 396, height), 0}, {0, QRectF(396, top, 396, height), 0}}));
    EXPECT_EQ(landscape[1].placements,
              (QList<SheetPlacement>{{1, QRectF(0, top, 396, height), 0}, {2, QRectF(396, top, 396, height), 0}}));

    PrintSettings portrait;
    PrintSettings turned;
    turned.paperOrientation = PaperOrientation::landscape;
    const QList<PrintPage> card = pages(4, balloons);
    const QImage portraitPreview = PrintPreview::foldPreview(card, portrait, 1);
    const QImage landscapePreview = PrintPreview::foldPreview(card, turned, 1);
    EXPECT_EQ(portraitPreview.size(), QSize(612, 2 * 792 + 20));
    EXPECT_EQ(landscapePreview.size(), QSize(792, 2 * 612 + 20));
    // The front, upright on the right half of the landscape cover.
    EXPECT_TRUE(near(colourAt(landscapePreview, {600, 306}, 1), pageColour(1)));
    EXPECT_TRUE(near(colourAt(landscapePreview, {405, top + 4}, 1), marker)) << "page 1's top left corner";
    EXPECT_TRUE(near(colourAt(landscapePreview, {200, 612 + 20 + 306}, 1), pageColour(2)));
}

TEST(SheetComposer, LabelGridCountsWholeLabelsInsideTheMargins)
{
    const QMarginsF margins(18, 18, 18, 18);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        QSizeF sheet;
        QSizeF label;
        LabelGrid grid;
    } cases[] = {
        {"Letter, 4 x 2 inch label", letter, {288, 144}, {2, 5}},
        {"landscape Letter, same label", letter.transposed(), {288, 144}, {2, 4}},
        // Two fit across A4 only closer to its sides than the margins: they go there.
        {"A4", {595, 842}, {288, 144}, {2, 5}},
        {"label as wide as the printable width", letter, {576, 100}, {1, 7}},
        {"oversized label", letter, {700, 900}, {1, 1}},
        {"label of no size", letter, {0, 0}, {1, 1}},
        {"label of negative size", letter, {-10, -10}, {1, 1}},
        {"label of no finite size", letter, {nan, inf}, {1, 1}},
        {"a label a point wide is bounded", letter, {1, 1},
         {SheetComposer::maxLabelsPerSide, SheetComposer::maxLabelsPerSide}},
        // 1200 x 600 pixels at 300 dpi: as many points as the 4 x 2 inch label.
        {"label size from a 300-dpi page", letter, {1200 * 72 / 300.0, 600 * 72 / 300.0}, {2, 5}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SheetComposer::labelGrid(c.label, c.sheet, margins), c.grid) << c.what;
}

TEST(SheetComposer, LabelSheetTilesFromTheTopLeftMarginToTheRightAndBottomMargins)
{
    const QMarginsF margins(18, 18, 18, 18);
    struct Case {
        const char* what;
        QSizeF sheet;
        QSizeF label;
        bool fill;
        int count;
        QRectF first;
        QRectF last;
    } cases[] = {
        // Vertical gap (756 - 5 x 144) / 4 = 9; no horizontal gap.
        {"Letter, 288 x 144", letter, {288, 144}, true, 10, {18, 18, 288, 144}, {306, 630, 288, 144}},
        // Landscape: two columns 180 apart, four rows with no gap.
        {"landscape", letter.transposed(), {288, 144}, true, 8, {18, 18, 288, 144}, {486, 450, 288, 144}},
        {"oversized label", letter, {700, 900}, true, 1, {18, 18, 700, 900}, {18, 18, 700, 900}},
        // Two across A4 only 9.5 points from its sides; the rows keep the margins, 21.5 apart.
        {"A4, 288 x 144", {595, 842}, {288, 144}, true, 10, {9.5, 18, 288, 144}, {297.5, 680, 288, 144}},
        {"fill off", letter, {288, 144}, false, 1, {18, 18, 288, 144}, {18, 18, 288, 144}},
    };
    for (const Case& c : cases) {
        const PrintSheet sheet = SheetComposer::labelSheet(
            c.label, c.sheet, margins, SheetComposer::labelGrid(c.label, c.sheet, margins), c.fill);
        EXPECT_EQ(sheet.size, c.sheet) << c.what;
        ASSERT_EQ(sheet.placements.size(), c.count) << c.what;
        EXPECT_EQ(sheet.placements.first().rect, c.first) << c.what;
        EXPECT_EQ(sheet.placements.last().rect, c.last) << c.what;
        for (const SheetPlacement& placement : sheet.placements) {
            EXPECT_EQ(placement.page, 0) << c.what;
            EXPECT_EQ(placement.quarterTurns, 0) << c.what;
        }
    }
    // The second row starts one label and the 9-point gap below the first.
    const PrintSheet tiled = SheetComposer::labelSheet({288, 144}, letter, margins, {2, 5}, true);
    EXPECT_EQ(tiled.placements.at(2).rect, QRectF(18, 171, 288, 144));
}

TEST(SheetComposer, AnOversizedLabelIsCutAtTheSheetsEdges)
{
    const QList<PrintPage> label{page(1, {700, 900})};
    const PrintSheet sheet = SheetComposer::labelSheet({700, 900}, letter, {18, 18, 18, 18}, {1, 1}, true);
    const QImage drawn = PrintSheets::render(sheet, label, 1);
    EXPECT_EQ(drawn.size(), QSize(612, 792));
    EXPECT_TRUE(near(colourAt(drawn, {10, 10}, 1), Qt::white)) << "the margin stays white";
    EXPECT_TRUE(near(colourAt(drawn, {606, 786}, 1), pageColour(1))) << "the label runs to the sheet's corner";
}

TEST(SheetComposer, PlainSheetsCentreEachPageAtItsPhysicalSize)
{
    // A 300-dpi Letter page is 2550 x 3300 pixels but 612 x 792 points: it
    // fills the sheet exactly, and a postcard sits in the middle.
    const PrintPage letterPage = page(1, letter, 300);
    const PrintPage postcard = page(2, {432, 288}, 300);
    ASSERT_EQ(letterPage.image.size(), QSize(2550, 3300));
    const QList<PrintSheet> sheets = SheetComposer::plainSheets({letterPage.size, postcard.size}, letter);
    ASSERT_EQ(sheets.size(), 2);
    EXPECT_EQ(sheets[0].placements, QList<SheetPlacement>({{0, QRectF(0, 0, 612, 792), 0}}));
    EXPECT_EQ(sheets[1].placements, QList<SheetPlacement>({{1, QRectF(90, 252, 432, 288), 0}}));
    // A page larger than the sheet is shrunk to fit it by one factor, centred.
    const QList<PrintSheet> large = SheetComposer::plainSheets({QSizeF(700, 900)}, letter);
    EXPECT_EQ(large[0].placements[0].rect, QRectF(0, (792 - 900 * 612 / 700.0) / 2, 612, 900 * 612 / 700.0));
    // Below 1, the quality setting shrinks the page.
    const QList<PrintSheet> shrunk = SheetComposer::plainSheets({QSizeF(612, 792)}, letter, 0.5);
    EXPECT_EQ(shrunk[0].placements[0].rect, QRectF(153, 198, 306, 396));
}

namespace {

// The box of the pixels of `colour` in `image` (one pixel a point), in points;
// an empty box when there are none.
QRectF colourBox(const QImage& image, const QColor& colour, QRect within)
{
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (int y = within.top(); y <= within.bottom(); ++y) {
        for (int x = within.left(); x <= within.right(); ++x) {
            if (!near(image.pixelColor(x, y), colour, 24))
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return right < 0 ? QRectF() : QRectF(left, top, right - left + 1, bottom - top + 1);
}

bool closeTo(const QRectF& a, const QRectF& b, double tolerance)
{
    return std::abs(a.left() - b.left()) <= tolerance && std::abs(a.top() - b.top()) <= tolerance
        && std::abs(a.right() - b.right()) <= tolerance && std::abs(a.bottom() - b.bottom()) <= tolerance;
}

std::string text(const QRectF& r)
{
    return QStringLiteral("(%1, %2, %3 x %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// The half (single fold) or quadrant (quarter fold) of `sheet` that holds `at`.
QRectF areaAround(QPointF at, QSizeF sheet, PrintFormat format)
{
    const double w = sheet.width();
    const double h = sheet.height();
    if (format == PrintFormat::singleFold) {
        // These cards fill their halves best with the fold across the
        // sheet's longer side: across a portrait sheet, down a landscape one.
        // The halves meet at the fold.
        if (w > h)
            return at.x() < w / 2 ? QRectF(0, 0, w / 2, h) : QRectF(w / 2, 0, w / 2, h);
        return at.y() < h / 2 ? QRectF(0, 0, w, h / 2) : QRectF(0, h / 2, w, h / 2);
    }
    return QRectF(at.x() < w / 2 ? 0 : w / 2, at.y() < h / 2 ? 0 : h / 2, w / 2, h / 2);
}

} // namespace

// Each folded page is scaled by one factor (a round logo stays round), as
// large as its half or quadrant allows, against each fold its part meets
// and centred along the others, on every paper and orientation: in the
// sheets printed and in the layout window's preview.
TEST(SheetComposer, FoldedPagesKeepTheirProportionsFillTheirPartAndMeetTheFold)
{
    const struct Document {
        const char* what;
        ProjectType type;
        QSizeF page;
    } documents[] = {
        {"Balloons card, 4.25 x 5.5 in", ProjectType::greetingCard, {306, 396}},
        {"Garden Party invitation, 4.25 x 5.5 in", ProjectType::invitation, {306, 396}},
        {"wide card, 7 x 5 in", ProjectType::greetingCard, {504, 360}},
    };
    const PaperSizeOption papers[] = {PaperSizeOption::usLetterBorderless, PaperSizeOption::a4Borderless};
    const PaperOrientation orientations[] = {PaperOrientation::portrait, PaperOrientation::landscape};
    const PrintFormat formats[] = {PrintFormat::singleFold, PrintFormat::quarterFold};
    for (const Document& document : documents) {
        const QList<PrintPage> card = pages(4, document.page);
        for (PaperSizeOption paper : papers) {
            for (PaperOrientation orientation : orientations) {
                for (PrintFormat format : formats) {
                    const std::string what = std::string(document.what) + ", "
                                           + PrintOptions::rawValue(paper).toStdString() + " "
                                           + PrintOptions::rawValue(orientation).toStdString() + ", "
                                           + PrintOptions::rawValue(format).toStdString();
                    PrintManager manager;
                    manager.setPaperSize(paper);
                    manager.setPaperOrientation(orientation);
                    manager.setPrintFormat(format);
                    FakeBackend backend;
                    manager.printPages(card, document.type, CardType::tallTopCard, backend);
                    ASSERT_EQ(backend.jobs.size(), 1) << what;
                    const QList<PrintSheet>& sheets = backend.jobs[0].sheets;
                    const QSizeF sheetSize = manager.sheetSize();
                    ASSERT_EQ(sheets.size(), format == PrintFormat::singleFold ? 2 : 1) << what;

                    // The preview: the quarter-fold sheet, or the cover
                    // above the inside with a 20-point band between them.
                    const QImage preview = PrintPreview::foldPreview(card, manager.settings(), 1);
                    for (int s = 0; s < sheets.size(); ++s) {
                        const QImage printed = PrintSheets::render(sheets[s], card, 1);
                        const double previewTop = s * (sheetSize.height() + PrintPreview::sheetSpacing);
                        for (const SheetPlacement& placed : sheets[s].placements) {
                            const QRectF rect = placed.rect;
                            const QSizeF turned = placed.quarterTurns % 2 ? document.page.transposed() : document.page;
                            const QRectF area = areaAround(rect.center(), sheetSize, format);
                            const std::string where = what + ", page " + std::to_string(placed.page + 1);
                            EXPECT_NEAR(rect.width() / turned.width(), rect.height() / turned.height(), 1e-9)
                                << where << ": one factor both ways, " << text(rect);
                            EXPECT_TRUE(std::abs(rect.width() - area.width()) < 1e-6
                                        || std::abs(rect.height() - area.height()) < 1e-6)
                                << where << ": as large as fits " << text(area) << ", not " << text(rect);
                            EXPECT_TRUE(closeTo(rect & area, rect, 1e-6)) << where << ": inside " << text(area);
                            // A part's side on the sheet's middle is a fold.
                            const QPointF middle(sheetSize.width() / 2, sheetSize.height() / 2);
                            if (std::abs(area.right() - middle.x()) < 1e-6)
                                EXPECT_NEAR(rect.right(), middle.x(), 1e-6) << where << ": against the fold";
                            else if (std::abs(area.left() - middle.x()) < 1e-6)
                                EXPECT_NEAR(rect.left(), middle.x(), 1e-6) << where << ": against the fold";
                            else
                                EXPECT_NEAR(rect.center().x(), area.center().x(), 1e-6) << where << ": centred";
                            if (std::abs(area.bottom() - middle.y()) < 1e-6)
                                EXPECT_NEAR(rect.bottom(), middle.y(), 1e-6) << where << ": against the fold";
                            else if (std::abs(area.top() - middle.y()) < 1e-6)
                                EXPECT_NEAR(rect.top(), middle.y(), 1e-6) << where << ": against the fold";
                            else
                                EXPECT_NEAR(rect.center().y(), area.center().y(), 1e-6) << where << ": centred";

                            // The pixels: where the page's colour is, on the
                            // printed sheet and in the preview.
                            const QColor colour = pageColour(placed.page + 1);
                            const QRect search = area.toAlignedRect() & printed.rect();
                            EXPECT_TRUE(closeTo(colourBox(printed, colour, search), rect, 1.5))
                                << where << ": printed at " << text(colourBox(printed, colour, search));
                            const QRectF inPreview = colourBox(preview, colour, search.translated(0, previewTop))
                                                         .translated(0, -previewTop);
                            EXPECT_TRUE(closeTo(inPreview, rect, 1.5))
                                << where << ": previewed at " << text(inPreview);
                        }
                    }
                }
            }
        }
    }
}

// "Actual size": a folded card's pages at the design's own size, their edges
// on the folds, centred along them, so the card folds to its own size.
TEST(SheetComposer, ActualSizeFoldsPutEachPageAtItsOwnSizeAgainstTheFolds)
{
    const QList<QSizeF> card(4, QSizeF(288, 360)); // 4 x 5 inches
    // Single fold: the halves 396 points high, meeting at the fold at 396.
    const QList<PrintSheet> sheets = SheetComposer::singleFoldSheets(letter, card, true);
    ASSERT_EQ(sheets.size(), 2);
    EXPECT_EQ(sheets[0].placements[0].rect, QRectF(126, 108, 360, 288)) << "page 4 above the fold";
    EXPECT_EQ(sheets[0].placements[1].rect, QRectF(126, 396, 360, 288)) << "page 1 below it";
    EXPECT_EQ(sheets[1].placements[0].rect, QRectF(126, 396, 360, 288)) << "page 2";
    EXPECT_EQ(sheets[1].placements[1].rect, QRectF(126, 108, 360, 288)) << "page 3";
    // Fitted, they grow to fill the halves.
    EXPECT_GT(SheetComposer::singleFoldSheets(letter, card)[0].placements[0].rect.height(), 288);

    // Quarter fold: each page in the corner of its quadrant on both folds.
    const PrintSheet quarter = SheetComposer::quarterFoldSheet(letter, card, true);
    const QRectF expected[] = {{18, 36, 288, 360}, {306, 36, 288, 360}, {18, 396, 288, 360}, {306, 396, 288, 360}};
    ASSERT_EQ(quarter.placements.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(quarter.placements[i].rect, expected[i]) << "quadrant " << i;
    // A page larger than its part is still shrunk to fit it.
    const PrintSheet large = SheetComposer::quarterFoldSheet(letter, QList<QSizeF>(4, QSizeF(400, 500)), true);
    EXPECT_LE(large.placements[0].rect.width(), 306 + 1e-9);
    EXPECT_LE(large.placements[0].rect.height(), 396 + 1e-9);
}
