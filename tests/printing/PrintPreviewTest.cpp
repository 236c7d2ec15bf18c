// The layout window's preview pictures, drawn from the printed sheets.
#include "PrintingTestSupport.h"

#include "printing/PrintPreview.h"
#include "printing/PrintSheet.h"

using namespace testprint;

TEST(PrintPreview, SingleFoldShowsBothSheetsWithADividerBetweenThem)
{
    struct Case {
        PaperSizeOption paper;
        PaperOrientation orientation;
        QSize size;
        bool sideBySide; // the fold down the sheet's middle, the pages upright
    } cases[] = {
        {PaperSizeOption::usLetterBorderless, PaperOrientation::portrait, {612, 1604}, false},
        {PaperSizeOption::usLetterBorderless, PaperOrientation::landscape, {792, 1244}, true},
        {PaperSizeOption::a4Borderless, PaperOrientation::landscape, {842, 1210}, true},
    };
    for (const Case& c : cases) {
        PrintSettings settings;
        settings.paperSize = c.paper;
        settings.paperOrientation = c.orientation;
        const QImage preview = PrintPreview::foldPreview(pages(4, cardPanel), settings, 1);
        ASSERT_EQ(preview.size(), c.size);
        const double w = settings.sheetSize().width();
        const double h = settings.sheetSize().height();
        // The first half: the upper one, or the left one side by side.
        const QPointF first = c.sideBySide ? QPointF(w / 4, h / 2) : QPointF(w / 2, h / 4);
        const QPointF second = c.sideBySide ? QPointF(w * 3 / 4, h / 2) : QPointF(w / 2, h * 3 / 4);
        const QPointF inside(0, h + 20);
        const std::string what = c.sideBySide ? "side by side" : "one above the other";
        EXPECT_TRUE(near(colourAt(preview, first, 1), pageColour(4))) << "cover above, " << what;
        EXPECT_TRUE(near(colourAt(preview, second, 1), pageColour(1))) << what;
        // Inside, page 2 backs page 1: below it, or, the sheet turned over
        // from left to right, on the other side.
        EXPECT_TRUE(near(colourAt(preview, (c.sideBySide ? second : first) + inside, 1), pageColour(3)))
            << "inside below, " << what;
        EXPECT_TRUE(near(colourAt(preview, (c.sideBySide ? first : second) + inside, 1), pageColour(2))) << what;
        EXPECT_TRUE(near(colourAt(preview, {w / 2, h + 10}, 1), QColor(170, 170, 170))) << "divider";
        EXPECT_TRUE(near(colourAt(preview, {w / 2, h + 4}, 1), Qt::white)) << "band";
    }
    // Captions are drawn on the cover sheet, in its top and bottom 20 points
    // at the left edge: some dark text pixels there, none to the far right.
    PrintSettings portrait;
    const QImage preview = PrintPreview::foldPreview(pages(4, cardPanel, 36), portrait, 1);
    auto darkPixels = [&](QRect area) {
        int dark = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                dark += qGray(preview.pixel(x, y)) < 100 ? 1 : 0;
        return dark;
    };
    EXPECT_GT(darkPixels(QRect(150, 2, 120, 18)), 10) << "cover caption";
    EXPECT_GT(darkPixels(QRect(150, 775, 120, 16)), 10) << "inside caption";
}

TEST(PrintPreview, QuarterFoldIsThePrintedSheetAndTheFoldTypeChangesNothing)
{
    PrintSettings settings;
    settings.printFormat = PrintFormat::quarterFold;
    const QList<PrintPage> card = pages(4, cardPanel);
    const QImage top = PrintPreview::foldPreview(card, settings, 1);
    settings.foldType = FoldType::sideFold;
    EXPECT_EQ(PrintPreview::foldPreview(card, settings, 1), top);
    EXPECT_EQ(top, PrintSheets::render(SheetComposer::quarterFoldSheet(settings.sheetSize(), PrintPages::sizesOf(card)), card, 1));
    EXPECT_TRUE(PrintPreview::foldPreview(pages(3, cardPanel), settings, 1).isNull());
}

TEST(PrintPreview, LabelSheetUsesTheStoredGridAndDrawsTheMargins)
{
    PrintSettings settings;
    const QList<PrintPage> label{page(1, {288, 144})};
    const QImage tiled = PrintPreview::labelSheetPreview(label, settings, {2, 5}, 1);
    ASSERT_EQ(tiled.size(), QSize(612, 792));
    EXPECT_TRUE(near(colourAt(tiled, {590, 700}, 1), pageColour(1))) << "last label in the bottom right";
    // A stored grid smaller than the sheet allows is what is shown.
    const QImage one = PrintPreview::labelSheetPreview(label, settings, {1, 1}, 1);
    EXPECT_TRUE(near(colourAt(one, {590, 700}, 1), Qt::white));
    settings.fillToEndOfPage = false;
    const QImage single = PrintPreview::labelSheetPreview(label, settings, {2, 5}, 1);
    EXPECT_TRUE(near(colourAt(single, {200, 100}, 1), pageColour(1)));
    EXPECT_TRUE(near(colourAt(single, {400, 100}, 1), Qt::white));
    // Faint guides 18 points in from each edge, over the whole sheet.
    const QImage fine = PrintPreview::labelSheetPreview(label, settings, {2, 5}, 4);
    for (QPoint guide : {QPoint(450, 18), QPoint(450, 774), QPoint(18, 5), QPoint(594, 5)}) {
        const int grey = qGray(fine.pixel(guide * 4));
        EXPECT_LT(grey, 250) << guide.x() << "," << guide.y();
        EXPECT_GT(grey, 200) << guide.x() << "," << guide.y();
    }
    EXPECT_TRUE(PrintPreview::labelSheetPreview({}, settings, {2, 5}, 1).isNull());
}

TEST(PrintPreview, TwoPagesShowTheFirstPageItself)
{
    const QList<PrintPage> two = pages(2, {612, 792});
    EXPECT_EQ(PrintPreview::generate(PrintLayoutKind::simple, two, {}, {}, 1).cacheKey(), two[0].image.cacheKey());
    EXPECT_TRUE(PrintPreview::generate(PrintLayoutKind::simple, {}, {}, {}, 1).isNull());
}
