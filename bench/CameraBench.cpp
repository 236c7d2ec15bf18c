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
#include <ctime>
#include <functional>

namespace {

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The longest gap between the ticks of a 1 ms timer on the GUI thread, and
// the thread's own CPU time within the longest-busy gap.
class PauseMeter {
public:
    PauseMeter()
    {
        m_ticker.setInterval(1);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_lastCpu = threadCpuMs();
        m_ticker.start();
    }
    void stop()
    {
        tick();
        m_ticker.stop();
    }
    double longest() const { return m_longest; }
    double longestBusy() const { return m_longestBusy; }

private:
    void tick()
    {
        const double now = m_clock.nsecsElapsed() / 1e6;
        const double cpu = threadCpuMs();
        m_longest = std::max(m_longest, now - m_last);
        m_longestBusy = std::max(m_longestBusy, cpu - m_lastCpu);
        m_last = now;
        m_lastCpu = cpu;
    }
    QTimer m_ticker;
    QElapsedTimer m_clock;
    double m_last = 0;
    double m_lastCpu = 0;
    double m_longest = 0;
    double m_longestBusy = 0;
};

bool runUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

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
