#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <mutex>
#include <vector>

// The application's message bus: named notifications with a userInfo map.
//
// A post on the main thread is delivered at once, in the order observers were
// added; a post from any other thread is queued to the main thread, so every
// observer runs on the main thread and posts keep their order. An observer is
// tied to a context object and disappears with it.
struct Notification {
    QString name;
    QObject* object = nullptr;
    QVariantMap userInfo;
};

class NotificationCenter : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const Notification&)>;

    explicit NotificationCenter(QObject* parent = nullptr);
    ~NotificationCenter() override;

    // The one centre of the process, made on first use.
    static NotificationCenter& defaultCenter();

    void post(const QString& name, const QVariantMap& userInfo = {}, QObject* object = nullptr);

    // Observes `name` (every name when empty) until `context` is destroyed or
    // the observer is removed. Returns a token for removeObserver(quint64).
    quint64 addObserver(const QString& name, QObject* context, Handler handler);
    void removeObserver(quint64 token);
    // Removes every observer of `context` (for one name only when given).
    void removeObserver(QObject* context, const QString& name = {});

    int observerCount() const;

private:
    struct Observer {
        quint64 token;
        QString name;
        QPointer<QObject> context;
        bool hasContext;
        Handler handler;
    };

    void deliver(const Notification& notification);

    mutable std::mutex mutex_;
    std::vector<Observer> observers_;
    quint64 nextToken_ = 1;
};
