#include "platform/SharedWorkers.h"

#include "platform/ProcessMemory.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <memory>

namespace SharedWorkers {

namespace {

struct Workers : QThreadPool {
    Workers() { ProcessMemory::letIdleWorkersEndSoon(*this); }
};

} // namespace

QThreadPool& pool()
{
    // Taken down with the statics, as Qt's own pool is: what still runs then
    // is waited for.
    static Workers workers;
    return workers;
}

void startPaintingWorkers()
{
    QThreadPool& painting = *QThreadPool::globalInstance();
    const int count = painting.maxThreadCount();
    const auto started = std::make_shared<std::atomic<int>>(0);
    for (int i = 0; i < count; ++i) {
        // Each holds its thread until all have one, or a moment has passed:
        // one that ended at once would take the next in turn on its own
        // thread, and start no other.
        painting.start([started, count] {
            started->fetch_add(1);
            const QDeadlineTimer moment(20);
            while (started->load() < count && !moment.hasExpired())
                QThread::usleep(200);
        });
    }
}

} // namespace SharedWorkers
