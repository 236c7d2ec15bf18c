// Text on rendered pages: the fixture page holds a straight 12-point line, an
// upward arc and a downward arc (tests/fixtures/text), at 72 dpi and as a
// 300-dpi twin that differs only in its stored dpi.
#include "TextTestSupport.h"

#include "canvas/PageImageRenderer.h"

#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using TextTest::inkBounds;
using TextTest::meanInkRow;

namespace {

QString fixture(const char* name)
{
    return QStringLiteral(QUILLORY_FIXTURES "/text/") + QLatin1String(name);
}

QMRFFile load(const char* name)
{
    QFile file(fixture(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    QMRFResult<QMRFFile> parsed = QMRFFile::parse(file.readAll());
    EXPECT_TRUE(parsed.hasValue()) << name;
    return parsed ? std::move(parsed).value() : QMRFFile();
}

QImage render(const QMRFFile& document, double resolution)
{
    const RenderedPage page = renderPageImage(&document, 0, resolution);
    EXPECT_TRUE(page.missing.isEmpty()) << page.missing.join(QLatin1Char('\n')).toStdString();
    return TextTest::onWhite(page.image);
}

// The page's three bands, in inches from the top of the Letter page.
struct Region {
    const char* what;
    double top, bottom;
};
constexpr Region straightLine{"straight text", 0.8, 2.4};
constexpr Region upwardArc{"upward arc", 2.4, 6.4};
constexpr Region downwardArc{"downward arc", 6.4, 11.0};

QImage band(const QImage& page, const Region& region, double resolution)
{
    const int top = int(region.top * resolution);
    return page.copy(0, top, page.width(), int(region.bottom * resolution) - top);
}

// Mean ink row near the left end, in the middle and near the right end.
struct Curve {
    double left, middle, right;
};
Curve curve(const QImage& image)
{
    const QRect ink = inkBounds(image);
    const int sixth = ink.width() / 6;
    return {meanInkRow(image, ink.left(), ink.left() + sixth), meanInkRow(image, ink.left() + 2 * sixth, ink.right() - 2 * sixth),
            meanInkRow(image, ink.right() - sixth, ink.right() + 1)};
}

} // namespace

TEST(TextRendering, TwelvePointTextFollowsTheRenderResolutionNotTheDocumentDpi)
{
    const QMRFFile at72 = load("text-sites-72dpi.qmrf");
    const QMRFFile at300 = load("text-sites-300dpi.qmrf");
    // 12 points at 300 dpi: 50 px per em, capitals of about 36 px of ink;
    // at 72 dpi (a thumbnail), about 8.7 px.
    for (const double resolution : {300.0, 72.0}) {
        const QImage fromLow = render(at72, resolution);
        const QImage fromHigh = render(at300, resolution);
        ASSERT_FALSE(fromLow.isNull());
        EXPECT_EQ(fromLow, fromHigh) << "the stored dpi changes nothing at " << resolution;
        const QRect capitals = inkBounds(band(fromLow, straightLine, resolution));
        EXPECT_NEAR(capitals.height(), 0.729 * 12 * resolution / 72, 2) << resolution;
        EXPECT_NEAR(capitals.center().x(), 4.25 * resolution, 0.02 * resolution) << "centred on the page";
    }
}

TEST(TextRendering, RenderCommandDrawsStraightAndArcTextWhereTheyBelong)
{
    QTemporaryDir home;
    const QString out = home.filePath(QStringLiteral("page.png"));
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        env.insert(QLatin1String(name), home.filePath(QLatin1String(name)));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(QUILLORY_BINARY_DIR "/tools/qmrf-tool/qmrf-tool"),
               {QStringLiteral("render"), fixture("text-sites-72dpi.qmrf"), out, QStringLiteral("--dpi"), QStringLiteral("72")});
    ASSERT_TRUE(tool.waitForFinished(120000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    EXPECT_TRUE(tool.readAllStandardError().isEmpty()) << "nothing missing";

    const QImage page = TextTest::onWhite(QImageReader(out).read());
    ASSERT_EQ(page.size(), QSize(612, 792));
    const double resolution = 72;

    const QImage straight = band(page, straightLine, resolution);
    const Curve flat = curve(straight);
    EXPECT_NEAR(flat.left, flat.middle, 2) << "straight text is level";
    EXPECT_NEAR(flat.right, flat.middle, 2) << "straight text is level";

    const Curve up = curve(band(page, upwardArc, resolution));
    EXPECT_LT(up.middle + 20, up.left) << "the upward arc's middle stands highest";
    EXPECT_LT(up.middle + 20, up.right);

    const Curve down = curve(band(page, downwardArc, resolution));
    EXPECT_GT(down.middle - 20, down.left) << "the downward arc's middle hangs lowest";
    EXPECT_GT(down.middle - 20, down.right);

    for (const Region& region : {straightLine, upwardArc, downwardArc}) {
        const QRect ink = inkBounds(band(page, region, resolution));
        ASSERT_FALSE(ink.isNull()) << region.what;
        EXPECT_NEAR(ink.center().x(), 306, 8) << region.what << " is centred on its box";
    }
    // The middle of each line lies inside its own site's box: the boxes are
    // 0.8, 2 and 2 inches high, centred 1.5, 4 and 8.5 inches from the top.
    const struct {
        Region region;
        double middle, centre, height;
    } boxes[] = {
        {straightLine, flat.middle, 1.5, 0.8},
        {upwardArc, up.middle, 4.0, 2.0},
        {downwardArc, down.middle, 8.5, 2.0},
    };
    for (const auto& box : boxes) {
        const double middle = box.middle + box.region.top * resolution;
        EXPECT_GT(middle, (box.centre - box.height / 2) * resolution) << box.region.what;
        EXPECT_LT(middle, (box.centre + box.height / 2) * resolution) << box.region.what;
    }
}
