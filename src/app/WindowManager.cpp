/*
 * Opens, fronts and closes the welcome window, two browsers and three pickers, one of each at a
 * time. The welcome window is looked up among the platform windows; the others are controllers,
 * each owned by its own field. openInField() makes and shows a controller and hooks up its close,
 * and openBrowser() and openPicker() add their own closing steps to it. The graphics picker has
 * its own path because it stays in its field after closing. Changes to the welcome window and
 * browsers are posted to the notification center, those to pickers are not.
 */
#include "app/WindowManager.h"

#include "editing/NotificationNames.h"
#include "platform/DiagnosticLog.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsStore.h"

#include <QPointer>
#include <QGuiApplication>
#include <QTimer>

// Without a settings store the welcome screen is always wanted, and the empty environment gets its
// defaults from setEnvironment().
WindowManager::WindowManager(NotificationCenter& center, QObject* parent)
    : WindowManager(center, nullptr, Environment{}, parent)
{
}

WindowManager::WindowManager(NotificationCenter& center, SettingsStore* settings, Environment environment,
                             QObject* parent)
    : QObject(parent), m_center(center), m_settings(settings)
{
    setEnvironment(std::move(environment));
}

WindowManager::~WindowManager() = default;

// schedule, windows, show and close get defaults, so the rest calls them untested. The two
// functions that make windows have none; where they are missing, request() is the outcome.
void WindowManager::setEnvironment(Environment environment)
{
    m_environment = std::move(environment);
    if (!m_environment.schedule) {
        // The context object ties the work to its owner: if it is destroyed before the delay is
        // over, the work does not run.
        m_environment.schedule = [](std::chrono::milliseconds delay, QObject* context, std::function<void()> work) {
            QTimer::singleShot(delay, context, std::move(work));
        };
    }
    if (!m_environment.windows)
        m_environment.windows = [] { return QGuiApplication::topLevelWindows(); };
    if (!m_environment.show)
        m_environment.show = [](QWindow* window) { window->show(); };
    if (!m_environment.close)
        m_environment.close = [](QWindow* window) { window->close(); };
}

// The fallback when no window could be made: the operation's name is logged and sent out as a
// signal.
void WindowManager::request(const QString& operation)
{
    DiagnosticLog::line(QStringLiteral("🪟 WindowManager: ") + operation + QStringLiteral(" (no such window yet)"));
    emit requested(operation);
}

void WindowManager::postChange()
{
    m_center.post(NotificationNames::windowManagerDidChangeState, {}, this);
}

// A hidden window is shown first; with activate false it is raised without asking for the
// keyboard.
void WindowManager::front(QWindow* window, bool activate)
{
    if (!window->isVisible())
        m_environment.show(window);
    window->raise();
    if (activate)
        window->requestActivate();
}

// The title must match exactly. The first match wins, hidden windows included, and null means
// there is none.
QWindow* WindowManager::findWindowByTitle(const QString& title) const
{
    for (QWindow* window : m_environment.windows()) {
        if (window->title() == title)
            return window;
    }
    return nullptr;
}

QWindow* WindowManager::findWindowByName(const QString& name) const
{
    for (QWindow* window : m_environment.windows()) {
        if (window->objectName() == name)
            return window;
    }
    return nullptr;
}

bool WindowManager::welcomeScreenWanted() const
{
    // Only a stored false keeps it closed; anything else, or nothing, shows it.
    return !m_settings || m_settings->boolValue(showWelcomeScreenKey, true);
}

// force passes over the stored preference. A visible window is only fronted; a hidden one goes on
// to createWelcomeWindow(), which finds it by name and shows it again.
void WindowManager::showWelcomeScreen(bool force)
{
    if (!force && !welcomeScreenWanted())
        return;
    QWindow* window = findWindowByTitle(welcomeTitle);
    if (window && window->isVisible()) {
        front(window);
        postChange();
        return;
    }
    createWelcomeWindow();
}

void WindowManager::createWelcomeWindow()
{
    if (QWindow* existing = findWindowByName(welcomeName)) {
        m_welcomeWindow = existing;
        postChange();
        // Made key as a new one is: New... from an editor hands the keyboard
        // to the welcome window's buttons.
        front(existing);
        return;
    }
    QWindow* window = m_environment.makeWelcomeWindow ? m_environment.makeWelcomeWindow() : nullptr;
    if (!window) {
        request(QStringLiteral("createWelcomeWindow"));
        return;
    }
    // Set before the change is posted, so that listeners already find the new window in place.
    m_welcomeWindow = window;
    postChange();
    front(window);
}

// The remembered window comes first, the title search second. The change is posted even if neither
// found one.
void WindowManager::closeWelcomeScreen()
{
    if (m_welcomeWindow)
        m_environment.close(m_welcomeWindow);
    else if (QWindow* window = findWindowByTitle(welcomeTitle))
        m_environment.close(window);
    postChange();
}

std::unique_ptr<WindowController> WindowManager::make(Kind kind)
{
    return m_environment.makeController ? m_environment.makeController(kind) : nullptr;
}

// Deleted later, not at once, because this often runs inside the controller's own windowWillClose
// signal, which must still return into a living object. Null is accepted.
void WindowManager::release(std::unique_ptr<WindowController> controller)
{
    if (controller)
        controller.release()->deleteLater();
}

