// Print jobs written to PDF through QPrinter and read back with QtPdf: page
// count, paper size, where the sheets' pages land, and that a 300-dpi page
// reaches the paper at 300 dpi.
#include "PrintingTestSupport.h"

#include "printing/PrintDocumentView.h"
#include "printing/PrintManager.h"
#include "printing/PrintPageSupply.h"
#include "printing/PrinterSetup.h"
#include "printing/SheetComposer.h"

#include <QDir>
#include <QFile>
#include <QPdfDocument>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <set>

using namespace testprint;

namespace {


PrintJob foldJob(PaperOrientation orientation = PaperOrientation::portrait)
{
    PrintJob job;
    job.pages = pages(4, cardPanel);
    job.orientation = orientation;
    job.sheets = SheetComposer::singleFoldSheets(job.paper(), PrintPages::sizesOf(job.pages));
    return job;
}

// The PDF's page rendered at `pixelsPerPoint`.
QImage renderPdfPage(QPdfDocument& pdf, int page, double pixelsPerPoint)
{
    const QSizeF points = pdf.pagePointSize(page);
    return pdf.render(page, QSize(qRound(points.width() * pixelsPerPoint), qRound(points.height() * pixelsPerPoint)));
}

} // namespace

TEST(PrintDocumentView, WritesOnePdfPagePerSheetOnTheJobsPaper)
{
    QTemporaryDir dir;
    struct Case {
        const char* what;
        PaperSizeOption paper;
        PaperOrientation orientation;
        QSizeF points;
    } cases[] = {
        {"Letter", PaperSizeOption::usLetterBorderless, PaperOrientation::portrait, {612, 792}},
        {"Letter landscape", PaperSizeOption::usLetterBorderless, PaperOrientation::landscape, {792, 612}},
        {"A4", PaperSizeOption::a4Borderless, PaperOrientation::portrait, {595, 842}},
        {"A4 landscape", PaperSizeOption::a4Borderless, PaperOrientation::landscape, {842, 595}},
    };
    for (const Case& c : cases) {
        PrintJob job;
        job.pages = pages(3, {300, 300});
        job.paperSize = c.paper;
        job.orientation = c.orientation;
        job.sheets = SheetComposer::plainSheets(PrintPages::sizesOf(job.pages), job.paper());
        const QString path = dir.filePath(QString::fromLatin1(c.what) + QStringLiteral(".pdf"));
        QString error;
        ASSERT_TRUE(PrinterSetup::printToPdf(job, path, &error)) << error.toStdString();
        QPdfDocument pdf;
        ASSERT_EQ(pdf.load(path), QPdfDocument::Error::None) << c.what;
        EXPECT_EQ(pdf.pageCount(), 3) << c.what;
        for (int i = 0; i < pdf.pageCount(); ++i) {
            EXPECT_NEAR(pdf.pagePointSize(i).width(), c.points.width(), 0.5) << c.what;
            EXPECT_NEAR(pdf.pagePointSize(i).height(), c.points.height(), 0.5) << c.what;
            // Each page in the middle of its own sheet.
            const QImage drawn = renderPdfPage(pdf, i, 1);
            const QPointF centre(c.points.width() / 2, c.points.height() / 2);
            EXPECT_TRUE(near(colourAt(drawn, centre + QPointF(100, 100), 1), pageColour(i + 1))) << c.what;
            EXPECT_TRUE(near(colourAt(drawn, {5, 5}, 1), Qt::white)) << c.what;
        }
        EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.part")}, QDir::Files).size(), 0);
    }
}

