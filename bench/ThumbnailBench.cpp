// Thumbnail grid of one category of 2,000 designs, as a browser shows it:
// time until the first 50 images are decoded and published, until all are,
// and until the disk-cache writes are done; with a warm disk cache, and from
// the in-process content server with a cold one. The longest pause of the
// main loop while loading is reported too: the grid must stay responsive.
//
// BM_UnclassifiedDesigns: the same category with the arc-text filter on,
// 1,500 designs known free of arc text and 500 downloaded but not yet
// classified (every fourth of them bends text along an arc), beside the id
// sets of 5,000 more designs of other categories; its longest main-loop
// pause must stay under 50 ms.
// BM_LongBrowse: four categories of 2,000 designs shown one after the other;
// the resident memory grown over the browse (the last category's cells hold
// their images too) and the bytes left in the in-memory image table.
//
// The grid (ThumbnailGridView) over the same manager:
// BM_GridScroll: 2,000 cells from a warm cache in a 1000 × 800 grid,
// scrolled end to end a quarter of the view at a time: the time to paint a
// frame, median and worst (goals 8 and 16 ms).
// BM_GridLongBrowse: four categories of 2,000 shown in the grid one after
// the other, each scrolled end to end: the resident memory grown (goal 128 MB).
// BM_GridOpenLargeDesign: the 42.7 MB design opened from a cell, downloaded
// from the content server, written and read: the longest pause of the main
// loop until its document is handed over (goal 50 ms).
//
// BM_LongSession: the application's root with its editor windows and a grid
// as the design browser shows it; 50 documents opened in windows and closed
// again, then four categories of 2,000 designs browsed, each scrolled end to
// end: the resident memory at the end above where the session started (goal
// 50 MB), and again once the allocator has handed back what it keeps free.
//
// The data is made when a case first runs, so --benchmark_list_tests is quick.
#include "BenchFiles.h"
#include "BenchDesigns.h"
#include "BenchEditors.h"
#include "MainLoop.h"
#include "PrivateHome.h"
#include "ProcessMemory.h"
#include "app/AppServices.h"
#include "app/EditorWindowManager.h"
#include "app/WindowManager.h"
#include "editor/EditorWindowController.h"
#include "browsers/ThumbnailDecoding.h"
#include "browsers/ThumbnailGridModel.h"
#include "browsers/ThumbnailGridView.h"
#include "editor/EditorDocument.h"
#include "library/LibraryLocation.h"
#include "platform/NotificationCenter.h"
#include "ContentServer.h"
#include "SampleCatalogue.h"
#include "library/ContentCategory.h"
#include "library/DesignSyncManager.h"
#include "library/LibraryServices.h"
#include "library/SOAPService.h"
#include "library/ThumbnailCache.h"
#include "library/ThumbnailManager.h"
#include "platform/DiagnosticLog.h"
#include "platform/ProcessMemory.h"
#include "platform/SettingsStore.h"

#include <QBuffer>
#include <QApplication>
#include <QScrollBar>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int designCount = 2000;
constexpr int browseCategories = 4;
constexpr int designPayloadBytes = 32 * 1024;
const QString categoryPath = QStringLiteral("Bench/Everyday");

QString designName(int i) { return QStringLiteral("Design%1.qmrf").arg(i, 4, 10, QLatin1Char('0')); }
QString designID(int i) { return QStringLiteral("Design%1").arg(i, 4, 10, QLatin1Char('0')); }
// Every fourth design, from the second on, is not classified yet.
bool isUnclassified(int i) { return i % 4 == 1; }
// Every fourth of those bends text along an arc.
bool hasArc(int i) { return isUnclassified(i) && (i / 4) % 4 == 0; }

qint64 residentKB() { return statusKB("VmRSS:"); }

// A thumbnail-sized JPEG with some structure, so it decodes like a real one.
QByteArray thumbnailJPEG(int seed)
{
    QImage image(240, 180, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 240, 180);
    gradient.setColorAt(0, QColor::fromHsv((seed * 37) % 360, 160, 230));
    gradient.setColorAt(1, QColor::fromHsv((seed * 91) % 360, 200, 120));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::white);
    for (int i = 0; i < 12; ++i)
        painter.drawEllipse(QPoint((seed * 13 + i * 29) % 240, (seed * 7 + i * 17) % 180), 6 + i, 4 + i);
    painter.drawText(QRect(10, 70, 220, 40), Qt::AlignCenter, QStringLiteral("Design %1").arg(seed));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