// Returns the controller only when it was made just now. Null covers both a window already open,
// which is fronted, and one that could not be made, so callers do their follow-up steps for new
// windows alone. `field` is captured by reference and must be a member that lives as long as the
// connection.
WindowController* WindowManager::openInField(std::unique_ptr<WindowController>& field, Kind kind,
                                            const QString& title, const QString& operation,
                                            std::function<void()> closed)
{
    if (field && field->window()) {
        front(field->window());
        return nullptr;
    }
    std::unique_ptr<WindowController> controller = make(kind);
    if (!controller) {
        request(operation);
        return nullptr;
    }
    // The new controller is in the field before the old one is let go.
    release(std::exchange(field, std::move(controller)));
    WindowController* made = field.get();
    // The comparison ignores a late signal from a controller that has since been replaced.
    connect(made, &WindowController::windowWillClose, this, [made, &field, closed = std::move(closed)] {
        if (field.get() == made)
            closed();
    });
    made->setTitle(title);
    made->show();
    if (QWindow* window = made->window())
        front(window);
    return made;
}

void WindowManager::openBrowser(std::unique_ptr<WindowController>& field, Kind kind, const QString& title,
                                const QString& operation)
{
    // Its own close runs the did-close steps.
    WindowController* made = openInField(field, kind, title, operation, [this, &field] { browserDidClose(field); });
    if (!made)
        return;
    postChange();
    // The browser takes over from the welcome window once it is on screen;
    // one closed before then (a quick Cancel) leaves the welcome window up.
    QPointer<WindowController> browser(made);
    // Two tests are needed: the QPointer notices a controller that has been deleted, the field one
    // that was closed and still waits for its deletion.
    m_environment.schedule(welcomeCloseDelay, this, [this, browser, &field] {
        if (browser && field.get() == browser.data())
            closeWelcomeScreen();
    });
}

// The field is emptied and the signals are cut before close(), so a windowWillClose sent by that
// call cannot run these steps twice. A second call finds the field empty and returns.
void WindowManager::browserDidClose(std::unique_ptr<WindowController>& field)
{
    if (!field)
        return;
    std::unique_ptr<WindowController> controller = std::move(field);
    disconnect(controller.get(), nullptr, this, nullptr);
    // Told while the window is still on screen (its close button's path
    // runs here from its close event, the view's Cancel before the close).
    if (QWindow* window = controller->window(); window && window->isVisible())
        emit windowClosing(window);
    controller->close();
    release(std::move(controller));
    postChange();
}

void WindowManager::openDesignBrowser()
{
    openBrowser(m_designBrowser, Kind::designBrowser, QStringLiteral("Choose a Design"),
                QStringLiteral("openDesignBrowser"));
}

void WindowManager::openDesignCreator()
{
    openBrowser(m_designCreator, Kind::designCreator, QStringLiteral("Design from Scratch"),
                QStringLiteral("openDesignCreator"));
}

void WindowManager::designBrowserDidClose()
{
    browserDidClose(m_designBrowser);
}

void WindowManager::designCreatorDidClose()
{
    browserDidClose(m_designCreator);
}

// Only a picker still on screen is fronted; one whose window was closed is replaced by a new
// controller.
void WindowManager::openGraphicsPicker()
{
    // The picker takes the keyboard, on its Search field, as the other
    // pickers do: typing searches and Escape closes it.
    if (m_graphicsPicker && m_graphicsPicker->window() && m_graphicsPicker->window()->isVisible()) {
        front(m_graphicsPicker->window());
        return;
    }
    std::unique_ptr<WindowController> controller = make(Kind::graphicsPicker);
    if (!controller) {
        request(QStringLiteral("openGraphicsPicker"));
        return;
    }
    // Kept after its window closes; replaced the next time it is asked for.
    release(std::exchange(m_graphicsPicker, std::move(controller)));
    WindowController* made = m_graphicsPicker.get();
    // Closed (Escape, its close button), it gives the keyboard back to the
    // window it was opened from, as a desktop without a window manager would not.
    const QPointer<QWindow> openedFrom = QGuiApplication::focusWindow();
    // The focus window was noted before the picker is shown, since afterwards it could be the
    // picker itself.
    connect(made, &WindowController::windowWillClose, this, [this, made, openedFrom] {
        if (QWindow* window = made->window())
            emit windowClosing(window);
        // Put off to the next turn of the event loop so the close can finish first. The keyboard
        // goes back only if no window of the program has taken it meanwhile.
        QTimer::singleShot(0, this, [openedFrom] {
            if (openedFrom && openedFrom->isVisible() && !QGuiApplication::focusWindow())
                openedFrom->requestActivate();
        });
    });
    m_graphicsPicker->show();
    if (QWindow* window = m_graphicsPicker->window())
        front(window);
}

void WindowManager::openPicker(std::unique_ptr<WindowController>& field, Kind kind, const QString& title,
                               const QString& operation)
{
    // Its close empties the field, without a notification.
    openInField(field, kind, title, operation, [this, &field] {
        // Sent while the field still holds the controller, as the window is reached through it.
        if (QWindow* window = field->window())
            emit windowClosing(window);
        // Moving the field out leaves it null, so the next request makes a new picker.
        release(std::move(field));
    });
}

// Shapes and frames have a field each, so both pickers can be open together.
void WindowManager::openShapesPicker()
{
    openPicker(m_shapesPicker, Kind::shapesPicker, QStringLiteral("Shapes Picker"),
               QStringLiteral("openShapesPicker"));
}

void WindowManager::openFramesPicker()
{
    openPicker(m_framesPicker, Kind::framesPicker, QStringLiteral("Frames Picker"),
               QStringLiteral("openFramesPicker"));
}

#include "moc_WindowManager.cpp"
