#include "platform/ExitWorkers.h"

#include "platform/DiagnosticLog.h"

#include <QMutex>
#include <QMutexLocker>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace ExitWorkers {

namespace {

struct Registry {
    QMutex mutex;
    std::vector<std::function<bool(QDeadlineTimer)>> finishers;
};

Registry& registry()
{
    // Leaked: a worker set may be added from a static's constructor or while
    // another static goes, and `leave` may end the process without destructors.
    static Registry* const made = new Registry;
    return *made;
}

} // namespace

void add(std::function<bool(QDeadlineTimer deadline)> finish)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    r.finishers.push_back(std::move(finish));
}

int leave(int status, int waitMs)
{
    std::vector<std::function<bool(QDeadlineTimer)>> finishers;
    {
        Registry& r = registry();
        QMutexLocker lock(&r.mutex);
        finishers.swap(r.finishers);
    }
    const QDeadlineTimer deadline(waitMs);
    bool finished = true;
    for (const auto& finish : finishers)
        finished = finish(deadline) && finished;
    if (finished)
        return status;
    DiagnosticLog::line(QStringLiteral("🛑 exit: a worker did not finish in %1 ms; leaving without it").arg(waitMs));
    std::fflush(nullptr);
    std::_Exit(status);
}

} // namespace ExitWorkers
