#pragma once

#include "library/LibraryError.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>
#include <QThread>

#include <exception>
#include <memory>

// Helpers around QFuture for the library's asynchronous operations.

// The result of a finished (or blocking until finished) future, rethrowing
// what it failed with; a future cancelled without a result fails with
// URLError cancelled.
template <typename T>
T takeResult(QFuture<T> future)
{
    future.waitForFinished(); // rethrows a stored exception
    if constexpr (std::is_void_v<T>) {
        if (future.isCanceled())
            throw URLError(URLError::Code::cancelled);
    } else {
        if (future.resultCount() == 0)
            throw URLError(URLError::Code::cancelled);
        return future.result();
    }
}

// Waits for `future` and returns its result, rethrowing what it failed with.
// On the main thread the event loop keeps running meanwhile, so work that
// hands results back to the main thread can finish; when the application
// quits meanwhile, it fails with URLError cancelled. For tools and tests; the
// application continues with whenFinished instead.
template <typename T>
T awaitFuture(QFuture<T> future)
{
    if (!future.isFinished() && QCoreApplication::instance()
        && QThread::currentThread() == QCoreApplication::instance()->thread()) {
        QEventLoop loop;
        QFutureWatcher<T> watcher;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        if (!future.isFinished())
            loop.exec();
        // The application is quitting (its exit ends every loop): waiting on
        // would block work that needs this thread to finish.
        if (!future.isFinished())
            throw URLError(URLError::Code::cancelled);
    }
    return takeResult(future);
}

// A finished future carrying an exception.
template <typename T, typename E>
QFuture<T> failedFuture(const E& error)
{
    QPromise<T> promise;
    QFuture<T> future = promise.future();
    promise.start();
    promise.setException(std::make_exception_ptr(error));
    promise.finish();
    return future;
}

// A finished future carrying a value.
template <typename T>
QFuture<T> readyFuture(T value)
{
    QPromise<T> promise;
    QFuture<T> future = promise.future();
    promise.start();
    promise.addResult(std::move(value));
    promise.finish();
    return future;
}

inline QFuture<void> readyFuture()
{
    QPromise<void> promise;
    QFuture<void> future = promise.future();
    promise.start();
    promise.finish();
    return future;
}

// Calls `callback` with the future on `context`'s thread once it has finished,
// whether with a result, an exception or cancelled. Dropped with `context`.
// Called on `context`'s thread. The way back for work finished on another
// thread, where QFuture::then(context, ...) is not safe: Qt 6.4 checks that
// `context` is alive and posts to it from the finishing thread, so a context
// destroyed between the two gets an event after its death. The watcher here
// belongs to `context`; the future's own lock orders its posting against the
// watcher's destruction.
template <typename T, typename F>
void whenFinished(const QFuture<T>& future, QObject* context, F callback)
{
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, callback = std::move(callback)]() mutable {
                         watcher->deleteLater();
                         callback(watcher->future());
                     });
    watcher->setFuture(future);
}
