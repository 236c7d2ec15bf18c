// A Letter page of eight recoloured shapes with outlines, drawn at 300 dpi:
// each shape a 2 x 2 inch one-page PDF (ellipse, star, rounded square,
// heart), filled and outlined in its own colours (thickness 1 to 3).
//
// BM_ShapePage: a document of that page drawn by renderPageImage, as
// printing and export draw it; cold (an empty artwork cache: every PDF
// rasterised and recoloured) and cached (the same page again).
// BM_ShapePagePainters: the same shapes painted onto a page image straight
// through the artwork painters: the artwork's own share of the time.
//
// Counters: the page's time (the benchmark's own), the peak resident memory
// above the level before the page (VmHWM, reset before each page; the page
// image alone is 33.7 MB), and the bytes the artwork cache holds afterwards.
// The peak is of use with --give-back-memory: blocks of 64 kB and more are
// then mapped and given back when freed, so that it measures what one page
// needs, not what earlier pages left behind (the times are slower then:
// every large block is fresh memory).
//
//   artwork_bench [--give-back-memory] [benchmark options]
#include "PrivateHome.h"
#include "ProcessMemory.h"
#include "artwork/ShapeArtwork.h"
#include "canvas/PageImageRenderer.h"
#include "library/SiteArtwork.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <malloc.h>

namespace {

constexpr double dpi = 300.0;
constexpr double pageWidthPt = 612.0;
constexpr double pageHeightPt = 792.0;
constexpr double shapePt = 144.0; // 2 inches

QPainterPath shapePath(int kind)
{
    QPainterPath path;
    const QRectF box(4, 4, shapePt - 8, shapePt - 8);
    switch (kind % 4) {
    case 0: path.addEllipse(box); break;
    case 1: {
        for (int i = 0; i < 10; ++i) {
            const double angle = M_PI / 2 + i * M_PI / 5;
            const double radius = (i % 2 ? 0.38 : 1.0) * box.width() / 2;
            const QPointF p(box.center().x() + radius * std::cos(angle), box.center().y() - radius * std::sin(angle));
            i == 0 ? path.moveTo(p) : path.lineTo(p);
        }
        path.closeSubpath();
        break;
    }
    case 2: path.addRoundedRect(box, 20, 20); break;
    case 3: {
        const double w = box.width(), x = box.x(), y = box.y();
        path.moveTo(x + w / 2, y + w * 0.95);
        path.cubicTo(x - w * 0.2, y + w * 0.45, x + w * 0.15, y - w * 0.1, x + w / 2, y + w * 0.25);
        path.cubicTo(x + w * 0.85, y - w * 0.1, x + w * 1.2, y + w * 0.45, x + w / 2, y + w * 0.95);
        break;
    }
    }
    return path;
}

// The library folder: Graphics/Shapes/shape0.pdf ... shape3.pdf.
struct Shapes {
    QTemporaryDir dir;
    QStringList files;
    Shapes()
    {
        QDir().mkpath(dir.filePath(QStringLiteral("Graphics/Shapes")));
        for (int kind = 0; kind < 4; ++kind) {
            const QString file = dir.filePath(QStringLiteral("Graphics/Shapes/shape%1.pdf").arg(kind));
            QPdfWriter writer(file);
            writer.setPageSize(QPageSize(QSizeF(shapePt, shapePt), QPageSize::Point));
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            writer.setResolution(72);
            QPainter painter(&writer);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.fillPath(shapePath(kind), Qt::black);
            files << file;
        }
    }
};

const Shapes& shapes()
{
    static Shapes made;
    return made;
}

// Shape i: its box in points on the Letter page, and its colours.
QRectF shapeBox(int i) { return QRectF(54 + (i % 2) * 288, 36 + (i / 2) * 180, shapePt, shapePt); }
ShapeAttributes shapeColours(int i)
{
    return {QColor::fromHsv(i * 45, 200, 230), QColor::fromHsv((i * 45 + 180) % 360, 255, 120), 1.0 + (i % 3)};
}

void paintPage(QImage& page, ArtworkCache& cache)
{
    const double u = dpi / 72.0;
    page.fill(Qt::white);
    QPainter painter(&page);
    for (int i = 0; i < 8; ++i) {
        const QRectF box = shapeBox(i);
        if (paintShapeArtwork(painter, shapes().files[i % 4], QRectF(box.topLeft() * u, box.size() * u),
                              shapeColours(i), u, cache))
            std::abort();
    }
}

QMRFFile shapeDocument()
{
    using Site = QMRFFile::GreetingCard::Panel::Site;
    constexpr double layoutInch = 1000;
    auto units = [](double points) { return points * layoutInch / 72.0; };
    QMRFFile document;
    auto& card = document.zedocument.greetingCard;
    card.layoutInch = layoutInch;
    card.dpi = 300;
    card.projectType = ProjectType::posterSign;
    QMRFFile::GreetingCard::Panel panel;
    panel.layoutWidth = 8.5 * layoutInch;
    panel.layoutHeight = 11 * layoutInch;
    for (int i = 0; i < 8; ++i) {
        Site site;
        site.type = 1024;
        const QRectF box = shapeBox(i);
        site.placement.length = units(box.width());
        site.placement.breadth = units(box.height());
        site.placement.pivot = {units(box.center().x() - pageWidthPt / 2), units(box.center().y() - pageHeightPt / 2)};
        site.miscGraphicFile = QStringLiteral("Shapes/shape%1.pdf").arg(i % 4);
        const ShapeAttributes colours = shapeColours(i);
        const QColor f = colours.fillColor, o = colours.outlineColor;
        site.fillColor = Site::FillColor{f.redF(), f.greenF(), f.blueF(), 1};
        site.outlineColor = Site::OutlineColor{o.redF(), o.greenF(), o.blueF(), 1};
        site.outlineThickness = colours.outlineThickness;
        panel.sites.append(site);
    }
    card.panels.append(panel);
    card.panelCount = 1;
    return document;
}

void BM_ShapePage(benchmark::State& state)
{
    const bool cold = state.range(0) == 0;
    const QMRFFile document = shapeDocument();
    SiteArtwork::Environment environment;
    const QString library = shapes().dir.path();
    environment.libraryFolder = [library] { return std::optional<QString>(library); };
    const SiteArtwork artwork(environment);
    PageRenderOptions options;
    options.artwork = &artwork;
    options.download = SiteArtwork::Download::never;
    ArtworkCache cache;
    options.artworkCache = &cache;
    if (renderPageImage(&document, 0, dpi, options).image.isNull()) // warms the PDF library and, when cached, the cache
        state.SkipWithError("no page");
    qint64 peakAboveKB = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (cold)
            cache.clear();
        const qint64 baseKB = statusKB("VmRSS:");
        resetPeak();
        state.ResumeTiming();

        const RenderedPage page = renderPageImage(&document, 0, dpi, options);

        state.PauseTiming();
        peakAboveKB = std::max(peakAboveKB, statusKB("VmHWM:") - baseKB);
        if (page.image.isNull() || !page.missing.isEmpty())
            state.SkipWithError("the page is not complete");
        state.ResumeTiming();
    }
    state.counters["peak_above_base_MB"] = double(peakAboveKB) / 1024.0;
    state.counters["cache_MB"] = double(cache.bytesUsed()) / (1024.0 * 1024.0);
    state.SetLabel(cold ? "cold" : "cached");
}