TEST(PrintDocumentView, PlacesSheetsOnThePaperWhateverThePrintersMargins)
{
    // A printer with an imageable area 18 points inside the paper: the fold
    // must still be in the middle of the sheet, the pages meeting there, and
    // the pages must reach its edges.
    QTemporaryDir dir;
    for (bool configured : {true, false}) {
        const QString path = dir.filePath(configured ? QStringLiteral("set-up.pdf") : QStringLiteral("margins.pdf"));
        const PrintJob job = foldJob();
        {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path);
            printer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                                              QMarginsF(18, 18, 18, 18), QPageLayout::Point));
            if (configured)
                PrinterSetup::configure(printer, job);
            ASSERT_TRUE(PrintDocumentView(job).print(printer));
        }
        QPdfDocument pdf;
        ASSERT_EQ(pdf.load(path), QPdfDocument::Error::None);
        ASSERT_EQ(pdf.pageCount(), 2);
        const QImage cover = renderPdfPage(pdf, 0, 2);
        const char* what = configured ? "set up for the job" : "left with its margins";
        // The pages meet at the fold in the sheet's middle.
        EXPECT_TRUE(near(colourAt(cover, {306, 395}, 2), pageColour(4))) << what << ": the fold is centred";
        EXPECT_TRUE(near(colourAt(cover, {306, 397}, 2), pageColour(1))) << what << ": the fold is centred";
        // The page is as wide as the sheet within 4 points a side.
        EXPECT_TRUE(near(colourAt(cover, {6, 3}, 2), pageColour(4))) << what << ": the page reaches the paper's edge";
        EXPECT_TRUE(near(colourAt(cover, {6, 789}, 2), pageColour(1))) << what;
    }
}

TEST(PrintDocumentView, AThreeHundredDpiPageReachesThePdfAtThreeHundredDpi)
{
    // Stripes two pixels wide at 300 dpi: brought down to screen density
    // they would be a flat grey.
    QImage image(2550, 3300, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int x = 600; x < 1800; x += 4) {
        for (int y = 1000; y < 1400; ++y) {
            image.setPixel(x, y, qRgb(0, 0, 0));
            image.setPixel(x + 1, y, qRgb(0, 0, 0));
        }
    }
    image.setDotsPerMeterX(11811);
    image.setDotsPerMeterY(11811);
    PrintJob job;
    job.pages = {PrintPage::fromRenderedImage(image, 300)};
    job.sheets = SheetComposer::plainSheets(PrintPages::sizesOf(job.pages), job.paper());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("detail.pdf"));
    ASSERT_TRUE(PrinterSetup::printToPdf(job, path, nullptr));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QRegularExpression dictionary(QStringLiteral("/Width (\\d+)\\s*/Height (\\d+)"));
    const QRegularExpressionMatch match = dictionary.match(QString::fromLatin1(bytes));
    ASSERT_TRUE(match.hasMatch()) << "the page is embedded as an image";
    EXPECT_EQ(match.captured(1).toInt(), 2550);
    EXPECT_EQ(match.captured(2).toInt(), 3300);

    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(path), QPdfDocument::Error::None);
    // Rendered pixel for pixel, without the viewer's own smoothing of images.
    QPdfDocumentRenderOptions exact;
    exact.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::ImageAliased);
    const QImage drawn = pdf.render(0, QSize(2550, 3300), exact);
    int sharp = 0;
    int samples = 0;
    for (int x = 610; x < 1790; ++x, ++samples) {
        const int grey = qGray(drawn.pixel(x, 1200));
        if (grey < 70 || grey > 185)
            ++sharp;
    }
    EXPECT_GT(sharp, samples * 9 / 10) << "the stripes were smoothed away";
}

TEST(PrintDocumentView, PrintsOnlyTheChosenRangeAndNothingForAnEmptyJob)
{
    QTemporaryDir dir;
    PrintJob job;
    job.pages = pages(5, {200, 200});
    job.sheets = SheetComposer::plainSheets(PrintPages::sizesOf(job.pages), job.paper());
    const QString path = dir.filePath(QStringLiteral("range.pdf"));
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        PrinterSetup::configure(printer, job);
        ASSERT_TRUE(PrintDocumentView(job).print(printer, nullptr, 2, 3));
    }
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(path), QPdfDocument::Error::None);
    ASSERT_EQ(pdf.pageCount(), 2);
    EXPECT_TRUE(near(colourAt(renderPdfPage(pdf, 1, 1), {306, 396}, 1), pageColour(3)));

    PrintJob empty;
    QString error;
    const QString nothing = dir.filePath(QStringLiteral("nothing.pdf"));
    EXPECT_FALSE(PrinterSetup::printToPdf(empty, nothing, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(nothing));
}

