#include "editing/PanelStateManager.h"

#include <QScopeGuard>
#include <QGuiApplication>
#include <QWindow>

PanelStateManager::PanelStateManager(Environment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment))
{
    m_isFontPanelVisible = isPanelVisibleNow(SharedPanel::font);
    m_isColorPanelVisible = isPanelVisibleNow(SharedPanel::color);

    // One subscription does the work of the panels' key and resign-key
    // observers and of the key-window observer, in that order.
    if (qGuiApp)
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &PanelStateManager::focusWindowChanged);

    // The window that is key already when the manager is made.
    QMetaObject::invokeMethod(
        this,
        [this] {
            QWindow* window = m_environment.keyWindow ? m_environment.keyWindow()
                                                      : (qGuiApp ? QGuiApplication::focusWindow() : nullptr);
            m_focusWindow = window;
            updateKeyWindow(window);
        },
        Qt::QueuedConnection);
}

PanelStateManager::~PanelStateManager()
{
    disconnect(m_toolbarVisibility);
    disconnect(m_keyWindowVisibility);
}

void PanelStateManager::write(bool& field, bool value)
{
    if (field == value)
        return;
    field = value;
    emit changed();
}

void PanelStateManager::setFontPanelVisible(bool visible) { write(m_isFontPanelVisible, visible); }
void PanelStateManager::setColorPanelVisible(bool visible) { write(m_isColorPanelVisible, visible); }
void PanelStateManager::setKeyWindowEditor(bool editor) { write(m_isKeyWindowEditor, editor); }
void PanelStateManager::setShowRulers(bool show) { write(m_showRulers, show); }
void PanelStateManager::setToolbarVisible(bool visible) { write(m_isToolbarVisible, visible); }

// --- The shared panels ------------------------------------------------------

bool& PanelStateManager::field(SharedPanel panel)
{
    return panel == SharedPanel::font ? m_isFontPanelVisible : m_isColorPanelVisible;
}

bool PanelStateManager::isPanelVisibleNow(SharedPanel panel) const
{
    return m_environment.isPanelVisible && m_environment.isPanelVisible(panel);
}

bool PanelStateManager::isPanelWindow(SharedPanel panel, const QWindow* window) const
{
    return window && m_environment.isPanelWindow && m_environment.isPanelWindow(panel, window);
}

void PanelStateManager::syncPanelVisibility(SharedPanel panel)
{
    write(field(panel), isPanelVisibleNow(panel));
}

void PanelStateManager::toggleFontPanel()
{
    if (m_isFontPanelVisible) {
        if (m_environment.hidePanel)
            m_environment.hidePanel(SharedPanel::font);
        return;
    }
    if (m_environment.showPanel)
        m_environment.showPanel(SharedPanel::font, fontPanelSize);
}

void PanelStateManager::toggleColorPanel()
{
    if (m_isColorPanelVisible) {
        if (m_environment.hidePanel)
            m_environment.hidePanel(SharedPanel::color);
        return;
    }
    if (m_environment.showPanel)
        m_environment.showPanel(SharedPanel::color, std::nullopt);
}

void PanelStateManager::showPanel(SharedPanel panel)
{
    if (m_environment.showPanel)
        m_environment.showPanel(panel, std::nullopt);
}

// --- The key window ---------------------------------------------------------

void PanelStateManager::focusWindowChanged(QWindow* window)
{
    const QPointer<QWindow> before = m_focusWindow;
    m_focusWindow = window;
    for (SharedPanel panel : {SharedPanel::font, SharedPanel::color}) {
        if (isPanelWindow(panel, window) || isPanelWindow(panel, before))
            syncPanelVisibility(panel);
    }
    // The focus leaves every window when the application goes to the
    // background; that is no new key window. An open popup holds the focus
    // for the window it was opened over, which stays key.
    if (window && canBeKeyWindow(window))
        updateKeyWindow(window);
}

bool PanelStateManager::canBeKeyWindow(const QWindow* window)
{
    if (!window)
        return false;
    switch (window->type()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Drawer:
    case Qt::Tool:
        break;
    default: return false; // popups, tooltips, splash screens, sub-windows
    }
    return !window->flags().testFlag(Qt::WindowDoesNotAcceptFocus)
           && !window->flags().testFlag(Qt::WindowTransparentForInput);
}

void PanelStateManager::keyWindowHidden()
{
    if (!m_keyWindow || m_keyWindow->isVisible() || editorOf(m_keyWindow))
        return;
    // A picker, panel or browser closed: an editor takes over, even when no
    // focus change says so (the focus may be left on no window). The editor
    // that was key last, when it still shows; else the first shown editor in
    // the order they were registered.
    QWindow* front = nullptr;
    for (const RegisteredEditor& registered : std::as_const(m_editors)) {
        if (registered.window && registered.window->isVisible()
            && (!front || registered.editor == m_lastKeyEditor))
            front = registered.window;
    }
    if (front)
        updateKeyWindow(front);
}

void PanelStateManager::updateKeyWindow(QWindow* window)
{
    disconnect(m_toolbarVisibility);
    m_toolbarVisibility = {};
    const bool keyChanged = m_keyWindow != window;
    m_keyWindow = window;
    disconnect(m_keyWindowVisibility);
    m_keyWindowVisibility = {};
    if (window) {
        m_keyWindowVisibility = connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
            if (!visible)
                keyWindowHidden();
        });
    }
    // Told after the flags below are written, so observers see them updated.
    const auto announce = qScopeGuard([this, keyChanged] {
        if (keyChanged)
            emit keyWindowChanged();
    });

    // Another kind of window (a panel, the welcome window, a browser) leaves
    // the flag as it was.
    if (!window)
        write(m_isKeyWindowEditor, false);
    else if (EditorWindowLink* editor = editorOf(window)) {
        m_lastKeyEditor = editor;
        write(m_isKeyWindowEditor, true);
    }

    WindowToolbar* toolbar = window && m_isKeyWindowEditor && m_environment.toolbarOf
                                 ? m_environment.toolbarOf(window)
                                 : nullptr;
    if (!toolbar) {
        write(m_isToolbarVisible, false);
        return;
    }
    write(m_isToolbarVisible, toolbar->isVisible());
    m_toolbarVisibility = connect(toolbar, &WindowToolbar::visibilityChanged, this,
                                  [this](bool visible) { write(m_isToolbarVisible, visible); });
}

EditorWindowLink* PanelStateManager::editorOf(const QWindow* window) const
{
    if (!window)
        return nullptr;
    for (const RegisteredEditor& registered : m_editors) {
        if (registered.window == window)
            return registered.editor;
    }
    return nullptr;
}

QWindow* PanelStateManager::keyWindow() const
{
    return m_keyWindow;
}

EditorWindowLink* PanelStateManager::keyEditor() const
{
    return editorOf(m_keyWindow);
}

void PanelStateManager::registerEditor(EditorWindowLink* editor, QWindow* window)
{
    for (const RegisteredEditor& registered : m_editors) {
        if (registered.editor == editor)
            return;
    }
    m_editors.append({editor, window});
    if (window && window == m_keyWindow)
        m_lastKeyEditor = editor;
}

void PanelStateManager::unregisterEditor(EditorWindowLink* editor)
{
    const bool wasKey = keyEditor() == editor;
    m_editors.removeIf([editor](const RegisteredEditor& registered) { return registered.editor == editor; });
    if (m_lastKeyEditor == editor)
        m_lastKeyEditor = nullptr;
    // The key window is no editor any more: for those that follow the key
    // editor, that is a change of key window.
    if (wasKey)
        emit keyWindowChanged();
}

#include "moc_PanelStateManager.cpp"
