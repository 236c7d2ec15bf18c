// What a design's numbers say a user gets, worked out here and held against
// every output: the page size in millimetres from its layout units, against
// the PDF's page boxes, the JPEG's pixels at its resolution and the tool's
// render; each solid mark of a marked design found by its ink where its box
// puts it, on the window's drawing, the canvas, the render, the JPEG and the
// PDF; printed, each sheet the paper of the suite's own table with the page
// at its own size and centred (shrunk whole when larger than the paper); and
// a card folded from its printed sheets as paper folds, each page on its own
// face the right way up.
#include "OracleFixture.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPdfDocument>
#include <QTransform>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>

using namespace oracle;

namespace {

// How far ink may lie from where the numbers put it: a pixel of each
// rasteriser's rounding at the resolutions drawn here, and a JPEG's blur.
constexpr double inkSlackMm = 0.45;

struct PlacedMark {
    QColor colour;
    QRectF inches; // on the page, from its top left corner
};

struct PhysicalCase {
    const char* name;
    QSizeF pageInches;
    double layoutInch;
};

class PhysicalOracle : public OracleFixture {};

// Each mark's ink in `image`, an output of a page drawn at `dpi` whose top
// left corner lies at `originMm` on it: where the numbers put it, within
// the slack, in millimetres.
void expectMarksWhereTheNumbersPutThem(const QImage& image, double dpi, const QList<PlacedMark>& marks,
                                       const std::string& where, QPointF originMm = {}, double scale = 1.0,
                                       int tolerance = 40)
{
    ASSERT_FALSE(image.isNull()) << where << ": nothing drawn";
    const double mmPerPixel = mmPerInch / dpi;
    for (const PlacedMark& mark : marks) {
        const QRectF ink = inkOf(image, mark.colour, tolerance);
        const QRectF inkMm(ink.x() * mmPerPixel, ink.y() * mmPerPixel, ink.width() * mmPerPixel,
                           ink.height() * mmPerPixel);
        const QRectF wantMm(originMm.x() + mark.inches.x() * mmPerInch * scale,
                            originMm.y() + mark.inches.y() * mmPerInch * scale, mark.inches.width() * mmPerInch * scale,
                            mark.inches.height() * mmPerInch * scale);
        const double slack = inkSlackMm + mmPerPixel;
        std::ostringstream line;
        line << where << ": the mark of " << mark.colour.name().toStdString() << " lies at " << inkMm.x() << ", "
             << inkMm.y() << " mm, " << inkMm.width() << " x " << inkMm.height() << " mm, not at " << wantMm.x()
             << ", " << wantMm.y() << " mm, " << wantMm.width() << " x " << wantMm.height() << " mm";
        EXPECT_FALSE(ink.isEmpty()) << where << ": no ink of " << mark.colour.name().toStdString();
        if (ink.isEmpty())
            continue;
        EXPECT_TRUE(std::abs(inkMm.left() - wantMm.left()) <= slack && std::abs(inkMm.top() - wantMm.top()) <= slack
                    && std::abs(inkMm.right() - wantMm.right()) <= slack
                    && std::abs(inkMm.bottom() - wantMm.bottom()) <= slack)
            << line.str();
    }
}

QList<PlacedMark> marksFor(QSizeF page)
{
    // Apart from each other and from every edge, none at the page's middle,
    // so a page drawn turned, mirrored, moved or scaled puts some elsewhere.
    const double w = page.width();
    const double h = page.height();
    return {
        {QColor(220, 30, 30), QRectF(0.5, 0.4, 1.0, 0.75)},
        {QColor(30, 160, 40), QRectF(w - 1.7, h - 1.1, 1.2, 0.6)},
        {QColor(30, 60, 220), QRectF(w * 0.55, 0.6, 0.5, h * 0.35)},
        {QColor(240, 190, 0), QRectF(0.3, h * 0.6, w * 0.3, 0.4)},
    };
}

MarkedTestDesign markedDesign(const PhysicalCase& c, const QList<PlacedMark>& marks, int pages = 1)
{
    MarkedTestDesign design(c.pageInches, pages, c.layoutInch);
    for (int page = 0; page < pages; ++page) {
        for (const PlacedMark& mark : marks)
            design.mark(page, mark.colour, mark.inches);
    }
    return design;
}

const PhysicalCase physicalCases[] = {
    {"5 x 7 in, 4096 units an inch", QSizeF(5, 7), 4096},
    {"8.5 x 11 in, 1200 units an inch", QSizeF(8.5, 11), 1200},
    {"9 x 4 in, 2500 units an inch", QSizeF(9, 4), 2500},
};

} // namespace

