// The longest pause of the main loop while the document controller works in
// the background on the large design (40 panels, 2,000 sites, 42.7 MB of
// file; see BenchDesigns.h): a timer ticks every millisecond on the main
// thread and the longest gap between two ticks is kept, with the main
// thread's own CPU time within a gap (the rest is waiting for a core on a
// busy machine). The interface stays fluid while it is under one frame (16 ms).
//
// BM_SaveInBackground: saveInBackground of the design, from the call until
// its callback; the pages drawn for the stored thumbnails, the serialising
// and the write all happen on the saver's thread. Counters: the longest
// pause, the call's own time on the main thread, and the whole save.
// BM_SynchronousSave: save() of the same design, the path qmrf-tool takes;
// the whole save is one pause, shown for comparison.
// BM_ThumbnailsAfterQuickEdits: 50 moveSite edits in a loop over ten pages,
// then the page thumbnails drawn again (by renderPageImage, as the editor
// does) until they are all stored. Counters: the longest pause (the loop of
// edits included), the loop's own time, the drawings taken per page, and
// the time one page takes to draw (what each edit once froze the loop for).
//
// The design is made and written when a case first runs, so listing the
// cases (--benchmark_list_tests) is quick.
#include "BenchDesigns.h"
#include "MainLoop.h"
#include "PrivateHome.h"
#include "canvas/PageImageRenderer.h"
#include "editing/EditingServices.h"
#include "editing/EditorWrapper.h"
#include "editing/QMRFFileHandler.h"
#include "editing/SiteSelectionManager.h"
#include "library/SiteArtwork.h"
#include "platform/DiagnosticLog.h"
#include "platform/NotificationCenter.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QUndoStack>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

using namespace benchdesigns;

// The large design written once into a folder of its own.
const QString& largeDesignFile()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString file = folder.filePath(QStringLiteral("large.qmrf"));
        const auto bytes = largeDocument().serialize();
        QFile out(file);
        if (!bytes || !out.open(QIODevice::WriteOnly) || out.write(*bytes) != bytes->size()) {
            std::fprintf(stderr, "cannot write the large design to %s\n", qPrintable(file));
            return QString();
        }
        return file;
    }();
    return path;
}

bool settled(const QMRFFileHandler& handler)
{
    return !handler.hasDeferredWork() && !handler.hasBackgroundWork();
}

// Editing services whose pages are drawn as the editor draws them (by
// renderPageImage, from a copy of the document, nothing downloaded), counting
// the drawings handed out, with the large design open.
struct OpenDesign {
    OpenDesign()
        : services(center)
    {
        services.setPageRenderer([this](const QMRFFileHandler& h, int panel, double dpi) -> PageDrawing {
            ++drawingsTaken[panel];
            if (!h.qmrfFile())
                return {};
            PageRenderOptions options;
            options.artwork = &h.context().siteArtwork();
            options.download = SiteArtwork::Download::never;
            options.stackingOrder = h.selectionManager().orderedSiteIDs();
            return [document = *h.qmrfFile(), panel, dpi, options] {
                return renderPageImage(&document, panel, dpi, options).image;
            };
        });
        handler = std::make_unique<QMRFFileHandler>(services);
        wrapper = handler->openFile(largeDesignFile());
        if (!wrapper || !runUntil([this] { return settled(*handler); }))
            ok = false;
        drawingsTaken.clear();
    }

    NotificationCenter center;
    EditingServices services;
    std::unique_ptr<QMRFFileHandler> handler;
    std::shared_ptr<EditorWrapper> wrapper;
    QHash<int, int> drawingsTaken;
    bool ok = true;
};

