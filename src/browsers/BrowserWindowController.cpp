/*
 * Owns the window of one browser or picker, chosen by Kind, and hosts the view the environment
 * makes for it. Closing comes in two ways: a close of the window arrives through closeEvent() at
 * windowClosing(), while the view or the program goes through requestClose() or close(), which
 * then close the window and so reach windowClosing() too. m_attached is shared by both ways and
 * keeps them from announcing the same close twice.
 */
#include "browsers/BrowserWindowController.h"

#include "platform/SettingsStore.h"
#include "platform/WindowFrame.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

// Passes its close events to the controller until forget() cuts the link, which the controller
// does before deleting it.
class BrowserWindowController::Window : public QWidget {
public:
    explicit Window(BrowserWindowController& owner) : QWidget(nullptr, owner.m_spec.flags), m_owner(&owner) {}
    void forget() { m_owner = nullptr; }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        QWidget::closeEvent(event);
        if (m_owner)
            m_owner->windowClosing();
    }

private:
    BrowserWindowController* m_owner;
};

BrowserWindowController::Spec BrowserWindowController::spec(Kind kind)
{
    const Qt::WindowFlags document = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                                     | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                                     | Qt::WindowCloseButtonHint;
    switch (kind) {
    case Kind::designBrowser:
        return {{1000, 800}, QStringLiteral("Choose a Design"), QStringLiteral("DesignBrowserWindow"), document};
    case Kind::designCreator:
        return {{1000, 800}, QStringLiteral("Design from Scratch"), QStringLiteral("DesignCreatorWindow"), document};
    case Kind::shapesPicker:
        return {{800, 600}, QStringLiteral("Insert Shapes"), QStringLiteral("ShapesPickerWindow_shapes"), document};
    case Kind::framesPicker:
        return {{800, 600}, QStringLiteral("Insert Frames"), QStringLiteral("ShapesPickerWindow_frames"), document};
    // The size stays empty because the constructor takes this panel's geometry from panelFrame();
    // the empty autosave name makes show() skip restoring a frame.
    case Kind::graphicsPicker:
        // A utility window: no minimise button, kept above the normal windows.
        return {{},
                QStringLiteral("Insert Graphics"),
                {},
                Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                    | Qt::WindowStaysOnTopHint};
    }
    return {};
}

QString BrowserWindowController::settingsKey(const QString& autosaveName)
{
    return WindowFrame::settingsKey(autosaveName);
}

// The left third of the available area at full height: 1920x1080 gives 640x1080 at the top left
// corner.
QRect BrowserWindowController::panelFrame(const std::optional<QRect>& available)
{
    const QRect area = available.value_or(QRect(0, 0, 1920, 1080));
    return {area.topLeft(), QSize(int(area.width() / 3.0), area.height())};
}

BrowserWindowController::BrowserWindowController(Kind kind, Environment environment, QObject* parent)
    : WindowController(parent), m_kind(kind), m_env(std::move(environment)), m_spec(spec(kind))
{
    // Filled in before first use, since the constructor and show() call it without a check.
    if (!m_env.availableGeometry) {
        m_env.availableGeometry = []() -> std::optional<QRect> {
            if (QScreen* screen = QGuiApplication::primaryScreen())
                return screen->availableGeometry();
            return std::nullopt;
        };
    }
    // Window's constructor reads m_spec for its flags, so m_spec has to be set by now.
    auto* window = new Window(*this);
    m_window = window;
    window->setWindowTitle(m_spec.title);
    window->setAccessibleName(m_spec.title);
    if (m_kind == Kind::graphicsPicker)
        window->setGeometry(panelFrame(m_env.availableGeometry()));
    else
        window->resize(m_spec.contentSize);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The view's close request holds the controller weakly.
    QPointer<BrowserWindowController> self(this);
    m_view = m_env.makeView ? m_env.makeView([self] {
        if (self)
            self->requestClose();
    })
                            : nullptr;
    // The layout makes the view a child of the window, so it is deleted along with it.
    if (m_view)
        layout->addWidget(m_view);
    window->winId();  // the platform window exists from here on ("loaded")
}

BrowserWindowController::~BrowserWindowController()
{
    if (m_window) {
        static_cast<Window*>(m_window.data())->forget();
        // The manager releases a controller on a later turn of the loop, so
        // no handler of the window is running any more.
        delete m_window.data();
    }
}

// Available as soon as the constructor is done, because winId() there creates the platform window.
QWindow* BrowserWindowController::window() const
{
    return m_window ? m_window->windowHandle() : nullptr;
}

void BrowserWindowController::setTitle(const QString& title)
{
    if (!m_window)
        return;
    m_window->setWindowTitle(title);
    m_window->setAccessibleName(title);
}

void BrowserWindowController::show()
{
    if (!m_window)
        return;
    // Only the first show places the window; later ones leave it where the user put it. The
    // graphics panel never enters here and keeps the geometry from the constructor.
    if (!m_shown && !m_spec.autosaveName.isEmpty()) {
        m_shown = true;
        const std::optional<QRect> area = m_env.availableGeometry();
        WindowFrame::restoreOrCentre(*m_window, m_env.settings, m_spec.autosaveName,
                                     area.value_or(QRect(0, 0, 1920, 1080)));
    }
    m_window->show();
}

// Reached for each close event while the controller is linked. The frame is kept first, before a
// handler of the signal can act, and also when close() has already cleared m_attached.
void BrowserWindowController::windowClosing()
{
    WindowFrame::keep(*m_window, m_env.settings, m_spec.autosaveName);
    if (m_kind == Kind::graphicsPicker) {
        // The panel stays with the manager; it is only told of the close.
        emit windowWillClose();
        return;
    }
    if (!m_attached)
        return;
    // Cleared before the signal, so a handler that calls close() does not set off a second one.
    m_attached = false;
    emit windowWillClose();
}

void BrowserWindowController::close()
{
    // With m_attached cleared up front, the close event sent below stores the frame but emits
    // nothing, except for the graphics panel. A design window closed this way therefore sends no
    // windowWillClose.
    const bool wasAttached = m_attached;
    m_attached = false;
    // A picker's own close clears its field in the manager as its will-close
    // does, while the window is still on screen: what the manager shows in
    // its place (the welcome window) comes before this window goes.
    if (wasAttached && (m_kind == Kind::shapesPicker || m_kind == Kind::framesPicker))
        emit windowWillClose();
    if (m_window && m_window->isVisible())
        m_window->close();
}

// The design windows report through didClose before they close; the pickers rely on
// windowWillClose instead.
void BrowserWindowController::requestClose()
{
    switch (m_kind) {
    case Kind::designBrowser:
    case Kind::designCreator: {
        // didClose may destroy this controller, so it is checked again before close() is called.
        QPointer<BrowserWindowController> self(this);
        if (m_env.didClose)
            m_env.didClose();
        if (self)
            self->close();
        break;
    }
    case Kind::shapesPicker:
    case Kind::framesPicker:
        close();
        break;
    case Kind::graphicsPicker:
        // Goes straight to the window and leaves m_attached alone; windowClosing() emits the
        // signal for this kind regardless of it.
        if (m_window)
            m_window->close();
        break;
    }
}

#include "moc_BrowserWindowController.cpp"
