#pragma once

// Helpers shared by the thumbnail tests: catalogue values, image bytes, a
// scripted batch downloader and waiting for a manager to go idle.

#include "library/ContentCategory.h"
#include "library/LibraryError.h"
#include "library/SOAPService.h"
#include "library/ThumbnailManager.h"

#include <QBuffer>
#include <QColor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFuture>
#include <QImage>
#include <QStringList>
#include <QPromise>
#include <QTimer>
#include <QUuid>

#include <deque>
#include <memory>
#include <mutex>

namespace thumbtest {

// The cells of the manager's list that are shown: those that have not failed.
inline int cellsNotFailed(const ThumbnailManager& manager)
{
    int count = 0;
    for (const ThumbnailItem& item : manager.allThumbnails())
        count += item.hasFailedLoading ? 0 : 1;
    return count;
}

inline ContentFile file(const QString& name)
{
    ContentFile f;
    f.id = QUuid::createUuid();
    f.name = name;
    f.path = name;
    f.type = contentFileTypeForName(name);
    return f;
}

inline ContentCategory category(const QString& path, const QStringList& fileNames,
                                const QList<ContentCategory>& children = {})
{
    ContentCategory c;
    c.id = QUuid::createUuid();
    c.name = path.section('/', -1);
    c.path = path;
    for (const QString& name : fileNames)
        c.contentFiles.append(file(name));
    c.children = children;
    return c;
}

// "Design0000.qmrf" ... in the given number.
inline QStringList designNames(int count, const QString& prefix = QStringLiteral("Design"))
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("%1%2.qmrf").arg(prefix).arg(i, 4, 10, QLatin1Char('0'));
    return names;
}

// PNG bytes of a small image in a colour derived from `seed`.
inline QByteArray pngBytes(int seed = 0, QSize size = QSize(8, 6))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((seed * 37) % 360, 200, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A batch downloader that answers from a table, records every request and
// can hold answers back until the test releases them.
class ScriptedServer {
public:
    QHash<QString, QByteArray> files;  // server path -> bytes
    QSet<QString> leftOut;             // paths the answer omits
    bool failRequests = false;         // every request throws
    bool holdAnswers = false;          // answers wait for release()

    QList<QStringList> requests;

    std::function<QFuture<QList<SOAPService::BatchEntry>>(const QStringList&)> downloader()
    {
        return [this](const QStringList& paths) { return answer(paths); };
    }

    QFuture<QList<SOAPService::BatchEntry>> answer(const QStringList& paths)
    {
        requests.append(paths);
        auto promise = std::make_shared<QPromise<QList<SOAPService::BatchEntry>>>();
        QFuture<QList<SOAPService::BatchEntry>> future = promise->future();
        promise->start();
        if (holdAnswers) {
            held.push_back({promise, paths});
            return future;
        }
        complete(*promise, paths);
        return future;
    }

    // Answers the oldest held request.
    void releaseOne()
    {
        auto [promise, paths] = held.front();
        held.pop_front();
        complete(*promise, paths);
    }
    int heldCount() const { return int(held.size()); }

private:
    void complete(QPromise<QList<SOAPService::BatchEntry>>& promise, const QStringList& paths)
    {
        if (failRequests) {
            promise.setException(std::make_exception_ptr(URLError(URLError::Code::cannotConnectToHost)));
        } else {
            QList<SOAPService::BatchEntry> entries;
            for (const QString& path : paths) {
                if (!leftOut.contains(path) && files.contains(path))
                    entries.append({path, files.value(path)});
            }
            promise.addResult(entries);
        }
        promise.finish();
    }

    std::deque<std::pair<std::shared_ptr<QPromise<QList<SOAPService::BatchEntry>>>, QStringList>> held;
};

// Runs the event loop until `done()` holds; fails after a generous limit
// rather than hanging, but returns as soon as the condition is met.
template <typename Pred>
bool spinUntil(Pred done, int limitMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// The names of the items' files, in order.
inline QStringList names(const QList<ThumbnailItem>& items)
{
    QStringList out;
    for (const auto& item : items)
        out << item.contentFile.name;
    return out;
}

inline bool waitIdle(const ThumbnailManager& manager)
{
    return spinUntil([&] { return !manager.isBusy(); });
}

} // namespace thumbtest
