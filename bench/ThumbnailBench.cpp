// Thumbnail grid of one category of 2,000 designs, as a browser shows it:
// time until the first 50 images are decoded and published, until all are,
// and until the disk-cache writes are done; with a warm disk cache, and from
// the in-process content server with a cold one. The longest pause of the
// main loop while loading is reported too: the grid must stay responsive.
#include "ContentServer.h"
#include "library/ContentCategory.h"
#include "library/SOAPService.h"
#include "library/ThumbnailCache.h"
#include "library/ThumbnailManager.h"

#include <QBuffer>
#include <QGuiApplication>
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
const QString categoryPath = QStringLiteral("Bench/Everyday");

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

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The served content and a warm library folder, made once for the program.
struct BenchData {
    QTemporaryDir served;
    QTemporaryDir warmLibrary;
    ContentCategory category;
    qint64 thumbnailBytes = 0;

    BenchData()
    {
        category.id = QUuid::createUuid();
        category.name = QStringLiteral("Everyday");
        category.path = categoryPath;
        for (int i = 0; i < designCount; ++i) {
            ContentFile file;
            file.id = QUuid::createUuid();
            file.name = QStringLiteral("Design%1.qmrf").arg(i, 4, 10, QLatin1Char('0'));
            file.path = file.name;
            category.contentFiles.append(file);
            const QByteArray jpeg = thumbnailJPEG(i);
            thumbnailBytes += jpeg.size();
            const QString key = QStringLiteral("Layouts/%1/Design%2.jpg").arg(categoryPath).arg(i, 4, 10, QLatin1Char('0'));
            writeFile(served.filePath(key), jpeg);
            writeFile(warmLibrary.filePath(QStringLiteral("Thumbnails/") + key), jpeg);
        }
    }

    static BenchData& instance()
    {
        static BenchData data;
        return data;
    }
};

struct LoadTimes {
    double first50Ms = -1;
    double publishedMs = -1;
    double idleMs = -1;
    double longestPauseMs = 0;
    int loaded = 0;
    int requests = 0;
};

// Loads the category once with a fresh memory table and measures it.
LoadTimes loadOnce(const QString& libraryFolder, std::function<QFuture<QList<SOAPService::BatchEntry>>(const QStringList&)> download)
{
    BenchData& data = BenchData::instance();
    ThumbnailCache cache(std::nullopt, [] { return QDateTime::currentDateTimeUtc(); });
    LoadTimes times;
    ThumbnailManager::Environment env;
    env.cache = &cache;
    env.libraryFolder = [libraryFolder] { return std::optional<QString>(libraryFolder); };
    env.downloadBatch = [&times, download](const QStringList& paths) {
        ++times.requests;
        return download(paths);
    };
    env.filterOutArcDesigns = [] { return false; };
    env.decodeImage = [](const QByteArray& bytes) { return QImage::fromData(bytes); };
    ThumbnailManager manager(env);

    QElapsedTimer clock;
    const auto ms = [&] { return clock.nsecsElapsed() / 1e6; };
    QObject::connect(&manager, &ThumbnailManager::batchApplied, [&](int start, int end) {
        if (start == 0)
            times.first50Ms = ms();
        if (end == designCount)
            times.publishedMs = ms();
    });
    // The main loop ticks every millisecond; a long gap is a frozen interface.
    QTimer ticker;
    ticker.setInterval(1);
    double lastTick = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double t = ms();
        times.longestPauseMs = std::max(times.longestPauseMs, t - lastTick);
        lastTick = t;
    });
    QEventLoop loop;
    QObject::connect(&manager, &ThumbnailManager::idle, &loop, &QEventLoop::quit);

    clock.start();
    ticker.start();
    manager.loadThumbnails(data.category, ContentType::layouts);
    const double afterCall = ms();
    times.longestPauseMs = std::max(times.longestPauseMs, afterCall);
    lastTick = afterCall;
    if (manager.isBusy())
        loop.exec();
    times.idleMs = ms();
    ticker.stop();
    for (const auto& item : manager.allThumbnails())
        times.loaded += item.hasImage() && !item.hasFailedLoading;
    return times;
}

void report(benchmark::State& state, const QList<LoadTimes>& runs)
{
    double first = 0, published = 0, idle = 0, pause = 0, requests = 0;
    for (const auto& r : runs) {
        first += r.first50Ms;
        published += r.publishedMs;
        idle += r.idleMs;
        pause = std::max(pause, r.longestPauseMs);
        requests += r.requests;
        if (r.loaded != designCount)
            state.SkipWithError("not every thumbnail was loaded");
    }
    const double n = std::max<qsizetype>(1, runs.size());
    state.counters["first50_ms"] = first / n;
    state.counters["all_ms"] = published / n;
    state.counters["idle_ms"] = idle / n;
    state.counters["longest_main_pause_ms"] = pause;
    state.counters["requests"] = requests / n;
}

void BM_WarmDiskCache(benchmark::State& state)
{
    BenchData& data = BenchData::instance();
    const QString library = data.warmLibrary.path();
    QList<LoadTimes> runs;
    for (auto _ : state) {
        const LoadTimes t = loadOnce(library, [](const QStringList&) {
            return QFuture<QList<SOAPService::BatchEntry>>(); // never asked with a warm cache
        });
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

BENCHMARK(BM_WarmDiskCache)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ColdCacheFromContentServer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    // Never touch the real home: every per-user folder is private to this run.
    QTemporaryDir home;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString dir = home.filePath(QString::fromLatin1(name).toLower());
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(name, dir.toUtf8());
    }
    // Drawing the made-up thumbnails needs fonts, hence a (headless) GUI application.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    std::printf("Preparing %d thumbnails...\n", designCount);
    std::printf("%lld bytes of JPEG thumbnails\n", static_cast<long long>(BenchData::instance().thumbnailBytes));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
