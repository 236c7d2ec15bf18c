// Recoloured shapes and transparent artwork on whole pages, through
// qmrf-tool render: what printing and export see.
#include "QmrfToolRun.h"
#include "CanvasTestSupport.h"

#include "ContentServer.h"

#include <QProcessEnvironment>
#include <QTimer>

using namespace testcanvas;

namespace {

const QColor magenta(255, 0, 255);
const QColor white(255, 255, 255);

// Runs `qmrf-tool render` in a private home while this process's event loop
// serves the content service the tool fetches artwork from.
int runRender(const QTemporaryDir& home, const QStringList& args, const QString& endpoint, QString* errors)
{
    // The endpoint reaches the tool through its environment, so it never appears among the
    // command's arguments.
    const ToolRun run = runQmrfTool(home, QStringList{"render"} + args, {.environment = [&](QProcessEnvironment& env) {
                                        env.insert("QUILLORY_CONTENT_SERVICE_URL", endpoint);
                                    }});
    *errors = run.err;
    return run.exitCode;
}

class ArtworkRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(served.isValid());
        server = std::make_unique<ContentServer>(served.path());
        ASSERT_TRUE(server->listen(0));
    }

    void serve(const QString& relative, const QByteArray& bytes)
    {
        // Files go below Graphics/ in the served directory, so `relative` is the same string a
        // test puts into miscGraphicFile.
        const QString path = served.filePath(QStringLiteral("Graphics/") + relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // A failed assertion in this helper leaves only serve(); the calling test carries on and
        // fails again at its probes.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QImage render(const DocumentBuilder& doc, double dpi)
    {
        // The resolution is part of both file names, so a test that renders at 72 and at 300
        // cannot read back the page of the other run.
        const QString path = home.filePath(QStringLiteral("page-%1.qmrf").arg(dpi));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*doc.file.serialize());
        // Closing flushes the document to disk before another process opens it.
        file.close();
        const QString out = home.filePath(QStringLiteral("page-%1.png").arg(dpi));
        QString errors;
        EXPECT_EQ(runRender(home, {path, out, "--dpi", QString::number(dpi)}, server->endpoint(), &errors), 0);
        EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
        // A PNG that is missing or unreadable gives a null image here, which is why callers assert
        // on isNull() before they probe pixels.
        return QImage(out);
    }

    QTemporaryDir home;
    QTemporaryDir served;
    // Declared after the directory it serves, so it is destroyed before that directory is removed.
    std::unique_ptr<ContentServer> server;
};

TEST_F(ArtworkRender, RedShapeWithABlueOutlineOfThickness2)
{
    // The artwork is solid black, so red at the centre can only come from the fill colour.
    serve("Basic Shapes/square.pdf", solidPdf(Qt::black));
    DocumentBuilder doc;
    Site& shape = doc.add(1024, QRectF(206, 346, 200, 100));
    shape.miscGraphicFile = "Basic Shapes/square.pdf";
    shape.fillColor = Site::FillColor{1, 0, 0, 1};
    shape.outlineColor = Site::OutlineColor{0, 0, 1, 1};
    shape.outlineThickness = 2; // a ring of 1.5 points
    shape.siteUUID = "shape";
    // The box ends at x = 406 and starts at y = 346, so the 1.5 point ring reaches x = 407.5 and y
    // = 344.5. The ring probes sit in its middle, at 406.75 and 345.25, and the page probes 0.7
    // points past it. At 72 dpi the column from 407 to 408 is half covered, so no probe lies
    // there.
    const struct {
        const char* what;
        QPointF at; // points
        QColor colour;
    } probes[] = {
        {"centre", {306, 396}, Qt::red},
        {"inside the right edge", {405.5, 396}, Qt::red},
        {"ring beyond the right edge", {406.75, 396}, Qt::blue},
        {"ring above the top edge", {306, 345.25}, Qt::blue},
        {"page beyond the right ring", {408.2, 396}, white},
        {"page beyond the top ring", {306, 343.8}, white},
    };
    for (double dpi : {72.0, 300.0}) {
        const QImage page = render(doc, dpi);
        ASSERT_FALSE(page.isNull());
        for (const auto& probe : probes)
            EXPECT_TRUE(near(colourAt(page, probe.at, dpi), probe.colour)) << probe.what << " at " << dpi << " dpi";
    }
}

TEST_F(ArtworkRender, GraphicArtworksWhiteLetsWhatLiesBeneathShowThrough)
{
    // A white page with a black square in its middle, over a magenta band.
    const QByteArray art = testcanvas::solidPdf(Qt::white, 100, QRectF(25, 25, 50, 50), Qt::black);
    serve("Clip Art/square.pdf", art);
    DocumentBuilder doc;
    doc.embed("G1", pngBytes(quadrants(QSize(2, 2), magenta, magenta, magenta, magenta)));
    // Added before the artwork so that it lies beneath it; ResID=G1 refers to the picture embedded
    // above.
    doc.add(512, QRectF(0, 300, 612, 200)).miscGraphicFile = "band.png?ResID=G1";
    doc.add(512, QRectF(256, 350, 100, 100)).miscGraphicFile = "Clip Art/square.pdf";
    for (double dpi : {72.0, 300.0}) {
        const QImage page = render(doc, dpi);
        ASSERT_FALSE(page.isNull());
        // This point is 10 points in from the artwork's corner, within its 25 point white border.
        // The next is the black centre, and the last is 50 points above the band, on the bare
        // page.
        EXPECT_TRUE(near(colourAt(page, {266, 360}, dpi), magenta, 2)) << "the artwork's white is gone, " << dpi;
        EXPECT_TRUE(near(colourAt(page, {306, 400}, dpi), Qt::black)) << dpi;
        EXPECT_TRUE(near(colourAt(page, {306, 250}, dpi), white)) << dpi;
    }
}

} // namespace
