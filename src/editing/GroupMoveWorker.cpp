/*
 * Works out moves of many sites on a pool thread and hands the results to the controller. queue
 * appends a move and startNext runs the first one on a copy of the document, noting the
 * generation; when it finishes, takeRunning stores the result, or puts the move back in front if
 * the generation has changed. finishAll drains the same queue synchronously, and m_storing keeps
 * it from being entered again while results are stored.
 */
#include "editing/GroupMoveWorker.h"

#include "document/SiteLookup.h"

#include <QFutureWatcher>
#include <QHash>
#include <QScopedValueRollback>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <utility>

namespace {

using MovedSite = QMRFFile::GreetingCard::Panel::Site;

// Two finite numbers can add up to infinity: a pivot at 1e308 moved by 1e308 does.
bool finiteAfterMove(const GroupMoveWorker::Placement& p)
{
    for (double v : {p.length, p.breadth, p.pivot.x, p.pivot.y, p.baselineAngle, p.skew, p.angleRange}) {
        if (!std::isfinite(v))
            return false;
    }
    return true;
}

} // namespace

GroupMoveWorker::GroupMoveWorker(QObject& context, QThreadPool& pool, Environment environment)
    : m_context(context), m_pool(pool), m_environment(std::move(environment))
{
}

GroupMoveWorker::~GroupMoveWorker()
{
    // What the worker still works out is let go; its watcher calls nothing back.
    if (m_running && m_running->watcher) {
        // The task goes on with its own copies and does not touch this object. The watcher is a
        // child of m_context, so this must run before m_context deletes its children.
        m_running->watcher->disconnect(&m_context);
        delete m_running->watcher;
    }
}

// With ids it searches for the sites and records their old pivots; without ids it replays the
// places and pivots the move brings. It reads only its arguments, so it runs on either thread.
GroupMoveWorker::Result GroupMoveWorker::workOut(QMRFFile document, const Move& move)
{
    Result result;
    MovedSites& moved = result.sites;
    const auto& panels = std::as_const(document).zedocument.greetingCard.panels;
    if (!move.ids.isEmpty()) {
        // Each id's first site, in one walk that ends once every id is found;
        // what would not move, or would leave finite numbers, stays out.
        moved.dx = move.sites.dx;
        moved.dy = move.sites.dy;
        QSet<QString> seen;
        seen.reserve(move.ids.size());
        for (qsizetype p = 0; p < panels.size() && seen.size() < move.ids.size(); ++p) {
            const auto& sites = panels[p].sites;
            for (qsizetype i = 0; i < sites.size(); ++i) {
                const MovedSite& site = sites[i];
                if (!site.siteUUID || !move.ids.contains(*site.siteUUID) || seen.contains(*site.siteUUID))
                    continue;
                // Marked before the site is tested: a later site with the same id never stands in
                // for a first one that cannot move, and found becomes true even when nothing
                // moves.
                seen.insert(*site.siteUUID);
                Placement placement = site.placement;
                placement.pivot.x += moved.dx;
                placement.pivot.y += moved.dy;
                if (!finiteAfterMove(placement) || placement == site.placement)
                    continue;
                moved.places.append({int(p), int(i), *site.siteUUID});
                // Appended together with places, as the loop below pairs the two by index.
                moved.before.append(site.placement.pivot);
            }
        }
        result.found = !seen.isEmpty();
    } else {
        moved = move.sites;
        result.found = true;
    }

    // Only the pivots are written. A site found elsewhere than the step kept
    // (the document changed beside the stack) is looked up by its id.
    std::optional<QHash<QString, SiteLocation>> located;
    auto& writable = document.zedocument.greetingCard.panels;
    for (qsizetype k = 0; k < moved.places.size(); ++k) {
        SitePlace place = moved.places[k];
        if (!siteStandsAt(document, SiteLocation{place.panelIndex, place.siteIndex}, place.siteID)) {
            // Built at most once, since writing pivots shifts no site.
            if (!located)
                located = siteLocations(document);
            const auto at = located->constFind(place.siteID);
            if (at == located->cend())
                continue;
            place.panelIndex = at->panelIndex;
            place.siteIndex = at->siteIndex;
        }
        // Starts from the kept pivot, not the current one, so undo restores it without rounding:
        // with x = 10 and dx = 5, forward writes 15 and backward 10.
        Placement::Pivot pivot = moved.before[k];
        if (move.forward) {
            pivot.x += moved.dx;
            pivot.y += moved.dy;
        }
        writable[place.panelIndex].sites[place.siteIndex].placement.pivot = pivot;
        if (result.count++ == 0)
            result.first = place;
        if (!result.panels.contains(place.panelIndex))
            result.panels.append(place.panelIndex);
    }
    result.document = std::move(document);
    return result;
}

void GroupMoveWorker::queue(Move move)
{
    m_moves.append(std::move(move));
    startNext();
}

void GroupMoveWorker::startNext()
{
    if (m_running || m_moves.isEmpty())
        return;
    Move move = m_moves.takeFirst();
    const QMRFFile* document = m_environment.document();
    // The next move starts before this one is reported over, so hasMovesUnderWay already counts it
    // when moveDone runs.
    if (!document || !m_environment.isOpen(move.session)) {
        // Asked of a document that is no longer open.
        startNext();
        m_environment.moveDone();
        return;
    }
    auto* watcher = new QFutureWatcher<Result>(&m_context);
    // The generation belongs to the document copied below; both are read in one go on the main
    // thread.
    m_running = Running{move, m_environment.generation(), {}, watcher};
    QObject::connect(watcher, &QFutureWatcher<Result>::finished, &m_context, [this] {
        bool over = false;
        {
            const QScopedValueRollback storing(m_storing, true);
            over = takeRunning();
            startNext();
        }
        // Called once m_storing is restored, so a finishAll made from moveDone is not turned away.
        if (over)
            m_environment.moveDone();
    });
    m_running->future = QtConcurrent::run(&m_pool, [hook = m_hook, document = *document, move]() mutable {
        if (hook)
            hook();
        return workOut(std::move(document), move);
    });
    // Set after connecting, so a task that is already done still reports its finish.
    watcher->setFuture(m_running->future);
}

bool GroupMoveWorker::takeRunning()
{
    Running running = std::move(*m_running);
    m_running.reset();
    running.watcher->disconnect(&m_context);
    // The watcher may be the sender of the signal being handled, so it cannot be deleted at once.
    running.watcher->deleteLater();
    const bool open = m_environment.isOpen(running.move.session);
    // Started at generation 7 with 8 now current, the result would overwrite that edit; prepending
    // keeps the move ahead of later ones.
    if (open && running.generation != m_environment.generation()) {
        // Another edit was stored meanwhile: worked out again from it.
        m_moves.prepend(std::move(running.move));
        return false;
    }
    // A future without a result stores nothing, yet the move counts as over.
    if (open && running.future.resultCount() > 0)
        m_environment.store(running.move, running.future.takeResult());
    return true;
}

void GroupMoveWorker::finishAll()
{
    if (m_storing)
        return;
    qsizetype over = 0;
    {
        const QScopedValueRollback storing(m_storing, true);
        if (m_running) {
            m_running->future.waitForFinished();
            // Adds 0 when the move was put back; the loop below then works it out and counts it.
            over += takeRunning();
        }
        while (!m_moves.isEmpty()) {
            const Move move = m_moves.takeFirst();
            // Each move starts from the document as the previous store left it.
            if (m_environment.isOpen(move.session))
                m_environment.store(move, workOut(*m_environment.document(), move));
            ++over;
        }
    }
    for (; over > 0; --over)
        m_environment.moveDone();
}