ContentCategory makeCategory(const QString& path)
{
    ContentCategory category;
    category.id = QUuid::createUuid();
    category.name = path.section(QLatin1Char('/'), -1);
    category.path = path;
    for (int i = 0; i < designCount; ++i) {
        ContentFile file;
        file.id = QUuid::createUuid();
        file.name = designName(i);
        file.path = file.name;
        category.contentFiles.append(file);
    }
    return category;
}

// The served content and a warm library folder, made once for the program,
// when a case first needs them.
struct BenchData {
    QTemporaryDir served;
    QTemporaryDir warmLibrary;
    ContentCategory category;
    QList<ContentCategory> browse; // more categories of the same thumbnails, in the warm library only
    qint64 thumbnailBytes = 0;
    qint64 designBytes = 0;

    BenchData()
    {
        std::printf("Preparing %d thumbnails...\n", designCount);
        category = makeCategory(categoryPath);
        for (int c = 1; c < browseCategories; ++c)
            browse.append(makeCategory(categoryPath + QStringLiteral(" %1").arg(c + 1)));
        for (int i = 0; i < designCount; ++i) {
            const QByteArray jpeg = thumbnailJPEG(i);
            thumbnailBytes += jpeg.size();
            const QString name = QStringLiteral("Design%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
            const QString key = QStringLiteral("Layouts/%1/%2").arg(categoryPath, name);
            writeBenchFile(served.filePath(key), jpeg);
            writeBenchFile(warmLibrary.filePath(QStringLiteral("Thumbnails/") + key), jpeg);
            for (const ContentCategory& other : std::as_const(browse))
                writeBenchFile(warmLibrary.filePath(QStringLiteral("Thumbnails/Layouts/%1/%2").arg(other.path, name)), jpeg);
            if (isUnclassified(i)) {
                const QByteArray design = SampleCatalogue::designDocument(designID(i), hasArc(i), QStringLiteral("Everyday"),
                                                                          designPayloadBytes);
                designBytes += design.size();
                writeBenchFile(warmLibrary.filePath(QStringLiteral("Layouts/%1/%2").arg(categoryPath, designName(i))), design);
            }
        }
        std::printf("%lld bytes of JPEG thumbnails, %lld bytes of unclassified designs\n",
                    static_cast<long long>(thumbnailBytes), static_cast<long long>(designBytes));
    }

    static BenchData& instance()
    {
        static BenchData data;
        return data;
    }
};

// How the arc-text filter is set up for one load.
struct Classification {
    DesignSyncManager* sync = nullptr; // none: the filter is off
};

struct LoadTimes {
    double first50Ms = -1;
    double publishedMs = -1;
    double idleMs = -1;
    double longestPauseMs = 0;
    double longestBusyMs = 0; // the main thread's own CPU time within one pause
    double loadCallMs = 0;
    int loaded = 0;
    int cells = 0;
    int requests = 0;
};

using Download = std::function<QFuture<QList<SOAPService::BatchEntry>>(const QStringList&)>;

QFuture<QList<SOAPService::BatchEntry>> neverAsked(const QStringList&)
{
    return QFuture<QList<SOAPService::BatchEntry>>(); // a warm disk cache is never asked
}

ThumbnailManager::Environment environment(ThumbnailCache& cache, const QString& libraryFolder, Download download,
                                          LoadTimes& times, const Classification& classification)
{
    ThumbnailManager::Environment env;
    env.cache = &cache;
    env.libraryFolder = [libraryFolder] { return std::optional<QString>(libraryFolder); };
    env.downloadBatch = [&times, download](const QStringList& paths) {
        ++times.requests;
        return download(paths);
    };
    DesignSyncManager* sync = classification.sync;
    env.filterOutArcDesigns = [sync] { return sync != nullptr; };
    if (sync)
        LibraryServices::classifyArcTextWith(env, *sync);
    env.decodeImage = [](const QByteArray& bytes) { return QImage::fromData(bytes); };
    return env;
}

// Loads `category` once and measures it.
LoadTimes loadOnce(ThumbnailCache& cache, const ContentCategory& category, const QString& libraryFolder,
                   Download download, const Classification& classification = {})
{
    LoadTimes times;
    ThumbnailManager manager(environment(cache, libraryFolder, std::move(download), times, classification));

    QElapsedTimer clock;
    const auto ms = [&] { return clock.nsecsElapsed() / 1e6; };
    QObject::connect(&manager, &ThumbnailManager::batchApplied, [&](int start, int end) {
        if (start == 0)
            times.first50Ms = ms();
        if (end == manager.allThumbnails().size())
            times.publishedMs = ms();
    });
    // The main loop ticks every millisecond; a long gap is a frozen interface.
    // On a busy machine a gap also holds time the thread waited for a core,
    // so the thread's own CPU time within each gap is kept as well.
    QTimer ticker;
    ticker.setInterval(1);
    double lastTick = 0;
    double lastCpu = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double t = ms();
        const double cpu = threadCpuMs();
        times.longestPauseMs = std::max(times.longestPauseMs, t - lastTick);
        times.longestBusyMs = std::max(times.longestBusyMs, cpu - lastCpu);
        lastTick = t;
        lastCpu = cpu;
    });
    QEventLoop loop;
    QObject::connect(&manager, &ThumbnailManager::idle, &loop, &QEventLoop::quit);

    clock.start();
    const double startCpu = threadCpuMs();
    ticker.start();
    manager.loadThumbnails(category, ContentType::layouts);
    const double afterCall = ms();
    times.loadCallMs = afterCall;
    times.longestPauseMs = std::max(times.longestPauseMs, afterCall);
    lastTick = afterCall;
    lastCpu = threadCpuMs();
    times.longestBusyMs = std::max(times.longestBusyMs, lastCpu - startCpu);
    if (manager.isBusy())
        loop.exec();
    times.idleMs = ms();
    ticker.stop();
    for (const auto& item : manager.allThumbnails())
        times.loaded += item.hasImage() && !item.hasFailedLoading;
    times.cells = int(manager.allThumbnails().size());
    return times;
}

