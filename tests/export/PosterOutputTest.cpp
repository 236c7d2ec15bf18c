// Posters through every output of qmrf-tool: a page of each size the
// Dimensions sheet takes, up to 48 x 48 inches, with a navy border shape
// round it (a gold outline about it), printed onto Letter, exported as a PDF
// and as JPEG files. Each output is measured in the file it wrote (page
// boxes, where the border lands, the JPEG's pixels and resolution), and the
// tool's peak memory is read from the system, as its own parent sees it.
#include "QmrfToolRun.h"
#include "QStringPrinter.h"

#include "document/QMRFFile.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QColor navy(20, 30, 110);
const QColor gold(230, 180, 30);

// The shape's artwork: a page filled whole, so the shape is its box in its
// fill colour, its outline round it.
QByteArray filledPdf()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QSizeF(100, 100), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.fillRect(QRectF(0, 0, 100, 100), Qt::black);
    painter.end();
    return bytes;
}

// A poster of `inches`, 300 dpi, whose one site is the border shape, an inch
// in from each edge.
QMRFFile poster(QSizeF inches)
{
    QMRFFile file;
    auto& card = file.zedocument.greetingCard;
    card.projectType = ProjectType::posterSign;
    card.layoutInch = 1000;
    card.dpi = 300;
    QMRFFile::GreetingCard::Panel panel;
    panel.layoutWidth = inches.width() * 1000;
    panel.layoutHeight = inches.height() * 1000;
    QMRFFile::GreetingCard::Panel::Site border;
    border.type = 1024;
    border.placement.length = (inches.width() - 2) * 1000;
    border.placement.breadth = (inches.height() - 2) * 1000;
    border.placement.pivot = {0, 0};
    border.miscGraphicFile = QStringLiteral("Basic Shapes/border.pdf");
    border.outlineThickness = 2;
    border.fillColor = QMRFFile::GreetingCard::Panel::Site::FillColor{navy.redF(), navy.greenF(), navy.blueF(), 1};
    border.outlineColor =
        QMRFFile::GreetingCard::Panel::Site::OutlineColor{gold.redF(), gold.greenF(), gold.blueF(), 1};
    border.siteUUID = QStringLiteral("border");
    panel.sites.append(border);
    card.panels.append(panel);
    card.panelCount = 1;
    return file;
}

bool closeColour(const QColor& a, const QColor& b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Where the border's navy lies on `image`: its bounding box in pixels.
QRect navyBox(const QImage& image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (closeColour(image.pixelColor(x, y), navy))
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// The tool's own peak resident memory in megabytes, as the process that
// waits for it reads it from the system.
const char* const peakOfChild =
    "import resource, subprocess, sys\n"
    "status = subprocess.call(sys.argv[1:])\n"
    "sys.stderr.write('peak-kb %d\\n' % resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n"
    "sys.exit(status)\n";

struct MeasuredRun {
    ToolRun run;
    double peakMegabytes = -1;
};

MeasuredRun runMeasured(const QTemporaryDir& home, const QStringList& args)
{
    MeasuredRun measured;
    measured.run = runQmrfTool(home, args,
                               {.launcher = {QStringLiteral("python3"), QStringLiteral("-c"),
                                             QString::fromLatin1(peakOfChild)},
                                .timeoutMs = 600000});
    static const QRegularExpression peak(QStringLiteral("peak-kb (\\d+)"));
    const QRegularExpressionMatch match = peak.match(measured.run.err);
    if (match.hasMatch())
        measured.peakMegabytes = match.captured(1).toDouble() / 1024.0;
    return measured;
}

class PosterOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        const QString shape = home.filePath(
            QStringLiteral("data/Tallowby Quillory v23/Backup/Graphics/Basic Shapes/border.pdf"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(shape).absolutePath()));
        QFile file(shape);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(filledPdf());
    }

    QString save(QSizeF inches)
    {
        const QString path = home.filePath(QStringLiteral("poster-%1x%2.qmrf").arg(inches.width()).arg(inches.height()));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly) && poster(inches).serialize(out));
        return path;
    }

    QTemporaryDir home;
};

struct Size {
    const char* what;
    QSizeF inches;
};

const Size sizes[] = {
    {"11 x 17 in", {11, 17}}, {"20 x 30 in", {20, 30}}, {"24 x 36 in", {24, 36}},
    {"36 x 48 in", {36, 48}}, {"48 x 48 in", {48, 48}},
};

// The most a poster's output may take: the tool, its fonts and Qt, a band of
// the page and the part of the border's raster that shows in it; the same
// for a poster of any size. (A 24 x 36 inch page whole at 300 dpi is 311 MB
// of pixels on its own.)
constexpr double peakBoundMegabytes = 400;

} // namespace

