// First-run design synchronisation against the local content server, beside
// the plain transfer of the same requests.
//
// Peak memory is per process: run one size at a time to compare them
// (--benchmark_filter=BM_FirstRunSync/5000).
//
// BM_FirstRunSync/N: downloads, writes, classifies and indexes N designs from
// an empty library folder, through the real web service client, library
// folder writer and settings. Before each run, curl posts the same batch
// requests to the same server (three at a time, answers thrown away, once
// more beforehand to warm up): the plain transfer the synchronisation cannot
// beat. Curl writes nothing to the disk, while the synchronisation writes
// every design and makes it durable: so before each run the same designs are
// also written through the synchronisation's own file writer, on as many
// threads, and made durable (write_ms). Counters: curl_ms, the run's time as
// a ratio to it (ratio) and to curl and the writing together
// (ratio_with_write), the download stage's to curl (download_ratio), the
// process's CPU time per run (cpu_s, all threads), the peak resident memory
// above the level before the run and what is still resident above it at the
// end (end_above_base_MB; the id sets, search texts and record of downloads
// grow with the catalogue), and the designs' own sum.
//
// Listing the cases (--benchmark_list_tests) makes no data; each size's
// catalogue is made when its case first runs.
//
//   build/bench/sync_bench --benchmark_filter=. [--benchmark_repetitions=3]
#include "PrivateHome.h"
#include "ProcessMemory.h"
#include "SampleCatalogue.h"

#include "library/BackupService.h"
#include "library/DesignSyncManager.h"
#include "library/LibraryClearer.h"
#include "library/LibraryFiles.h"
#include "library/LibraryLocation.h"
#include "library/LibraryServices.h"
#include "library/SOAPService.h"
#include "platform/DiagnosticLog.h"
#include "platform/NotificationCenter.h"
#include "platform/ProcessMemory.h"
#include "platform/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <atomic>
#include <map>
#include <optional>
#include <memory>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int payloadBytes = 4096;

QTemporaryDir& workFolder()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/sync-bench-XXXXXX"));
    return dir;
}

// The content server runs as a process of its own, so the memory measured
// here is the synchronisation's alone.
struct Served {
    QString root;
    SampleCatalogue::Catalogue catalogue;
    std::unique_ptr<QProcess> server;
    QString endpoint;
    // The designs as the server holds them: library path, bytes.
    QList<QPair<QString, QByteArray>> files;

    ~Served()
    {
        if (server) {
            server->kill();
            server->waitForFinished();
        }
    }
};

// One served catalogue per size, made once.
Served& served(int designs)
{
    static std::map<int, std::unique_ptr<Served>> cache;
    auto& slot = cache[designs];
    if (!slot) {
        slot = std::make_unique<Served>();
        slot->root = workFolder().filePath(QStringLiteral("served-%1").arg(designs));
        SampleCatalogue::Options options;
        options.designs = designs;
        options.payloadBytes = payloadBytes;
        options.requiredFiles = false;
        slot->catalogue = SampleCatalogue::write(slot->root, options);
        for (const DesignReference& design : slot->catalogue.designs) {
            const QString relative = QStringLiteral("Layouts/") + design.path;
            QFile in(slot->root + u'/' + relative);
            if (in.open(QIODevice::ReadOnly))
                slot->files.append({relative, in.readAll()});
        }
        // A free port, then the server on it with its request log thrown away.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const QString port = QString::number(probe.serverPort());
        probe.close();
        slot->server = std::make_unique<QProcess>();
        slot->server->setStandardOutputFile(QProcess::nullDevice());
        slot->server->start(QStringLiteral(QUILLORY_BINARY_DIR "/tools/content-server/content-server"),
                            {QStringLiteral("--root"), slot->root, QStringLiteral("--port"), port});
        for (int tries = 0; tries < 100; ++tries) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port.toUShort());
            if (socket.waitForConnected(100)) {
                slot->endpoint = QStringLiteral("http://127.0.0.1:%1/ESDWebservice.asmx").arg(port);
                break;
            }
            QThread::msleep(50);
        }
    }
    return *slot;
}