// Loads the category once with a fresh memory table.
LoadTimes loadOnce(const QString& libraryFolder, Download download, const Classification& classification = {})
{
    ThumbnailCache cache(std::nullopt, [] { return QDateTime::currentDateTimeUtc(); });
    return loadOnce(cache, BenchData::instance().category, libraryFolder, std::move(download), classification);
}

void report(benchmark::State& state, const QList<LoadTimes>& runs, int expectedCells = designCount)
{
    double first = 0, published = 0, idle = 0, pause = 0, busy = 0, requests = 0, call = 0;
    for (const auto& r : runs) {
        first += r.first50Ms;
        published += r.publishedMs;
        idle += r.idleMs;
        pause = std::max(pause, r.longestPauseMs);
        busy = std::max(busy, r.longestBusyMs);
        requests += r.requests;
        call += r.loadCallMs;
        if (r.loaded != expectedCells || r.cells != expectedCells)
            state.SkipWithError("not every thumbnail was loaded");
    }
    const double n = std::max<qsizetype>(1, runs.size());
    state.counters["first50_ms"] = first / n;
    state.counters["all_ms"] = published / n;
    state.counters["idle_ms"] = idle / n;
    state.counters["longest_main_pause_ms"] = pause;
    state.counters["longest_main_busy_ms"] = busy;
    state.counters["requests"] = requests / n;
    state.counters["load_call_ms"] = call / n;
}

void BM_WarmDiskCache(benchmark::State& state)
{
    BenchData& data = BenchData::instance();
    const QString library = data.warmLibrary.path();
    QList<LoadTimes> runs;
    for (auto _ : state) {
        const LoadTimes t = loadOnce(library, neverAsked);
        state.SetIterationTime(t.publishedMs / 1000.0);
        runs.append(t);
    }
    report(state, runs);
}

void BM_ColdCacheFromContentServer(benchmark::State& state)
{
    BenchData& data = BenchData::instance();
    ContentServer server(data.served.path());
    if (!server.listen(0)) {
        state.SkipWithError("the content server could not listen");
        return;
    }
    SOAPService soap;
    soap.setEndpoint(server.endpoint());
    QList<LoadTimes> runs;
    for (auto _ : state) {
        QTemporaryDir coldLibrary;
        const LoadTimes t = loadOnce(coldLibrary.path(), [&soap](const QStringList& paths) {
            return soap.downloadImageDataBatch(SOAPService::catalogueProductID,
                                               QLatin1String(SOAPService::standardProductLine), paths);
        });
        state.SetIterationTime(t.publishedMs / 1000.0);
        runs.append(t);
    }
    soap.shutdown();
    report(state, runs);
}