// Every output of a page is the size its numbers give, and each mark lies
// where its box puts it.
TEST_F(PhysicalOracle, EveryOutputIsThePageItsNumbersGive)
{
    for (const PhysicalCase& c : physicalCases) {
        SCOPED_TRACE(c.name);
        const QList<PlacedMark> marks = marksFor(c.pageInches);
        const QString path = write(markedDesign(c, marks, 2), QStringLiteral("marked.qmrf"));
        const double widthMm = c.pageInches.width() * mmPerInch;
        const double heightMm = c.pageInches.height() * mmPerInch;

        // The window's drawing and its canvas.
        EditorDocument& document = open(path);
        for (double dpi : {50.0, 144.0}) {
            const QImage page = equivalence::onPaper(document.pages(SiteArtwork::Download::never)(1, dpi));
            EXPECT_NEAR(page.width(), c.pageInches.width() * dpi, 1) << "the window's drawing at " << dpi << " dpi";
            EXPECT_NEAR(page.height(), c.pageInches.height() * dpi, 1) << "the window's drawing at " << dpi << " dpi";
            expectMarksWhereTheNumbersPutThem(page, dpi, marks, std::string("the window's drawing at ") + std::to_string(int(dpi)) + " dpi");
        }
        const QImage shown = canvasOf(document, 1, 72);
        expectMarksWhereTheNumbersPutThem(shown, 72, marks, "the canvas at 72 dpi");

        // The tool's render at a resolution of its own.
        const QString png = home.filePath(QStringLiteral("render.png"));
        const ToolRun rendered = tool({"render", path, png, "--page", "1", "--dpi", "60"});
        ASSERT_EQ(rendered.exitCode, 0) << qPrintable(rendered.err);
        const QImage render(png);
        EXPECT_NEAR(render.width(), c.pageInches.width() * 60, 1) << "the render's width at 60 dpi";
        EXPECT_NEAR(render.height(), c.pageInches.height() * 60, 1) << "the render's height at 60 dpi";
        expectMarksWhereTheNumbersPutThem(render, 60, marks, "the tool's render at 60 dpi");

        // The JPEG export, at 300 dpi.
        const QString base = home.filePath(QStringLiteral("marked"));
        const ToolRun jpeg = tool({"export-jpeg", path, base});
        ASSERT_EQ(jpeg.exitCode, 0) << qPrintable(jpeg.err);
        for (int page = 1; page <= 2; ++page) {
            const QImage exported(base + QStringLiteral("_Page%1.jpg").arg(page));
            ASSERT_FALSE(exported.isNull()) << "no JPEG of page " << page;
            EXPECT_NEAR(exported.width(), c.pageInches.width() * 300, 1) << "the JPEG's width, page " << page;
            EXPECT_NEAR(exported.height(), c.pageInches.height() * 300, 1) << "the JPEG's height, page " << page;
            if (page == 2)
                expectMarksWhereTheNumbersPutThem(exported, 300, marks, "the JPEG export", {}, 1.0, 60);
        }

        // The PDF export: its page boxes in millimetres, and its ink drawn by
        // the PDF library at a resolution of the test's choosing.
        const QString pdfPath = home.filePath(QStringLiteral("marked.pdf"));
        const ToolRun pdf = tool({"export-pdf", path, pdfPath});
        ASSERT_EQ(pdf.exitCode, 0) << qPrintable(pdf.err);
        QFile pdfFile(pdfPath);
        ASSERT_TRUE(pdfFile.open(QIODevice::ReadOnly));
        const QList<QSizeF> boxes = pdfPageBoxes(pdfFile.readAll());
        ASSERT_EQ(boxes.size(), 2) << "the PDF's pages";
        for (const QSizeF& box : boxes) {
            EXPECT_NEAR(pointsToMm(box.width()), widthMm, 0.1) << "the PDF page's width in mm";
            EXPECT_NEAR(pointsToMm(box.height()), heightMm, 0.1) << "the PDF page's height in mm";
        }
        QPdfDocument read;
        ASSERT_EQ(read.load(pdfPath), QPdfDocument::Error::None);
        const double pdfDpi = 100;
        const QImage pdfPage = equivalence::onPaper(read.render(
            1, QSize(qRound(boxes[1].width() / 72 * pdfDpi), qRound(boxes[1].height() / 72 * pdfDpi))));
        expectMarksWhereTheNumbersPutThem(pdfPage, pdfDpi, marks, "the PDF export");
        documents.clear();
    }
}

