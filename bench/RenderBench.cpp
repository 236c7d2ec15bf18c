// One Letter page at 300 dpi, drawn off-screen: a framed photo, four raster
// graphics and four PDF shapes. The page is drawn by renderPageImage, and the
// same page, drawn by the same painters into an SVG (QSvgGenerator), is
// rasterised by `rsvg-convert -d 300 -p 300` for comparison. Our time should be
// at most half of the SVG rasteriser's.
//
// BM_RenderPageImage: loading the pictures from the library and drawing the
// page, in this process.
// BM_RsvgConvert: one rsvg-convert run per iteration (start-up included).
// Peak memory: each is run once more in a process of its own and the peak
// resident size of that process is read from the kernel (wait4); the idle
// figure is a process of ours that opens the document and draws nothing.
//
// --keep=FOLDER keeps the document, its library, the SVG and both PNGs.
#include "BenchFiles.h"
#include "PdfPage.h"
#include "canvas/PageImageRenderer.h"
#include "library/SiteArtwork.h"
#include "platform/DiagnosticLog.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QSvgGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Site = QMRFFile::GreetingCard::Panel::Site;

constexpr double dpi = 300;
constexpr double layoutInch = 1000;
QString folder;     // the bench's files
QString selfPath;   // this program, for the one-shot child runs

QString documentPath() { return folder + QStringLiteral("/page.qmrf"); }
QString libraryPath() { return folder + QStringLiteral("/library"); }
QString svgPath() { return folder + QStringLiteral("/page.svg"); }

double units(double points) { return points * layoutInch / 72.0; }

QByteArray encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// A photo-like picture: smooth colour fields with grain.
QImage photo(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int grain = int(random.bounded(24)) - 12;
            const int r = std::clamp(int(128 + 100 * std::sin(x / 180.0)) + grain, 0, 255);
            const int g = std::clamp(int(128 + 90 * std::cos(y / 150.0)) + grain, 0, 255);
            const int b = std::clamp(int(110 + 80 * std::sin((x + y) / 260.0)) + grain, 0, 255);
            line[x] = qRgb(r, g, b);
        }
    }
    return image;
}

