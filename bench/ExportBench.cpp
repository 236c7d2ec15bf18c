// PDF export of a twelve-page Letter document at 300 dpi: time and peak
// resident memory of writing the PDF file.
//
// BM_ExportTwelvePages: the whole export as qmrf-tool export-pdf does it,
// pages drawn by the canvas's off-screen renderer: each page holds a
// background shape, two more shapes, a line of text, text on an arc, clip art
// and a 3000 x 2000 photo in a frame, from the sample content's library.
//
// BM_WritePdf: the pages come ready-made (a photo-like page painted once and
// handed out again), so only the PDF side is measured: encoding each page
// and streaming it to the file.
//
// Each with the next page drawn ahead on a worker while one is written
// (ahead:1, as the application does) and without (ahead:0).
//
// BM_JpegExportTwelvePages: the same twelve pages exported as JPEG files the
// way the editor window does it (JpegExporter: pages drawn and written on its
// workers, the result reported to the main loop), with the main loop running
// meanwhile: time, peak memory and the longest pause of the main loop; with
// the next page drawn ahead while one is written (ahead:1, as the window
// does) and without (ahead:0).
//
// Goal: the peak resident memory grown over a run stays below three pages'
// worth of pixels (3 x 2550 x 3300 x 4 bytes = 96.3 MiB; the counters are in
// MiB); the PDF is never held whole in memory.
#include "BenchDesigns.h"
#include "ProcessMemory.h"
#include "DesignDocument.h"
#include "SampleSpec.h"
#include "Artwork.h"
#include "canvas/PageImageRenderer.h"
#include "document/Base64Text.h"
#include "document/QMRFFile.h"
#include "library/SiteArtwork.h"
#include "export/PdfGeneration.h"
#include "export/JpegExport.h"
#include "text/FontServices.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QThreadPool>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int pageCount = 12;
constexpr QSize letterPixels{2550, 3300};
constexpr double pageMegabytes = 2550.0 * 3300.0 * 4.0 / (1024.0 * 1024.0);

qint64 threadCpuNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

QMRFFile letterDocument()
{
    return benchdesigns::letterDesign(pageCount);
}

// A page that encodes like a real one: a noisy photo over half of it, soft
// colour elsewhere, shapes and text.
QImage photoLikePage()
{
    QImage page(letterPixels, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&page);
    QLinearGradient background(0, 0, 0, letterPixels.height());
    background.setColorAt(0, QColor(250, 240, 225));
    background.setColorAt(1, QColor(200, 220, 245));
    painter.fillRect(page.rect(), background);
    QImage photo(1800, 1200, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < photo.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x)
            line[x] = qRgb(x * 255 / photo.width(), (y * 255 / photo.height() + int(random.bounded(40))) % 256,
                           128 + int(random.bounded(60)));
    }
    painter.drawImage(QRect(375, 300, 1800, 1200), photo);
    painter.setBrush(QColor(220, 40, 60));
    painter.drawEllipse(QRect(300, 1700, 900, 900));
    painter.setFont(QFont(QStringLiteral("DejaVu Serif"), 60));
    painter.drawText(QRect(300, 2700, 1950, 400), Qt::AlignCenter, QStringLiteral("Wishing you a wonderful year"));
    painter.end();
    page.setDotsPerMeterX(11811);
    page.setDotsPerMeterY(11811);
    return page;
}

// Runs one export per iteration into a file; reports the best time, the
// peak resident memory grown over a run and the file's size. A first, cold
// run fills the caches the pages share (artwork, glyphs, the allocator's
// arenas); its peak is reported on its own.
void measure(benchmark::State& state, const QMRFFile& document, const PageSource& pages)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.pdf"));
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    QThreadPool* renderAhead = state.range(0) ? &pool : nullptr;
    // Peak resident memory above what was resident before (kB), or -1.
    auto run = [&]() -> qint64 {
        QFile::remove(path);
        const qint64 baseKB = statusKB("VmRSS:");
        resetPeak();
        const PdfFileOutcome outcome = writePDFFile(&document, pages, path, renderAhead);
        if (!outcome.succeeded()) {
            state.SkipWithError(outcome.failure ? qPrintable(outcome.failure->alert().line())
                                                : qPrintable(exportWriteFailedAlert(*outcome.writeError).line()));
            return -1;
        }
        return statusKB("VmHWM:") - baseKB;
    };
    const qint64 coldKB = run();
    if (coldKB < 0)
        return;
    double best = 0.0;
    qint64 peakAboveKB = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const qint64 peakKB = run();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (peakKB < 0)
            return;
        peakAboveKB = std::max(peakAboveKB, peakKB);
        best = best == 0.0 ? ms : std::min(best, ms);
    }
    state.counters["best_ms"] = best;
    state.counters["peak_above_base_MB"] = double(peakAboveKB) / 1024.0;
    state.counters["cold_peak_above_base_MB"] = double(coldKB) / 1024.0;
    state.counters["goal_MB"] = 3 * pageMegabytes;
    state.counters["file_MB"] = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
}

