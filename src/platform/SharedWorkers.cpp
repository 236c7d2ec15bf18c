#include "platform/SharedWorkers.h"

#include "platform/ProcessMemory.h"

#include <QThreadPool>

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

} // namespace SharedWorkers
