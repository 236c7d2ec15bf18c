#include "editing/DocumentSaver.h"

#include "document/SiteClipboard.h"
#include "editing/DocumentFile.h"
#include "editing/StoredThumbnail.h"
#include "platform/ProcessMemory.h"

#include <QtConcurrent/QtConcurrentRun>

namespace {

// One thumbnail per page of `document`; entry i belongs to page i and keeps
// what it held when its page cannot be drawn.
void drawThumbnailsInto(QMRFFile& document, const QList<PageDrawing>& pages)
{
    const int count = int(document.zedocument.greetingCard.panels.size());
    auto& thumbnails = document.zedocument.resource.thumbnails;
    if (thumbnails.size() != count) {
        QList<QMRFFile::Resource::Thumbnail> list;
        list.reserve(count);
        for (int i = 0; i < count; ++i) {
            QMRFFile::Resource::Thumbnail thumbnail;
            thumbnail.id = i;
            thumbnail.image.id = i;
            if (i < thumbnails.size())
                thumbnail.image.text = thumbnails[i].image.text;
            list.append(thumbnail);
        }
        thumbnails = std::move(list);
    }
    for (int i = 0; i < count && i < pages.size(); ++i) {
        if (!pages[i])
            continue;
        const QImage page = pages[i]();
        if (page.isNull())
            continue;
        const QByteArray png = StoredThumbnail::png(page);
        if (!png.isEmpty())
            thumbnails[i].image.text = Base64Text::fromBytes(png);
    }
}

} // namespace

QString DocumentSaveError::message() const
{
    switch (code) {
    case Code::noFile:
        return QStringLiteral("The document has no file to be saved to");
    case Code::noDocument:
        return QStringLiteral("No document is open");
    case Code::notWritten:
        return QStringLiteral("Save file error: ") + detail;
    }
    return detail;
}

DocumentSaver::Outcome DocumentSaver::write(Job job)
{
    Outcome outcome;
    if (job.amendment)
        job.amendment(job.document);
    if (job.convert) {
        outcome.conversion = DocumentUnits::convertToCurrentFormat(job.document);
        outcome.converted = job.document;
    }
    // The file keeps the pictures its sites draw and no others: the picture
    // of an insertion that was undone stays in the document, for a redo,
    // but is not written.
    const QSet<QString> used = SiteClipboard::usedPictureIDs(job.document);
    auto& pictures = job.document.zedocument.resource.graphicData;
    if (pictures.entries.removeIf([&](const auto& entry) { return !used.contains(entry.resID); }) > 0)
        pictures.dataCount = pictures.entries.size();
    drawThumbnailsInto(job.document, job.pages);
    outcome.error = DocumentFile::write(job.document, job.path);
    return outcome;
}

DocumentSaver::DocumentSaver(QObject* parent) : QObject(parent)
{
    // One file at a time, in the order asked.
    m_pool.setMaxThreadCount(1);
    // The window's close waits for the pool's thread: one idle since the
    // last save has ended by then, with what it kept of the file it wrote,
    // rather than make the close wait for it to wake and end.
    ProcessMemory::letIdleWorkersEndSoon(m_pool);
}

DocumentSaver::~DocumentSaver()
{
    m_waiting.clear();
    m_pool.waitForDone();
}

void DocumentSaver::enqueue(Request request)
{
    m_waiting.append(std::move(request));
    startNext();
}

void DocumentSaver::writeNow(Request request)
{
    finishAll();
    if (std::optional<Job> job = request.start())
        request.finish(write(std::move(*job)));
}

void DocumentSaver::startNext()
{
    // A start may change what its owner publishes, and an observer may ask
    // for another save at once: that one waits in the queue.
    if (m_starting)
        return;
    m_starting = true;
    while (!m_running && !m_waiting.isEmpty()) {
        Request request = m_waiting.takeFirst();
        std::optional<Job> job = request.start();
        if (!job)
            continue;
        auto* watcher = new QFutureWatcher<Outcome>(this);
        m_running = Running{std::move(request.finish), watcher};
        connect(watcher, &QFutureWatcher<Outcome>::finished, this, [this, watcher] {
            if (m_running && m_running->watcher == watcher)
                completeRunning();
        });
        // The task owns the job: the copies it holds are freed on the saver's
        // thread, not on the main one.
        watcher->setFuture(QtConcurrent::run(&m_pool, [job = std::move(*job)]() mutable {
            return write(std::move(job));
        }));
    }
    m_starting = false;
}

void DocumentSaver::completeRunning()
{
    Running running = std::move(*m_running);
    m_running.reset();
    running.watcher->waitForFinished();
    const QFuture<Outcome> future = running.watcher->future();
    Outcome outcome;
    if (future.resultCount() > 0)
        outcome = future.result();
    else
        outcome.error = QStringLiteral("the save was stopped before the file was written");
    running.watcher->disconnect(this);
    running.watcher->deleteLater();
    running.finish(std::move(outcome));
    startNext();
}

void DocumentSaver::finishAll()
{
    while (isBusy()) {
        if (m_running)
            completeRunning();
        else if (m_starting)
            return; // asked for inside a start: the rest follow once it returns
        else
            startNext();
    }
}
