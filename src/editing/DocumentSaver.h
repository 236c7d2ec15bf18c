#pragma once

#include "document/QMRFFile.h"
#include "editing/DocumentUnits.h"
#include "editing/PageRenderer.h"

#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <optional>

// Why a document was not saved.
struct DocumentSaveError {
    enum class Code { noFile, noDocument, notWritten };
    Code code = Code::notWritten;
    QString detail; // the path and the system's words, for a failed write
    QString message() const;
};

// Writes documents to their files: Save As's conversion to the current units,
// a fresh thumbnail of every page, the serialising and the atomic write. It
// works only on the copies a job holds, never on a controller's state.
//
// Saves asked of one saver are written one at a time, in the order asked, on
// a thread of its own; a save starts (takes its copy) only once the one
// before it has finished, so it sees what that one changed. Main thread.
class DocumentSaver : public QObject {
public:
    // A change to the copy written, made on the saver's thread before
    // anything else; it holds what it needs, taken when the save started.
    using Amendment = std::function<void(QMRFFile& copy)>;

    // One save as it starts: the document as it was then, and each page ready
    // to be drawn.
    struct Job {
        QString path;
        QMRFFile document;
        Amendment amendment;
        // Save As: a copy converted to the current units and header is written.
        bool convert = false;
        // One per page; a page without one keeps the thumbnail it has.
        QList<PageDrawing> pages;
    };

    struct Outcome {
        // Why the file was not written; none when it was.
        std::optional<QString> error;
        // For a converting job: the document converted (without the fresh
        // thumbnails), and how.
        QMRFFile converted;
        DocumentUnits::Conversion conversion;
    };

    // Converts, draws the thumbnails, serialises and writes atomically: a
    // failure leaves the old file as it was. Any thread.
    static Outcome write(Job job);

    // A save waiting its turn. `start` runs when every save asked before it
    // has finished and hands back its job (none: it could not start, and has
    // said so itself); `finish` gets what came of the write. Both on the main
    // thread.
    struct Request {
        std::function<std::optional<Job>()> start;
        std::function<void(Outcome)> finish;
    };

    explicit DocumentSaver(QObject* parent = nullptr);
    // Waits for the file being written, so that none is left half written;
    // its `finish` is not called. Requests not started are dropped: an owner
    // that wants them written calls finishAll() first.
    ~DocumentSaver() override;

    void enqueue(Request request);
    // Writes `request` now, on the calling thread, once every save asked
    // before it has finished; returns when it has finished too. For callers
    // that need the answer at once.
    void writeNow(Request request);
    // A save is being written, or waits its turn.
    bool isBusy() const { return m_running.has_value() || !m_waiting.isEmpty(); }
    // Writes every save asked for, in order, and finishes each; returns once
    // the last has finished. For callers that need the answer at once.
    void finishAll();

private:
    struct Running {
        std::function<void(Outcome)> finish;
        QFutureWatcher<Outcome>* watcher = nullptr;
    };
    void startNext();
    void completeRunning();

    QThreadPool m_pool;
    QList<Request> m_waiting;
    std::optional<Running> m_running;
    bool m_starting = false;
};
