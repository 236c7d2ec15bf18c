// qmrf-tool render: the page as a PNG of its physical size at the asked resolution.
#include "QmrfToolRun.h"
#include "CanvasTestSupport.h"

#include "ContentServer.h"
#include "text/FontServices.h"

#include <QImageReader>
#include <QProcessEnvironment>
#include <QTimer>

using namespace testcanvas;

namespace {

// Runs qmrf-tool render against the content service at `endpoint`.
ToolRun runTool(const QTemporaryDir& home, const QStringList& args, const QString& endpoint)
{
    return runQmrfTool(home, QStringList{"render"} + args, {.environment = [&](QProcessEnvironment& env) {
                           env.insert("QUILLORY_CONTENT_SERVICE_URL", endpoint);
                       }});
}

// The test framework makes a new fixture for each test, so no test sees the files or served
// artwork of another.
class RenderCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(served.isValid());
        // The server starts on an empty folder. Files that serve() puts there later must still be
        // found, so a test can choose what the library lacks.
        server = std::make_unique<ContentServer>(served.path());
        ASSERT_TRUE(server->listen(0));
    }

    // A Letter page: a full-width magenta band (embedded), and a shape whose
    // artwork the library lacks until the content service sends it.
    QString writeDocument(const QString& name, double dpi, double layoutInch = 1000)
    {
        DocumentBuilder doc(dpi, layoutInch);
        doc.embed("G1", pngBytes(quadrants(QSize(2, 2), Qt::magenta, Qt::magenta, Qt::magenta, Qt::magenta)));
        Site& band = doc.add(512, QRectF(0, 100, 612, 100));
        // The ResID must equal the id given to embed() above, which is how the band finds its
        // picture inside the document.
        band.miscGraphicFile = "band.png?ResID=G1";
        Site& shape = doc.add(1024, QRectF(206, 500, 200, 100));
        shape.miscGraphicFile = "Basic Shapes/served.pdf";
        shape.outlineThickness = 0;
        const QString path = home.filePath(name);
        QFile file(path);
        // This is EXPECT because ASSERT returns without a value, which does not compile in a
        // function that returns a QString. The file is closed when the function returns, so the
        // bytes are written out before the tool reads them.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*doc.file.serialize());
        return path;
    }

    void serve(const QString& relative, const QByteArray& bytes)
    {
        const QString path = served.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    ToolRun run(const QStringList& args) { return runTool(home, args, server->endpoint()); }

    QTemporaryDir home;
    QTemporaryDir served;
    // Members are destroyed in reverse order, so the server goes before the folder it serves. Keep
    // it declared last.
    std::unique_ptr<ContentServer> server;
};

} // namespace

TEST_F(RenderCommand, WritesTheLetterPageAt300DpiWhateverTheDocumentsDpi)
{
    serve("Graphics/Basic Shapes/served.pdf", solidPdf(QColor(255, 128, 0)));
    QImage images[2];
    int i = 0;
    for (double dpi : {72.0, 300.0}) {
        const QString doc = writeDocument(QStringLiteral("letter-%1.qmrf").arg(dpi), dpi);
        const QString out = home.filePath(QStringLiteral("letter-%1.png").arg(dpi));
        const ToolRun result = run({doc, out});
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_TRUE(result.err.isEmpty()) << result.err.toStdString();
        QImage& image = images[i++];
        ASSERT_TRUE(image.load(out)) << out.toStdString();
        // No --dpi is given, so the tool's own 300 applies: 612 / 72 * 300 = 2550 and 792 / 72 *
        // 300 = 3300, for both documents.
        EXPECT_EQ(image.size(), QSize(2550, 3300)) << dpi;
        // The image stores whole dots per metre: 300 dpi is 11811.02, kept as 11811, which gives
        // back 299.9994. Hence the tolerance.
        EXPECT_NEAR(image.dotsPerMeterX() * 0.0254, 300, 0.01);
        // Positions are in points on the page, here the middle of the band, which spans 100 to 200
        // from the top.
        EXPECT_TRUE(near(colourAt(image, {306, 150}, 300), Qt::magenta)) << dpi;
        // The shape's artwork came from the content service before the page was
        // drawn, and is painted in its fill colour (cyan, as the site has none).
        EXPECT_TRUE(near(colourAt(image, {306, 550}, 300), Qt::cyan)) << dpi;
    }
    // Every 11th pixel both ways gives 232 by 300, or 69600 samples. Fewer than 50 may differ
    // beyond the tolerance, which leaves room for edges that scale a little differently.
    int differing = 0;
    for (int y = 0; y < 3300; y += 11)
        for (int x = 0; x < 2550; x += 11)
            differing += !near(images[0].pixelColor(x, y), images[1].pixelColor(x, y), 40);
    EXPECT_LT(differing, 50);
}

TEST_F(RenderCommand, NamesEachMissingPieceAndStillWritesThePage)
{
    // Nothing served: the shape's artwork cannot be had.
    const QString doc = writeDocument("missing.qmrf", 300);
    const QString out = home.filePath("missing.png");
    const ToolRun result = run({doc, out, "--page", "5", "--dpi", "72"});
    // A missing piece is reported on the error stream but does not count as a failure.
    EXPECT_EQ(result.exitCode, 0);
    const QStringList lines = result.err.split('\n', Qt::SkipEmptyParts);
    // The assertion also guards the access to lines[0] below.
    ASSERT_EQ(lines.size(), 1) << result.err.toStdString();
    EXPECT_TRUE(lines[0].contains("served.pdf")) << lines[0].toStdString();
    QImage image;
    ASSERT_TRUE(image.load(out));
    EXPECT_EQ(image.size(), QSize(612, 792));
}

