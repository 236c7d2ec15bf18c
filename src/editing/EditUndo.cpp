/*
 * Turns a pair of undo and redo closures into a command on a QUndoStack. registerStep pushes it
 * for an edit already made; a later undo or redo raises a count on the stack through a ReplayMark,
 * runs the closure and lowers the count again. While the count is above 0, registerStep and Group
 * add nothing.
 */
#include "editing/EditUndo.h"

#include <QUndoCommand>
#include <QUndoStack>
#include <QVariant>

#include <memory>

namespace EditUndo {

namespace {

// The replay count lives on the stack itself, so any QUndoStack can be used.
constexpr const char* replayingProperty = "quillory.editUndo.replaying";

int replayCount(const QUndoStack* stack)
{
    // A stack that was never marked lacks the property; the invalid QVariant converts to 0, so it
    // counts as not replaying.
    return stack ? stack->property(replayingProperty).toInt() : 0;
}

// A count rather than a flag, because marks can overlap: two deferred undos in a row take it to 2,
// and it is back at 0 only when both have run.
void addReplay(QUndoStack* stack, int delta)
{
    if (stack)
        stack->setProperty(replayingProperty, replayCount(stack) + delta);
}

class Step : public QUndoCommand {
public:
    Step(QUndoStack* stack, QObject* context, const QString& text, std::function<void()> undo,
         std::function<void()> redo, Run run)
        : QUndoCommand(text), m_stack(stack), m_context(context), m_undo(std::move(undo)), m_redo(std::move(redo)),
          m_run(run)
    {
    }

    QObject* context() const { return m_context; }

    void undo() override { replay(m_undo); }

    void redo() override
    {
        // The edit has already been carried out when its step is pushed.
        if (m_pushed) {
            // QUndoStack::push calls redo() itself, so this first call only clears the flag.
            m_pushed = false;
            return;
        }
        replay(m_redo);
    }

private:
    void replay(const std::function<void()>& work)
    {
        if (!m_context || !work)
            return;
        if (auto* ordered = dynamic_cast<OrderedContext*>(m_context.data()); ordered && m_run != Run::inOrder)
            ordered->finishEditsUnderWay();
        if (m_run != Run::deferred) {
            ReplayMark mark(m_stack);
            work();
            return;
        }
        // The mark travels with the queued call and ends when it has run, or
        // when the call is dropped because its context has gone.
        auto mark = std::make_shared<ReplayMark>(m_stack);
        // The closure is captured by copy, so the call can still run if the stack deletes this
        // step first.
        QMetaObject::invokeMethod(
            m_context.data(), [work, mark] { work(); }, Qt::QueuedConnection);
    }

    QPointer<QUndoStack> m_stack;
    QPointer<QObject> m_context;
    std::function<void()> m_undo;
    std::function<void()> m_redo;
    Run m_run;
    bool m_pushed = true;
};

} // namespace

ReplayMark::ReplayMark(QUndoStack* stack) : m_stack(stack)
{
    addReplay(stack, 1);
}

ReplayMark::~ReplayMark()
{
    addReplay(m_stack, -1);
}

QObject* contextOf(const QUndoCommand* command)
{
    if (!command)
        return nullptr;
    if (const auto* step = dynamic_cast<const Step*>(command))
        return step->context();
    // The steps of a group are its children and groups can nest, so the search goes depth first,
    // passing over steps whose context has gone.
    for (int i = 0; i < command->childCount(); ++i) {
        if (QObject* context = contextOf(command->child(i)))
            return context;
    }
    return nullptr;
}

bool isReplaying(const QUndoStack* stack)
{
    return replayCount(stack) > 0;
}

void registerStep(QUndoStack* stack, QObject* context, const QString& actionName, std::function<void()> undo,
                  std::function<void()> redo, Run run)
{
    if (!stack || isReplaying(stack))
        return;
    stack->push(new Step(stack, context, actionName, std::move(undo), std::move(redo), run));
}

Group::Group(QUndoStack* stack, const QString& actionName)
{
    if (!stack || isReplaying(stack))
        return;
    // Set only once a macro is open, so the destructor never ends one that this group did not
    // begin.
    m_stack = stack;
    stack->beginMacro(actionName);
}

Group::~Group()
{
    if (m_stack)
        m_stack->endMacro();
}

} // namespace EditUndo