// Printed as they are, the sheets are the paper chosen, as the suite's own
// table measures it, turned as asked; the page on each at its own size and
// centred, or shrunk whole to fit the paper when larger.
TEST_F(PhysicalOracle, PrintedSheetsAreThePaperWithThePageAtItsOwnSize)
{
    struct Print {
        const char* paperArgument;
        RulerPaper paper;
        bool landscape;
    };
    const Print prints[] = {
        {"letter", letterPaper, false},
        {"letter", letterPaper, true},
        {"a4", a4Paper, false},
        {"a4", a4Paper, true},
    };
    const PhysicalCase designs[] = {
        {"5 x 7 in", QSizeF(5, 7), 4096},
        {"a poster of 12 x 18 in", QSizeF(12, 18), 1000},
    };
    for (const PhysicalCase& c : designs) {
        const QList<PlacedMark> marks = marksFor(c.pageInches);
        const QString path = write(markedDesign(c, marks), QStringLiteral("printed.qmrf"));
        for (const Print& print : prints) {
            const std::string where = std::string(c.name) + " on " + print.paper.name
                                    + (print.landscape ? " landscape" : " portrait");
            SCOPED_TRACE(where);
            const QString out = home.filePath(QStringLiteral("printed.pdf"));
            const ToolRun run = tool({"print", path, "--pdf", out, "--paper", print.paperArgument,
                                      print.landscape ? "--landscape" : "--portrait"});
            ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
            QFile file(out);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QList<QSizeF> boxes = pdfPageBoxes(file.readAll());
            ASSERT_EQ(boxes.size(), 1) << "one sheet";
            const double paperW = print.landscape ? print.paper.heightMm : print.paper.widthMm;
            const double paperH = print.landscape ? print.paper.widthMm : print.paper.heightMm;
            // The program keeps A4 to whole points: within a third of a millimetre.
            EXPECT_NEAR(pointsToMm(boxes[0].width()), paperW, 0.35) << "the sheet's width in mm";
            EXPECT_NEAR(pointsToMm(boxes[0].height()), paperH, 0.35) << "the sheet's height in mm";

            const double pageW = c.pageInches.width() * mmPerInch;
            const double pageH = c.pageInches.height() * mmPerInch;
            const double scale = std::min({1.0, paperW / pageW, paperH / pageH});
            const QPointF origin((paperW - pageW * scale) / 2, (paperH - pageH * scale) / 2);
            QPdfDocument read;
            ASSERT_EQ(read.load(out), QPdfDocument::Error::None);
            const double dpi = 72;
            const QImage sheet = equivalence::onPaper(
                read.render(0, QSize(qRound(paperW / mmPerInch * dpi), qRound(paperH / mmPerInch * dpi))));
            expectMarksWhereTheNumbersPutThem(sheet, dpi, marks, where, origin, scale);
        }
    }
}

