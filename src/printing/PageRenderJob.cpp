#include "printing/PageRenderJob.h"

#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

struct PageRenderJob::State {
    std::atomic<bool> cancelled = false;
    std::atomic<int> completed = 0;
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0; // tasks started and not yet done, under mutex
    std::vector<PrintPage> pages;
    std::vector<char> failed; // not vector<bool>: tasks write neighbouring slots at once
};

PageRenderJob::PageRenderJob(PageSource source, int pageCount, double dotsPerInch, QThreadPool& pool,
                             QObject* parent)
    : QObject(parent)
    , m_source(std::move(source))
    , m_pageCount(qMax(0, pageCount))
    , m_dotsPerInch(dotsPerInch)
    , m_pool(pool)
    , m_state(std::make_shared<State>())
{
    m_state->pages.resize(m_pageCount);
    m_state->failed.resize(m_pageCount, 0);
}

PageRenderJob::~PageRenderJob()
{
    m_state->cancelled = true;
    // A task posts its report to this object before it counts itself done, so
    // nothing may be posted to it once it is gone.
    std::unique_lock lock(m_state->mutex);
    m_state->idle.wait(lock, [this] { return m_state->running == 0; });
}

int PageRenderJob::completedPages() const
{
    return m_state->completed.load();
}

void PageRenderJob::start()
{
    if (m_started)
        return;
    m_started = true;
    if (m_pageCount == 0) {
        QMetaObject::invokeMethod(this, &PageRenderJob::pageDone, Qt::QueuedConnection);
        return;
    }
    {
        std::lock_guard lock(m_state->mutex);
        m_state->running = m_pageCount;
    }
    for (int index = 0; index < m_pageCount; ++index) {
        m_pool.start([this, state = m_state, source = m_source, index, dpi = m_dotsPerInch] {
            if (!state->cancelled) {
                PrintPage page = PrintPage::fromRenderedImage(source ? source(index, dpi) : QImage(), dpi);
                // Each task writes only its own slot; the main thread reads
                // them after every task has counted itself done.
                if (page.isNull())
                    state->failed[index] = 1;
                else
                    state->pages[index] = std::move(page);
            }
            state->completed.fetch_add(1);
            QMetaObject::invokeMethod(this, &PageRenderJob::pageDone, Qt::QueuedConnection);
            std::lock_guard lock(state->mutex);
            if (--state->running == 0)
                state->idle.notify_all();
        });
    }
}

void PageRenderJob::cancel()
{
    m_state->cancelled = true;
}

void PageRenderJob::pageDone()
{
    if (m_finished)
        return;
    const int completed = m_state->completed.load();
    emit progressed(completed, m_pageCount);
    if (completed < m_pageCount)
        return;
    {
        // Every task has written its slot before counting itself; wait for
        // the last one to leave so the slots are settled.
        std::unique_lock lock(m_state->mutex);
        m_state->idle.wait(lock, [this] { return m_state->running == 0; });
    }
    m_finished = true;
    m_outcome = {};
    m_outcome.cancelled = m_state->cancelled.load();
    if (!m_outcome.cancelled) {
        for (int index = 0; index < m_pageCount; ++index) {
            if (m_state->failed[index])
                m_outcome.failedPages << index + 1;
        }
        if (m_outcome.failedPages.isEmpty()) {
            m_outcome.pages.reserve(m_pageCount);
            for (PrintPage& page : m_state->pages)
                m_outcome.pages << std::move(page);
        }
    }
    m_state->pages.clear();
    emit finished();
}

#include "moc_PageRenderJob.cpp"
