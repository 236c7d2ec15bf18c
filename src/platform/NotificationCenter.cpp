/*
 * Passes named notifications from any thread to the handlers in one list. A post from the centre's
 * own thread is delivered at once; one from another thread is queued to the centre's event loop.
 * Delivery copies the matching handlers under the mutex and calls them with it released. Observers
 * leave the list by token, by context, or through their context's destroyed signal.
 */
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

NotificationCenter::NotificationCenter(QObject* parent) : QObject(parent) {}

NotificationCenter::~NotificationCenter()
{
    // A context destroyed from here on must not reach removeObserver(): the
    // observers and their lock go before QObject's destructor, which emits
    // the centre's own destroyed (the centre may be an observer's context).
    std::lock_guard lock(mutex_);
    for (const Observer& o : observers_) {
        if (o.context)
            disconnect(o.context, &QObject::destroyed, this, nullptr);
    }
}

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter* center = [] {
        auto* c = new NotificationCenter;
        // Made first on a worker thread, the centre would otherwise belong to that thread, and
        // posts would be delivered there.
        if (auto* app = QCoreApplication::instance())
            c->moveToThread(app->thread());
        return c;
    }();
    return *center;
}

void NotificationCenter::post(const QString& name, const QVariantMap& userInfo, QObject* object)
{
    Notification notification{name, object, userInfo};
    if (QThread::currentThread() == thread()) {
        deliver(notification);
        return;
    }
    // The object pointer is copied as it is, so the object must still exist when the queued
    // delivery runs.
    QMetaObject::invokeMethod(
        this, [this, notification] { deliver(notification); }, Qt::QueuedConnection);
}

quint64 NotificationCenter::addObserver(const QString& name, QObject* context, Handler handler)
{
    quint64 token;
    {
        std::lock_guard lock(mutex_);
        token = nextToken_++;
        observers_.push_back({token, name, QPointer<QObject>(context), context != nullptr, std::move(handler)});
    }
    if (context) {
        // Direct, so the observer goes at once, on the thread that destroys the context. If the
        // token was removed earlier, this finds nothing to erase.
        connect(context, &QObject::destroyed, this, [this, token] { removeObserver(token); },
                Qt::DirectConnection);
    }
    return token;
}

void NotificationCenter::removeObserver(quint64 token)
{
    std::lock_guard lock(mutex_);
    std::erase_if(observers_, [token](const Observer& o) { return o.token == token; });
}

void NotificationCenter::removeObserver(QObject* context, const QString& name)
{
    std::lock_guard lock(mutex_);
    std::erase_if(observers_, [&](const Observer& o) {
        return o.context == context && (name.isEmpty() || o.name == name);
    });
}

int NotificationCenter::observerCount() const
{
    std::lock_guard lock(mutex_);
    return int(observers_.size());
}

void NotificationCenter::deliver(const Notification& notification)
{
    // Snapshot the matching observers: a handler may add or remove observers.
    std::vector<std::pair<quint64, Handler>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const Observer& o : observers_) {
            if (!o.name.isEmpty() && o.name != notification.name)
                continue;
            // A null pointer alone would also match observers added without a context, which stay
            // active until removed.
            if (o.hasContext && o.context.isNull())
                continue; // context already gone; its removal is on its way
            targets.emplace_back(o.token, o.handler);
        }
    }
    for (auto& [token, handler] : targets) {
        // An earlier handler of this round may have removed this one. The lock is released again
        // before the call, as the mutex is not recursive and the handler may need it.
        bool stillObserving;
        {
            std::lock_guard lock(mutex_);
            stillObserving = std::any_of(observers_.begin(), observers_.end(),
                                         [t = token](const Observer& o) { return o.token == t; });
        }
        if (stillObserving)
            handler(notification);
    }
}

#include "moc_NotificationCenter.cpp"
