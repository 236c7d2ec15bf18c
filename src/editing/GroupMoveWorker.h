#pragma once

#include "document/QMRFFile.h"

#include <QFuture>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QObject;
class QThreadPool;
class QUndoStack;

// Where a site stands (or stood) on its page, and the id it carries there
// (empty for a site without one).
struct SitePlace {
    int panelIndex = 0;
    int siteIndex = 0;
    QString siteID;
};

// The moves of many sites of one document controller (QMRFFileHandler),
// worked out on a worker one at a time in the order they were asked, each
// from the document as it is when its turn comes; the controller stores
// what each worked out. Main thread, but for workOut, which runs on the
// worker.
class GroupMoveWorker {
public:
    using Placement = QMRFFile::GreetingCard::Panel::Site::Placement;

    // The sites of a group move: where each stood and the id it carried
    // there, its pivot before the move, and the move.
    struct MovedSites {
        QList<SitePlace> places;
        QList<Placement::Pivot> before;
        double dx = 0.0;
        double dy = 0.0;
    };
    // A group move to store: the move itself finds its sites by `ids` (the
    // first site carrying each, as locateSite finds it) and registers its
    // step on `undoStack` (or has registered it, and tells it what it
    // moved); an undo or redo writes the pivots its step kept.
    struct Move {
        QSet<QString> ids;
        MovedSites sites;
        // Where a move registered before it was worked out learns its sites.
        std::shared_ptr<MovedSites> learnt;
        bool forward = true;
        bool registers = false;
        // The stack it registers on, or the stack that replays it.
        QPointer<QUndoStack> undoStack;
        // The open document it was asked of.
        quint64 session = 0;
    };
    // The document after a group move, worked out from a copy of it.
    struct Result {
        QMRFFile document;
        MovedSites sites;
        bool found = false;
        QList<int> panels;
        // How many sites moved, and the first of them.
        qsizetype count = 0;
        SitePlace first;
    };
    static Result workOut(QMRFFile document, const Move& move);

    // What the worker needs of its controller.
    struct Environment {
        // The document as it stands (what the moves are worked out from);
        // null while none is open.
        std::function<const QMRFFile*()> document;
        // Whether the document a move was asked of (its session) is still
        // the one open.
        std::function<bool(quint64 session)> isOpen;
        // Raised by every new value of the document.
        std::function<quint64()> generation;
        // Stores what a move worked out.
        std::function<void(const Move& move, Result result)> store;
        // A move queued here is over: stored, or dropped.
        std::function<void()> moveDone;
    };
    // Watchers of the worker's results belong to `context`; the moves run on `pool`.
    GroupMoveWorker(QObject& context, QThreadPool& pool, Environment environment);
    ~GroupMoveWorker();
    GroupMoveWorker(const GroupMoveWorker&) = delete;
    GroupMoveWorker& operator=(const GroupMoveWorker&) = delete;

    // Whether a move is still to be stored.
    bool hasMovesUnderWay() const { return !m_moves.isEmpty() || m_running.has_value(); }
    // True while moves are being stored: what they announce reads the
    // document as it lands, without waiting for the others.
    bool isStoring() const { return m_storing; }
    // Queues `move` behind those under way; it is worked out on the worker.
    void queue(Move move);
    // Stores every move under way now: the one on the worker once it is
    // done, those still waiting worked out here.
    void finishAll();
    // Runs on the worker before each move is worked out there (tests hold it there).
    void setHook(std::function<void()> hook) { m_hook = std::move(hook); }

private:
    void startNext();
    // Takes the move off the worker once it is done: stored (or dropped,
    // asked of a document no longer open), or queued again first when the
    // document changed meanwhile; true when it is over.
    bool takeRunning();

    QObject& m_context;
    QThreadPool& m_pool;
    Environment m_environment;
    // Moves waiting for the worker, next first, and the one on it.
    QList<Move> m_moves;
    struct Running {
        Move move;
        quint64 generation = 0;
        QFuture<Result> future;
        QObject* watcher = nullptr;
    };
    std::optional<Running> m_running;
    bool m_storing = false;
    std::function<void()> m_hook;
};
