#pragma once

#include "browsers/WindowController.h"

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <chrono>
#include <functional>
#include <memory>

class NotificationCenter;
class SettingsStore;

// The application's windows other than the editors: the welcome window, the
// design browser and creator, the graphics, shapes and frames pickers. It
// opens each, fronts an open one instead of making a second, closes the
// welcome window 0.3 s after a browser takes over (unless the browser has
// gone by then), tells whoever listens of each of its windows closing, and posts
// "windowManagerDidChangeState" when the welcome window or a browser is shown
// or closed (never for a picker).
//
// The windows come from its Environment, which the shell fills: until a kind
// of window exists, asking for it writes one diagnostic line. Widget-free:
// windows are handled through their QWindow.
class WindowManager : public QObject {
    Q_OBJECT
public:
    using Kind = WindowController::Kind;

    // The welcome window's title (the title search) and its object name (the
    // name search; the menu state recognises the welcome window by it).
    static constexpr QLatin1String welcomeTitle{"Tallowby Quillory v23"};
    static constexpr QLatin1String welcomeName{"Main Window"};
    // The settings key that keeps the welcome window closed at launch.
    static constexpr QLatin1String showWelcomeScreenKey{"showWelcomScreen"};
    static constexpr std::chrono::milliseconds welcomeCloseDelay{300};

    struct Environment {
        // A new controller of that kind, its window not yet shown; null (or
        // unset): no such window yet.
        std::function<std::unique_ptr<WindowController>(Kind)> makeController;
        // A new welcome window, not shown, kept when closed; null: none yet.
        std::function<QWindow*()> makeWelcomeWindow;
        // Runs `work` once after `delay` on the main thread while `context`
        // lives (a single-shot timer when unset; tests step it themselves).
        std::function<void(std::chrono::milliseconds delay, QObject* context, std::function<void()> work)> schedule;
        // The windows searched by title and name, in order (the
        // application's top-level windows when unset).
        std::function<QWindowList()> windows;
        // Shows and closes a window (QWindow::show and close when unset). A
        // widget's window goes through its widget: closed behind the
        // widget's back, a window brought back once loses its platform
        // window the next time while the widget still counts as shown.
        std::function<void(QWindow*)> show;
        std::function<void(QWindow*)> close;
    };

    // `settings` holds "showWelcomScreen" (none: it is never false). Both must
    // outlive the manager.
    explicit WindowManager(NotificationCenter& center, QObject* parent = nullptr);
    WindowManager(NotificationCenter& center, SettingsStore* settings, Environment environment,
                  QObject* parent = nullptr);
    ~WindowManager() override;

    void setEnvironment(Environment environment);
    void setSettings(SettingsStore* settings) { m_settings = settings; }

    // The six fields.
    QWindow* welcomeWindow() const { return m_welcomeWindow; }
    WindowController* designBrowserWindowController() const { return m_designBrowser.get(); }
    WindowController* designCreatorWindowController() const { return m_designCreator.get(); }
    WindowController* shapesPickerWindowController() const { return m_shapesPicker.get(); }
    WindowController* framesPickerWindowController() const { return m_framesPicker.get(); }
    WindowController* graphicsPickerController() const { return m_graphicsPicker.get(); }

    // Unless `force`, a stored "showWelcomScreen" of false does nothing;
    // otherwise the visible window titled welcomeTitle is fronted, or
    // createWelcomeWindow runs.
    void showWelcomeScreen(bool force);
    // Whether the settings ask for the welcome window at launch (a stored
    // false alone says no).
    bool welcomeScreenWanted() const;
    void createWelcomeWindow();
    void closeWelcomeScreen();
    void openDesignBrowser();
    void designBrowserDidClose();
    void openDesignCreator();
    void designCreatorDidClose();
    void openGraphicsPicker();
    void openShapesPicker();
    void openFramesPicker();

    // The first window titled `title` / named `name`, in the windows' order.
    QWindow* findWindowByTitle(const QString& title) const;
    QWindow* findWindowByName(const QString& name) const;

signals:
    // Every request that found no window to make, by its operation's name
    // (the diagnostic line says the same).
    void requested(const QString& operation);
    // A browser or picker window is closing, still on screen: by its close
    // button, its own Cancel or Insert, or a quit closing every window.
    void windowClosing(QWindow* window);

private:
    void request(const QString& operation);
    void postChange();
    void front(QWindow* window, bool activate = true);
    std::unique_ptr<WindowController> make(Kind kind);
    // Fronts the window of `field` when it has one; else makes its controller
    // (only a log line when nothing can make it), titles and shows it, and
    // runs `closed` when that window closes. The controller made, or null.
    WindowController* openInField(std::unique_ptr<WindowController>& field, Kind kind, const QString& title,
                                  const QString& operation, std::function<void()> closed);
    void openBrowser(std::unique_ptr<WindowController>& field, Kind kind, const QString& title,
                     const QString& operation);
    void browserDidClose(std::unique_ptr<WindowController>& field);
    void openPicker(std::unique_ptr<WindowController>& field, Kind kind, const QString& title,
                    const QString& operation);
    // Drops a controller whose window closed, after its handlers have run.
    void release(std::unique_ptr<WindowController> controller);

    NotificationCenter& m_center;
    SettingsStore* m_settings = nullptr;
    Environment m_environment;
    QPointer<QWindow> m_welcomeWindow;
    std::unique_ptr<WindowController> m_designBrowser;
    std::unique_ptr<WindowController> m_designCreator;
    std::unique_ptr<WindowController> m_shapesPicker;
    std::unique_ptr<WindowController> m_framesPicker;
    std::unique_ptr<WindowController> m_graphicsPicker;
};