void BM_UnclassifiedDesigns(benchmark::State& state)
{
    BenchData& data = BenchData::instance();
    const QString library = data.warmLibrary.path();
    QTemporaryDir settingsFolder;
    SettingsStore settings(settingsFolder.filePath(QStringLiteral("bench.conf")));
    QSet<QString> safe;
    QSet<QString> arc;
    int arcCount = 0;
    for (int i = 0; i < designCount; ++i) {
        if (!isUnclassified(i))
            safe.insert(designID(i));
        arcCount += hasArc(i);
    }
    for (int i = 0; i < 5000; ++i)
        (i % 7 == 0 ? arc : safe).insert(QStringLiteral("Other%1").arg(i, 5, 10, QLatin1Char('0')));
    DesignSyncManager::Environment syncEnv;
    syncEnv.settings = &settings;
    DesignSyncManager sync(syncEnv);

    QList<LoadTimes> runs;
    for (auto _ : state) {
        // Nothing learnt by an earlier run.
        sync.designsWithArcText = arc;
        sync.safeDesignIDs = safe;
        sync.saveClassification();
        const LoadTimes t = loadOnce(library, neverAsked, Classification{&sync});
        state.SetIterationTime(t.publishedMs / 1000.0);
        runs.append(t);
    }
    report(state, runs, designCount - arcCount);
}

void BM_LongBrowse(benchmark::State& state)
{
    BenchData& data = BenchData::instance();
    const QString library = data.warmLibrary.path();
    QList<ContentCategory> categories{data.category};
    categories += data.browse;
    for (auto _ : state) {
        ThumbnailCache cache(std::nullopt, [] { return QDateTime::currentDateTimeUtc(); });
        const qint64 before = residentKB();
        QElapsedTimer clock;
        clock.start();
        qint64 peak = 0;
        for (const ContentCategory& category : std::as_const(categories)) {
            const LoadTimes t = loadOnce(cache, category, library, neverAsked);
            if (t.loaded != designCount)
                state.SkipWithError("not every thumbnail was loaded");
            peak = std::max(peak, residentKB() - before);
        }
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        state.counters["grown_after_browse_MB"] = (residentKB() - before) / 1024.0;
        state.counters["image_table_MB"] = cache.imageBytes() / 1048576.0;
        state.counters["peak_grown_MB"] = peak / 1024.0;
    }
}

void waitIdle(ThumbnailManager& manager)
{
    while (manager.isBusy())
        spin();
    spin();
}

// Scrolls the grid from top to bottom a quarter of the view at a time,
// painting each frame; the paint times in milliseconds, and the main
// thread's own CPU time of each paint (a busy machine stretches the first).
QList<double> scrollEndToEnd(ThumbnailGridView& grid, QList<double>* cpuFrames = nullptr)
{
    QList<double> frames;
    QScrollBar* bar = grid.verticalScrollBar();
    bar->setValue(0);
    const int step = std::max(1, grid.viewport()->height() / 4);
    for (int value = 0;; value += step) {
        bar->setValue(std::min(value, bar->maximum()));
        // What the scroll asked of the caches arrives between frames, as it would.
        QApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        const double cpu = threadCpuMs();
        grid.viewport()->repaint();
        frames << clock.nsecsElapsed() / 1e6;
        if (cpuFrames)
            *cpuFrames << threadCpuMs() - cpu;
        if (bar->value() >= bar->maximum())
            break;
    }
    return frames;
}

ThumbnailManager::Environment gridEnvironment(ThumbnailCache& cache, const QString& libraryFolder, LoadTimes& times)
{
    ThumbnailManager::Environment env = environment(cache, libraryFolder, neverAsked, times, {});
    env.decodeImage = &ThumbnailDecoding::decode;
    return env;
}

void BM_GridScroll(benchmark::State& state)
{
    BenchData& data = BenchData::instance();
    ThumbnailCache cache(std::nullopt, [] { return QDateTime::currentDateTimeUtc(); });
    LoadTimes times;
    ThumbnailManager manager(gridEnvironment(cache, data.warmLibrary.path(), times));
    NotificationCenter center;
    ThumbnailGridView grid(manager, ContentType::layouts, ThumbnailGridView::SiteType::unknown, center, {});
    grid.resize(1000, 800);
    grid.show();
    grid.setCategory(data.category);
    waitIdle(manager);
    QList<double> frames;
    QList<double> cpuFrames;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        frames += scrollEndToEnd(grid, &cpuFrames);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
    if (grid.gridModel().rowCount() != designCount)
        state.SkipWithError("not every cell is shown");
    std::sort(frames.begin(), frames.end());
    state.counters["frames"] = double(frames.size());
    state.counters["paint_median_ms"] = frames.isEmpty() ? 0 : frames[frames.size() / 2];
    state.counters["paint_worst_ms"] = frames.isEmpty() ? 0 : frames.last();
    std::sort(cpuFrames.begin(), cpuFrames.end());
    state.counters["paint_cpu_median_ms"] = cpuFrames.isEmpty() ? 0 : cpuFrames[cpuFrames.size() / 2];
    state.counters["paint_cpu_worst_ms"] = cpuFrames.isEmpty() ? 0 : cpuFrames.last();
    state.counters["requests"] = times.requests;
}

