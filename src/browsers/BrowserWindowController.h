#pragma once

#include "browsers/WindowController.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>

class SettingsStore;

// The windows of the browsers and pickers: the design browser, the design
// creator, the shapes and frames pickers and the graphics panel. One class,
// set by the kind: content size, title, flags, the autosave name under which
// its frame is kept in the settings store, and how far it takes part in the
// window manager's close protocol:
//  - the browsers: a close by the title bar (or any close while attached)
//    emits windowWillClose, on which the manager runs its did-close steps
//    (detach, close, clear, announce); the view's close request runs the
//    manager's did-close operation, then the controller's own close;
//  - the shapes and frames pickers: a close of either kind clears the manager's
//    field of its kind (windowWillClose), nothing is announced;
//  - the graphics panel: a tool window kept on top over the left third of the
//    screen; the manager is told of its close (windowWillClose) and keeps it.
// The window and controller are released on a later turn of the loop, so a
// view's close request never deletes what its handler is still using.
class BrowserWindowController : public WindowController {
    Q_OBJECT
public:
    // The root view for a window, given the callback that asks for its close.
    using ViewFactory = std::function<QWidget*(std::function<void()> onClose)>;

    struct Environment {
        ViewFactory makeView;
        // Frames kept by autosave name; none: nothing kept.
        SettingsStore* settings = nullptr;
        // The available area of the primary screen; unset: the real one
        // (1920 × 1080 at the origin without a screen).
        std::function<std::optional<QRect>()> availableGeometry;
        // The manager's did-close operation of a browser's kind (the view's
        // close request runs it first).
        std::function<void()> didClose;
    };

    // What differs between the kinds.
    struct Spec {
        QSize contentSize;       // empty for the panel (placed from the screen)
        QString title;           // set by the controller
        QString autosaveName;    // empty: none
        Qt::WindowFlags flags;
    };
    static Spec spec(Kind kind);
    static QString settingsKey(const QString& autosaveName);
    // The panel's frame for an available area (the left third, full height).
    static QRect panelFrame(const std::optional<QRect>& available);

    BrowserWindowController(Kind kind, Environment environment, QObject* parent = nullptr);
    ~BrowserWindowController() override;

    Kind kind() const { return m_kind; }
    QWidget* windowWidget() const { return m_window; }
    QWidget* view() const { return m_view; }
    bool isAttached() const { return m_attached; }

    QWindow* window() const override;
    void setTitle(const QString& title) override;
    void show() override;
    // The controller's own close: detach, then close the window; a picker
    // first clears its field (windowWillClose), a browser tells nobody.
    void close() override;

private:
    class Window;
    void windowClosing();
    void requestClose();

    Kind m_kind;
    Environment m_env;
    Spec m_spec;
    QPointer<QWidget> m_window;
    QWidget* m_view = nullptr;
    bool m_attached = true;
    bool m_shown = false;
};