namespace {

// --- Folding paper ---------------------------------------------------------
//
// A sheet is folded in halves, each fold taking one half behind the other.
// Each piece of the sheet between folds is a facet: its part of the sheet,
// where the folds took it (a plane's map), whether the sheet's printed side
// faces the reader, and how near the reader it lies.

struct Facet {
    QRectF part;       // on the sheet, in points (the printed side seen from the front)
    QTransform toCard; // sheet to the plane the card lies in
    bool printedUp = true;
    double depth = 0; // larger is nearer the reader
};

struct Folded {
    QList<Facet> facets;
    QRectF extent;
    QLineF spine; // the last fold
};

Folded flatSheet(QSizeF sheet, bool turnedOver)
{
    Facet whole;
    whole.part = QRectF(QPointF(0, 0), sheet);
    // Turned over from left to right: what was at x is at width - x.
    if (turnedOver)
        whole.toCard = QTransform(-1, 0, 0, 1, sheet.width(), 0);
    whole.printedUp = !turnedOver;
    return {{whole}, whole.part, {}};
}

// `state` folded along the middle of its extent (a line down it when
// `down`), the first half (left or top) taken behind when `first`.
Folded foldedOnce(const Folded& state, bool down, bool first)
{
    const double c = down ? state.extent.center().x() : state.extent.center().y();
    const QTransform mirror = down ? QTransform(-1, 0, 0, 1, 2 * c, 0) : QTransform(1, 0, 0, -1, 0, 2 * c);
    Folded result;
    double nearest = -1e9, farthest = 1e9, movedFarthest = 1e9;
    for (const Facet& f : state.facets) {
        nearest = std::max(nearest, f.depth);
        farthest = std::min(farthest, f.depth);
    }
    QList<Facet> staying, moving;
    for (const Facet& f : state.facets) {
        const QRectF onCard = f.toCard.mapRect(f.part);
        QRectF firstHalf = onCard, secondHalf = onCard;
        if (down) {
            firstHalf.setRight(std::min(onCard.right(), c));
            secondHalf.setLeft(std::max(onCard.left(), c));
        } else {
            firstHalf.setBottom(std::min(onCard.bottom(), c));
            secondHalf.setTop(std::max(onCard.top(), c));
        }
        const QTransform back = f.toCard.inverted();
        for (const auto& [half, isFirst] : {std::pair{firstHalf, true}, std::pair{secondHalf, false}}) {
            if (half.width() <= 1e-6 || half.height() <= 1e-6)
                continue;
            Facet piece = f;
            piece.part = back.mapRect(half);
            (isFirst == first ? moving : staying) << piece;
        }
    }
    for (const Facet& f : moving)
        movedFarthest = std::min(movedFarthest, f.depth);
    for (Facet f : moving) {
        f.toCard = f.toCard * mirror;
        f.printedUp = !f.printedUp;
        // The moved stack turns over: its nearest piece ends farthest away.
        f.depth = farthest - 1 - (f.depth - movedFarthest);
        result.facets << f;
    }
    result.facets << staying;
    QRectF extent = state.extent;
    if (down)
        first ? extent.setLeft(c) : extent.setRight(c);
    else
        first ? extent.setTop(c) : extent.setBottom(c);
    result.extent = extent;
    result.spine = down ? QLineF(c, extent.top(), c, extent.bottom()) : QLineF(extent.left(), c, extent.right(), c);
    (void)nearest;
    return result;
}

// Where a point of a card face lies on the card's plane: the face in [0, 1]
// both ways, x from the spine, as the reader holds the card with its spine on
// the left.
QTransform faceToCard(const QRectF& card, const QLineF& spine)
{
    const double w = card.width();
    const double h = card.height();
    QTransform t;
    if (spine.x1() == spine.x2()) {
        if (std::abs(spine.x1() - card.left()) < 1e-6)
            t = QTransform(w, 0, 0, h, card.left(), card.top()); // spine on the left
        else
            t = QTransform(-w, 0, 0, -h, card.right(), card.bottom()); // turned half round
    } else if (std::abs(spine.y1() - card.top()) < 1e-6) {
        // Spine at the top: the face's x runs down the card, its y from right to left.
        t = QTransform(0, h, -w, 0, card.right(), card.top());
    } else {
        t = QTransform(0, -h, w, 0, card.left(), card.bottom());
    }
    return t;
}

// The colour the reader sees at `onCard`: of the nearest facet (or the
// farthest, seen from behind) there.
std::optional<QRgb> seenAt(const Folded& state, QPointF onCard, bool fromBehind, const std::function<QRgb(bool printed, QPointF)>& sheetColour)
{
    const Facet* chosen = nullptr;
    for (const Facet& f : state.facets) {
        if (!f.toCard.mapRect(f.part).adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(onCard))
            continue;
        if (!chosen || (fromBehind ? f.depth < chosen->depth : f.depth > chosen->depth))
            chosen = &f;
    }
    if (!chosen)
        return std::nullopt;
    const QPointF onSheet = chosen->toCard.inverted().map(onCard);
    const bool printedSideSeen = chosen->printedUp != fromBehind;
    return sheetColour(printedSideSeen, onSheet);
}

// How a reader holds the folded card and reads each page, as points of a
// page (fractions of it, from its top left) to points of the card's face
// seen from the front with its spine on the left (x from the spine; beyond
// it, below 0, lies the part folded behind): a card folded at its side, the
// front's left edge on the spine, the back read turned over about the spine;
// or folded at its top, the front's top edge on the spine, the inside read
// top page over bottom, the back read either turned over sideways (the fold
// still at its top) or flipped over the fold.
struct CardReading {
    const char* name;
    bool acrossTheFold; // the page's width runs along the fold (a card folded at its top)
    std::function<QPointF(QPointF)> front, back, insideFirst, insideSecond;
};

const std::vector<CardReading>& cardReadings()
{
    static const std::vector<CardReading> readings{
        {"folded at its side", false, [](QPointF p) { return p; }, [](QPointF p) { return QPointF(1 - p.x(), p.y()); },
         [](QPointF p) { return QPointF(1 - p.x(), p.y()); }, [](QPointF p) { return QPointF(-p.x(), p.y()); }},
        {"folded at its top, the back turned sideways", true, [](QPointF p) { return QPointF(p.y(), 1 - p.x()); },
         [](QPointF p) { return QPointF(p.y(), p.x()); }, [](QPointF p) { return QPointF(1 - p.y(), 1 - p.x()); },
         [](QPointF p) { return QPointF(-p.y(), 1 - p.x()); }},
        {"folded at its top, the back flipped over the fold", true, [](QPointF p) { return QPointF(p.y(), 1 - p.x()); },
         [](QPointF p) { return QPointF(1 - p.y(), 1 - p.x()); }, [](QPointF p) { return QPointF(1 - p.y(), 1 - p.x()); },
         [](QPointF p) { return QPointF(-p.y(), 1 - p.x()); }},
    };
    return readings;
}

// A page of the marked card: its own colour, with a black mark at its top
// left and a white one below it on its left side, so that a page turned or
// mirrored shows them elsewhere.
const QColor cardPageColours[] = {QColor(210, 40, 40), QColor(40, 160, 60), QColor(40, 70, 210), QColor(230, 190, 20)};
const QColor topMark(0, 0, 0);
const QColor sideMark(255, 255, 255);
const QRectF topMarkArea(0.05, 0.05, 0.4, 0.25);  // of the page, in its fractions
const QRectF sideMarkArea(0.05, 0.45, 0.4, 0.25);

// What a page face must show at each of a few points of it: fractions of
// the face and the colour there.
QList<std::pair<QPointF, QColor>> expectedFace(int page)
{
    return {{topMarkArea.center(), topMark},
            {sideMarkArea.center(), sideMark},
            {QPointF(0.75, 0.2), cardPageColours[page]},
            {QPointF(0.75, 0.8), cardPageColours[page]},
            {QPointF(0.25, 0.88), cardPageColours[page]}};
}

} // namespace

