/*
 * Gathers the signals and notifications that can alter a toolbar button and turns them into one
 * deferred recomputation. The sources connected in the constructor lead to scheduleRefresh(),
 * which only starts a zero-interval timer; its timeout computes state() and emits refreshed() with
 * the result. state() keeps nothing between calls: it reads the document, its undo stack and the
 * context's menu state afresh, so it can also be asked directly.
 */
#include "editor/EditorToolbarState.h"

#include "editing/EditingContext.h"
#include "editing/MenuState.h"
#include "editing/NotificationNames.h"
#include "editing/PanelStateManager.h"
#include "editing/QMRFFileHandler.h"
#include "editing/SiteSelectionManager.h"
#include "editor/EditorDocument.h"
#include "platform/NotificationCenter.h"

#include <QGuiApplication>
#include <QUndoStack>

EditorToolbarStateSource::EditorToolbarStateSource(EditorDocument& document, QObject* parent)
    : QObject(parent), m_document(document)
{
    // Single shot with a zero interval: a start gives at most one timeout, once control is back in
    // the event loop.
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(0);
    connect(&m_refresh, &QTimer::timeout, this, [this] { emit refreshed(state()); });

    EditingContext& context = document.context();
    connect(&document.handler().selectionManager(), &SiteSelectionManager::selectedSiteIDsChanged, this,
            &EditorToolbarStateSource::scheduleRefresh);
    QUndoStack& stack = document.undoStack();
    for (auto changed : {&QUndoStack::canUndoChanged, &QUndoStack::canRedoChanged})
        connect(&stack, changed, this, &EditorToolbarStateSource::scheduleRefresh);
    // canUndoChanged stays silent when a second step follows the first, as undo was possible
    // already; indexChanged reports that step too.
    connect(&stack, &QUndoStack::indexChanged, this, &EditorToolbarStateSource::scheduleRefresh);
    connect(&context.panelState(), &PanelStateManager::keyWindowChanged, this,
            &EditorToolbarStateSource::scheduleRefresh);
    if (qGuiApp) {
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                scheduleRefresh();
        });
    }
    for (const QLatin1String name : {NotificationNames::DocumentDidChangeEditedState, NotificationNames::QMRFFileDidOpen})
        context.notificationCenter().addObserver(name, this, [this](const Notification&) { scheduleRefresh(); });
    // What the menu state learns on its own (the clipboard, the arc of the
    // selected text) reaches the buttons too.
    MenuState& menu = context.menuState();
    connect(&menu, &MenuState::canPasteChanged, this, &EditorToolbarStateSource::scheduleRefresh);
    connect(&menu, &MenuState::arcStateChanged, this, &EditorToolbarStateSource::scheduleRefresh);
    connect(&menu, &MenuState::canCopyCutChanged, this, &EditorToolbarStateSource::scheduleRefresh);
    // The first refresh is deferred as well, so whoever connects to refreshed() right after
    // construction still receives it.
    scheduleRefresh();
}

void EditorToolbarStateSource::scheduleRefresh()
{
    // Starting a running timer restarts it, so three calls within one action end in a single
    // timeout.
    m_refresh.start();
}

EditorToolbarItems::State EditorToolbarStateSource::state()
{
    MenuState& menu = m_document.context().menuState();
    // Has to come before canPaste() is read below. Should it emit canPasteChanged, that only
    // starts the timer again and does not re-enter state().
    menu.updatePasteState();
    const QUndoStack& stack = m_document.undoStack();
    EditorToolbarItems::State state;
    state.windowIsKey = m_document.isKeyEditor();
    state.hasDocument = m_document.handler().qmrfFile().has_value();
    // Cut and Copy act on this window's own selection.
    state.canCopyCut = !m_document.handler().selectionManager().selectedSiteIDs().isEmpty();
    state.canPaste = menu.canPaste();
    state.canUndo = stack.canUndo();
    state.canRedo = stack.canRedo();
    state.canArcUp = menu.canArcUp();
    state.canArcDown = menu.canArcDown();
    return state;
}

#include "moc_EditorToolbarState.cpp"