void BM_SaveInBackground(benchmark::State& state)
{
    if (largeDesignFile().isEmpty())
        return state.SkipWithError("the large design could not be written");
    OpenDesign open;
    if (!open.ok)
        return state.SkipWithError("the large design did not open");
    double longest = 0, busy = 0, call = 0, total = 0;
    for (auto _ : state) {
        // An edit, so that the save has something to mark saved.
        open.handler->moveSite(QStringLiteral("BENCH-0-1"), 1, 0, nullptr);
        runUntil([&] { return settled(*open.handler); });

        PauseMeter meter;
        bool done = false;
        bool failed = false;
        meter.start();
        open.handler->saveInBackground(open.wrapper.get(), [&](std::optional<QMRFFileHandler::SaveError> error) {
            done = true;
            failed = error.has_value();
        });
        const double afterCall = meter.ms();
        meter.tick();
        if (!runUntil([&] { return done; }))
            return state.SkipWithError("the save did not finish");
        meter.stop();
        if (failed || open.handler->isDocumentEdited())
            return state.SkipWithError("the save failed");
        state.SetIterationTime(meter.ms() / 1000.0);
        longest = std::max(longest, meter.longest());
        busy = std::max(busy, meter.longestBusy());
        call = std::max(call, afterCall);
        total += meter.ms();
    }
    const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["longest_main_pause_ms"] = longest;
    state.counters["longest_main_busy_ms"] = busy;
    state.counters["save_call_ms"] = call;
    state.counters["save_ms"] = total / n;
}

void BM_SynchronousSave(benchmark::State& state)
{
    if (largeDesignFile().isEmpty())
        return state.SkipWithError("the large design could not be written");
    OpenDesign open;
    if (!open.ok)
        return state.SkipWithError("the large design did not open");
    double longest = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        if (open.handler->save(open.wrapper.get()))
            return state.SkipWithError("the save failed");
        const double ms = clock.nsecsElapsed() / 1e6;
        state.SetIterationTime(ms / 1000.0);
        longest = std::max(longest, ms);
    }
    state.counters["longest_main_pause_ms"] = longest;
}

void BM_ThumbnailsAfterQuickEdits(benchmark::State& state)
{
    if (largeDesignFile().isEmpty())
        return state.SkipWithError("the large design could not be written");
    OpenDesign open;
    if (!open.ok)
        return state.SkipWithError("the large design did not open");
    constexpr int edits = 50;
    constexpr int pages = 10;
    QUndoStack stack;
    double longest = 0, busy = 0, loop = 0, refresh = 0;
    int mostDrawings = 0;
    for (auto _ : state) {
        open.drawingsTaken.clear();
        PauseMeter meter;
        meter.start();
        for (int i = 0; i < edits; ++i)
            open.handler->moveSite(QStringLiteral("BENCH-%1-3").arg(i % pages), 2, 1, &stack);
        const double afterLoop = meter.ms();
        meter.tick();
        if (!runUntil([&] { return settled(*open.handler); }))
            return state.SkipWithError("the thumbnails did not settle");
        meter.stop();
        if (open.drawingsTaken.size() != pages)
            return state.SkipWithError("not every edited page was drawn again");
        for (int drawings : std::as_const(open.drawingsTaken))
            mostDrawings = std::max(mostDrawings, drawings);
        state.SetIterationTime(meter.ms() / 1000.0);
        longest = std::max(longest, meter.longest());
        busy = std::max(busy, meter.longestBusy());
        loop = std::max(loop, afterLoop);
        refresh += meter.ms();
    }
    // One page drawn on this thread, as every edit once did before it returned.
    QElapsedTimer clock;
    clock.start();
    const QImage page = renderPageImage(&*open.handler->qmrfFile(), 0, 72.0).image;
    const double pageMs = clock.nsecsElapsed() / 1e6;
    if (page.isNull())
        state.SkipWithError("the page could not be drawn");

    const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["longest_main_pause_ms"] = longest;
    state.counters["longest_main_busy_ms"] = busy;
    state.counters["edit_loop_ms"] = loop;
    state.counters["refresh_ms"] = refresh / n;
    state.counters["most_drawings_per_page"] = mostDrawings;
    state.counters["page_draw_ms"] = pageMs;
}

BENCHMARK(BM_SaveInBackground)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SynchronousSave)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ThumbnailsAfterQuickEdits)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    // Text sites are drawn with fonts: a (headless) GUI application.
    return runBenchmarksInPrivateHome<QGuiApplication>(argc, argv);
}