// A long job whose pages are drawn while its sheets are painted: every sheet
// gets its own page, each page is drawn once and let go after its sheet, and
// a page that cannot be drawn leaves no file and is named with every other.
TEST(PrintDocumentView, PagesDrawnWhileSheetsArePaintedAreFewAtATimeAndFailuresAreNamed)
{
    QTemporaryDir dir;
    struct Case {
        const char* what;
        int drawAhead;
        std::set<int> failing; // page indices
        const char* error;
    } cases[] = {
        {"drawn on the printing thread", 0, {}, ""},
        {"three ahead", 3, {}, ""},
        {"page 5 fails", 2, {4}, "Page 5 could not be prepared for printing."},
        {"pages 2 and 11 fail", 3, {1, 10}, "Pages 2 and 11 could not be prepared for printing."},
    };
    for (const Case& c : cases) {
        auto supply = std::make_shared<PrintPageSupply>(
            [&](int index, double dpi) { return c.failing.count(index) ? QImage() : pageImage(index + 1, letter, dpi); },
            50, c.drawAhead);
        PrintJob job;
        for (int i = 0; i < 12; ++i)
            job.pages << PrintPage{QImage(), letter};
        job.supply = supply;
        job.sheets = SheetComposer::plainSheets(PrintPages::sizesOf(job.pages), job.paper());
        const QString path = dir.filePath(QStringLiteral("long.pdf"));
        QString error;
        const bool printed = PrinterSetup::printToPdf(job, path, &error);
        EXPECT_EQ(error, QString::fromLatin1(c.error)) << c.what;
        EXPECT_EQ(printed, c.failing.empty()) << c.what;
        EXPECT_EQ(supply->heldPages(), 0) << c.what << ": every page is let go";
        EXPECT_LE(supply->mostHeldPages(), std::max(1, c.drawAhead)) << c.what;
        EXPECT_EQ(supply->pagesDrawn(), 12) << c.what << ": no page drawn twice";
        if (!printed) {
            EXPECT_FALSE(QFile::exists(path)) << c.what;
            continue;
        }
        QPdfDocument pdf;
        ASSERT_EQ(pdf.load(path), QPdfDocument::Error::None) << c.what;
        ASSERT_EQ(pdf.pageCount(), 12) << c.what;
        for (int i = 0; i < 12; ++i)
            EXPECT_TRUE(near(colourAt(renderPdfPage(pdf, i, 1), {406, 496}, 1), pageColour(i + 1))) << c.what;
        pdf.close();
        QFile::remove(path);
    }
}

// A page that two sheets place (copies of a label sheet) is drawn again for
// the later copy rather than held through the whole job.
TEST(PrintDocumentView, APageOfSeveralSheetsIsHeldOnlyWhileTheNextSheetNeedsIt)
{
    QTemporaryDir dir;
    auto supply = std::make_shared<PrintPageSupply>(
        [](int index, double dpi) { return pageImage(index + 1, {200, 200}, dpi); }, 36, 2);
    PrintJob job;
    job.pages = {PrintPage{QImage(), {200, 200}}, PrintPage{QImage(), {200, 200}}};
    job.supply = supply;
    // Page 1 on sheets 1 and 2, page 2 on sheet 3, page 1 again on sheet 4.
    const QList<PrintSheet> plain = SheetComposer::plainSheets(PrintPages::sizesOf(job.pages), job.paper());
    job.sheets = {plain[0], plain[0], plain[1], plain[0]};
    const QString path = dir.filePath(QStringLiteral("copies.pdf"));
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        PrinterSetup::configure(printer, job);
        ASSERT_TRUE(PrintDocumentView(job).print(printer));
    }
    EXPECT_EQ(supply->pagesDrawn(), 3);
    EXPECT_EQ(supply->heldPages(), 0);
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(path), QPdfDocument::Error::None);
    ASSERT_EQ(pdf.pageCount(), 4);
    const int expected[] = {1, 1, 2, 1};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(near(colourAt(renderPdfPage(pdf, i, 1), {306, 396}, 1), pageColour(expected[i]))) << i;
}

