// The shapes picker on a category of 2,000 basic shapes from the in-process
// content server:
//
// BM_PickerOpenWarm: a new picker window's view shown, with the thumbnails
// in the disk cache, until the first cells in view show their images.
// Goal: 300 ms.
// BM_SearchKeystroke: one keystroke in the search field, the grid narrowed
// and repainted. Goal: 30 ms.
// BM_DragFetchPause: a cell dragged out whose file is not in the library yet,
// the drop target asking for the file while it is fetched (the server
// answers after 300 ms): the longest pause of the main loop, ticking every
// millisecond. Goal: 50 ms.
#include "BenchFiles.h"
#include "MainLoop.h"
#include "PrivateHome.h"

#include "ContentServer.h"
#include "app/AppServices.h"
#include "browsers/SearchFieldView.h"
#include "browsers/ShapesPickerView.h"
#include "browsers/ThumbnailCell.h"
#include "browsers/ThumbnailDecoding.h"
#include "browsers/ThumbnailGridModel.h"
#include "browsers/ThumbnailGridView.h"
#include "library/BackupService.h"
#include "library/FutureSupport.h"
#include "library/LibraryLocation.h"
#include "library/LibraryServices.h"
#include "library/SOAPService.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsStore.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QDrag>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int shapeCount = 2000;