// Texts of several sizes and faces, straight and arced, as a window draws
// them (its fonts registered after it first drew the page) and as
// `qmrf-tool render` draws them (its fonts registered first): alike, but for
// the smoothing of a few edges.
TEST_F(RenderCommand, DrawsTheTextsAWindowDrawsWhenItsFontsArrivedLate)
{
    RichText::Attributes small;
    small.fontName = QStringLiteral("Helvetica-Bold");
    small.family = QStringLiteral("Helvetica");
    small.size = 8;
    small.bold = true;
    RichText::Attributes middle;
    middle.fontName = QStringLiteral("Helvetica");
    middle.family = QStringLiteral("Helvetica");
    middle.size = 24;
    RichText::Attributes large;
    large.fontName = QStringLiteral("LiberationSerif-Italic");
    large.family = QStringLiteral("Liberation Serif");
    large.size = 40;
    large.italic = true;
    const QString first = QStringLiteral("Hello there\n");
    const QString second = QStringLiteral("Supercalifragilistic now\n");
    const QString third = QStringLiteral("Third line");
    // The runs are start, length and attributes, and must cover the text without a gap: {0, 12},
    // {12, 25} and {37, 10} for 47 characters, with each line break counted in the run it ends.
    const RichText text(first + second + third,
                        QList<RichText::Run>{{0, int(first.size()), small},
                                             {int(first.size()), int(second.size()), middle},
                                             {int(first.size() + second.size()), int(third.size()), large}});
    DocumentBuilder doc(72, 1000);
    Site& arc = doc.add(8, QRectF(150, 100, 306, 160));
    arc.keyedData = text;
    arc.placement.type = 2;
    Site& straight = doc.add(8, QRectF(100, 400, 412, 200));
    straight.keyedData = text;
    const QString path = home.filePath("texts.qmrf");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*doc.file.serialize());
    }

    // On white paper, as printed.
    const auto onPaper = [](const QImage& image) {
        // qGray ignores alpha, so a transparent pixel could count as dark ink. Painting both
        // images onto opaque white makes their greys comparable.
        QImage paper(image.size(), QImage::Format_RGB32);
        paper.fill(Qt::white);
        QPainter(&paper).drawImage(0, 0, image);
        return paper;
    };
    // A window shows its page while the application's fonts are still
    // being registered, and draws it again once they are.
    PageRenderOptions options;
    // The result is dropped on purpose. Drawing once before the fonts are registered lets anything
    // kept from that drawing spoil the second one, which is what this test would catch.
    renderPageImage(&doc.file, 0, 72, options);
    FontServices fonts(FontLoader::defaultEnvironment(), FontManager::defaultEnvironment());
    fonts.start();
    const QImage window = onPaper(renderPageImage(&doc.file, 0, 72, options).image);

    const QString out = home.filePath("texts.png");
    const ToolRun tool = run({path, out, "--dpi", "72"});
    ASSERT_EQ(tool.exitCode, 0) << tool.err.toStdString();
    const QImage drawn = onPaper(QImage(out));
    ASSERT_EQ(drawn.size(), window.size());
    // The pictures are saved before the checks on ink, so they are there to look at when those
    // fail. With the variable unset nothing is written.
    if (const QString folder = qEnvironmentVariable("QUILLORY_SCREENSHOT_DIR"); !folder.isEmpty()) {
        window.save(folder + QStringLiteral("/texts-window.png"));
        drawn.save(folder + QStringLiteral("/texts-tool.png"));
    }
    // The share is taken of the inked pixels, those dark in either image, and not of all 484704.
    // Against the whole page, 2% would allow 9694 differing pixels and could hide a text drawn
    // wrongly.
    qint64 differing = 0;
    qint64 inked = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const QRgb a = window.pixel(x, y);
            const QRgb b = drawn.pixel(x, y);
            inked += qGray(a) < 192 || qGray(b) < 192;
            differing += std::abs(qGray(a) - qGray(b)) > 96;
        }
    }
    // Two blank pages would agree perfectly, so enough ink is required first. This also keeps the
    // division below away from zero.
    ASSERT_GT(inked, 1000) << "the texts are drawn";
    EXPECT_LT(double(differing) / double(inked), 0.02) << differing << " of " << inked << " inked pixels differ";
}

TEST_F(RenderCommand, FailsWithOneLineWithoutAPageAndRefusesBadCommandLines)
{
    // A layoutInch of 0 leaves the page without a usable layout. The command line itself is good,
    // so the exit code is 1, while the refused command lines below give 2.
    const QString broken = writeDocument("no-inch.qmrf", 300, 0);
    const ToolRun noPage = run({broken, home.filePath("no.png")});
    EXPECT_EQ(noPage.exitCode, 1);
    EXPECT_EQ(noPage.err.count('\n'), 1) << noPage.err.toStdString();
    EXPECT_FALSE(QFile::exists(home.filePath("no.png")));

    const QString doc = writeDocument("doc.qmrf", 300);
    // The document is valid here, so each refusal comes from the arguments: no output name, a zero
    // resolution, a negative page and an unknown option.
    for (const QStringList& args : {QStringList{doc}, QStringList{doc, "out.png", "--dpi", "0"},
                                    QStringList{doc, "out.png", "--page", "-1"}, QStringList{doc, "out.png", "--zoom", "2"}})
        EXPECT_EQ(run(args).exitCode, 2) << args.join(' ').toStdString();
}