// A four-page card printed on each paper, turned each way, folded once and
// twice: folded as paper folds (in halves, each fold taking a half behind the
// other, the sheet printed on its back turned over from left to right), the
// front is page 1, the inside pages 2 and 3 side by side, the back page 4,
// each the right way up with the spine on the left of the front (or, for a
// card whose pages stand on the fold, at its top).
TEST_F(PhysicalOracle, FoldedCardsFoldIntoTheirPagesTheRightWayUp)
{
    const PhysicalCase cards[] = {
        {"a card of 5 x 7 in", QSizeF(5, 7), 4096},
        {"a wide card of 7 x 5 in", QSizeF(7, 5), 2000},
    };
    for (const PhysicalCase& c : cards) {
        MarkedTestDesign design(c.pageInches, 4, c.layoutInch, ProjectType::greetingCard,
                            c.pageInches.width() > c.pageInches.height() ? CardType::wideSideCard
                                                                         : CardType::tallSideCard);
        const double w = c.pageInches.width();
        const double h = c.pageInches.height();
        for (int page = 0; page < 4; ++page) {
            design.mark(page, cardPageColours[page], QRectF(0, 0, w, h));
            design.mark(page, topMark,
                        QRectF(topMarkArea.x() * w, topMarkArea.y() * h, topMarkArea.width() * w, topMarkArea.height() * h));
            design.mark(page, sideMark,
                        QRectF(sideMarkArea.x() * w, sideMarkArea.y() * h, sideMarkArea.width() * w,
                               sideMarkArea.height() * h));
        }
        const QString path = write(design, QStringLiteral("card.qmrf"));
        for (const char* paper : {"letter", "a4"}) {
            for (const char* turn : {"--portrait", "--landscape"}) {
                for (const char* format : {"single-fold", "quarter-fold"}) {
                    const std::string where = std::string(c.name) + ", " + paper + " " + turn + ", " + format;
                    SCOPED_TRACE(where);
                    const QString out = home.filePath(QStringLiteral("card.pdf"));
                    const ToolRun run = tool({"print", path, "--pdf", out, "--paper", paper, turn, "--format", format});
                    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
                    QPdfDocument read;
                    ASSERT_EQ(read.load(out), QPdfDocument::Error::None);
                    const bool single = std::string(format) == "single-fold";
                    ASSERT_EQ(read.pageCount(), single ? 2 : 1) << "sheets";
                    // Every sheet drawn at 1 pixel a point.
                    const QSizeF sheet = read.pagePointSize(0);
                    QList<QImage> sides;
                    for (int s = 0; s < read.pageCount(); ++s)
                        sides << equivalence::onPaper(read.render(s, sheet.toSize())).convertToFormat(QImage::Format_RGB32);
                    if (const QString shots = qEnvironmentVariable("QUILLORY_EQUIVALENCE_SHOTS"); !shots.isEmpty()) {
                        for (int s = 0; s < sides.size(); ++s)
                            sides[s].save(shots + QStringLiteral("/fold-%1-%2-%3-%4-%5.png").arg(int(w)).arg(paper, turn, format).arg(s));
                    }
                    const auto sheetColour = [&](bool printedSide, QPointF at) -> QRgb {
                        // The inside sheet is printed on the back, turned over from left to right.
                        const int side = printedSide ? 0 : 1;
                        if (side >= sides.size())
                            return qRgb(255, 255, 255);
                        const QPointF p = side == 0 ? at : QPointF(sheet.width() - at.x(), at.y());
                        const QPoint pixel(std::clamp(int(p.x()), 0, sides[side].width() - 1),
                                           std::clamp(int(p.y()), 0, sides[side].height() - 1));
                        return sides[side].pixel(pixel);
                    };
                    // Any way of folding the sheet that gives the card.
                    std::string nearest;
                    int bestWrong = 1 << 30;
                    for (int way = 0; way < (single ? 8 : 16) && bestWrong > 0; ++way) {
                        const bool turnedOver = way & 1;
                        const bool firstFoldDown = way & 2;
                        const bool firstHalfFirst = way & 4;
                        const bool firstHalfSecond = way & 8;
                        Folded state = flatSheet(sheet, turnedOver);
                        Folded beforeLast = state;
                        state = foldedOnce(state, firstFoldDown, firstHalfFirst);
                        if (!single) {
                            beforeLast = state;
                            state = foldedOnce(state, !firstFoldDown, firstHalfSecond);
                        }
                        const QTransform toCard = faceToCard(state.extent, state.spine);
                        const bool spineDown = state.spine.x1() == state.spine.x2();
                        // The card's face: how far it reaches from the fold, and along it.
                        const double fromFold = spineDown ? state.extent.width() : state.extent.height();
                        const double alongFold = spineDown ? state.extent.height() : state.extent.width();
                        for (const CardReading& reading : cardReadings()) {
                            // The page as large as fits the face, centred on it, in proportion.
                            const QSizeF face = reading.acrossTheFold ? QSizeF(alongFold, fromFold) : QSizeF(fromFold, alongFold);
                            const double scale = std::min(face.width() / w, face.height() / h);
                            const QSizeF part(w * scale / face.width(), h * scale / face.height());
                            const auto onFace = [&](QPointF point) {
                                return QPointF((1 - part.width()) / 2 + point.x() * part.width(),
                                               (1 - part.height()) / 2 + point.y() * part.height());
                            };
                            int wrong = 0;
                            std::string found;
                            const auto look = [&](int page, const char* face, const Folded& at, bool fromBehind,
                                                  const std::function<QPointF(QPointF)>& toFace) {
                                for (const auto& [point, colour] : expectedFace(page)) {
                                    const std::optional<QRgb> got = seenAt(at, toCard.map(toFace(onFace(point))), fromBehind, sheetColour);
                                    if (!got || !sameColour(*got, colour, 60)) {
                                        ++wrong;
                                        if (found.empty())
                                            found = std::string(face) + " (page " + std::to_string(page + 1) + ", "
                                                    + reading.name + ") shows "
                                                    + (got ? QColor(*got).name().toStdString() : "nothing") + " at "
                                                    + std::to_string(point.x()) + ", " + std::to_string(point.y())
                                                    + " of it, not " + colour.name().toStdString();
                                    }
                                }
                            };
                            look(0, "the front", state, false, reading.front);
                            look(3, "the back", state, true, reading.back);
                            look(1, "the inside left", beforeLast, true, reading.insideFirst);
                            look(2, "the inside right", beforeLast, true, reading.insideSecond);
                            if (wrong < bestWrong) {
                                bestWrong = wrong;
                                nearest = found;
                            }
                        }
                    }
                    EXPECT_EQ(bestWrong, 0) << "no way of folding the sheet gives the card; folded as nearest, "
                                            << nearest;
                }
            }
        }
    }
}