// Clip art: overlapping translucent discs on a clear ground.
QImage clipArt(int seed)
{
    QImage image(800, 800, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRandomGenerator random(seed);
    for (int i = 0; i < 12; ++i) {
        p.setBrush(QColor::fromHsv(int(random.bounded(360)), 200, 230, 200));
        p.setPen(QPen(Qt::black, 6));
        const double r = 60 + random.bounded(140);
        p.drawEllipse(QPointF(200 + random.bounded(400), 200 + random.bounded(400)), r, r);
    }
    return image;
}

// A frame artwork: a wide ornamental border around a clear window.
QImage frameArtwork()
{
    QImage image(1200, 1200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath border;
    border.addRect(0, 0, 1200, 1200);
    border.addRoundedRect(110, 110, 980, 980, 80, 80);
    p.fillPath(border, QColor(120, 80, 40));
    p.setPen(QPen(QColor(230, 200, 120), 14));
    p.drawRoundedRect(QRectF(60, 60, 1080, 1080), 60, 60);
    return image;
}

// A one-page vector shape: a five-pointed star or a rounded polygon.
QByteArray shapePdf(int kind)
{
    return onePagePdf(QSizeF(200, 200), [kind](QPainter& p) {
        QPainterPath path;
        const int points = 5 + kind;
        for (int i = 0; i < 2 * points; ++i) {
            const double angle = i * M_PI / points - M_PI / 2;
            const double r = i % 2 ? 45 : 95;
            const QPointF at(100 + r * std::cos(angle), 100 + r * std::sin(angle));
            i ? path.lineTo(at) : path.moveTo(at);
        }
        path.closeSubpath();
        p.fillPath(path, Qt::black);
    });
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    if (!writeBenchFile(path, bytes)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

Site& addSite(QMRFFile& file, qint64 type, const QRectF& points, const QString& id)
{
    Site site;
    site.type = type;
    site.siteUUID = id;
    site.placement.length = units(points.width());
    site.placement.breadth = units(points.height());
    site.placement.pivot = {units(points.center().x() - 306), units(points.center().y() - 396)};
    auto& sites = file.zedocument.greetingCard.panels[0].sites;
    sites.append(site);
    return sites.last();
}

void embed(QMRFFile& file, const QString& id, const QByteArray& bytes)
{
    QMRFFile::Resource::GraphicData::DataEntry entry;
    entry.resID = id;
    entry.category = 2;
    entry.dataBase64 = Base64Text::fromBytes(bytes);
    entry.path = id;
    file.zedocument.resource.graphicData.entries.append(entry);
    file.zedocument.resource.graphicData.dataCount = file.zedocument.resource.graphicData.entries.size();
}

// The page and its library.
void makePage()
{
    QMRFFile file;
    auto& card = file.zedocument.greetingCard;
    card.layoutInch = layoutInch;
    card.dpi = dpi;
    QMRFFile::GreetingCard::Panel panel;
    panel.layoutWidth = 8.5 * layoutInch;
    panel.layoutHeight = 11 * layoutInch;
    card.panels.append(panel);
    card.panelCount = 1;

    embed(file, "photo", encoded(photo(QSize(2400, 1800)), "JPEG", 90));
    embed(file, "frame-art", encoded(frameArtwork(), "PNG"));
    Site& frame = addSite(file, 2560, QRectF(156, 60, 300, 300), "frame");
    frame.miscGraphicFile = "Frames/ornament.png?ResID=frame-art";
    frame.photoUUID = "photo";
    frame.photoPlacement = Site::PhotoPlacement{{units(12), units(-8)}, 1.15, 6};

    for (int i = 0; i < 4; ++i) {
        const QString name = QStringLiteral("Clip Art/bench-%1.png").arg(i);
        writeFile(libraryPath() + QStringLiteral("/Graphics/") + name, encoded(clipArt(i + 1), "PNG"));
        Site& graphic = addSite(file, 512, QRectF(40 + i * 140, 400, 130, 130), QStringLiteral("graphic-%1").arg(i));
        graphic.miscGraphicFile = name;
        graphic.placement.baselineAngle = 0.1 * i;
    }
    for (int i = 0; i < 4; ++i) {
        const QString name = QStringLiteral("Basic Shapes/bench-%1.pdf").arg(i);
        writeFile(libraryPath() + QStringLiteral("/Graphics/") + name, shapePdf(i));
        Site& shape = addSite(file, 1024, QRectF(50 + i * 135, 580, 110, 110), QStringLiteral("shape-%1").arg(i));
        shape.miscGraphicFile = name;
        shape.outlineThickness = 0;
        shape.placement.skew = 0.15 * i;
    }
    writeFile(documentPath(), *file.serialize());
}

SiteArtwork libraryArtwork()
{
    SiteArtwork::Environment environment;
    const QString root = libraryPath();
    environment.libraryFolder = [root] { return std::optional<QString>(root); };
    return SiteArtwork(environment);
}

QMRFFile readPage()
{
    QFile file(documentPath());
    file.open(QIODevice::ReadOnly);
    auto parsed = QMRFFile::parse(file.readAll());
    if (!parsed) {
        std::fprintf(stderr, "the bench page does not read back\n");
        std::exit(1);
    }
    return *parsed;
}

RenderedPage renderOnce(const QMRFFile& document)
{
    const SiteArtwork artwork = libraryArtwork();
    PageRenderOptions options;
    options.artwork = &artwork;
    options.download = SiteArtwork::Download::never;
    return renderPageImage(&document, 0, dpi, options);
}

// The same page through the same painters into an SVG.
void writeSvg()
{
    const QMRFFile document = readPage();
    const SiteArtwork artwork = libraryArtwork();
    PageRenderOptions options;
    options.artwork = &artwork;
    const PreparedPage page = PreparedPage::prepare(&document, 0, dpi, options);
    QSvgGenerator svg;
    svg.setFileName(svgPath());
    svg.setSize(page.pixelSize());
    svg.setViewBox(QRect(QPoint(0, 0), page.pixelSize()));
    svg.setResolution(int(dpi));
    QPainter painter(&svg);
    if (page.whiteGround())
        painter.fillRect(QRect(QPoint(0, 0), page.pixelSize()), Qt::white);
    painter.scale(page.pixelSize().width() / page.canvasSize().width(),
                  page.pixelSize().height() / page.canvasSize().height());
    QStringList missing;
    page.paint(painter, &missing);
    painter.end();
    if (!missing.isEmpty()) {
        std::fprintf(stderr, "the SVG lacks: %s\n", qPrintable(missing.join(QStringLiteral("; "))));
        std::exit(1);
    }
}

QStringList rsvgArguments(const QString& out)
{
    return {QStringLiteral("rsvg-convert"), QStringLiteral("-d"), QStringLiteral("300"), QStringLiteral("-p"),
            QStringLiteral("300"), svgPath(), QStringLiteral("-o"), out};
}

// The peak resident size of a running process in kilobytes (its VmHWM),
// or -1 once it is gone.
long residentPeakKb(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Runs a program to its end; its peak resident size in megabytes, or -1.
// The kernel's own figure (wait4) would include this process's size, which a
// spawned child inherits until it starts its program; the child's high-water
// mark is read instead while it runs, often enough to see its last value.
double runMeasured(const QStringList& arguments)
{
    std::vector<QByteArray> owned;
    std::vector<char*> argv;
    for (const QString& a : arguments)
        owned.push_back(QFile::encodeName(a));
    for (QByteArray& a : owned)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    long peak = -1;
    for (;;) {
        siginfo_t info{};
        // Still there (a zombie keeps no memory figures): look again.
        if (waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
            break;
        peak = std::max(peak, residentPeakKb(pid));
        usleep(500);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return peak / 1024.0;
}

void BM_RenderPageImage(benchmark::State& state)
{
    const QMRFFile document = readPage();
    for (auto _ : state) {
        const RenderedPage page = renderOnce(document);
        if (page.image.isNull() || !page.missing.isEmpty()) {
            state.SkipWithError("the page did not render completely");
            return;
        }
        benchmark::DoNotOptimize(page.image.constBits());
    }
}

void BM_RsvgConvert(benchmark::State& state)
{
    const QString out = folder + QStringLiteral("/rsvg.png");
    for (auto _ : state) {
        if (runMeasured(rsvgArguments(out)) < 0) {
            state.SkipWithError("rsvg-convert failed (is librsvg2-bin installed?)");
            return;
        }
    }
}

// The child runs: open the page and draw it once (or not at all).
int child(const QString& what)
{
    const QMRFFile document = readPage();
    if (what == u"render") {
        const RenderedPage page = renderOnce(document);
        if (page.image.isNull())
            return 1;
        page.image.save(folder + QStringLiteral("/ours.png"));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    DiagnosticLog::silenceByDefault();
    selfPath = QCoreApplication::applicationFilePath();

    QString keep;
    QString childRun;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1String("--keep=")))
            keep = arg.mid(7);
        else if (arg.startsWith(QLatin1String("--child=")))
            childRun = arg.mid(8);
        else if (arg.startsWith(QLatin1String("--folder=")))
            folder = arg.mid(9);
        else
            rest.push_back(argv[i]);
    }
    if (!childRun.isEmpty())
        return child(childRun);

    QTemporaryDir temporary;
    folder = keep.isEmpty() ? temporary.path() : keep;
    QDir().mkpath(folder);
    makePage();
    writeSvg();

    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RegisterBenchmark("BM_RenderPageImage", BM_RenderPageImage)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_RsvgConvert", BM_RsvgConvert)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const QString folderArgument = QStringLiteral("--folder=") + folder;
    const double idle = runMeasured({selfPath, QStringLiteral("--child=idle"), folderArgument});
    const double ours = runMeasured({selfPath, QStringLiteral("--child=render"), folderArgument});
    const double rsvg = runMeasured(rsvgArguments(folder + QStringLiteral("/rsvg.png")));
    std::printf("\nPeak resident memory of one page, each in a process of its own:\n"
                "  renderPageImage  %7.1f MB (the same process drawing nothing: %.1f MB)\n"
                "  rsvg-convert     %7.1f MB\n",
                ours, idle, rsvg);
    return 0;
}
