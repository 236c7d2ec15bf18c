/*
 * Ties one editor window to the shared panel state and to the requests posted on the notification
 * bus. Construction registers the link, then subscribes it to the arrange and arc requests; when
 * one arrives, the link asks the panel state whether it is the key editor and, if so, calls the
 * document's selection manager or file handler. Destruction takes the link out of the panel state
 * again.
 */
#include "editing/EditorWindowLink.h"

#include "editing/EditingContext.h"
#include "editing/EditorWrapper.h"
#include "editing/NotificationNames.h"
#include "editing/PanelStateManager.h"
#include "editing/QMRFFileHandler.h"
#include "editing/SiteSelectionManager.h"

#include <QUndoStack>
#include <QWindow>

EditorWindowLink::EditorWindowLink(EditingContext& context, std::shared_ptr<EditorWrapper> wrapper,
                                   QUndoStack* undoStack, QWindow* window, QObject* parent)
    : QObject(parent), m_context(context), m_wrapper(std::move(wrapper)), m_undoStack(undoStack),
      m_window(window)
{
    Q_ASSERT(m_wrapper);
    // isKeyEditor() compares against what the panel state holds, so the link is made known there
    // before any observer can fire.
    m_context.panelState().registerEditor(this, window);
    registerArrangeObservers();
    registerArcObservers();
    // The document's edited flag follows this window's undo stack.
    if (QMRFFileHandler* handler = m_wrapper->fileHandler())
        handler->followUndoStack(m_undoStack);
}

EditorWindowLink::~EditorWindowLink()
{
    m_context.panelState().unregisterEditor(this);
}

// Null when the link was made without a window, and also once the window has been destroyed, since
// the pointer is a QPointer.
QWindow* EditorWindowLink::window() const
{
    return m_window;
}

QUndoStack* EditorWindowLink::undoStack() const
{
    return m_undoStack;
}

bool EditorWindowLink::isKeyEditor() const
{
    return m_context.panelState().keyEditor() == this;
}

// The key test sits inside the stored lambda, so it is made at each delivery and not at
// registration: a window that becomes key later starts to act without registering again.
quint64 EditorWindowLink::observeKeyRequest(const QString& name, std::function<void(const Notification&)> action)
{
    return m_context.notificationCenter().addObserver(name, this,
                                                       [this, action = std::move(action)](const Notification& n) {
                                                           if (isKeyEditor())
                                                               action(n);
                                                       });
}

// Differs from observeKeyRequest only in the test: when a window that is no editor has taken the
// focus, keyEditor() may no longer name this link while lastKeyEditor() still does.
quint64 EditorWindowLink::observeLastKeyRequest(const QString& name, std::function<void(const Notification&)> action)
{
    return m_context.notificationCenter().addObserver(name, this,
                                                       [this, action = std::move(action)](const Notification& n) {
                                                           if (m_context.panelState().lastKeyEditor() == this)
                                                               action(n);
                                                       });
}

// Pairs each request name with a member function of SiteSelectionManager, so a new command needs
// only a new row. The two tables are separate because the functions differ in signature: those in
// the first take the undo stack, those in the second take nothing.
void EditorWindowLink::registerArrangeObservers()
{
    namespace Names = NotificationNames;
    // The stacking and grouping commands are undone on this window's own
    // stack; centring registers no step of its own.
    const std::pair<QLatin1String, void (SiteSelectionManager::*)(QUndoStack*)> stacking[] = {
        {Names::GroupItemsAction, &SiteSelectionManager::groupSelection},
        {Names::UngroupItemsAction, &SiteSelectionManager::ungroupSelection},
        {Names::BringToFrontAction, &SiteSelectionManager::bringToFront},
        {Names::SendToBackAction, &SiteSelectionManager::sendToBack},
        {Names::BringForwardAction, &SiteSelectionManager::bringForward},
        {Names::SendBackwardAction, &SiteSelectionManager::sendBackward},
    };
    for (const auto& [name, operation] : stacking) {
        // The init-capture copies the member pointer, which the lambda needs after the local table
        // is gone; a structured binding cannot be captured by name before C++20. The selection
        // manager is fetched from the wrapper on each request.
        observeKeyRequest(name, [this, operation = operation](const Notification&) {
            (m_wrapper->selectionManager().*operation)(m_undoStack);
        });
    }
    const std::pair<QLatin1String, void (SiteSelectionManager::*)()> others[] = {
        {Names::MoveToHorizontalCenterAction, &SiteSelectionManager::centerHorizontally},
        {Names::MoveToVerticalCenterAction, &SiteSelectionManager::centerVertically},
    };
    for (const auto& [name, operation] : others) {
        observeKeyRequest(name, [this, operation = operation](const Notification&) {
            (m_wrapper->selectionManager().*operation)();
        });
    }
}

// The three requests share one operation, applyArc, and differ only in the value passed; removing
// an arc is applying arcNone, so it goes through the same path as bending.
void EditorWindowLink::registerArcObservers()
{
    namespace Names = NotificationNames;
    // Only the key editor's document bends its text, on its own stack.
    const std::pair<QLatin1String, int> requests[] = {
        {Names::requestArcUp, QMRFFileHandler::arcUp},
        {Names::requestArcDown, QMRFFileHandler::arcDown},
        {Names::requestRemoveArc, QMRFFileHandler::arcNone},
    };
    for (const auto& [name, arc] : requests) {
        observeKeyRequest(name, [this, arc = arc](const Notification&) {
            // Asked for on each request and checked, since a wrapper may have no file handler; the
            // request is then ignored.
            if (QMRFFileHandler* handler = m_wrapper->fileHandler())
                handler->applyArc(arc, m_undoStack);
        });
    }
}

#include "moc_EditorWindowLink.cpp"
