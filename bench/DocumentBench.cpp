// Reading and writing documents: a large design (40 panels, 2,000 sites,
// 30 MB of embedded images, 42.7 MB of file) and a small 4-panel card.
//
// The large cases also time `xmllint --noout` on the same file (best of five
// runs, once per process) and print a summary with our best times beside it:
// reading as a fraction of xmllint, writing as a fraction of reading.
// BM_ReadLarge parses bytes already in memory; BM_ReadLargeFile reads the file
// first, as xmllint does. BM_WriteLarge streams the design into a device that
// only counts the bytes (the writer itself); BM_WriteLargeBytes builds it as
// one QByteArray, as serialize() returns it. Counters: best_ms (best iteration), x_xmllint (that
// as a fraction of xmllint's best), faults (page faults per iteration).
//
// The allocator gives a block as large as the file (BM_WriteLargeBytes's
// output, the buffer BM_ReadLargeFile reads into) fresh pages every time, so those cases
// pay a page fault per 4 kB of it: little on real hardware, 10-40 us each in
// some virtual machines, where it is then most of their time. --keep-memory
// keeps freed memory for the next iteration, which leaves the time
// of the code itself.
//
//   document_bench [--write-large=PATH] [--keep-memory] [benchmark options]
// --write-large writes the large design to PATH (to time other tools on the
// same file); otherwise the large cases write it to a temporary file.
// Listing the cases (--benchmark_list_tests) builds no data.
#include "BenchDesigns.h"
#include "document/QMRFFile.h"
#include "platform/DiagnosticLog.h"
#include "platform/ProcessMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QIODevice>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace {

using namespace benchdesigns;

const QMRFFile& smallDocument()
{
    static const QMRFFile file = makeDocument(4, 4, 1, 20 * 1000, 4 * 1000);
    return file;
}

const QByteArray& bytesOf(const QMRFFile& file)
{
    static QHash<const QMRFFile*, QByteArray> cache;
    auto it = cache.find(&file);
    if (it == cache.end())
        it = cache.insert(&file, *file.serialize());
    return *it;
}

QString requestedLargePath; // --write-large

// The file holding the large design: the requested one, else a temporary one.
const QString& largeFilePath()
{
    static const QString path = [] {
        if (!requestedLargePath.isEmpty())
            return requestedLargePath;
        static QTemporaryFile temporary;
        if (!temporary.open() || temporary.write(bytesOf(largeDocument())) < 0 || !temporary.flush()) {
            std::fprintf(stderr, "cannot write a temporary file for the large design\n");
            return QString();
        }
        return temporary.fileName();
    }();
    return path;
}

// Best wall time of `xmllint --noout` on the large file, in ms; none when
// xmllint is missing or fails.
std::optional<double> xmllintMilliseconds()
{
    static const std::optional<double> best = []() -> std::optional<double> {
        const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
        const QString& path = largeFilePath();
        if (xmllint.isEmpty() || path.isEmpty())
            return std::nullopt;
        std::optional<double> best;
        for (int run = 0; run < 5; ++run) {
            QProcess process;
            process.setStandardOutputFile(QProcess::nullDevice());
            QElapsedTimer timer;
            timer.start();
            process.start(xmllint, {QStringLiteral("--noout"), path});
            if (!process.waitForFinished(120'000) || process.exitStatus() != QProcess::NormalExit
                || process.exitCode() != 0) {
                std::fprintf(stderr, "xmllint failed on %s: %s\n", qPrintable(path),
                             process.readAllStandardError().constData());
                return std::nullopt;
            }
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            best = best ? std::min(*best, ms) : ms;
        }
        return best;
    }();
    return best;
}

long pageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// Best iteration of each large case, for the summary.
std::map<std::string, double>& bestTimes()
{
    static std::map<std::string, double> times;
    return times;
}

// Runs `body` once per iteration, timing each; records the best one.
template <typename Body>
void timed(benchmark::State& state, const char* name, Body body)
{
    double best = 0.0;
    const long faultsBefore = pageFaults();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        body();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        best = best == 0.0 ? ms : std::min(best, ms);
    }
    const double iterations = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["faults"] = double(pageFaults() - faultsBefore) / iterations;
    state.counters["best_ms"] = best;
    if (name) {
        auto [it, inserted] = bestTimes().emplace(name, best);
        if (!inserted)
            it->second = std::min(it->second, best);
        if (const auto xmllint = xmllintMilliseconds())
            state.counters["x_xmllint"] = best / *xmllint;
    }
}

