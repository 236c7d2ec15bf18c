/*
 * Carries a page from request to stored thumbnail: request() notes it in m_running, start() takes
 * its drawing and queues render() on the pool, and finished() applies the result, starts again or
 * drops it. The watcher reports back on this object's thread, so m_running and m_session need no
 * lock. A redraw keeps its m_running entry and calls no second workStarted().
 */
#include "editing/PageThumbnailRefresh.h"

#include "editing/StoredThumbnail.h"
#include "library/SiteArtwork.h"

#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

PageThumbnailRefresh::PageThumbnailRefresh(QThreadPool& pool, Environment environment, QObject* parent)
    : QObject(parent), m_pool(pool), m_environment(std::move(environment))
{
}

PageThumbnailRefresh::Rendered PageThumbnailRefresh::render(const PageDrawing& drawing)
{
    return stored(drawing());
}

PageThumbnailRefresh::Rendered PageThumbnailRefresh::stored(QImage page)
{
    Rendered rendered;
    rendered.page = std::move(page);
    if (rendered.page.isNull())
        return rendered;
    const QByteArray png = StoredThumbnail::png(rendered.page);
    // Without PNG bytes the drawn page is still handed back, with nothing to store.
    if (png.isEmpty())
        return rendered;
    rendered.storedImage = SiteArtwork::decodeImage(png);
    rendered.stored = Base64Text::fromBytes(png);
    return rendered;
}

void PageThumbnailRefresh::request(int panelIndex, Listing listing)
{
    // Joining keeps the higher listing by enum order: none then place gives place, and a later
    // replace leaves it so.
    if (auto running = m_running.find(panelIndex); running != m_running.end()) {
        *running = std::max(*running, listing);
        return;
    }
    m_running.insert(panelIndex, listing);
    m_environment.workStarted();
    start(panelIndex);
}

void PageThumbnailRefresh::restart()
{
    // Old drawings run on but carry the old number: one begun in session 0 ends in session 1 and
    // leaves a new entry for the same page alone.
    ++m_session;
    m_running.clear();
}

void PageThumbnailRefresh::start(int panelIndex)
{
    const PageDrawing drawing = m_environment.drawing(panelIndex);
    if (!drawing) {
        // Were the entry left, later requests would join a drawing that never ends.
        m_running.remove(panelIndex);
        m_environment.workFinished();
        return;
    }
    const quint64 session = m_session;
    const quint64 generation = m_environment.generation();
    auto* watcher = new QFutureWatcher<Rendered>(this);
    connect(watcher, &QFutureWatcher<Rendered>::finished, this, [this, watcher, panelIndex, session, generation] {
        watcher->deleteLater();
        // A drawing dropped at shutdown has no result.
        finished(panelIndex, session, generation,
                 watcher->future().resultCount() > 0 ? watcher->result() : Rendered{});
    });
    watcher->setFuture(QtConcurrent::run(&m_pool, [drawing] { return render(drawing); }));
}

void PageThumbnailRefresh::finished(int panelIndex, quint64 session, quint64 generation, const Rendered& rendered)
{
    if (session != m_session) {
        m_environment.workFinished();
        return;
    }
    if (generation != m_environment.generation()) {
        // Drawn from a document that has changed since: drawn again from
        // this one, as the same piece of work.
        start(panelIndex);
        return;
    }
    // Taken out before apply, so a request made from inside it starts a new drawing.
    const Listing listing = m_running.take(panelIndex);
    m_environment.apply(panelIndex, rendered, listing);
    m_environment.workFinished();
}