// CPU time of this process so far, all threads, in seconds.
double processCPUSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// curl's arguments for the batch requests the synchronisation sends for
// `content` (batches of 500 paths, three at a time); the request bodies are
// written beside the served catalogue.
std::optional<QStringList> curlArguments(Served& content, int n)
{
    QStringList args{QStringLiteral("-s"), QStringLiteral("-Z"), QStringLiteral("--parallel-max"), QStringLiteral("3")};
    const QList<DesignReference>& designs = content.catalogue.designs;
    for (int s = 0, batch = 0; s < designs.size(); s += DesignSyncManager::batchSize, ++batch) {
        QStringList paths;
        for (int i = s; i < std::min<int>(int(designs.size()), s + DesignSyncManager::batchSize); ++i)
            paths << QStringLiteral("Layouts/") + designs[i].path;
        const QString file = workFolder().filePath(QStringLiteral("request-%1-%2.xml").arg(n).arg(batch));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            return std::nullopt;
        out.write(SOAPService::downloadImageDataBatchEnvelope(0, QLatin1String(SOAPService::standardProductLine), paths));
        out.close();
        if (batch > 0)
            args << QStringLiteral("--next");
        args << QStringLiteral("-H") << QStringLiteral("Content-Type: text/xml; charset=utf-8") << QStringLiteral("-H")
             << QStringLiteral("SOAPAction: ") + QLatin1String(SOAPService::namespaceURI)
                    + QStringLiteral("DownloadImageDataMAC2")
             << QStringLiteral("--data-binary") << u'@' + file << QStringLiteral("-o") << QStringLiteral("/dev/null")
             << content.endpoint;
    }
    return args;
}

// Seconds curl takes for the requests, or none when it fails.
std::optional<double> runCurl(const QStringList& args)
{
    QElapsedTimer clock;
    clock.start();
    QProcess curl;
    curl.start(QStringLiteral("curl"), args);
    if (!curl.waitForFinished(600000) || curl.exitStatus() != QProcess::NormalExit || curl.exitCode() != 0)
        return std::nullopt;
    return double(clock.nsecsElapsed()) / 1e9;
}

// Writes out what the setup left waiting for the disk (the served
// catalogue, the library removed before each run): making its own files
// durable, the synchronisation would otherwise flush those too, a cost of
// the benchmark and not of the application.
void flushDisk(const QString& path)
{
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::syncfs(fd);
    ::close(fd);
}

// Seconds to write `files` below `folder` and make them durable, through the
// synchronisation's own writer and on as many threads: what the disk adds to
// the plain transfer, which writes nothing. None when a write fails.
std::optional<double> writeAndSync(const QString& folder, const QList<QPair<QString, QByteArray>>& files, int threads)
{
    QDir(folder).removeRecursively();
    if (!QDir().mkpath(folder))
        return std::nullopt;
    flushDisk(folder);
    QElapsedTimer clock;
    clock.start();
    LibraryFiles::Writer writer(folder);
    std::atomic<bool> failed = false;
    QThreadPool pool;
    pool.setMaxThreadCount(threads);
    const qsizetype per = (files.size() + threads - 1) / threads;
    for (qsizetype s = 0; s < files.size(); s += per) {
        pool.start([&, s] {
            for (qsizetype i = s; i < std::min(files.size(), s + per); ++i) {
                if (writer.write(files[i].first, files[i].second))
                    failed = true;
            }
        });
    }
    pool.waitForDone();
    if (writer.sync())
        failed = true;
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    QDir(folder).removeRecursively();
    if (failed)
        return std::nullopt;
    return seconds;
}

// The library root of the run, made in main.
LibraryServices* benchRoot = nullptr;