namespace {

// A bar turned by a positive angle turns clockwise on the page (y down):
// its right end lower than its middle, its left end higher.
void expectTurnedClockwise(const QImage& image, double dpi, QPointF centreInches, double halfLengthInches,
                           double angle, const QColor& colour, const std::string& where)
{
    const QPointF along(std::cos(angle), std::sin(angle));
    const QPointF against(std::cos(angle), -std::sin(angle));
    const auto colourAt = [&](QPointF inches) {
        const QPoint pixel = (inches * dpi).toPoint();
        return image.rect().contains(pixel) ? image.pixel(pixel) : qRgb(255, 255, 255);
    };
    for (const double reach : {0.6, 0.85}) {
        EXPECT_TRUE(sameColour(colourAt(centreInches + along * halfLengthInches * reach), colour, 60))
            << where << ": the bar turned " << angle << " does not reach down to the right";
        EXPECT_TRUE(sameColour(colourAt(centreInches - along * halfLengthInches * reach), colour, 60))
            << where << ": the bar turned " << angle << " does not reach up to the left";
        EXPECT_FALSE(sameColour(colourAt(centreInches + against * halfLengthInches * reach), colour, 60))
            << where << ": the bar is turned the other way";
    }
}

// The height of a capital's ink in the middle third of `box` (pixels), of
// the darkest colour: the text's size as drawn.
double capitalHeight(const QImage& image, const QRectF& box)
{
    const QRectF ink = inkOf(image.copy(box.toAlignedRect()), Qt::black, 90, 2);
    return ink.height();
}

} // namespace

