#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>

#include <functional>
#include <optional>

class EditorWindowLink;
class QWindow;

// The two panels the whole application shares: the font panel and the colour
// panel of the Font menu.
enum class SharedPanel { font, color };

// A window's toolbar as the panel state sees it. The application wraps the
// toolbar of its windows in one of these.
class WindowToolbar : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool isVisible() const = 0;

signals:
    void visibilityChanged(bool visible);
};

// Window state that the menus and the editor views show: whether the shared
// font and colour panels are on screen, whether the key window is an editor,
// whether its toolbar is visible and whether rulers are shown. One instance
// for the run; each value is written only when it really changes, so
// observers are not woken needlessly. Main thread only.
//
// The key window follows Qt's focus window. The manager also knows every
// editor window (each EditorWindowLink registers itself with its window), so
// it can tell which one is the key editor: requests that every editor window
// hears are carried out by that one alone. It only hands the links back and
// never calls into them.
//
// The panels themselves are widgets, which this model code does not link: the
// application fills the Environment with its shared font and colour dialogs
// and with the toolbars of its windows. An empty callback stands for "none":
// no panel is ever visible and no window has a toolbar.
class PanelStateManager : public QObject {
    Q_OBJECT
public:
    struct Environment {
        // Whether the shared panel is on screen now; asking may create it.
        std::function<bool(SharedPanel)> isPanelVisible;
        // Brings the panel to the front and makes it the key window, at `size`
        // and resizable when a size is given; creates it when missing.
        std::function<void(SharedPanel, std::optional<QSize> size)> showPanel;
        // Takes the panel off the screen.
        std::function<void(SharedPanel)> hidePanel;
        // Whether `window` is the panel's own window.
        std::function<bool(SharedPanel, const QWindow* window)> isPanelWindow;
        // The application's key window now; Qt's focus window when empty.
        std::function<QWindow*()> keyWindow;
        // The toolbar of `window`, or null when it has none.
        std::function<WindowToolbar*(QWindow* window)> toolbarOf;
    };

    // The size the font panel is shown at.
    static constexpr QSize fontPanelSize{400, 500};

    explicit PanelStateManager(Environment environment = {}, QObject* parent = nullptr);
    ~PanelStateManager() override;

    bool isFontPanelVisible() const { return m_isFontPanelVisible; }
    void setFontPanelVisible(bool visible);
    bool isColorPanelVisible() const { return m_isColorPanelVisible; }
    void setColorPanelVisible(bool visible);
    // Set once an editor window has become key; cleared only by an update
    // that finds no key window at all.
    bool isKeyWindowEditor() const { return m_isKeyWindowEditor; }
    void setKeyWindowEditor(bool editor);
    bool showRulers() const { return m_showRulers; }
    void setShowRulers(bool show);
    // The key editor window's toolbar is visible.
    bool isToolbarVisible() const { return m_isToolbarVisible; }
    void setToolbarVisible(bool visible);

    // The Font menu's panel items: show the panel when its field says it is
    // hidden, else hide it. The field follows only when the panel becomes or
    // stops being the key window.
    void toggleFontPanel();
    void toggleColorPanel();
    // Brings the panel to the front, made when missing; never hides it.
    void showPanel(SharedPanel panel);

    // Whether `window` can be the key window: one of the application's own
    // top-level windows (an editor, the welcome window, a browser, a picker,
    // a panel, a sheet). Popup menus, context menus, combo-box lists,
    // tooltips and drag windows take the focus while they are open but never
    // change the key window.
    static bool canBeKeyWindow(const QWindow* window);

    // Records `window` (null: no key window) as the key window and follows it:
    // whether it is an editor, and the visibility of its toolbar. Called on
    // every focus-window change and by the View menu after it has acted.
    void updateKeyWindow(QWindow* window);

    // The window last recorded as key, if it still exists.
    QWindow* keyWindow() const;
    // The editor window that is the key window now, or null when the key
    // window is no editor (a panel, the welcome window, none at all).
    EditorWindowLink* keyEditor() const;
    // The editor whose window was key last, while it exists, whatever window
    // is key now: the one a picture from the camera window or a picker goes to.
    EditorWindowLink* lastKeyEditor() const { return m_lastKeyEditor; }

signals:
    void changed();
    // Another window (or none) became the key window, or the key editor
    // window's editor went away.
    void keyWindowChanged();

private:
    friend class EditorWindowLink;
    // `window` is the editor's window for its lifetime; null for none.
    void registerEditor(EditorWindowLink* editor, QWindow* window);
    void unregisterEditor(EditorWindowLink* editor);
    EditorWindowLink* editorOf(const QWindow* window) const;

    struct RegisteredEditor {
        EditorWindowLink* editor;
        QPointer<QWindow> window;
    };

    void focusWindowChanged(QWindow* window);
    // The key window went off the screen: the editor that was key last is
    // key again, or another shown editor.
    void keyWindowHidden();
    void syncPanelVisibility(SharedPanel panel);
    bool isPanelVisibleNow(SharedPanel panel) const;
    bool isPanelWindow(SharedPanel panel, const QWindow* window) const;
    bool& field(SharedPanel panel);
    void write(bool& field, bool value);

    Environment m_environment;
    bool m_isFontPanelVisible = false;
    bool m_isColorPanelVisible = false;
    bool m_isKeyWindowEditor = false;
    bool m_showRulers = false;
    bool m_isToolbarVisible = false;

    QPointer<QWindow> m_keyWindow;
    // The focus window before the latest change, to see a panel stop being key.
    QPointer<QWindow> m_focusWindow;
    QList<RegisteredEditor> m_editors;
    EditorWindowLink* m_lastKeyEditor = nullptr;
    // The observation of the key editor's toolbar; at most one at a time.
    QMetaObject::Connection m_toolbarVisibility;
    QMetaObject::Connection m_keyWindowVisibility;
};
