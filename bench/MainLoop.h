#pragma once

// Turning the main loop and watching its pauses, for the benchmarks that
// measure how long the GUI thread is kept from its events.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QList>
#include <QPair>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <functional>

// The calling thread's own CPU time, in milliseconds.
inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Keeps the longest gap between the ticks of a 1 ms timer on the main loop,
// from start() to stop(). On a busy machine a gap also holds time the thread
// waited for a core, so the thread's own CPU time within each gap is kept as
// well.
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
        m_longest = 0;
        m_longestEnd = 0;
        m_longestBusy = 0;
        m_over.clear();
        m_ticker.start();
    }
    // A tick by hand: after a call made on the main thread, so that the call
    // counts as the pause it is.
    void tick()
    {
        const double now = ms();
        const double cpu = threadCpuMs();
        if (now - m_last > m_longest) {
            m_longest = now - m_last;
            m_longestEnd = now;
        }
        m_longestBusy = std::max(m_longestBusy, cpu - m_lastCpu);
        if (now - m_last > m_overMs)
            m_over.append({m_last, now});
        m_last = now;
        m_lastCpu = cpu;
    }
    // The last gap, up to now, counts too.
    void stop()
    {
        tick();
        m_ticker.stop();
    }
    // Since start().
    double ms() const { return m_clock.nsecsElapsed() / 1e6; }
    double longest() const { return m_longest; }
    // When the longest gap ended, since start().
    double longestEnd() const { return m_longestEnd; }
    double longestBusy() const { return m_longestBusy; }
    // The gaps longer than `ms`, each as its start and end since start().
    void keepGapsOver(double ms) { m_overMs = ms; }
    const QList<QPair<double, double>>& gapsOver() const { return m_over; }

private:
    QTimer m_ticker;
    QElapsedTimer m_clock;
    double m_last = 0;
    double m_lastCpu = 0;
    double m_longest = 0;
    double m_longestEnd = 0;
    double m_longestBusy = 0;
    double m_overMs = 1e9;
    QList<QPair<double, double>> m_over;
};

// The main loop's longest gap, ticking every millisecond from construction,
// and the main thread's own CPU time within its busiest gap (a loaded machine
// stretches gaps with time spent waiting for a core). Only the ticks count:
// the gap still open when it is read is not.
struct PauseWatch {
    QElapsedTimer clock;
    QTimer ticker;
    double last = 0;
    double lastCpu = threadCpuMs();
    double longest = 0;
    double busiest = 0;

    PauseWatch()
    {
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [this] {
            const double now = clock.nsecsElapsed() / 1e6;
            const double cpu = threadCpuMs();
            longest = std::max(longest, now - last);
            busiest = std::max(busiest, cpu - lastCpu);
            last = now;
            lastCpu = cpu;
        });
        clock.start();
        ticker.start();
    }
};

// Runs the main loop until `done` holds, waiting for events at most 5 ms at
// a time; false after a minute.
inline bool runUntil(const std::function<bool()>& done)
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

// Turns a nested event loop for `ms` milliseconds.
inline void spin(int ms = 1)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Turns the event loop a millisecond at a time until `done` holds; false
// after `limitMs`.
template <typename Pred>
bool spinUntil(Pred done, int limitMs = 60000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        spin();
    }
    return true;
}