// A text of a size in points is drawn that size on the page: its capitals
// are the font's capital height at that size; a bar turned by a positive
// angle turns clockwise. On the window's drawing, the canvas, the tool's
// render and the PDF export.
TEST_F(PhysicalOracle, TextSizesAndTurnsAreWhatTheNumbersSay)
{
    MarkedTestDesign design(QSizeF(7, 5), 1, 1800);
    RichText::Attributes attributes = RichText::defaultAttributes();
    attributes.family = QStringLiteral("DejaVu Sans");
    attributes.fontName = QStringLiteral("DejaVuSans");
    attributes.size = 54;
    attributes.foreground = QColor(Qt::black);
    const QRectF textBox(0.5, 0.4, 4.5, 1.6);
    design.text(0, RichText(QStringLiteral("HHHH"), attributes), textBox);
    const QColor barColour(20, 120, 220);
    const QPointF barCentre(4.6, 3.3);
    const double angle = 0.5;
    Site& bar = design.mark(0, barColour, QRectF(barCentre.x() - 1.5, barCentre.y() - 0.15, 3.0, 0.3));
    bar.placement.baselineAngle = angle;
    const QString path = write(design, QStringLiteral("sizes.qmrf"));
    EditorDocument& document = open(path);

    // The capital height of the font at 54 points, worked out by the font
    // library at the resolution drawn.
    const auto capitalOf = [&](double dpi) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(qRound(54 * dpi / 72));
        return QFontMetricsF(font).capHeight();
    };
    struct Output {
        std::string name;
        QImage image;
        double dpi;
    };
    QList<Output> outputs;
    outputs.append({"the window's drawing", drawnOf(document, 0, 100), 100});
    outputs.append({"the canvas", canvasOf(document, 0, 72), 72});
    const QString png = home.filePath(QStringLiteral("sizes.png"));
    const ToolRun rendered = tool({"render", path, png, "--page", "0", "--dpi", "90"});
    ASSERT_EQ(rendered.exitCode, 0) << qPrintable(rendered.err);
    outputs.append({"the tool's render", equivalence::onPaper(QImage(png)).convertToFormat(QImage::Format_RGB32), 90});
    const QString pdfPath = home.filePath(QStringLiteral("sizes.pdf"));
    const ToolRun pdf = tool({"export-pdf", path, pdfPath});
    ASSERT_EQ(pdf.exitCode, 0) << qPrintable(pdf.err);
    QPdfDocument read;
    ASSERT_EQ(read.load(pdfPath), QPdfDocument::Error::None);
    outputs.append({"the PDF export", equivalence::onPaper(read.render(0, QSize(700, 500))).convertToFormat(QImage::Format_RGB32), 100});
    for (const Output& output : outputs) {
        const double want = capitalOf(output.dpi);
        const double got = capitalHeight(output.image, QRectF(textBox.topLeft() * output.dpi, textBox.size() * output.dpi));
        EXPECT_NEAR(got, want, std::max(2.0, want * 0.06))
            << output.name << ": capitals of 54 points are " << got << " pixels high at " << output.dpi << " dpi, not " << want;
        expectTurnedClockwise(output.image, output.dpi, barCentre, 1.5, angle, barColour, output.name);
    }
}
