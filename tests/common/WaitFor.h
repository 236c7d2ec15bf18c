#pragma once

// Turning the event loop until something the test waits for has happened.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QThread>

#include <functional>

namespace testwait {

// Runs the event loop (deferred deletions too) until `done` holds, at most
// `ms` milliseconds; whether it holds. The limit is generous: a busy machine
// is slow, not wrong.
inline bool waitFor(const std::function<bool()>& done, int ms = 20000)
{
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

} // namespace testwait