// export-pdf: one PDF page of the poster's own size, the border whole round
// it (navy an inch in from each edge), within a memory bound that the
// largest poster does not pass, however many times the smallest's area.
TEST_F(PosterOutput, EverySizeExportsAsAWholePdfPageWithinOneMemoryBound)
{
    for (const Size& size : sizes) {
        SCOPED_TRACE(size.what);
        const QString out = home.filePath(QStringLiteral("poster.pdf"));
        QFile::remove(out);
        const MeasuredRun measured = runMeasured(home, {QStringLiteral("export-pdf"), save(size.inches), out});
        ASSERT_EQ(measured.run.exitCode, 0) << measured.run.err.toStdString();
        EXPECT_FALSE(measured.run.err.contains(QStringLiteral("missing"))) << measured.run.err.toStdString();
        EXPECT_GT(measured.peakMegabytes, 0);
        EXPECT_LT(measured.peakMegabytes, peakBoundMegabytes);
        RecordProperty(std::string("pdf peak MB ") + size.what, int(measured.peakMegabytes));
        QPdfDocument pdf;
        ASSERT_EQ(pdf.load(out), QPdfDocument::Error::None);
        ASSERT_EQ(pdf.pageCount(), 1);
        const QSizeF points = pdf.pagePointSize(0);
        EXPECT_NEAR(points.width(), size.inches.width() * 72, 0.5);
        EXPECT_NEAR(points.height(), size.inches.height() * 72, 0.5);
        // 32 pixels an inch: the border's inch from each edge is 32 pixels,
        // placed within a pixel and a half (14 of the page's own).
        const QImage drawn = pdf.render(0, (size.inches * 32).toSize());
        const QRect box = navyBox(drawn);
        EXPECT_NEAR(box.left(), 32, 1.5);
        EXPECT_NEAR(box.top(), 32, 1.5);
        EXPECT_NEAR(box.right() + 1, drawn.width() - 32, 1.5);
        EXPECT_NEAR(box.bottom() + 1, drawn.height() - 32, 1.5);
        EXPECT_TRUE(closeColour(drawn.pixelColor(drawn.width() / 2, drawn.height() / 2), navy));
        EXPECT_TRUE(closeColour(drawn.pixelColor(1, 1), Qt::white));
    }
}

// print: the poster shrunk onto Letter (portrait or landscape, as it fits),
// whole and centred, its border in place, within the same memory bound.
TEST_F(PosterOutput, EverySizePrintsWholeOnLetterWithinOneMemoryBound)
{
    for (const Size& size : sizes) {
        SCOPED_TRACE(size.what);
        const QString out = home.filePath(QStringLiteral("printed.pdf"));
        QFile::remove(out);
        const MeasuredRun measured = runMeasured(home, {QStringLiteral("print"), save(size.inches), QStringLiteral("--pdf"), out});
        ASSERT_EQ(measured.run.exitCode, 0) << measured.run.err.toStdString();
        EXPECT_FALSE(measured.run.err.contains(QStringLiteral("missing"))) << measured.run.err.toStdString();
        EXPECT_LT(measured.peakMegabytes, peakBoundMegabytes);
        QPdfDocument pdf;
        ASSERT_EQ(pdf.load(out), QPdfDocument::Error::None);
        ASSERT_EQ(pdf.pageCount(), 1);
        const QSizeF paper = pdf.pagePointSize(0);
        const bool landscape = size.inches.width() > size.inches.height();
        EXPECT_NEAR(paper.width(), landscape ? 792 : 612, 0.5);
        EXPECT_NEAR(paper.height(), landscape ? 612 : 792, 0.5);
        // The poster as large as fits the paper, centred; its border an inch
        // of the poster's in from each edge.
        const QSizeF printed = (size.inches * 72).scaled(paper, Qt::KeepAspectRatio);
        const double scale = printed.width() / (size.inches.width() * 72);
        const QPointF origin((paper.width() - printed.width()) / 2, (paper.height() - printed.height()) / 2);
        const QImage drawn = pdf.render(0, paper.toSize() * 2);
        const QRectF box = QRectF(navyBox(drawn)).adjusted(0, 0, 1, 1);
        EXPECT_NEAR(box.left() / 2, origin.x() + 72 * scale, 1.5);
        EXPECT_NEAR(box.top() / 2, origin.y() + 72 * scale, 1.5);
        EXPECT_NEAR(box.right() / 2, origin.x() + printed.width() - 72 * scale, 1.5);
        EXPECT_NEAR(box.bottom() / 2, origin.y() + printed.height() - 72 * scale, 1.5);
    }
}

// export-jpeg: the poster's JPEG at 300 dpi, every pixel of it, the border
// in place, within the same memory bound; the smallest banded size, one
// between and the largest.
TEST_F(PosterOutput, EverySizeExportsAsAWholeJpegWithinOneMemoryBound)
{
    for (const Size& size : {sizes[0], sizes[2], sizes[4]}) {
        SCOPED_TRACE(size.what);
        const QString base = home.filePath(QStringLiteral("poster"));
        const MeasuredRun measured = runMeasured(home, {QStringLiteral("export-jpeg"), save(size.inches), base});
        ASSERT_EQ(measured.run.exitCode, 0) << measured.run.err.toStdString();
        EXPECT_LT(measured.peakMegabytes, peakBoundMegabytes);
        QImageReader reader(base + QStringLiteral("_Page1.jpg"));
        ASSERT_TRUE(reader.canRead()) << reader.errorString().toStdString();
        EXPECT_EQ(reader.size(), (size.inches * 300).toSize());
        // Read at an eighth, as the JPEG library scales while it decodes;
        // the file's own record says 300 dpi.
        reader.setScaledSize(reader.size() / 8);
        const QImage drawn = reader.read();
        ASSERT_FALSE(drawn.isNull());
        EXPECT_NEAR(drawn.dotsPerMeterX() * 0.0254, 300, 1);
        const QRect box = navyBox(drawn);
        const double inch = 300.0 / 8;
        EXPECT_NEAR(box.left(), inch, 2);
        EXPECT_NEAR(box.top(), inch, 2);
        EXPECT_NEAR(box.right() + 1, drawn.width() - inch, 2);
        EXPECT_NEAR(box.bottom() + 1, drawn.height() - inch, 2);
        QFile::remove(base + QStringLiteral("_Page1.jpg"));
    }
}