void BM_FirstRunSync(benchmark::State& state)
{
    const int n = int(state.range(0));
    Served& content = served(n);
    if (content.endpoint.isEmpty())
        return state.SkipWithError("the content server did not start");
    const auto curlArgs = curlArguments(content, n);
    if (!curlArgs)
        return state.SkipWithError("cannot write the requests for curl");
    if (!runCurl(*curlArgs)) // warms up the server, its files and curl
        return state.SkipWithError("curl failed");
    LibraryServices& services = *benchRoot;
    services.soap().setEndpoint(content.endpoint);
    const QString library = *BackupService::backupFolderURL();
    const QString settingsFile = workFolder().filePath(QStringLiteral("settings.conf"));

    double syncSeconds = 0;
    double downloadSeconds = 0;
    double curlSeconds = 0;
    double writeSeconds = 0;
    double cpuSeconds = 0;
    qint64 peakAboveKB = 0;
    qint64 endAboveKB = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto curl = runCurl(*curlArgs);
        if (!curl)
            return state.SkipWithError("curl failed");
        curlSeconds += *curl;
        const auto write = writeAndSync(workFolder().filePath(QStringLiteral("plain-write")), content.files,
                                        DesignSyncManager::Environment().writeThreads);
        if (!write)
            return state.SkipWithError("the plain writing failed");
        writeSeconds += *write;
        LibraryClearer::removeTree(library, nullptr);
        QFile::remove(settingsFile);
        flushDisk(library);
        SettingsStore settings(settingsFile);
        bool completed = false;
        DesignSyncManager::Environment env = services.designSyncEnvironment();
        env.settings = &settings;
        env.applySearchTexts = [](const DesignSyncManager::SearchTextMap&) {};
        env.requireInitialDesignSync = [] { return true; };
        env.filterOutArcDesigns = [] { return true; };
        env.hasCompletedInitialDesignSync = [&] { return completed; };
        env.setHasCompletedInitialDesignSync = [&](bool v) { completed = v; };
        auto manager = std::make_unique<DesignSyncManager>(env);
        QEventLoop loop;
        QObject context;
        services.notificationCenter().addObserver(
            QLatin1String(DesignSyncManager::completedNotificationName), &context, [&](const Notification&) {
                QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
            });
        QElapsedTimer clock;
        qint64 downloadEnd = 0;
        QObject::connect(manager.get(), &DesignSyncManager::downloadProgressChanged, &context, [&](double p) {
            if (p >= 1.0 && manager->isSyncing())
                downloadEnd = clock.nsecsElapsed();
        });
        QCoreApplication::processEvents();
        const qint64 baseKB = statusKB("VmRSS:");
        resetPeak();
        const double cpuBefore = processCPUSeconds();
        state.ResumeTiming();

        clock.start();
        manager->beginInitialSyncIfNeeded(content.catalogue.designs);
        loop.exec();
        QCoreApplication::processEvents(); // the map file is written on the next turn
        const qint64 syncEnd = clock.nsecsElapsed();

        state.PauseTiming();
        cpuSeconds += processCPUSeconds() - cpuBefore;
        syncSeconds += double(syncEnd) / 1e9;
        downloadSeconds += double(downloadEnd) / 1e9;
        peakAboveKB = std::max(peakAboveKB, statusKB("VmHWM:") - baseKB);
        endAboveKB = std::max(endAboveKB, statusKB("VmRSS:") - baseKB);
        if (!completed || manager->designsWithArcText != content.catalogue.arcTextDesignIDs)
            state.SkipWithError("the synchronisation did not complete correctly");
        manager.reset();
        state.ResumeTiming();
    }
    const double runs = double(state.iterations());
    state.counters["designs"] = n;
    state.counters["curl_ms"] = curlSeconds / runs * 1000.0;
    state.counters["ratio"] = syncSeconds / curlSeconds;
    state.counters["download_ratio"] = downloadSeconds / curlSeconds;
    state.counters["write_ms"] = writeSeconds / runs * 1000.0;
    state.counters["ratio_with_write"] = syncSeconds / (curlSeconds + writeSeconds);
    state.counters["download_s"] = downloadSeconds / runs;
    state.counters["cpu_s"] = cpuSeconds / runs;
    state.counters["peak_above_base_MB"] = double(peakAboveKB) / 1024.0;
    state.counters["end_above_base_MB"] = double(endAboveKB) / 1024.0;
    state.counters["designs_MB"] = double(content.catalogue.designBytes) / (1024.0 * 1024.0);
    state.SetBytesProcessed(state.iterations() * content.catalogue.designBytes);
}

BENCHMARK(BM_FirstRunSync)->Arg(1000)->Arg(2000)->Arg(3000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // A private home: the library folder and settings of the benchmark only.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/sync-bench-home-XXXXXX"));
    usePrivateHome(home);
    // The allocator as the application's root sets it.
    ProcessMemory::returnLargeBlocksToTheSystem();
    QCoreApplication app(argc, argv);
    // The diagnostic lines as the application leaves them: off.
    DiagnosticLog::silenceByDefault();
    QCoreApplication::setOrganizationName(QStringLiteral("com.tallowby.tqy2025mac"));
    NotificationCenter center;
    LibraryServices services(SettingsStore::standard(), center);
    benchRoot = &services;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