BENCHMARK(BM_ShapePage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShapePagePainters(benchmark::State& state)
{
    const bool cold = state.range(0) == 0;
    QImage page(qRound(pageWidthPt * dpi / 72), qRound(pageHeightPt * dpi / 72), QImage::Format_ARGB32_Premultiplied);
    ArtworkCache cache;
    paintPage(page, cache); // warms the PDF library and, for the cached case, the cache
    qint64 peakAboveKB = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (cold)
            cache.clear();
        const qint64 baseKB = statusKB("VmRSS:");
        resetPeak();
        state.ResumeTiming();

        paintPage(page, cache);

        state.PauseTiming();
        peakAboveKB = std::max(peakAboveKB, statusKB("VmHWM:") - baseKB);
        state.ResumeTiming();
    }
    state.counters["peak_above_base_MB"] = double(peakAboveKB) / 1024.0;
    state.counters["cache_MB"] = double(cache.bytesUsed()) / (1024.0 * 1024.0);
    state.SetLabel(cold ? "cold" : "cached");
}

BENCHMARK(BM_ShapePagePainters)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--give-back-memory") == 0) {
            mallopt(M_MMAP_THRESHOLD, 64 * 1024);
            std::memmove(argv + i, argv + i + 1, sizeof(char*) * size_t(argc - i));
            --argc;
            --i;
        }
    }
    return runBenchmarksInPrivateHome<QGuiApplication>(argc, argv);
}