// A folded card's sheets laid out by the print manager as the layout options
// leave it, printed into a PDF and measured there: the pages that face each
// other across a fold meet at it, with no strip of bare paper down the card's
// spine, at actual size and fitted to the fold alike; at actual size each
// page is its own size where the paper holds it.
TEST(PrintDocumentView, FoldedPagesMeetAtTheFold)
{
    const QSizeF balloons(306, 396); // 4.25 x 5.5 inches, 107.9 x 139.7 mm
    const struct Case {
        const char* what;
        PaperSizeOption paper;
        PaperOrientation orientation;
        PrintFormat format;
        FoldScale scale;
        bool ownSize;
    } cases[] = {
        {"single fold, Letter landscape, actual size", PaperSizeOption::usLetterBorderless,
         PaperOrientation::landscape, PrintFormat::singleFold, FoldScale::actualSize, true},
        {"single fold, A4 landscape, actual size", PaperSizeOption::a4Borderless, PaperOrientation::landscape,
         PrintFormat::singleFold, FoldScale::actualSize, true},
        {"single fold, Letter portrait, fitted", PaperSizeOption::usLetterBorderless, PaperOrientation::portrait,
         PrintFormat::singleFold, FoldScale::fitToFold, false},
        {"single fold, A4 portrait, actual size", PaperSizeOption::a4Borderless, PaperOrientation::portrait,
         PrintFormat::singleFold, FoldScale::actualSize, true},
        {"quarter fold, Letter portrait, actual size", PaperSizeOption::usLetterBorderless,
         PaperOrientation::portrait, PrintFormat::quarterFold, FoldScale::actualSize, true},
        {"quarter fold, Letter landscape, fitted", PaperSizeOption::usLetterBorderless, PaperOrientation::landscape,
         PrintFormat::quarterFold, FoldScale::fitToFold, false},
    };
    constexpr double pixelsPerPoint = 2;
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrintManager manager;
        manager.setPaperSize(c.paper);
        manager.setPaperOrientation(c.orientation);
        manager.setPrintFormat(c.format);
        manager.setFoldScale(c.scale);
        FakeBackend backend;
        manager.printPages(pages(4, balloons, 72), ProjectType::greetingCard, CardType::wideSideCard, backend);
        ASSERT_EQ(backend.jobs.size(), 1);
        const QString path = dir.filePath(QStringLiteral("card.pdf"));
        QString error;
        ASSERT_TRUE(PrinterSetup::printToPdf(backend.jobs[0], path, &error)) << error.toStdString();
        QPdfDocument pdf;
        ASSERT_EQ(pdf.load(path), QPdfDocument::Error::None);
        for (int sheet = 0; sheet < pdf.pageCount(); ++sheet) {
            SCOPED_TRACE(sheet == 0 ? "outside" : "inside");
            const QSizeF paper = pdf.pagePointSize(sheet);
            const QImage drawn = renderPdfPage(pdf, sheet, pixelsPerPoint);
            QList<QRectF> placed;
            for (int number = 1; number <= 4; ++number) {
                for (const QRect& patch : colourPatches(drawn, pageColour(number))) {
                    placed << QRectF(patch.left() / pixelsPerPoint, patch.top() / pixelsPerPoint,
                                     patch.width() / pixelsPerPoint, patch.height() / pixelsPerPoint);
                }
            }
            ASSERT_EQ(placed.size(), c.format == PrintFormat::singleFold ? 2 : 4);
            // The folds run through the sheet's middle; with one fold, the
            // way the two pages lie says which.
            const double across = paper.width() / 2;
            const double down = paper.height() / 2;
            const bool sideBySide = placed[0].right() <= placed[1].left() + 1 || placed[1].right() <= placed[0].left() + 1;
            for (const QRectF& page : placed) {
                const bool onVertical = std::abs(page.right() - across) < 1 || std::abs(page.left() - across) < 1;
                const bool onHorizontal = std::abs(page.bottom() - down) < 1 || std::abs(page.top() - down) < 1;
                if (c.format == PrintFormat::quarterFold) {
                    EXPECT_TRUE(onVertical && onHorizontal)
                        << "page at " << page.left() << ", " << page.top() << " to " << page.right() << ", "
                        << page.bottom() << " on " << paper.width() << " x " << paper.height();
                } else {
                    EXPECT_TRUE(sideBySide ? onVertical : onHorizontal)
                        << "page at " << page.left() << ", " << page.top() << " to " << page.right() << ", "
                        << page.bottom() << " on " << paper.width() << " x " << paper.height();
                }
                if (c.ownSize) {
                    const QSizeF size = page.size();
                    const bool upright = std::abs(size.width() - balloons.width()) < 1.5
                                         && std::abs(size.height() - balloons.height()) < 1.5;
                    const bool turned = std::abs(size.width() - balloons.height()) < 1.5
                                        && std::abs(size.height() - balloons.width()) < 1.5;
                    EXPECT_TRUE(upright || turned) << size.width() << " x " << size.height();
                }
            }
        }
    }
}
