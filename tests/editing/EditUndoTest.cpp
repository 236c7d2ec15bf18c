// The undo rules every edit of the document controller follows.
#include "editing/EditUndo.h"

#include <QCoreApplication>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A stand-in for the document controller: one value, an edit that registers
// its undo step the way the controller's edits do, and a log of what ran.
class Counter : public QObject {
public:
    explicit Counter(QUndoStack* stack) : stack(stack) {}

    // Sets the value and registers the step that sets it back (and again).
    void set(int next, const QString& actionName = QStringLiteral("Change Number"),
             EditUndo::Run run = EditUndo::Run::immediately)
    {
        const int previous = value;
        value = next;
        log << next;
        EditUndo::registerStep(
            stack, this, actionName, [this, previous] { set(previous); }, [this, next] { set(next); }, run);
    }

    QUndoStack* stack;
    int value = 0;
    QList<int> log;
};

QStringList texts(const QUndoStack& stack)
{
    QStringList result;
    for (int i = 0; i < stack.count(); ++i)
        result << stack.text(i);
    return result;
}

} // namespace

TEST(EditUndo, StepsRestoreTheirStateWithoutRegisteringWhileReplaying)
{
    QUndoStack stack;
    Counter counter(&stack);
    counter.set(1);
    counter.set(2, QString());
    // Carried out once, when made; the step only records it.
    EXPECT_EQ(counter.log, QList<int>({1, 2}));
    EXPECT_EQ(texts(stack), QStringList({QStringLiteral("Change Number"), QString()}));

    stack.undo();
    stack.undo();
    EXPECT_EQ(counter.value, 0);
    // The restores called set() again, which did not push steps of its own.
    EXPECT_EQ(stack.count(), 2);
    EXPECT_EQ(stack.index(), 0);
    EXPECT_FALSE(EditUndo::isReplaying(&stack));
    stack.redo();
    EXPECT_EQ(counter.value, 1);
    stack.redo();
    EXPECT_EQ(counter.value, 2);
    EXPECT_EQ(stack.count(), 2);

    // A new edit after an undo drops the redo step, as usual.
    stack.undo();
    counter.set(7);
    EXPECT_EQ(texts(stack), QStringList({QStringLiteral("Change Number"), QStringLiteral("Change Number")}));
    stack.undo();
    EXPECT_EQ(counter.value, 1);
}

TEST(EditUndo, WithoutAStackTheEditJustHappens)
{
    Counter counter(nullptr);
    counter.set(5);
    EXPECT_EQ(counter.value, 5);
}

TEST(EditUndo, AGroupIsOneStep)
{
    QUndoStack stack;
    Counter a(&stack);
    Counter b(&stack);
    {
        EditUndo::Group group(&stack, QStringLiteral("Move Group"));
        a.set(1);
        b.set(2);
    }
    EXPECT_EQ(texts(stack), QStringList({QStringLiteral("Move Group")}));
    stack.undo();
    EXPECT_EQ(a.value, 0);
    EXPECT_EQ(b.value, 0);
    // Undone in reverse order of the edits.
    EXPECT_EQ(a.log.last(), 0);
    EXPECT_EQ(b.log, QList<int>({2, 0}));
    stack.redo();
    EXPECT_EQ(a.value, 1);
    EXPECT_EQ(b.value, 2);

    EditUndo::Group none(nullptr, QStringLiteral("Move Group")); // no stack: nothing to open
}

TEST(EditUndo, DeferredStepsRunAfterTheCurrentEventAndCountAsReplayingUntilThen)
{
    QUndoStack stack;
    Counter counter(&stack);
    counter.set(3, QStringLiteral("Transform Frame Image"), EditUndo::Run::deferred);
    stack.undo();
    EXPECT_EQ(counter.value, 3);
    EXPECT_TRUE(EditUndo::isReplaying(&stack));
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.value, 0);
    EXPECT_FALSE(EditUndo::isReplaying(&stack));
    EXPECT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.index(), 0);
}

TEST(EditUndo, StepsOfAControllerThatIsGoneDoNothing)
{
    QUndoStack stack;
    auto counter = std::make_unique<Counter>(&stack);
    counter->set(1);
    counter->set(2, QString(), EditUndo::Run::deferred);
    stack.undo(); // queued on the counter
    counter.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(EditUndo::isReplaying(&stack));
    stack.undo();
    stack.redo();
    EXPECT_EQ(stack.index(), 1);
}
