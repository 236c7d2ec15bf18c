#include "platform/WorkProgress.h"

#include <QMetaObject>

#include <algorithm>

WorkProgress::WorkProgress(qint64 totalUnitCount, QObject* parent) : QObject(parent), m_total(totalUnitCount) {}

double WorkProgress::fractionCompleted() const
{
    const qint64 total = m_total.load();
    return total > 0 ? double(m_completed.load()) / double(total) : 0.0;
}

int WorkProgress::wholePercent() const
{
    const qint64 total = m_total.load();
    if (total <= 0)
        return 0;
    // In integers, so 29 of 100 is never 28.999...
    const qint64 completed = std::clamp<qint64>(m_completed.load(), 0, total);
    return int(completed * 100 / total);
}

void WorkProgress::setTotalUnitCount(qint64 total)
{
    m_total.store(total);
    changed();
}

void WorkProgress::setCompletedUnitCount(qint64 completed)
{
    m_completed.store(completed);
    changed();
}

void WorkProgress::advance(qint64 units)
{
    m_completed.fetch_add(units);
    changed();
}

void WorkProgress::cancel()
{
    if (!m_cancelled.exchange(true))
        emit cancelled();
}

void WorkProgress::changed()
{
    // One notification waits in the queue at a time: every change until it is
    // delivered is seen by that one.
    if (m_notifyPending.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_notifyPending.store(false);
            emit fractionChanged();
        },
        Qt::QueuedConnection);
}

#include "moc_WorkProgress.cpp"
