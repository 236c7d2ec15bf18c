/*
 * Checks how a notification center calls its observers by name, and when it stops calling them. A
 * post from the main thread runs the handlers before it returns, so those tests compare results at
 * once. A post from another thread waits for the main thread's event loop, which the last test has
 * to turn itself. Observers end by token, by context object, or with the death of that context.
 */
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Turns the event loop until the condition holds or five seconds pass. It does not say which
// happened, so the caller must check the result afterwards.
void waitFor(const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

TEST(NotificationCenter, DeliversInPostingOrderWithUserInfo)
{
    NotificationCenter center;
    QObject context;
    QStringList seen;
    center.addObserver("a", &context, [&](const Notification& n) {
        seen << n.name + ":" + n.userInfo.value("k").toString();
    });
    center.addObserver("b", &context, [&](const Notification& n) {
        seen << n.name + ":" + n.userInfo.value("k").toString();
    });
    center.post("a", {{"k", "1"}});
    center.post("b", {{"k", "2"}});
    // Nobody observes "c", so this post leaves no trace in the list.
    center.post("c", {{"k", "3"}});
    center.post("a", {{"k", "4"}});
    EXPECT_EQ(seen, QStringList({"a:1", "b:2", "a:4"}));
}

TEST(NotificationCenter, ObserversRunInOrderAddedAndCanBeRemoved)
{
    NotificationCenter center;
    QObject first, second;
    QStringList seen;
    center.addObserver("x", &first, [&](const Notification&) { seen << "first"; });
    const auto token = center.addObserver("x", &second, [&](const Notification&) { seen << "second"; });
    center.post("x");
    center.removeObserver(token);
    center.post("x");
    // Removal by context and name. The three posts reach two observers, then one, then none, which
    // gives first, second, first.
    center.removeObserver(&first, "x");
    center.post("x");
    EXPECT_EQ(seen, QStringList({"first", "second", "first"}));
    EXPECT_EQ(center.observerCount(), 0);
}

TEST(NotificationCenter, ObserverGoesWithItsContext)
{
    NotificationCenter center;
    int calls = 0;
    auto context = std::make_unique<QObject>();
    center.addObserver("x", context.get(), [&](const Notification&) { ++calls; });
    center.post("x");
    // Destroying the context is enough to end the observer; no removal is called.
    context.reset();
    center.post("x");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(center.observerCount(), 0);
}

TEST(NotificationCenter, ACentreMayBeItsOwnObserversContext)
{
    // Its destroyed signal comes from QObject's destructor, after the
    // observers are gone: nothing may still reach for them then (the
    // sanitizers' build sees a freed list and a destroyed centre otherwise).
    auto center = std::make_unique<NotificationCenter>();
    int calls = 0;
    center->addObserver("x", center.get(), [&](const Notification&) { ++calls; });
    // A second observer under another name makes the center hold more than one entry tied to
    // itself when it is destroyed.
    center->addObserver("y", center.get(), [&](const Notification&) { ++calls; });
    center->post("x");
    EXPECT_EQ(calls, 1);
    center.reset();
}

TEST(NotificationCenter, HandlerMayRemoveLaterObserver)
{
    NotificationCenter center;
    QObject a, b;
    int bCalls = 0;
    // The removal must count within the post already under way: b was registered when the post
    // began, yet must not be called.
    center.addObserver("x", &a, [&](const Notification&) { center.removeObserver(&b); });
    center.addObserver("x", &b, [&](const Notification&) { ++bCalls; });
    center.post("x");
    EXPECT_EQ(bCalls, 0);
}

TEST(NotificationCenter, PostFromWorkerArrivesOnMainThreadInOrder)
{
    NotificationCenter center;
    QObject context;
    QList<int> values;
    bool allOnMain = true;
    // The handler writes plain variables without a lock, which works only because it runs on the
    // main thread.
    center.addObserver("work", &context, [&](const Notification& n) {
        allOnMain = allOnMain && QThread::currentThread() == qApp->thread();
        values << n.userInfo.value("i").toInt();
    });
    std::unique_ptr<QThread> worker(QThread::create([&] {
        for (int i = 0; i < 100; ++i)
            center.post("work", {{"i", i}});
    }));
    worker->start();
    // Waiting blocks the main thread without turning its event loop, so all hundred posts are made
    // and none is delivered yet.
    worker->wait();
    EXPECT_TRUE(values.isEmpty()) << "a background post must not run on the worker";
    waitFor([&] { return values.size() == 100; });
    // Stops here after a timeout, before the loop below indexes entries that never came.
    ASSERT_EQ(values.size(), 100);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(values[i], i);
    EXPECT_TRUE(allOnMain);
}