// Counts the bytes written and keeps none: timing the writer, not the page
// cache or a block as large as the file.
class DiscardingDevice : public QIODevice {
public:
    DiscardingDevice() { open(QIODevice::WriteOnly); }
    qint64 count = 0;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 length) override
    {
        count += length;
        return length;
    }
};

// The streaming writer, into a device that discards.
void stream(benchmark::State& state, const QMRFFile& file, const char* name)
{
    qint64 bytes = 0;
    timed(state, name, [&] {
        DiscardingDevice sink;
        if (!file.serialize(sink))
            state.SkipWithError("serialize failed");
        bytes += sink.count;
    });
    state.SetBytesProcessed(bytes);
}

// The whole file as one QByteArray.
void write(benchmark::State& state, const QMRFFile& file, const char* name)
{
    qint64 bytes = 0;
    timed(state, name, [&] {
        const auto result = file.serialize();
        if (!result)
            state.SkipWithError("serialize failed");
        else
            bytes += result->size();
        benchmark::DoNotOptimize(result);
    });
    state.SetBytesProcessed(bytes);
}

void read(benchmark::State& state, const QByteArray& input, const char* name)
{
    timed(state, name, [&] {
        auto result = QMRFFile::parse(input);
        if (!result)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(result);
    });
    state.SetBytesProcessed(state.iterations() * input.size());
    state.counters["file_MB"] = double(input.size()) / 1e6;
}

void BM_WriteLarge(benchmark::State& state)
{
    stream(state, largeDocument(), "write");
}

void BM_WriteLargeBytes(benchmark::State& state)
{
    write(state, largeDocument(), "write bytes");
}

void BM_ReadLarge(benchmark::State& state)
{
    read(state, bytesOf(largeDocument()), "read");
}

void BM_ReadLargeFile(benchmark::State& state)
{
    const QString& path = largeFilePath();
    qint64 bytes = 0;
    timed(state, "read file", [&] {
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly)) {
            state.SkipWithError("cannot open the large file");
            return;
        }
        const QByteArray input = in.readAll();
        bytes += input.size();
        auto result = QMRFFile::parse(input);
        if (!result)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(result);
    });
    state.SetBytesProcessed(bytes);
}

void BM_WriteSmall(benchmark::State& state) { write(state, smallDocument(), nullptr); }
void BM_ReadSmall(benchmark::State& state) { read(state, bytesOf(smallDocument()), nullptr); }

BENCHMARK(BM_WriteLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteLargeBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLargeFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteSmall)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadSmall)->Unit(benchmark::kMicrosecond);

void printSummary()
{
    const auto& times = bestTimes();
    if (times.empty())
        return;
    const std::optional<double> xmllint = xmllintMilliseconds();
    std::printf("\nLarge design, best times:\n");
    if (xmllint)
        std::printf("  xmllint --noout   %8.1f ms\n", *xmllint);
    else
        std::printf("  xmllint --noout   (not available)\n");
    const auto read = times.find("read");
    for (const char* name : {"read", "read file", "write", "write bytes"}) {
        const auto it = times.find(name);
        if (it == times.end())
            continue;
        std::printf("  %-17s %8.1f ms", name, it->second);
        if (xmllint)
            std::printf("   %.2f x xmllint", it->second / *xmllint);
        if (std::strncmp(name, "write", 5) == 0 && read != times.end())
            std::printf("   %.2f x read", it->second / read->second);
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The reader's diagnostic lines stay out of the figures (QT_LOGGING_RULES can bring them back).
    DiagnosticLog::silenceByDefault();

    bool keepMemory = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--write-large=", 14) == 0)
            requestedLargePath = QString::fromLocal8Bit(argv[i] + 14);
        else if (std::strcmp(argv[i], "--keep-memory") == 0)
            keepMemory = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;

    std::optional<ProcessMemory::KeepFreedMemory> keptMemory;
    if (keepMemory) {
        keptMemory.emplace();
#ifdef __GLIBC__
        // The C library's allocator, where jemalloc is not linked, would still
        // map blocks as large as the file afresh.
        mallopt(M_MMAP_THRESHOLD, 256 << 20);
#endif
    }

    if (!requestedLargePath.isEmpty()) {
        QFile out(requestedLargePath);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytesOf(largeDocument())) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(requestedLargePath));
            return 1;
        }
        std::fprintf(stderr, "wrote %lld bytes to %s\n", static_cast<long long>(out.size()),
                     qPrintable(requestedLargePath));
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
}
