#pragma once

// Every thread of the application's shared pool taken by a task that waits
// until the holder goes: what waits for that pool meanwhile waits for good.

#include <QSemaphore>
#include <QThreadPool>

class HeldPool {
public:
    HeldPool() : m_count(QThreadPool::globalInstance()->maxThreadCount())
    {
        for (int i = 0; i < m_count; ++i) {
            QThreadPool::globalInstance()->start([this] {
                m_started.release();
                m_release.acquire();
            });
        }
        m_started.acquire(m_count);
    }
    ~HeldPool()
    {
        m_release.release(m_count);
        QThreadPool::globalInstance()->waitForDone();
    }
    HeldPool(const HeldPool&) = delete;
    HeldPool& operator=(const HeldPool&) = delete;

private:
    int m_count;
    QSemaphore m_started;
    QSemaphore m_release;
};
