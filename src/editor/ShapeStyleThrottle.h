#pragma once

#include "artwork/ShapeAttributes.h"

#include <QObject>

#include <functional>
#include <optional>

// Lets a stream of shape styles (a drag in the colour dialog) through at most
// once per interval: a change more than the interval after the last one let
// through goes at once; a change within it waits for the interval to end and
// then goes, unless a newer one replaced it, so the shape always ends with the
// style the controls show. A style equal to the shape's own is not sent, so
// the shape's new style coming back is never sent again.
class ShapeStyleThrottle : public QObject {
    Q_OBJECT
public:
    // The time, and a call after a delay; tests give their own.
    struct Clock {
        std::function<qint64()> nowMs;
        std::function<void(qint64 delayMs, QObject* context, std::function<void()> call)> callAfter;
        // The steady clock of the process and a single-shot timer.
        static Clock system();
    };

    static constexpr qint64 intervalMs = 100;

    // `baseline` is the shape's style as the toolbar was given it; the
    // interval counts from now, as if a change had just gone.
    ShapeStyleThrottle(const ShapeAttributes& baseline, Clock clock, QObject* parent = nullptr);

    // A change made by the user.
    void change(const ShapeAttributes& style);
    // The shape's own style changed (the echo of a sent style, an undo):
    // the new baseline. A change still waiting goes all the same.
    void setBaseline(const ShapeAttributes& style);

    const ShapeAttributes& baseline() const { return m_baseline; }
    bool hasWaitingChange() const { return m_waiting.has_value(); }

signals:
    void forwarded(const ShapeAttributes& style);

private:
    void send(const ShapeAttributes& style);
    void windowEnded(quint64 generation);

    Clock m_clock;
    ShapeAttributes m_baseline;
    std::optional<ShapeAttributes> m_waiting;
    qint64 m_lastUpdate;
    quint64 m_generation = 0;
    bool m_windowPending = false;
};
