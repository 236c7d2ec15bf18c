#pragma once

#include <QObject>

#include <atomic>

// The progress of one piece of work: units completed out of a total, and a
// cancelled state. The work advances it from any thread; whoever shows it
// follows fractionChanged, which comes on this object's thread at most once
// per turn of its event loop however often the count moved meanwhile.
// Cancelling only marks it: work that should stop looks at isCancelled().
class WorkProgress : public QObject {
    Q_OBJECT
public:
    explicit WorkProgress(qint64 totalUnitCount = 0, QObject* parent = nullptr);

    qint64 totalUnitCount() const { return m_total.load(); }
    qint64 completedUnitCount() const { return m_completed.load(); }
    // Completed / total; 0 while the total is not positive.
    double fractionCompleted() const;
    // The whole percent done, cut toward zero ("2 of 3" is 66), 0 to 100.
    int wholePercent() const;

    // Callable from any thread.
    void setTotalUnitCount(qint64 total);
    void setCompletedUnitCount(qint64 completed);
    void advance(qint64 units = 1);
    void cancel();
    bool isCancelled() const { return m_cancelled.load(); }

signals:
    void fractionChanged();
    // Once, on the first cancel.
    void cancelled();

private:
    void changed();

    std::atomic<qint64> m_total;
    std::atomic<qint64> m_completed{0};
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_notifyPending{false};
};
