// The Insert menu's camera, as a user meets it: the window opened and its
// camera started (the fake taking 500 ms to start, its live picture at
// 15 frames a second), a 5 MB photo captured, decoded and written to the
// temporary folder, the callback run and the window closed. A timer ticks
// every millisecond on the GUI thread and the longest gap between two ticks
// is kept, with the GUI thread's own CPU time within a gap (the rest is
// waiting for a core on a busy machine). Goal: no pause above 50 ms.
//
// Counters: longest_gui_pause_ms, longest_gui_busy_ms, photo_mb; the time is
// the whole round, from the request to the closed window.
#include "MainLoop.h"
#include "PrivateHome.h"
#include "browsers/camera/CameraManager.h"
#include "browsers/camera/FakeCameraBackend.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>

namespace {

// A JPEG of noise of at least 5 MB: costly to decode, as a camera's photo is.
const QByteArray& largePhoto()
{
    static const QByteArray bytes = [] {
        QImage image(1850, 1390, QImage::Format_RGB32);
        QRandomGenerator random(46);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = 0xff000000u | (random.generate() & 0xffffffu);
        }
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 100);
        return out;
    }();
    return bytes;
}

void BM_CameraWindowRound(benchmark::State& state)
{
    QTemporaryDir photos;
    FakeCameraBackend::Options options;
    options.capture.data = largePhoto();
    options.startupMs = 500;
    CameraManager::Environment env;
    env.makeBackend = [options] { return std::make_unique<FakeCameraBackend>(options); };
    env.temporaryFolder = photos.path();
    QString failure;
    env.showMessage = [&failure](const QString& text) { failure = text; };
    CameraManager manager(std::move(env));
    int saved = 0;
    manager.setOnPhotoCaptured([&saved](const QImage&, const QString&) { ++saved; });

    double longest = 0;
    double busy = 0;
    for (auto _ : state) {
        PauseMeter meter;
        QElapsedTimer clock;
        meter.start();
        clock.start();
        const int before = saved;
        QTimer::singleShot(0, &manager, [&manager] { manager.openCamera(); });
        if (!runUntil([&] { return manager.isCameraActive(); })) {
            state.SkipWithError("the camera did not start");
            break;
        }
        QTimer::singleShot(0, &manager, [&manager] { manager.capturePhoto(); });
        if (!runUntil([&] { return saved > before && manager.state() == CameraManager::State::closed; })) {
            state.SkipWithError(qPrintable(QStringLiteral("no photo was saved: ") + failure));
            break;
        }
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        meter.stop();
        longest = std::max(longest, meter.longest());
        busy = std::max(busy, meter.longestBusy());
        for (const QString& name : QDir(photos.path()).entryList(QDir::Files))
            QFile::remove(photos.filePath(name));
    }
    state.counters["longest_gui_pause_ms"] = longest;
    state.counters["longest_gui_busy_ms"] = busy;
    state.counters["photo_mb"] = largePhoto().size() / 1e6;
}

BENCHMARK(BM_CameraWindowRound)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarksInPrivateHome<QApplication>(argc, argv);
}