// The sample content's library: its "Graphics" folder holds the basic
// shapes, clip art and frames.
const QString sampleLibrary = QStringLiteral(QUILLORY_BINARY_DIR "/sample-content");

QMRFFile twelveDesignedPages()
{
    SampleDesign design;
    design.categoryPath = QStringLiteral("Bench");
    design.fileName = QStringLiteral("Twelve Pages.qmrf");
    design.modelType = QStringLiteral("ZECT");
    design.projectType = QStringLiteral("Certificate");
    design.cardType = 2;
    design.pageSize = QSizeF(8.5, 11);
    const QStringList photos = Artwork::photoNames();
    const QStringList frames = Artwork::frameNames();
    for (int page = 0; page < pageCount; ++page) {
        SamplePanel panel;
        panel.items << ShapeItem{QStringLiteral("Square"), QRectF(0, 0, 8.5, 11), QColor(250, 244, 230), {}, 0}
                    << ShapeItem{QStringLiteral("Circle"), QRectF(0.5, 8.2, 2.2, 2.2), QColor(220, 60, 80),
                                 QColor(90, 20, 30), 3}
                    << ShapeItem{QStringLiteral("Triangle"), QRectF(5.8, 8.2, 2.2, 2.2), QColor(60, 120, 200), {}, 0};
        TextItem arc;
        arc.box = QRectF(0.75, 0.4, 7.0, 1.6);
        arc.runs << TextRun{QStringLiteral("Happy Anniversary"), QStringLiteral("Helvetica"), QStringLiteral("Helvetica-Bold"),
                            44, QColor(30, 40, 110), true, false, false};
        arc.arcRange = 1.0;
        TextItem line;
        line.box = QRectF(0.75, 6.9, 7.0, 1.0);
        line.runs << TextRun{QStringLiteral("Page %1 of a year of moments").arg(page + 1), QStringLiteral("Times"),
                             QStringLiteral("Times-Roman"), 28, QColor(40, 40, 40), false, true, false};
        panel.items << arc << line;
        panel.items << FrameItem{frames[page % frames.size()], photos[page % photos.size()], QRectF(1.25, 2.1, 6.0, 4.5)};
        panel.items << GraphicItem{QStringLiteral("Clip Art/Celebrations/Balloon.png"), true, QRectF(3.3, 8.3, 1.9, 2.2)};
        design.panels << panel;
    }
    QString error;
    const QByteArray bytes = designDocument(design, &error);
    auto parsed = QMRFFile::parse(bytes);
    if (bytes.isEmpty() || !parsed) {
        std::fprintf(stderr, "the bench document could not be made: %s\n", qPrintable(error));
        std::exit(1);
    }
    QMRFFile document = std::move(parsed).value();
    // A photo as a camera gives one, not the sample's small one.
    QSet<QString> photoIDs;
    for (const auto& panel : document.zedocument.greetingCard.panels) {
        for (const auto& site : panel.sites) {
            if (site.photoUUID)
                photoIDs << *site.photoUUID;
        }
    }
    const Base64Text photo = Base64Text::fromBytes(Artwork::jpeg(Artwork::photoImage(photos[0], QSize(3000, 2000)), 90));
    for (auto& entry : document.zedocument.resource.graphicData.entries) {
        if (photoIDs.contains(entry.resID))
            entry.dataBase64 = photo;
    }
    return document;
}

void BM_ExportTwelvePages(benchmark::State& state)
{
    static const QMRFFile document = twelveDesignedPages();
    SiteArtwork::Environment environment;
    environment.libraryFolder = [] { return std::optional<QString>(sampleLibrary); };
    const SiteArtwork artwork(environment);
    PageRenderOptions options;
    options.artwork = &artwork;
    options.download = SiteArtwork::Download::never;
    QAtomicInt missing = 0;
    std::atomic<qint64> renderNanoseconds = 0;
    const PageSource pages = [&](int panel, double dotsPerInch) {
        const qint64 start = threadCpuNanoseconds();
        const RenderedPage page = renderPageImage(&document, panel, dotsPerInch, options);
        renderNanoseconds += threadCpuNanoseconds() - start;
        missing.fetchAndAddRelaxed(int(page.missing.size()));
        return page.image;
    };
    measure(state, document, pages);
    state.counters["missing_pieces"] = missing.loadRelaxed();
    // CPU time of drawing the pages, per export; the rest of best_ms is the PDF side.
    state.counters["render_cpu_ms"] = double(renderNanoseconds) / 1e6 / double(std::max<qint64>(state.iterations(), 1));
}

