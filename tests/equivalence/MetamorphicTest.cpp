// Relations between drawings that hold whatever the painters get right or
// wrong elsewhere, so no second implementation is needed to see a fault:
// a page drawn at two resolutions agrees once scaled; an object moved by
// (dx, dy) is drawn moved by as much and nothing else changes; a design and
// its mirror image give mirror-image ink; a change to one property of one
// object leaves every other object's pixels where they were, and a change of
// colour leaves its own ink's shape as it was.
#include "OracleFixture.h"

#include "editing/EditorWrapper.h"

#include <QPainter>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <functional>

using namespace oracle;

namespace {

using Site = QMRFFile::GreetingCard::Panel::Site;

RichText styledText(const QString& text, double size, const QColor& colour = Qt::black, bool bold = false)
{
    RichText::Attributes attributes = RichText::defaultAttributes();
    attributes.family = QStringLiteral("DejaVu Sans");
    attributes.fontName = QStringLiteral("DejaVuSans");
    attributes.size = size;
    attributes.bold = bold;
    attributes.foreground = colour;
    return RichText(text, attributes);
}

// A page of every kind of content apart from each other: a text, a filled
// and outlined square, a circle, a solid picture and an arc of text.
MarkedTestDesign busyPage(double layoutInch = 4096)
{
    MarkedTestDesign design(QSizeF(6, 8), 1, layoutInch);
    design.text(0, styledText(QStringLiteral("Kept\nin place"), 28), QRectF(0.4, 0.4, 2.6, 1.4));
    design.shape(0, QStringLiteral("Square"), QRectF(3.6, 0.5, 1.6, 1.2), QColor(200, 40, 60), QColor(20, 20, 120), 4);
    design.shape(0, QStringLiteral("Circle"), QRectF(0.6, 2.8, 1.8, 1.8), QColor(40, 160, 90));
    design.mark(0, QColor(240, 180, 0), QRectF(3.4, 3.0, 2.0, 1.0));
    Site& arc = design.text(0, styledText(QStringLiteral("Round and round"), 22, QColor(90, 30, 160)),
                            QRectF(1.0, 5.4, 4.0, 1.8));
    arc.placement.angleRange = 1.6;
    arc.placement.type = 2;
    return design;
}

// `image` moved by whole pixels, white where it leaves the page.
QImage shifted(const QImage& image, QPoint by)
{
    QImage moved(image.size(), QImage::Format_RGB32);
    moved.fill(Qt::white);
    QPainter painter(&moved);
    painter.drawImage(by, image);
    return moved;
}

// Pixels of `a` and `b` that differ by more than `tolerance` on a channel,
// over the whole image or only where `inside` says.
qint64 differingPixels(const QImage& a, const QImage& b, int tolerance = 40,
                       const std::function<bool(int, int)>& inside = {})
{
    if (a.size() != b.size())
        return qint64(a.width()) * a.height() + 1;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    qint64 n = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            if (inside && !inside(col, row))
                continue;
            if (!sameColour(p[col], QColor(q[col]), tolerance))
                ++n;
        }
    }
    return n;
}

// Where a site may draw on a page image of `dpi`: its box turned as it is,
// and a margin for its outline (half of it may lie outside the box, and a
// shape's frame is widened by it) and anti-aliasing.
QRectF reachOf(const Site& site, const MarkedTestDesign& design, double dpi)
{
    const double slackPixels = 4 + 2 * site.outlineThickness.value_or(0) * dpi / 72;
    const auto& p = site.placement;
    const QSizeF page = design.pageInches(0);
    const double scale = dpi / design.inch;
    const QPointF centre(page.width() * dpi / 2 + p.pivot.x * scale, page.height() * dpi / 2 + p.pivot.y * scale);
    const double c = std::abs(std::cos(p.baselineAngle));
    const double s = std::abs(std::sin(p.baselineAngle));
    const double w = (p.length * c + p.breadth * s) * scale;
    const double h = (p.length * s + p.breadth * c) * scale;
    return QRectF(centre.x() - w / 2, centre.y() - h / 2, w, h).adjusted(-slackPixels, -slackPixels, slackPixels, slackPixels);
}

// Pixels inside `region` where one drawing has ink and the other paper,
// leaving out the edges of the first drawing's ink (a pixel whose
// neighbours are not all ink or all paper), where anti-aliasing of another
// colour falls either way.
qint64 inkShapeChanges(const QImage& a, const QImage& b, const QRectF& region);

