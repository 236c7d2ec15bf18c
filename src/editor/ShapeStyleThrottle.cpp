/*
 * Passes a style on at once or parks it in m_waiting until a timer ends the interval counted from
 * m_lastUpdate. One timer serves the whole interval, as later changes just replace the parked
 * style. Both paths end in send, which drops a style equal to the baseline.
 */
#include "editor/ShapeStyleThrottle.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

ShapeStyleThrottle::Clock ShapeStyleThrottle::Clock::system()
{
    static QElapsedTimer steady = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return {[] { return steady.elapsed(); },
            [](qint64 delayMs, QObject* context, std::function<void()> call) {
                QTimer::singleShot(std::max<qint64>(0, delayMs), context, std::move(call));
            }};
}

ShapeStyleThrottle::ShapeStyleThrottle(const ShapeAttributes& baseline, Clock clock, QObject* parent)
    : QObject(parent), m_clock(std::move(clock)), m_baseline(baseline), m_lastUpdate(m_clock.nowMs())
{
}

void ShapeStyleThrottle::change(const ShapeAttributes& style)
{
    const qint64 now = m_clock.nowMs();
    // With the last change let through at 1000 ms, one at 1101 goes at once, one at 1040 waits 60
    // ms, and one at 1100 still takes the timer, with a delay of 0.
    if (now - m_lastUpdate > intervalMs) {
        // A newer change makes the one waiting stale.
        m_waiting.reset();
        // A timer already started isn't cancelled; the new generation makes its windowEnded return
        // without effect.
        ++m_generation;
        m_windowPending = false;
        m_lastUpdate = now;
        send(style);
        return;
    }
    m_waiting = style;
    if (m_windowPending)
        return;
    m_windowPending = true;
    const quint64 generation = m_generation;
    QPointer<ShapeStyleThrottle> self(this);
    m_clock.callAfter(m_lastUpdate + intervalMs - now, this, [self, generation] {
        if (self)
            self->windowEnded(generation);
    });
}

void ShapeStyleThrottle::windowEnded(quint64 generation)
{
    if (generation != m_generation)
        return;
    m_windowPending = false;
    if (!m_waiting)
        return;
    // Copied and cleared before sending, so a slot that asks hasWaitingChange during the signal
    // gets false and the controls may follow the shape again.
    const ShapeAttributes style = *m_waiting;
    m_waiting.reset();
    m_lastUpdate = m_clock.nowMs();
    send(style);
}

void ShapeStyleThrottle::send(const ShapeAttributes& style)
{
    if (style == m_baseline)
        return;
    // The shape takes it; what comes back is this style and is not sent again.
    m_baseline = style;
    emit forwarded(style);
}

void ShapeStyleThrottle::setBaseline(const ShapeAttributes& style)
{
    // A change still waiting goes all the same: it is the user's latest.
    m_baseline = style;
}

#include "moc_ShapeStyleThrottle.cpp"
