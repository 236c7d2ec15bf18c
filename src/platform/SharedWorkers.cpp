#include "platform/SharedWorkers.h"

#include "platform/ProcessMemory.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <memory>

namespace SharedWorkers {

namespace {

struct Workers : QThreadPool {
    Workers()
    {
        ProcessMemory::letIdleWorkersEndSoon(*this);
        // What still runs when the application object goes is waited for
        // then, as Qt waits for its own pool: work that posts its result to
        // the application finds it still there.
        qAddPostRoutine([] { pool().waitForDone(); });
    }
};

} // namespace

QThreadPool& pool()
{
    // Taken down with the statics; waited for with the application object.
    static Workers workers;
    return workers;
}

namespace {

// The PaintingWorkers held now.
int paintingHolds = 0;
// Qt's own idle expiry for its pools.
constexpr int qtIdleExpiryMs = 30000;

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

} // namespace

PaintingWorkers::PaintingWorkers()
{
    if (paintingHolds++ == 0)
        QThreadPool::globalInstance()->setExpiryTimeout(qtIdleExpiryMs);
    startPaintingWorkers();
}

PaintingWorkers::~PaintingWorkers()
{
    if (--paintingHolds > 0)
        return;
    letPaintingWorkersEndSoon();
    // A thread already idle waits out the expiry it went idle with: each
    // task started wakes one of them, which then waits again under the
    // short one.
    QThreadPool& painting = *QThreadPool::globalInstance();
    for (int i = 0, idle = painting.maxThreadCount() - painting.activeThreadCount(); i < idle; ++i)
        painting.start([] {});
}

void letPaintingWorkersEndSoon()
{
    if (paintingHolds > 0)
        return;
    ProcessMemory::letIdleWorkersEndSoon(*QThreadPool::globalInstance());
}

} // namespace SharedWorkers
