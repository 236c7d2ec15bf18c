// The enlarged preview of a catalogue design, as a browser shows it:
//
// - BM_PreviewFirstPanels: from the show request to the first panels on the
//   card, for a local three-panel design whose previews are stored in it
//   (goal: 500 ms);
// - BM_PreviewLargeDesignPause: the longest pause of the main loop (a 1 ms
//   timer's widest gap) while the 42.7 MB design is read, parsed, installed
//   and its first three panels drawn (goal: 50 ms), with the main thread's
//   own CPU time within its busiest gap beside it, since a loaded machine
//   stretches gaps with time spent waiting for a core.

#include "BenchDesigns.h"
#include "MainLoop.h"
#include "PrivateHome.h"

#include "app/AppServices.h"
#include "browsers/PanelPreviewLoader.h"
#include "browsers/ThumbnailPreviewHost.h"
#include "browsers/ThumbnailPreviewManager.h"
#include "browsers/ThumbnailPreviewOverlay.h"
#include "editing/EditingServices.h"
#include "editing/NotificationNames.h"
#include "library/LibraryFiles.h"
#include "library/LibraryLocation.h"
#include "library/LibraryServices.h"
#include "library/SOAPService.h"
#include "platform/NotificationCenter.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

namespace {

// A panel preview as documents store them: 240 points on the longer side.
Base64Text storedPreview(int seed)
{
    QImage image(180, 240, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(seed * 40 % 360, 120, 230));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Base64Text::fromBytes(bytes);
}

// A browser with the preview laid over it, and the show request of one design.
struct PreviewRun {
    AppServices root;
    ThumbnailPreviewManager manager{root.notificationCenter()};
    QWidget browser;
    ContentCategory category;
    ThumbnailItem item;

    explicit PreviewRun(const QString& name)
    {
        category.id = QUuid::createUuid();
        category.path = QStringLiteral("Bench");
        item.contentFile.id = QUuid::createUuid();
        item.contentFile.name = name;
        item.relativeCategoryPath = category.path;
        ThumbnailPreviewHost::Environment env;
        env.manager = &manager;
        env.center = &root.notificationCenter();
        env.editing = &root.editing();
        env.loading.libraryFolder = [] { return LibraryLocation::backupFolder(); };
        env.loading.workers = &root.library().workers();
        browser.resize(1000, 800);
        new ThumbnailPreviewHost(env, &browser);
        browser.show();
    }

    ThumbnailPreviewOverlay* overlay() const
    {
        auto* host = browser.findChild<ThumbnailPreviewHost*>();
        return host ? host->overlay() : nullptr;
    }

    // Shows the preview and waits for its panels; false on a failure.
    bool preview()
    {
        manager.closePreview();
        root.notificationCenter().post(NotificationNames::showThumbnailPreview,
                                       ThumbnailPreviewManager::showRequest(item.contentFile, category, item,
                                                                            ContentType::layouts));
        for (;;) {
            spin();
            ThumbnailPreviewOverlay* shown = overlay();
            if (!shown || shown->loader().isLoading())
                continue;
            return shown->face() == ThumbnailPreviewOverlay::Face::panels;
        }
    }

    bool store(const QMRFFile& design)
    {
        const auto bytes = design.serialize();
        return bytes && !LibraryFiles::write(*LibraryLocation::backupFolder(),
                                             QStringLiteral("Layouts/Bench/") + item.contentFile.name, *bytes);
    }
};

void BM_PreviewFirstPanels(benchmark::State& state)
{
    PreviewRun run(QStringLiteral("Stored.qmrf"));
    QMRFFile design = benchdesigns::makeDocument(4, 20, 4, 50 * 1000, 0);
    design.zedocument.resource.thumbnails.clear();
    for (int p = 0; p < 4; ++p)
        design.zedocument.resource.thumbnails.append({{p, storedPreview(p)}, p});
    if (!run.store(design)) {
        state.SkipWithError("the design could not be stored");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        if (!run.preview()) {
            state.SkipWithError("no panels");
            break;
        }
        total += clock.nsecsElapsed() / 1e6;
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
    state.counters["first_panels_ms"] = total / std::max<qint64>(1, state.iterations());
}

void BM_PreviewLargeDesignPause(benchmark::State& state)
{
    PreviewRun run(QStringLiteral("Large.qmrf"));
    const QMRFFile& design = benchdesigns::largeDocument();
    if (!run.store(design)) {
        state.SkipWithError("the design could not be stored");
        return;
    }
    double pause = 0, busy = 0, total = 0;
    for (auto _ : state) {
        PauseWatch watch;
        QElapsedTimer clock;
        clock.start();
        if (!run.preview()) {
            state.SkipWithError("no panels");
            break;
        }
        total += clock.nsecsElapsed() / 1e6;
        pause = std::max(pause, watch.longest);
        busy = std::max(busy, watch.busiest);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
    state.counters["longest_main_pause_ms"] = pause;
    state.counters["longest_main_busy_ms"] = busy;
    state.counters["load_ms"] = total / std::max<qint64>(1, state.iterations());
}

BENCHMARK(BM_PreviewFirstPanels)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PreviewLargeDesignPause)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarksInPrivateHome<QApplication>(argc, argv);
}