void BM_GridLongBrowse(benchmark::State& state)
{
    BenchData& data = BenchData::instance();
    QList<ContentCategory> categories{data.category};
    categories += data.browse;
    for (auto _ : state) {
        const qint64 before = residentKB();
        ThumbnailCache cache(std::nullopt, [] { return QDateTime::currentDateTimeUtc(); });
        LoadTimes times;
        ThumbnailManager manager(gridEnvironment(cache, data.warmLibrary.path(), times));
        NotificationCenter center;
        ThumbnailGridView grid(manager, ContentType::layouts, ThumbnailGridView::SiteType::unknown, center, {});
        grid.resize(1000, 800);
        grid.show();
        QElapsedTimer clock;
        clock.start();
        qint64 peak = 0;
        for (const ContentCategory& category : std::as_const(categories)) {
            grid.setCategory(category);
            waitIdle(manager);
            scrollEndToEnd(grid);
            waitIdle(manager);
            peak = std::max(peak, residentKB() - before);
        }
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        int withImages = 0;
        for (const ThumbnailItem& item : manager.allThumbnails())
            withImages += item.hasImage();
        state.counters["grown_after_browse_MB"] = (residentKB() - before) / 1024.0;
        state.counters["peak_grown_MB"] = peak / 1024.0;
        state.counters["image_table_MB"] = cache.imageBytes() / 1048576.0;
        state.counters["cells_holding_images"] = withImages;
        state.counters["requests"] = times.requests;
    }
}

void BM_GridOpenLargeDesign(benchmark::State& state)
{
    const QByteArray design = *benchdesigns::largeDocument().serialize();
    QTemporaryDir served;
    const QString categoryPath = QStringLiteral("Bench/Large");
    if (!writeBenchFile(served.filePath(QStringLiteral("Layouts/%1/Large.qmrf").arg(categoryPath)), design)
        || !writeBenchFile(served.filePath(QStringLiteral("Layouts/%1/Large.jpg").arg(categoryPath)), thumbnailJPEG(1))) {
        state.SkipWithError("the design could not be served");
        return;
    }
    ContentServer server(served.path());
    if (!server.listen(0)) {
        state.SkipWithError("the content server could not listen");
        return;
    }
    AppServices root;
    SOAPService& soap = root.library().soap();
    soap.setEndpoint(server.endpoint());
    ContentCategory category;
    category.id = QUuid::createUuid();
    category.path = categoryPath;
    ContentFile file;
    file.id = QUuid::createUuid();
    file.name = QStringLiteral("Large.qmrf");
    file.path = file.name;
    category.contentFiles.append(file);

    ThumbnailCache cache(std::nullopt, [] { return QDateTime::currentDateTimeUtc(); });
    ThumbnailManager::Environment managerEnv = ThumbnailDecoding::environment(root.library());
    managerEnv.cache = &cache;
    ThumbnailManager manager(managerEnv);
    std::vector<std::unique_ptr<EditorDocument>> opened;
    std::optional<QString> failure;
    CatalogueOpener::Environment opening;
    opening.libraryFolder = [] { return LibraryLocation::backupFolder(); };
    opening.download = [&soap](const QString& path, SOAPService::ProgressHandler progress) {
        return soap.downloadImageData(0, QLatin1String(SOAPService::standardProductLine), path, std::move(progress));
    };
    opening.workers = &root.library().workers();
    opening.makeDocument = [&root] { return root.makeDocument(); };
    opening.openEditor = [&opened](std::unique_ptr<EditorDocument> document) { opened.push_back(std::move(document)); };
    opening.alert = [&failure](const QString&, const QString& text, const QString& reason) {
        failure = text + QLatin1Char(' ') + reason;
    };
    ThumbnailGridView grid(manager, ContentType::layouts, ThumbnailGridView::SiteType::unknown,
                           root.notificationCenter(), opening);
    grid.resize(600, 400);
    grid.show();
    grid.setCategory(category);
    waitIdle(manager);
    if (grid.gridModel().rowCount() != 1) {
        state.SkipWithError("the cell is not shown");
        return;
    }
    const QString local = *LibraryLocation::backupFolder() + QStringLiteral("/Layouts/%1/Large.qmrf").arg(categoryPath);
    double pause = 0, busy = 0, total = 0;
    for (auto _ : state) {
        QFile::remove(local);
        opened.clear();
        PauseWatch watch;
        QElapsedTimer clock;
        clock.start();
        grid.gridModel().open(0);
        while (opened.empty() && !failure)
            spin();
        total += clock.nsecsElapsed() / 1e6;
        pause = std::max(pause, watch.longest);
        busy = std::max(busy, watch.busiest);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        if (failure) {
            state.SkipWithError(qPrintable(*failure));
            break;
        }
    }
    opened.clear();
    state.counters["design_MB"] = design.size() / 1048576.0;
    state.counters["longest_main_pause_ms"] = pause;
    state.counters["longest_main_busy_ms"] = busy;
    state.counters["open_ms"] = total / std::max<qint64>(1, state.iterations());
    soap.shutdown();
}

