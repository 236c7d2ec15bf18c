// The graphics picker's Computer source over a folder of 40 photos of
// 4000 × 3000: the time from the listing's start until the grid is filled,
// the longest pause of the main loop meanwhile (goal: none over 50 ms) and the
// peak resident memory above the start (goal: under 100 MB).
//
// Counters: longest_main_pause_ms (gaps between the ticks of a 1 ms timer,
// which on a busy machine also hold time the thread waited for a core),
// longest_main_busy_ms (the main thread's own CPU time within a gap),
// peak_above_start_mb, cells.
#include "MainLoop.h"
#include "PrivateHome.h"
#include "ProcessMemory.h"

#include "browsers/picker/ComputerSourceView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

constexpr int photoCount = 40;

// A photo-like JPEG (gradients, not one flat colour, so it encodes and
// decodes at a realistic cost), written once and copied.
void makeFolder(const QString& folder)
{
    QImage photo(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x)
            line[x] = qRgb((x * 7 + y) & 255, (y * 3) & 255, ((x ^ y) * 5) & 255);
    }
    const QString first = QDir(folder).filePath(QStringLiteral("photo-00.jpg"));
    photo.save(first, "JPEG", 90);
    for (int i = 1; i < photoCount; ++i)
        QFile::copy(first, QDir(folder).filePath(QStringLiteral("photo-%1.jpg").arg(i, 2, 10, QLatin1Char('0'))));
}

void BM_ComputerGridOf40LargePhotos(benchmark::State& state)
{
    QTemporaryDir folder;
    makeFolder(folder.path());
    double longest = 0;
    double busy = 0;
    double peakAboveStart = 0;
    qsizetype cells = 0;
    for (auto _ : state) {
        PickerFolderSourceView::Environment env;
        env.folder = folder.path();
        ComputerSourceView view(env);
        view.resize(800, 900);
        view.show();
        QCoreApplication::processEvents();
        resetPeak();
        const qint64 startKB = statusKB("VmRSS:");

        bool filled = false;
        QObject::connect(&view, &PickerFolderSourceView::listingApplied, [&] { filled = true; });
        PauseWatch watch;
        view.reload();
        filled = QTest::qWaitFor([&] { return filled; }, 120000);
        // The grid's first paint belongs to the filling.
        view.repaint();
        const double elapsed = watch.clock.nsecsElapsed() / 1e6;
        const double runLongest = std::max(watch.longest, elapsed - watch.last);
        const double runBusy = watch.busiest;
        watch.ticker.stop();

        state.SetIterationTime(elapsed / 1e3);
        longest = std::max(longest, runLongest);
        busy = std::max(busy, runBusy);
        peakAboveStart = std::max(peakAboveStart, (statusKB("VmHWM:") - startKB) / 1024.0);
        cells = view.shownPaths().size();
        if (!filled || cells != photoCount)
            state.SkipWithError("the grid was not filled");
    }
    state.counters["longest_main_pause_ms"] = longest;
    state.counters["longest_main_busy_ms"] = busy;
    state.counters["peak_above_start_mb"] = peakAboveStart;
    state.counters["cells"] = double(cells);
}

BENCHMARK(BM_ComputerGridOf40LargePhotos)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarksInPrivateHome<QApplication>(argc, argv);
}