QByteArray thumbnail(int seed)
{
    QImage image(120, 120, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((seed * 37) % 360, 160, 230));
    QPainter painter(&image);
    painter.setBrush(Qt::black);
    painter.drawEllipse(QPoint(60, 60), 20 + seed % 30, 20 + seed % 25);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

QString shapeName(int i)
{
    return QStringLiteral("Shape%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
}


// The server's content, the application root against it and a warm disk cache.
struct Bench {
    QTemporaryDir served;
    QTemporaryDir folder;
    std::unique_ptr<ContentServer> server;
    NotificationCenter center;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<AppServices> root;
    bool ready = false;

    Bench()
    {
        for (const auto& row : BackupService::requiredFiles())
            writeBenchFile(served.filePath(row.appPath), "x");
        QByteArray catalogue = R"(<ContentTree><category name="Graphics" path="" hascontent="yes">)"
                               R"(<category name="Basic Shapes" path="Basic Shapes" hascontent="yes">)";
        for (int i = 0; i < shapeCount; ++i) {
            catalogue += QStringLiteral("<contentfile name=\"%1\"/>").arg(shapeName(i)).toUtf8();
            writeBenchFile(served.filePath(QStringLiteral("Graphics/Basic Shapes/") + shapeName(i)), thumbnail(i));
            writeBenchFile(served.filePath(QStringLiteral("Graphics/Basic Shapes/%1.pdf").arg(shapeName(i).chopped(4))),
                      "%PDF-1.4 shape");
        }
        catalogue += "</category></category></ContentTree>";
        writeBenchFile(served.filePath("Graphics/ContentTree.xml"), catalogue);
        server = std::make_unique<ContentServer>(served.path());
        if (!server->listen(0))
            return;
        settings = std::make_unique<SettingsStore>(folder.filePath("settings.conf"));
        AppServices::Options options;
        options.center = &center;
        options.settings = settings.get();
        options.startFonts = false;
        root = std::make_unique<AppServices>(std::move(options));
        root->library().soap().setEndpoint(server->endpoint());
        BackupService& backup = root->library().backup();
        backup.createBackupFolderIfNeeded();
        try {
            awaitFuture(backup.downloadRequiredFiles());
        } catch (...) {
            return;
        }
        // One picker warms the disk cache with every thumbnail.
        auto view = open();
        spinUntil([&] {
            return view->grid()->gridModel().rowCount() == shapeCount && !view->thumbnailManager().isBusy();
        });
        view.reset();
        ready = backup.requiredFilesDownloaded();
    }

    std::unique_ptr<ShapesPickerView> open()
    {
        LibraryServices& library = root->library();
        ShapesPickerView::Environment env;
        env.center = &center;
        env.backup = &library.backup();
        env.contentTree = &library.contentTree();
        env.dataHelper = &library.dataHelper();
        env.workers = &library.workers();
        env.thumbnails = ThumbnailDecoding::environment(library);
        env.opening.libraryFolder = [] { return LibraryLocation::backupFolder(); };
        SOAPService* soap = &library.soap();
        env.opening.download = [soap](const QString& path, SOAPService::ProgressHandler progress) {
            return soap->downloadImageData(0, QLatin1String(SOAPService::standardProductLine), path,
                                           std::move(progress));
        };
        env.opening.workers = &library.workers();
        env.alert = [](const QString&, const QString&, const QString&) {};
        auto view = std::make_unique<ShapesPickerView>(ShapesPicker::Kind::shapes, std::move(env), [] {});
        view->resize(800, 600);
        view->show();
        return view;
    }

    // Made on first use; released before the application object goes,
    // which the library's services need while they shut down.
    static std::unique_ptr<Bench>& held()
    {
        static std::unique_ptr<Bench> bench;
        return bench;
    }
    static Bench& instance()
    {
        if (!held())
            held() = std::make_unique<Bench>();
        return *held();
    }
};

// The first row of cells in view all show their images.
bool firstThumbnailsShow(ShapesPickerView& view)
{
    ThumbnailGridView* grid = view.grid();
    ThumbnailGridModel& model = grid->gridModel();
    if (model.rowCount() == 0 || !grid->isVisible())
        return false;
    for (int row = 0; row < std::min(grid->columns(), model.rowCount()); ++row) {
        if (!model.item(row).hasImage())
            return false;
    }
    return true;
}

void BM_PickerOpenWarm(benchmark::State& state)
{
    Bench& bench = Bench::instance();
    if (!bench.ready) {
        state.SkipWithError("the content server did not start");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto view = bench.open();
        if (!spinUntil([&] { return firstThumbnailsShow(*view); })) {
            state.SkipWithError("no thumbnails");
            break;
        }
        view->grid()->viewport()->repaint();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        view.reset();
        spin(20);
    }
}

void BM_SearchKeystroke(benchmark::State& state)
{
    Bench& bench = Bench::instance();
    if (!bench.ready) {
        state.SkipWithError("the content server did not start");
        return;
    }
    auto view = bench.open();
    spinUntil([&] { return firstThumbnailsShow(*view); });
    int i = 0;
    for (auto _ : state) {
        // The last keystroke of a text that keeps a tenth of the shapes:
        // "shape00", "shape01", ...
        const QString text = QStringLiteral("shape0%1").arg(i++ % 10);
        view->searchField()->setText(text.chopped(1));
        spin();
        QElapsedTimer clock;
        clock.start();
        QTest::keyClicks(view->searchField(), text.right(1));
        view->grid()->viewport()->repaint();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
    state.counters["rows_left"] = view->grid()->gridModel().rowCount();
}

void BM_DragFetchPause(benchmark::State& state)
{
    Bench& bench = Bench::instance();
    if (!bench.ready) {
        state.SkipWithError("the content server did not start");
        return;
    }
    auto view = bench.open();
    spinUntil([&] { return firstThumbnailsShow(*view); });
    ContentServer::Faults faults;
    faults.delay = std::chrono::milliseconds(300);
    bench.server->setFaults(faults);
    ThumbnailCell& cell = view->grid()->cell();
    double longest = 0;
    int row = 0;
    bool delivered = true;
    for (auto _ : state) {
        // A shape whose PDF is not in the library yet.
        const ThumbnailItem item = view->grid()->gridModel().item(row++);
        PauseMeter meter;
        meter.start();
        cell.setDragRunner([&](QDrag& drag) {
            spin(5);
            delivered = delivered && !drag.mimeData()->urls().isEmpty();
            return Qt::CopyAction;
        });
        cell.drag(item, view->grid()->viewport());
        meter.stop();
        state.SetIterationTime(meter.ms() / 1e3);
        longest = std::max(longest, meter.longest());
    }
    bench.server->setFaults({});
    if (!delivered)
        state.SkipWithError("a file was not delivered");
    state.counters["longest_main_pause_ms"] = longest;
}

BENCHMARK(BM_PickerOpenWarm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SearchKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_DragFetchPause)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarksInPrivateHome<QApplication>(argc, argv, [] { Bench::held().reset(); });
}