void flushDeletes()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        spin(5);
    }
}

void BM_LongSession(benchmark::State& state)
{
    constexpr int documentsOpened = 50;
    constexpr int distinctDocuments = 5;
    BenchData& data = BenchData::instance();
    QList<ContentCategory> categories{data.category};
    categories += data.browse;
    QTemporaryDir folder;
    QStringList paths;
    for (int d = 0; d < distinctDocuments; ++d) {
        // Four panels of 25 sites with two 300 kB pictures: a card as the library has them.
        const auto bytes = benchdesigns::makeDocument(4, 25, 2, 300 * 1000 + d, 16 * 1000).serialize();
        const QString path = folder.filePath(QStringLiteral("card %1.qmrf").arg(d));
        if (!bytes || !writeBenchFile(path, *bytes))
            return state.SkipWithError("the documents could not be written");
        paths << path;
    }
    for (auto _ : state) {
        BenchEditors app(folder.filePath(QStringLiteral("settings.conf")));
        ThumbnailCache cache(std::nullopt, [] { return QDateTime::currentDateTimeUtc(); });
        LoadTimes times;
        ThumbnailManager manager(gridEnvironment(cache, data.warmLibrary.path(), times));
        NotificationCenter center;
        ThumbnailGridView grid(manager, ContentType::layouts, ThumbnailGridView::SiteType::unknown, center, {});
        grid.resize(1000, 800);
        grid.show();
        flushDeletes();
        const qint64 start = residentKB();
        qint64 peak = 0;
        QElapsedTimer clock;
        clock.start();

        for (int i = 0; i < documentsOpened; ++i) {
            QString reason;
            EditorWindowController* window = app.editors.openEditor(paths[i % distinctDocuments], &reason);
            if (!window)
                return state.SkipWithError(qPrintable(QStringLiteral("cannot open a document: ") + reason));
            window->document().settle(true);
            QApplication::processEvents();
            peak = std::max(peak, residentKB() - start);
            window->close();
            flushDeletes();
        }
        if (!app.editors.editorWindows().isEmpty())
            return state.SkipWithError("a document window stayed open");
        const qint64 afterDocuments = residentKB();

        for (const ContentCategory& category : std::as_const(categories)) {
            grid.setCategory(category);
            waitIdle(manager);
            scrollEndToEnd(grid);
            waitIdle(manager);
            peak = std::max(peak, residentKB() - start);
        }
        flushDeletes();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        const qint64 end = residentKB();
        ProcessMemory::returnFreedMemoryNow();
        const qint64 trimmed = residentKB();
        state.counters["start_MB"] = start / 1024.0;
        state.counters["after_documents_above_start_MB"] = (afterDocuments - start) / 1024.0;
        state.counters["end_above_start_MB"] = (end - start) / 1024.0;
        state.counters["end_above_start_trimmed_MB"] = (trimmed - start) / 1024.0;
        state.counters["peak_above_start_MB"] = peak / 1024.0;
        state.counters["image_table_MB"] = cache.imageBytes() / 1048576.0;
    }
}

BENCHMARK(BM_WarmDiskCache)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ColdCacheFromContentServer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_UnclassifiedDesigns)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LongBrowse)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_GridScroll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GridLongBrowse)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_GridOpenLargeDesign)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LongSession)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // Drawing the made-up thumbnails needs fonts, and the grid widgets.
    return runBenchmarksInPrivateHome<QApplication>(argc, argv);
}
