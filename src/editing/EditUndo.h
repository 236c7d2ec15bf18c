#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QUndoCommand;
class QUndoStack;

// Undo of document edits, one set of rules for every edit of the document
// controller:
//
// - An edit is carried out first and then registered as one step on the undo
//   stack its caller passed (as a rule the key window's). The step's closures
//   bring back the state before (undo) and after (redo) the edit.
// - Without a stack nothing is registered: the edit simply happens.
// - The step's text is the edit's action name ("Move Object"); steps the user
//   does not see by name (arc text, the frame-image restore) have an empty text.
// - While a stack replays one of its steps, nothing is registered on it: the
//   replayed step restores its state itself, so an edit operation called from
//   a closure may try to register and is ignored there.
// - Steps that make one user action (a group moved) are registered inside one
//   Group, which the stack keeps as a single step.
// - Steps whose work has to wait for the running event to finish are
//   registered with Run::deferred; their closures then run queued on the main
//   thread, and the stack counts as replaying until they have run. (A frame
//   picture's step is registered only once its conversion is done, so it
//   replays at once like the others.)
// - A closure runs only while its context object (the document controller)
//   lives; a step left behind by a closed document does nothing.
namespace EditUndo {

// `inOrder`: as `immediately`, but the step's closures store their work in
// order behind the edits under way themselves (a move of many sites queues
// behind those before it), so a replay does not wait for them first.
enum class Run { immediately, deferred, inOrder };

// True while `stack` is undoing or redoing one of the steps registered here.
bool isReplaying(const QUndoStack* stack);

// A context with edits under way that come before any step replayed: a
// step of such a context has them finished first.
class OrderedContext {
public:
    virtual void finishEditsUnderWay() = 0;

protected:
    ~OrderedContext() = default;
};

// Marks `stack` as replaying for as long as it lives: for the end of a
// replay that a step's closure handed on (to a worker), so that nothing is
// registered while what it worked out is stored.
class ReplayMark {
public:
    explicit ReplayMark(QUndoStack* stack);
    ~ReplayMark();
    ReplayMark(const ReplayMark&) = delete;
    ReplayMark& operator=(const ReplayMark&) = delete;

private:
    QPointer<QUndoStack> m_stack;
};

void registerStep(QUndoStack* stack, QObject* context, const QString& actionName, std::function<void()> undo,
                  std::function<void()> redo, Run run = Run::immediately);

// The context object of a step registered here, or of the first such step
// inside a group; null for any other command.
QObject* contextOf(const QUndoCommand* command);

// Everything registered on `stack` while a Group lives becomes one step named
// `actionName`. Nothing happens without a stack or while it replays.
class Group {
public:
    Group(QUndoStack* stack, const QString& actionName);
    ~Group();
    Group(const Group&) = delete;
    Group& operator=(const Group&) = delete;

private:
    QPointer<QUndoStack> m_stack;
};

} // namespace EditUndo