// The ink of a drawing: which pixels are not paper.
QImage inkMask(const QImage& image)
{
    QImage mask(image.size(), QImage::Format_Grayscale8);
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* out = mask.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x)
            out[x] = sameColour(line[x], Qt::white, 60) ? 255 : 0;
    }
    return mask;
}

qint64 inkShapeChanges(const QImage& a, const QImage& b, const QRectF& region)
{
    const QRect r = region.toAlignedRect().intersected(a.rect().adjusted(1, 1, -1, -1));
    qint64 n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const uchar here = a.constScanLine(y)[x];
            bool edge = false;
            for (int dy = -1; dy <= 1 && !edge; ++dy)
                for (int dx = -1; dx <= 1 && !edge; ++dx)
                    edge = a.constScanLine(y + dy)[x + dx] != here;
            if (!edge && b.constScanLine(y)[x] != here)
                ++n;
        }
    }
    return n;
}

class Metamorphic : public OracleFixture {
protected:
    QString idOf(EditorDocument& document, int index) { return fileOf(document).zedocument.greetingCard.panels[0].sites[index].id(); }
    const Site& siteOf(EditorDocument& document, int index) { return fileOf(document).zedocument.greetingCard.panels[0].sites[index]; }
};

} // namespace

// The same page drawn at 72 and at 144 dpi, the finer brought down to the
// coarser, agrees: on the canvas and in the drawing print and export use, at
// two layout scales.
TEST_F(Metamorphic, APageAtTwoResolutionsAgreesOnceScaled)
{
    for (double layoutInch : {4096.0, 1000.0}) {
        SCOPED_TRACE("layout units an inch: " + std::to_string(layoutInch));
        EditorDocument& document = open(busyPage(layoutInch), QStringLiteral("busy.qmrf"));
        for (const bool canvas : {false, true}) {
            const QImage coarse = canvas ? canvasOf(document, 0, 72) : drawnOf(document, 0, 72);
            const QImage fine = canvas ? canvasOf(document, 0, 144) : drawnOf(document, 0, 144);
            ASSERT_EQ(fine.size(), coarse.size() * 2) << (canvas ? "the canvas" : "the drawing");
            const QImage brought = fine.scaled(coarse.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            EXPECT_LT(equivalence::differingShare(coarse, brought), 0.004)
                << (canvas ? "the canvas" : "the drawing") << " at 144 dpi scaled down is not the page at 72 dpi";
        }
        documents.clear();
    }
}

// Each object moved by a whole number of pixels at 72 dpi is drawn moved by
// exactly that: alone on its page, the page drawn before moved by as much is
// the page drawn after, on the canvas too; among the others, nothing away
// from it changes. Undo draws it back in place.
TEST_F(Metamorphic, AnObjectMovedIsDrawnMovedByAsMuch)
{
    const MarkedTestDesign design = busyPage();
    EditorDocument& document = open(design, QStringLiteral("busy.qmrf"));
    const QImage start = drawnOf(document, 0, 72);
    const QPoint moves[] = {{36, -18}, {-27, 45}};
    for (int index = 0; index < 5; ++index) {
        MarkedTestDesign alone = design;
        auto& sites = alone.file.zedocument.greetingCard.panels[0].sites;
        const Site kept = sites[index];
        sites.clear();
        sites.append(kept);
        EditorDocument& single = open(alone, QStringLiteral("alone-%1.qmrf").arg(index));
        const double inch = fileOf(single).zedocument.greetingCard.layoutInch;
        for (const QPoint by : moves) {
            SCOPED_TRACE("object " + std::to_string(index) + " moved " + std::to_string(by.x()) + ", "
                         + std::to_string(by.y()) + " pixels");
            // Alone.
            const QImage before = drawnOf(single, 0, 72);
            ASSERT_TRUE(single.handler().moveSite(idOf(single, 0), by.x() / 72.0 * inch, by.y() / 72.0 * inch,
                                                  &single.undoStack()));
            const QImage after = drawnOf(single, 0, 72);
            const qint64 apart = differingPixels(shifted(before, by), after, 48);
            EXPECT_LE(apart, 2) << "it is not drawn moved by as much: " << apart << " pixels differ";
            if (const QString shots = qEnvironmentVariable("QUILLORY_EQUIVALENCE_SHOTS"); apart > 2 && !shots.isEmpty()) {
                shifted(before, by).save(shots + QStringLiteral("/moved-%1-expected.png").arg(index));
                after.save(shots + QStringLiteral("/moved-%1-drawn.png").arg(index));
            }
            const qint64 canvasApart = differingPixels(shifted(before, by), canvasOf(single, 0, 72), 48);
            EXPECT_LE(canvasApart, 2) << "the canvas does not draw it moved by as much: " << canvasApart << " pixels differ";
            single.undoStack().undo();
            single.settle(true);
            EXPECT_LE(differingPixels(before, drawnOf(single, 0, 72)), 2) << "Undo does not draw it back in place";

            // Among the others.
            const QImage busyBefore = drawnOf(document, 0, 72);
            const QRectF from = reachOf(siteOf(document, index), design, 72);
            const double busyInch = fileOf(document).zedocument.greetingCard.layoutInch;
            ASSERT_TRUE(document.handler().moveSite(idOf(document, index), by.x() / 72.0 * busyInch,
                                                    by.y() / 72.0 * busyInch, &document.undoStack()));
            const QRectF to = from.translated(by);
            const auto elsewhere = [&](int x, int y) { return !from.contains(x, y) && !to.contains(x, y); };
            EXPECT_EQ(differingPixels(busyBefore, drawnOf(document, 0, 72), 40, elsewhere), 0) << "something else changed";
            document.undoStack().undo();
            document.settle(true);
        }
    }
    EXPECT_LE(differingPixels(start, drawnOf(document, 0, 72)), 2);
}

// A design and its mirror image (every object's place mirrored, its turn
// the other way) draw mirror images, across and down.
TEST_F(Metamorphic, MirrorImageDesignsDrawMirrorImages)
{
    const auto build = [](bool acrossMirror, bool downMirror) {
        MarkedTestDesign design(QSizeF(6, 5), 1, 3000);
        struct Thing {
            int kind; // 0 square, 1 circle, 2 solid picture, 3 outlined square
            QRectF inches;
            double turn;
            QColor colour;
        };
        const Thing things[] = {
            {0, QRectF(0.5, 0.6, 1.4, 0.8), 0.35, QColor(210, 50, 40)},
            {1, QRectF(3.8, 0.4, 1.2, 1.6), 0.0, QColor(40, 150, 70)},
            {2, QRectF(2.2, 2.6, 2.2, 0.9), -0.6, QColor(30, 70, 200)},
            {3, QRectF(0.7, 3.2, 1.0, 1.3), 1.1, QColor(240, 170, 20)},
        };
        for (const Thing& t : things) {
            QRectF box = t.inches;
            if (acrossMirror)
                box.moveLeft(6 - box.right());
            if (downMirror)
                box.moveTop(5 - box.bottom());
            Site* site = nullptr;
            if (t.kind == 0)
                site = &design.shape(0, QStringLiteral("Square"), box, t.colour);
            else if (t.kind == 1)
                site = &design.shape(0, QStringLiteral("Circle"), box, t.colour, QColor(0, 0, 0), 3);
            else if (t.kind == 2)
                site = &design.mark(0, t.colour, box);
            else
                site = &design.shape(0, QStringLiteral("Square"), box, t.colour, QColor(60, 0, 60), 6);
            site->placement.baselineAngle = acrossMirror != downMirror ? -t.turn : t.turn;
        }
        return design;
    };
    EditorDocument& plain = open(build(false, false), QStringLiteral("plain.qmrf"));
    EditorDocument& across = open(build(true, false), QStringLiteral("across.qmrf"));
    EditorDocument& down = open(build(false, true), QStringLiteral("down.qmrf"));
    for (const double dpi : {72.0, 150.0}) {
        const QImage a = drawnOf(plain, 0, dpi);
        EXPECT_LT(equivalence::differingShare(a.mirrored(true, false), drawnOf(across, 0, dpi)), 0.002)
            << "mirrored across at " << dpi << " dpi";
        EXPECT_LT(equivalence::differingShare(a.mirrored(false, true), drawnOf(down, 0, dpi)), 0.002)
            << "mirrored down at " << dpi << " dpi";
    }
    const QImage shown = canvasOf(plain, 0, 72);
    EXPECT_LT(equivalence::differingShare(shown.mirrored(true, false), canvasOf(across, 0, 72)), 0.002)
        << "the canvas, mirrored across";
}

// One property of one object changed: every other object's pixels stay as
// they were, its own change; a change of colour keeps its ink's shape. Each
// change undone draws the page as it was.
TEST_F(Metamorphic, AChangeToOnePropertyLeavesEveryOtherPixelWhereItWas)
{
    const MarkedTestDesign design = busyPage();
    EditorDocument& document = open(design, QStringLiteral("busy.qmrf"));
    QMRFFileHandler& handler = document.handler();
    QUndoStack* stack = &document.undoStack();
    struct Change {
        const char* what;
        int index;
        bool sameShape; // only colours change: the ink keeps its shape
        std::function<bool()> apply;
    };
    const auto retextured = [&](int index, const std::function<RichText(const RichText&)>& change) {
        const Site& site = siteOf(document, index);
        // In the box it has, as a change made in the text's toolbar keeps it.
        return handler
            .changeText(0, index, change(*site.keyedData), stack, QSizeF(site.placement.length, site.placement.breadth))
            .has_value();
    };
    const Change changes[] = {
        {"a square's fill", 1, true,
         [&] { return handler.changeShapeStyle(0, 1, QColor(30, 200, 200), QColor(20, 20, 120), 4, stack); }},
        {"a square's outline colour", 1, false,
         [&] { return handler.changeShapeStyle(0, 1, QColor(200, 40, 60), QColor(250, 120, 0), 4, stack); }},
        {"a square's outline width", 1, false,
         [&] { return handler.changeShapeStyle(0, 1, QColor(200, 40, 60), QColor(20, 20, 120), 12, stack); }},
        {"a circle's fill", 2, true,
         [&] { return handler.changeShapeStyle(0, 2, QColor(200, 0, 200), QColor(Qt::transparent), 0, stack); }},
        {"the colour of part of a text", 0, true,
         [&] {
             return retextured(0, [](const RichText& t) {
                 return t.withAttributes(2, 5, [](RichText::Attributes& a) { a.foreground = QColor(0, 150, 220); });
             });
         }},
        {"the colour of an arc's text", 4, true,
         [&] {
             return retextured(4, [](const RichText& t) {
                 return t.withAttributes(0, t.length(), [](RichText::Attributes& a) { a.foreground = QColor(220, 90, 0); });
             });
         }},
        {"part of a text made bold", 0, false,
         [&] {
             return retextured(0, [](const RichText& t) {
                 return t.withAttributes(0, 4, [](RichText::Attributes& a) { a.bold = true; });
             });
         }},
        {"part of a text underlined", 0, false,
         [&] {
             return retextured(0, [](const RichText& t) {
                 return t.withAttributes(5, 4, [](RichText::Attributes& a) { a.underline = 1; });
             });
         }},
        {"a text's size", 0, false,
         [&] {
             return retextured(0, [](const RichText& t) {
                 return t.withAttributes(0, t.length(), [](RichText::Attributes& a) { a.size = 20; });
             });
         }},
        {"a picture turned", 3, false, [&] { return handler.rotateSite(idOf(document, 3), 0.3, stack); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        const QImage before = drawnOf(document, 0, 72);
        const Site site = siteOf(document, change.index);
        ASSERT_TRUE(change.apply()) << "the change was refused";
        document.settle(true);
        // Where it drew before and where it draws now.
        const QRectF reach = reachOf(site, design, 72) | reachOf(siteOf(document, change.index), design, 72);
        const QImage after = drawnOf(document, 0, 72);
        const auto elsewhere = [&](int x, int y) { return !reach.contains(x, y); };
        const auto there = [&](int x, int y) { return reach.contains(x, y); };
        EXPECT_EQ(differingPixels(before, after, 40, elsewhere), 0) << "pixels of other objects changed";
        EXPECT_GT(differingPixels(before, after, 40, there), 20) << "the change is not drawn";
        if (change.sameShape) {
            const qint64 reshaped = inkShapeChanges(inkMask(before), inkMask(after), reach);
            EXPECT_LE(reshaped, 2) << "a change of colour changed the ink's shape at " << reshaped << " pixels";
        }
        const QImage canvas = canvasOf(document, 0, 72);
        EXPECT_LT(equivalence::differingShare(after, canvas), 0.01) << "the canvas does not draw the change";
        stack->undo();
        document.settle(true);
        EXPECT_LE(differingPixels(before, drawnOf(document, 0, 72)), 2) << "Undo does not draw the page as it was";
    }
}
