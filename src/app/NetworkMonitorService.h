#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>

class SOAPService;

// Sends the content web service's HelloWorld at a fixed interval once the
// library is ready. Nothing uses the answer: it is neither kept, shown nor
// logged, and a failed request is dropped like a good one; the next tick
// tries again. The timer is the main thread's; each check runs on the
// service's network thread, so checks may overlap a slow answer.
class NetworkMonitorService : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds checkInterval{60};

    // `soap` must outlive the monitor.
    explicit NetworkMonitorService(SOAPService& soap, QObject* parent = nullptr);

    // Starts, or restarts, the periodic check: one timer, its first tick one
    // interval from now; no check at the start itself.
    void startMonitoring();
    bool isMonitoring() const { return m_timer != nullptr && m_timer->isActive(); }
    // The interval of the timers started from now on (tests use short ones).
    void setInterval(std::chrono::milliseconds interval) { m_interval = interval; }

    // One check: true when the answer contains "Hello World"; fails with the
    // transport's error.
    QFuture<bool> check();

signals:
    // A check was sent (tests count them).
    void checkSent();

private:
    SOAPService& m_soap;
    QPointer<QTimer> m_timer;
    std::chrono::milliseconds m_interval = checkInterval;
};
