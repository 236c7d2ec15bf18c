#pragma once

#include "canvas/PageSource.h"
#include "printing/PrintPage.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>

class QThreadPool;


// Renders every page of a document for printing on a thread pool, as many at
// once as the pool runs, reporting progress and keeping the pages in order.
// Lives on the main thread; its signals arrive there.
class PageRenderJob : public QObject {
    Q_OBJECT
public:
    struct Outcome {
        QList<PrintPage> pages;  // every page in order when nothing failed and nothing was cancelled
        QList<int> failedPages;  // numbers from 1, ascending
        bool cancelled = false;
    };

    PageRenderJob(PageSource source, int pageCount, double dotsPerInch, QThreadPool& pool,
                  QObject* parent = nullptr);
    // Cancels and waits for the pages being drawn (not for those not begun).
    ~PageRenderJob() override;

    int pageCount() const { return m_pageCount; }
    int completedPages() const;

    void start();
    // Pages not yet begun are not drawn; finished follows once those being
    // drawn are done, and the outcome is cancelled with no pages.
    void cancel();
    bool isFinished() const { return m_finished; }
    const Outcome& outcome() const { return m_outcome; }

signals:
    void progressed(int completed, int total);
    // Once, after start; also at once for no pages.
    void finished();

private:
    struct State;
    void pageDone();

    PageSource m_source;
    int m_pageCount = 0;
    double m_dotsPerInch = 0;
    QThreadPool& m_pool;
    std::shared_ptr<State> m_state;
    bool m_started = false;
    bool m_finished = false;
    Outcome m_outcome;
};
