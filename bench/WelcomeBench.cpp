// The welcome window while a first run synchronises 2,000 designs from the
// in-process content server: the longest pause of the main loop (goal: under
// 50 ms) and how often the two stage rows are redrawn per second. Then a
// progress window advanced 10,000 times from a worker: how often it redraws.
#include "ContentServer.h"
#include "MainLoop.h"
#include "PrivateHome.h"
#include "SampleCatalogue.h"
#include "app/AppInitializationService.h"
#include "app/AppServices.h"
#include "app/ContentView.h"
#include "app/LibraryStartup.h"
#include "app/StageProgressRow.h"
#include "app/WelcomeWindow.h"
#include "library/BackupService.h"
#include "library/DesignSyncManager.h"
#include "library/LibraryServices.h"
#include "library/SOAPService.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsStore.h"
#include "platform/WorkProgress.h"
#include "printing/ProgressWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

constexpr int designCount = 2000;

// Counts the paint events of the widgets it watches.
class PaintCounter : public QObject {
public:
    // A running total over all the widgets the filter is installed on; the benchmark takes a
    // snapshot at the start of the sync and subtracts it, so nothing has to reset it.
    int paints = 0;

protected:
    // Returning false lets the event go on to the widget, so counting does not change what is
    // drawn. Each watched widget adds its own paints: a row repainted together with two of its
    // children counts three.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// The catalogue and its server are built once, outside the measured loop. Each iteration then
// builds the services and the window afresh, runs the main loop until the sync is over and reports
// what the ticker and the paint counter saw.
void BM_WelcomeWindowDuringFirstRunSync(benchmark::State& state)
{
    QTemporaryDir served;
    SampleCatalogue::Options options;
    options.designs = designCount;
    options.payloadBytes = 2048;
    SampleCatalogue::write(served.path(), options);
    ContentServer server(served.path());
    server.listen(0);

    for (auto _ : state) {
        // Designs left by an earlier run would turn this into something other than a first run.
        QDir(*BackupService::backupFolderURL()).removeRecursively();
        QTemporaryDir folder;
        // The settings and the notification center are declared before the services that get
        // pointers to them, so they are destroyed after them.
        SettingsStore settings(folder.filePath(QStringLiteral("settings.ini")));
        NotificationCenter center;
        AppServices::Options rootOptions;
        rootOptions.center = &center;
        rootOptions.settings = &settings;
        rootOptions.startFonts = false;
        AppServices root(std::move(rootOptions));
        LibraryServices& library = root.library();
        // The endpoint has to be set before startLibraryTask below, which sets the work going.
        library.soap().setEndpoint(server.endpoint());
        AppInitializationService initializer(AppInitializationService::environmentOf(library));

        auto* window = new WelcomeWindow;
        auto* view = new ContentView({});
        view->follow(library.backup(), initializer, library.designSync());
        window->setContent(view);
        window->show();
        PaintCounter rows;
        for (StageProgressRow* row : {view->downloadRow(), view->classifyRow()}) {
            row->installEventFilter(&rows);
            // A child widget receives its own paint events, which a filter on the row would not
            // see. findChildren searches all levels, but a child created later is not watched.
            for (QWidget* child : row->findChildren<QWidget*>())
                child->installEventFilter(&rows);
        }

        QElapsedTimer clock;
        const auto ms = [&] { return clock.nsecsElapsed() / 1e6; };
        double longestPause = 0, longestBusy = 0, lastTick = 0, lastCpu = threadCpuMs();
        double syncStarted = -1, syncEnded = -1;
        QTimer ticker;
        ticker.setInterval(1);
        // With a tick due every millisecond, the gap between two ticks is how long the main loop
        // was held up: a slot that runs for 30 ms shows as a gap of about 30 ms. The processor
        // time beside it tells work on this thread from mere waiting.
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const double t = ms(), cpu = threadCpuMs();
            longestPause = std::max(longestPause, t - lastTick);
            longestBusy = std::max(longestBusy, cpu - lastCpu);
            lastTick = t;
            lastCpu = cpu;
        });
        QEventLoop loop;
        int rowPaintsAtStart = 0;
        QObject::connect(&library.designSync(), &DesignSyncManager::isSyncingChanged, &loop, [&](bool syncing) {
            if (syncing) {
                syncStarted = ms();
                rowPaintsAtStart = rows.paints;
            } else {
                syncEnded = ms();
                // The last redraw of the overlay going away.
                QTimer::singleShot(100, &loop, &QEventLoop::quit);
            }
        });
        // Gives up after ten minutes, so a sync that does not end cannot hang the benchmark.
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        // The clock starts before the ticker because lastTick begins at 0, which makes the first
        // gap count from here.
        clock.start();
        ticker.start();
        QFuture<bool> task = startLibraryTask(library, &loop);
        loop.exec();
        ticker.stop();

        // If no sync was reported both times are still -1, and the difference of 0 becomes 0.001,
        // which keeps the division below defined.
        const double seconds = std::max(1e-3, (syncEnded - syncStarted) / 1000.0);
        state.counters["sync_s"] = seconds;
        state.counters["longest_main_pause_ms"] = longestPause;
        state.counters["longest_main_busy_ms"] = longestBusy;
        state.counters["row_redraws_per_s"] = (rows.paints - rowPaintsAtStart) / seconds;
        state.counters["row_redraws"] = rows.paints - rowPaintsAtStart;
        state.counters["designs"] = library.designSync().downloadTotal();
        // result() would block on an unfinished future, so isFinished() is asked first.
        state.counters["files_present"] = task.isFinished() && task.result();
        // Deleted while the services that the view follows still exist; they go at the end of this
        // iteration.
        delete window;
    }
}
// One iteration is a whole sync. Real time is used because the main thread spends much of it
// waiting.
BENCHMARK(BM_WelcomeWindowDuringFirstRunSync)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_ProgressWindowAdvancedFromAWorker(benchmark::State& state)
{
    constexpr int advances = 10000;
    for (auto _ : state) {
        WorkProgress progress(advances);
        ProgressWindow window(&progress, QStringLiteral("Preparing Pages..."));
        window.show();
        QFuture<void> work = QtConcurrent::run([&progress] {
            for (int i = 0; i < advances; ++i)
                progress.advance();
        });
        int turns = 0;
        // The main thread keeps handling events instead of waiting for the future, since the
        // window can redraw only from here.
        while (!work.isFinished()) {
            QCoreApplication::processEvents();
            ++turns;
        }
        // Handles what the worker posted between the last pass and its end; this is the extra turn
        // in turns + 1.
        QCoreApplication::processEvents();
        state.counters["redraws"] = window.redrawCount();
        state.counters["loop_turns"] = turns + 1;
        state.counters["advances"] = advances;
        window.finish();
    }
}
BENCHMARK(BM_ProgressWindowAdvancedFromAWorker)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarksInPrivateHome<QApplication>(argc, argv);
}
