// The graphics picker over a generated Graphics catalogue of 2,000 files in
// 100 categories, served by the in-process content server into a private
// library folder:
//  - open: from making and showing the picker to the first category's cells
//    and to their first images; the first opening reads the catalogue and
//    fetches the thumbnails, the later ones find them kept;
//  - keystroke: one character typed into "Search Graphics" to the narrowed
//    category list and grid laid out and painted (goal: 30 ms), median and
//    worst over a typed text;
//  - browse: resident memory after choosing 20 categories one after another,
//    each shown until its cells have their images.
#include "BenchFiles.h"
#include "MainLoop.h"
#include "PrivateHome.h"
#include "ProcessMemory.h"

#include "ContentServer.h"
#include "app/AppServices.h"
#include "browsers/GraphicsPickerLibrary.h"
#include "browsers/GraphicsPickerView.h"
#include "browsers/ThumbnailDecoding.h"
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
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

constexpr int categoryCount = 100;
constexpr int filesPerCategory = 20;

QString categoryName(int c) { return QStringLiteral("Category %1").arg(c, 3, 10, QLatin1Char('0')); }
QString fileName(int c, int f) { return QStringLiteral("Clip %1-%2").arg(c).arg(f); }

QByteArray thumbnailPNG(int seed)
{
    QImage image(160, 120, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((seed * 37) % 360, 160, 220));
    QPainter painter(&image);
    painter.setPen(Qt::white);
    painter.drawEllipse(QPoint(80, 60), 20 + seed % 30, 15 + seed % 20);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The served catalogue, the server and an application root with the
// required files in its library, made once for the program.
struct World {
    QTemporaryDir served;
    QTemporaryDir folder;
    std::unique_ptr<ContentServer> server;
    NotificationCenter center;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<AppServices> root;

    World()
    {
        for (const auto& row : BackupService::requiredFiles())
            writeBenchFile(served.filePath(row.appPath), "x");
        QByteArray xml = R"(<ContentTree><category name="Graphics" path="" hascontent="yes">)";
        for (int c = 0; c < categoryCount; ++c) {
            const QString name = categoryName(c);
            xml += QStringLiteral(R"(<category name="%1" path="%1" hascontent="yes">)").arg(name).toUtf8();
            for (int f = 0; f < filesPerCategory; ++f) {
                xml += QStringLiteral(R"(<contentfile name="%1.png"/>)").arg(fileName(c, f)).toUtf8();
                writeBenchFile(served.filePath(QStringLiteral("Graphics/%1/%2.jpg").arg(name, fileName(c, f))),
                          thumbnailPNG(c * filesPerCategory + f));
            }
            xml += "</category>";
        }
        xml += "</category></ContentTree>";
        writeBenchFile(served.filePath(QStringLiteral("Graphics/ContentTree.xml")), xml);
        server = std::make_unique<ContentServer>(served.path());
        server->listen(0);
        settings = std::make_unique<SettingsStore>(folder.filePath(QStringLiteral("settings.conf")));
        AppServices::Options options;
        options.center = &center;
        options.settings = settings.get();
        options.startFonts = false;
        root = std::make_unique<AppServices>(std::move(options));
        root->library().soap().setEndpoint(server->endpoint());
        BackupService& backup = root->library().backup();
        backup.createBackupFolderIfNeeded();
        awaitFuture(backup.downloadRequiredFiles());
    }

    std::unique_ptr<GraphicsPickerView> makePicker()
    {
        LibraryServices& library = root->library();
        GraphicsPickerView::Environment env;
        env.center = &center;
        env.backup = &library.backup();
        env.contentTree = &library.contentTree();
        env.dataHelper = &library.dataHelper();
        env.thumbnails = ThumbnailDecoding::environment(library);
        env.alert = [](const QString&, const QString&, const QString&) {};
        auto view = std::make_unique<GraphicsPickerView>(std::move(env), [] {});
        view->resize(640, 900);
        return view;
    }
};

// Made on first use, taken down before the application goes (the root needs it).
std::unique_ptr<World>& worldHolder()
{
    static std::unique_ptr<World> made;
    return made;
}

World& world()
{
    if (!worldHolder())
        worldHolder() = std::make_unique<World>();
    return *worldHolder();
}

bool firstImagesShown(const GraphicsPickerView& view)
{
    const QList<ThumbnailItem>& cells = view.thumbnailManager().allThumbnails();
    return !cells.isEmpty() && std::any_of(cells.begin(), cells.end(), [](const ThumbnailItem& i) { return i.hasImage(); });
}

void BM_OpenToFirstCells(benchmark::State& state)
{
    World& w = world();
    std::vector<double> cellsMs;
    std::vector<double> imagesMs;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto view = w.makePicker();
        view->show();
        if (!spinUntil([&] { return !view->shownFiles().isEmpty(); }))
            state.SkipWithError("no cells");
        cellsMs.push_back(timer.nsecsElapsed() / 1e6);
        if (!spinUntil([&] { return firstImagesShown(*view); }))
            state.SkipWithError("no images");
        imagesMs.push_back(timer.nsecsElapsed() / 1e6);
        state.PauseTiming();
        spinUntil([&] { return !view->thumbnailManager().isBusy(); });
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    // The first opening reads the catalogue and fetches the thumbnails; the
    // later ones find both kept, as a reopened picker does.
    state.counters["cold_cells_ms"] = cellsMs.front();
    state.counters["cold_images_ms"] = imagesMs.front();
    std::sort(cellsMs.begin() + 1, cellsMs.end());
    std::sort(imagesMs.begin() + 1, imagesMs.end());
    state.counters["warm_cells_ms"] = cellsMs[1 + (cellsMs.size() - 1) / 2];
    state.counters["warm_images_ms"] = imagesMs[1 + (imagesMs.size() - 1) / 2];
}
BENCHMARK(BM_OpenToFirstCells)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SearchKeystroke(benchmark::State& state)
{
    World& w = world();
    auto view = w.makePicker();
    view->show();
    spinUntil([&] { return !view->shownFiles().isEmpty(); });
    const QString typed = QStringLiteral("clip 42-1");
    std::vector<double> times;
    for (auto _ : state) {
        for (int length = 1; length <= typed.size(); ++length) {
            QElapsedTimer timer;
            timer.start();
            view->setSearchText(typed.left(length));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            view->repaint();
            times.push_back(timer.nsecsElapsed() / 1e6);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        view->setSearchText(QString());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["worst_ms"] = times.back();
    state.counters["keystrokes"] = double(times.size());
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BrowseTwentyCategories(benchmark::State& state)
{
    World& w = world();
    for (auto _ : state) {
        auto view = w.makePicker();
        view->show();
        spinUntil([&] { return !view->shownFiles().isEmpty(); });
        const qint64 before = statusKB("VmRSS:");
        for (int c = 0; c < 20; ++c) {
            view->setSelectedCategory(view->library().value(c * 5));
            spinUntil([&] { return firstImagesShown(*view) && !view->thumbnailManager().isBusy(); });
        }
        const qint64 after = statusKB("VmRSS:");
        state.counters["rss_after_kb"] = double(after);
        state.counters["rss_growth_kb"] = double(after - before);
    }
}
BENCHMARK(BM_BrowseTwentyCategories)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarksInPrivateHome<QApplication>(argc, argv, [] { worldHolder().reset(); });
}
