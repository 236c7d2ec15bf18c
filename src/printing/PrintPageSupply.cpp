/*
 * Draws the pages of a print on a small worker pool and hands them over through a map of slots.
 * prepare reserves a slot and queues the drawing, page waits for that slot or draws the page
 * itself, and release frees it, making room for the next prepare. One mutex guards the slots,
 * counters and stopping flag; it is not held while the source draws, so pages can be drawn side by
 * side.
 */
#include "printing/PrintPageSupply.h"

PrintPageSupply::PrintPageSupply(PageSource source, double dotsPerInch, int drawAhead)
    : m_source(std::move(source)), m_dotsPerInch(dotsPerInch), m_drawAhead(qMax(0, drawAhead))
{
    m_workers.setMaxThreadCount(qMax(1, m_drawAhead));
}

PrintPageSupply::~PrintPageSupply()
{
    {
        // Set before the queue is cleared, so a task that starts in between gives up instead of
        // drawing.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_workers.clear();
    m_workers.waitForDone();
}

PrintPage PrintPageSupply::draw(int index) const
{
    return PrintPage::fromRenderedImage(m_source ? m_source(index, m_dotsPerInch) : QImage(), m_dotsPerInch);
}

void PrintPageSupply::noteHeld()
{
    m_mostHeld = qMax(m_mostHeld, static_cast<int>(m_slots.size()));
}

void PrintPageSupply::prepare(const QList<int>& indices)
{
    std::lock_guard lock(m_mutex);
    for (int index : indices) {
        if (m_stopping || static_cast<int>(m_slots.size()) >= m_drawAhead)
            return;
        if (m_slots.count(index))
            continue;
        // Reserved before the task starts, so a repeated index is skipped and page waits instead
        // of drawing it again. With drawAhead 2 and nothing held, {0, 1, 2} starts 0 and 1 and
        // stops at 2.
        m_slots[index];
        ++m_drawnCount;
        noteHeld();
        m_workers.start([this, index] {
            {
                std::lock_guard lock(m_mutex);
                if (m_stopping) {
                    m_slots.erase(index);
                    m_drawn.notify_all();
                    return;
                }
            }
            PrintPage drawn = draw(index);
            std::lock_guard lock(m_mutex);
            Slot& slot = m_slots[index];
            if (slot.released) {
                m_slots.erase(index);
            } else {
                slot.page = std::move(drawn);
                slot.ready = true;
            }
            m_drawn.notify_all();
        });
    }
}

PrintPage PrintPageSupply::page(int index)
{
    std::unique_lock lock(m_mutex);
    auto it = m_slots.find(index);
    // The drawAhead limit does not hold here, since the caller needs this page now.
    if (it == m_slots.end()) {
        m_slots[index];
        ++m_drawnCount;
        noteHeld();
        lock.unlock();
        PrintPage drawn = draw(index);
        lock.lock();
        Slot& slot = m_slots[index];
        slot.page = std::move(drawn);
        slot.ready = true;
        return slot.page;
    }
    // Takes back an earlier release; otherwise the worker would drop the page on finishing.
    it->second.released = false;
    m_drawn.wait(lock, [&] {
        const auto found = m_slots.find(index);
        return found == m_slots.end() || found->second.ready;
    });
    const auto found = m_slots.find(index);
    if (found == m_slots.end()) // the supply is being taken down
        return {};
    return found->second.page;
}

void PrintPageSupply::release(int index)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_slots.find(index);
    if (it == m_slots.end())
        return;
    if (it->second.ready)
        m_slots.erase(it);
    else
        it->second.released = true;
}

int PrintPageSupply::heldPages() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_slots.size());
}

int PrintPageSupply::mostHeldPages() const
{
    std::lock_guard lock(m_mutex);
    return m_mostHeld;
}

int PrintPageSupply::pagesDrawn() const
{
    std::lock_guard lock(m_mutex);
    return m_drawnCount;
}