BENCHMARK(BM_ExportTwelvePages)->ArgName("ahead")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_JpegExportTwelvePages(benchmark::State& state)
{
    static const auto document = std::make_shared<const QMRFFile>(twelveDesignedPages());
    SiteArtwork::Environment environment;
    environment.libraryFolder = [] { return std::optional<QString>(sampleLibrary); };
    const SiteArtwork artwork(environment);
    PageRenderOptions options;
    options.artwork = &artwork;
    options.download = SiteArtwork::Download::never;
    const PageSource pages = [&](int panel, double dotsPerInch) {
        return renderPageImage(document.get(), panel, dotsPerInch, options).image;
    };
    QTemporaryDir dir;
    JpegExporter exporter(nullptr, state.range(0) != 0);
    struct Run {
        qint64 peakAboveKB = -1;
        double longestPauseMs = 0;
        double ms = 0;
        double mainThreadCpuMs = 0;
    };
    auto run = [&]() -> Run {
        const qint64 baseKB = statusKB("VmRSS:");
        resetPeak();
        Run measured;
        std::optional<JpegExportOutcome> outcome;
        QEventLoop loop;
        QObject::connect(&exporter, &JpegExporter::finished, &loop, [&](const JpegExportOutcome& done) {
            outcome = done;
            loop.quit();
        });
        // The main loop's pulse: the longest gap between two ticks is the
        // longest the window would not have answered.
        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
            measured.longestPauseMs = std::max(measured.longestPauseMs, double(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
        });
        QElapsedTimer timer;
        timer.start();
        const qint64 mainCpuStart = threadCpuNanoseconds();
        exporter.start(document, pages, dir.filePath(QStringLiteral("Letter")));
        sinceTick.start();
        ticker.start();
        loop.exec();
        measured.ms = double(timer.nsecsElapsed()) / 1e6;
        measured.mainThreadCpuMs = double(threadCpuNanoseconds() - mainCpuStart) / 1e6;
        if (!outcome || !outcome->isComplete()) {
            state.SkipWithError(outcome ? qPrintable(outcome->alert().line()) : "the export did not finish");
            return measured;
        }
        measured.peakAboveKB = statusKB("VmHWM:") - baseKB;
        return measured;
    };
    const Run cold = run();
    if (cold.peakAboveKB < 0)
        return;
    double best = 0.0;
    qint64 peakAboveKB = 0;
    double longestPause = 0.0;
    double mainThreadCpu = 0.0;
    for (auto _ : state) {
        const Run measured = run();
        if (measured.peakAboveKB < 0)
            return;
        mainThreadCpu = std::max(mainThreadCpu, measured.mainThreadCpuMs);
        peakAboveKB = std::max(peakAboveKB, measured.peakAboveKB);
        longestPause = std::max(longestPause, measured.longestPauseMs);
        best = best == 0.0 ? measured.ms : std::min(best, measured.ms);
    }
    qint64 bytes = 0;
    for (const QFileInfo& file : QDir(dir.path()).entryInfoList({QStringLiteral("*.jpg")}, QDir::Files))
        bytes += file.size();
    state.counters["best_ms"] = best;
    state.counters["peak_above_base_MB"] = double(peakAboveKB) / 1024.0;
    state.counters["cold_peak_above_base_MB"] = double(cold.peakAboveKB) / 1024.0;
    state.counters["goal_MB"] = 3 * pageMegabytes;
    state.counters["longest_main_loop_pause_ms"] = longestPause;
    // What the main thread itself spent meanwhile (its timer included): a
    // pause far longer than this is the machine's, not the export's.
    state.counters["main_thread_cpu_ms"] = mainThreadCpu;
    state.counters["files_MB"] = double(bytes) / (1024.0 * 1024.0);
}

BENCHMARK(BM_JpegExportTwelvePages)->ArgName("ahead")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_WritePdf(benchmark::State& state)
{
    static const QImage page = photoLikePage();
    const QMRFFile document = letterDocument();
    // A fresh copy per page, as a renderer gives: its pixels are its own.
    const PageSource pages = [](int, double) {
        QImage copy = page.copy();
        copy.setDotsPerMeterX(page.dotsPerMeterX());
        copy.setDotsPerMeterY(page.dotsPerMeterY());
        return copy;
    };
    measure(state, document, pages);
}

BENCHMARK(BM_WritePdf)->ArgName("ahead")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // The application's fonts, as it registers them at start.
    FontServices fonts;
    fonts.fontLoader().loadAllFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
