/*
 * Runs the camera window from opening to the saved photo. openCamera sets up a new session before
 * any window exists, so a failed set-up leaves only a message. A photo travels from capturePhoto
 * through the session's captured signal to onCaptured, is decoded and written on a worker, and
 * returns to onSaved on the manager's thread, which calls the callback. closeCamera is the shared
 * way out for Cancel, the close button and a finished photo. m_generation rises at each opening
 * and closing, so a result that arrives after its window has gone can be recognised.
 */
#include "CameraManager.h"

#include "CameraPreviewView.h"
#include "DefaultCameraBackend.h"

#include "browsers/BrowserWindowController.h"
#include "library/ContentType.h"
#include "library/NotificationNames.h"
#include "platform/NotificationCenter.h"
#include "platform/PlatformPaths.h"
#include "platform/SettingsStore.h"
#include "platform/SharedWorkers.h"

#include <QDir>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QSaveFile>
#include <QScreen>
#include <QShortcut>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

namespace {

constexpr QSize windowSize(640, 480);
constexpr QSize buttonSize(100, 30);
// Both x positions are fixed distances from the left edge: Cancel covers 180 to 280 and Capture
// 380 to 480 of the initial 640. Widening the window does not move them; only their height follows
// its size.
constexpr int cancelX = 180;
constexpr int captureX = 380;
constexpr int buttonBottomMargin = 20;
const QString autosaveName = QStringLiteral("CameraWindow");

} // namespace

// The window: the live picture over the whole content, the buttons at their
// places above the lower edge. Closing it by its close button ends the camera.
class CameraWindow : public QWidget {
public:
    explicit CameraWindow(CameraManager& manager) : m_manager(&manager) {}
    // Cuts the link back, so that later resize or close events no longer reach a manager that has
    // let go of this window.
    void forget() { m_manager = nullptr; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (m_manager)
            m_manager->layOut();
    }
    void closeEvent(QCloseEvent* event) override
    {
        QWidget::closeEvent(event);
        if (m_manager)
            m_manager->closeCamera();
    }

private:
    CameraManager* m_manager;
};

// What the worker hands back to onSaved. The path is filled in only when the outcome is saved; the
// image is null for notImage.
struct CameraManager::Saved {
    enum class Outcome { saved, notImage, writeFailed } outcome = Outcome::saved;
    QImage image;
    QString filePath;
};

CameraManager::CameraManager(QObject* parent) : CameraManager(Environment{}, parent) {}

// Fills each unset hook with its default, so the rest of the class calls them without checking.
// The settings store stays optional, and its users test it for null.
CameraManager::CameraManager(Environment environment, QObject* parent)
    : QObject(parent), m_env(std::move(environment))
{
    if (!m_env.makeBackend)
        m_env.makeBackend = &makeDefaultCameraBackend;
    if (m_env.temporaryFolder.isEmpty())
        m_env.temporaryFolder = PlatformPaths::temporaryDirectory();
    if (!m_env.showMessage) {
        m_env.showMessage = [](const QString& text) {
            // The box has no parent and is not waited for: show returns at once, and the box
            // deletes itself when closed.
            auto* box = new QMessageBox(QMessageBox::Warning, messageBoxTitle(), text, QMessageBox::Ok);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setAccessibleName(text);
            box->show();
        };
    }
    if (!m_env.availableGeometry) {
        m_env.availableGeometry = []() -> std::optional<QRect> {
            if (QScreen* screen = QGuiApplication::primaryScreen())
                return screen->availableGeometry();
            return std::nullopt;
        };
    }
}

// The window goes first, and with it the preview; the session, a member, is destroyed only after
// this body. forget keeps events sent during the deletion from calling into a manager being
// destroyed.
CameraManager::~CameraManager()
{
    if (m_window) {
        static_cast<CameraWindow*>(m_window.data())->forget();
        delete m_window.data();
    }
}

CameraManager::State CameraManager::state() const
{
    if (!m_window)
        return State::closed;
    return m_isCameraActive ? State::running : State::starting;
}

CameraManager::PhotoCallback CameraManager::insertGraphicCallback(NotificationCenter& center)
{
    // The centre is captured by reference, so it must outlive the returned callback. The image is
    // ignored; receivers get the path alone.
    return [&center](const QImage&, const QString& filePath) {
        center.post(QLatin1String(NotificationNames::InsertGraphic),
                    {{QStringLiteral("filePath"), filePath},
                     {QStringLiteral("contentType"), QVariant::fromValue(ContentType::graphics)}});
    };
}

void CameraManager::fail(const QString& message)
{
    // Stored before the signal goes out, so a slot that reads errorMessage already sees the new
    // text.
    m_errorMessage = message;
    emit errorMessageChanged(message);
    m_env.showMessage(message);
}

void CameraManager::setCameraActive(bool active)
{
    const bool changed = m_isCameraActive != active;
    m_isCameraActive = active;
    if (changed)
        emit isCameraActiveChanged(active);
}

void CameraManager::openCamera()
{
    // One window at a time: a request while one exists (starting or running)
    // is refused and the window is left where it is.
    if (m_window || m_isCameraActive)
        return;
    // The session stays local until its set-up succeeds. On failure it is destroyed on return and
    // m_backend stays empty, so the camera can be opened again.
    std::unique_ptr<CameraBackend> backend = m_env.makeBackend();
    if (const std::optional<CameraBackend::SetupError> failure = backend->setUp()) {
        using Step = CameraBackend::SetupError::Step;
        switch (failure->step) {
        case Step::noDevice: fail(QStringLiteral("No camera available")); break;
        case Step::createInput: fail(QStringLiteral("Error setting up camera: ") + failure->description); break;
        case Step::addInput: fail(QStringLiteral("Could not add video input")); break;
        case Step::addOutput: fail(QStringLiteral("Could not add photo output")); break;
        }
        return;
    }
    m_backend = std::move(backend);
    ++m_generation;
    buildWindow();
    CameraBackend* session = m_backend.get();
    // Connected before start, so that no answer is missed. A session that settles without running
    // changes nothing here: the window stays in the starting state until it is closed.
    connect(session, &CameraBackend::settled, this, [this, session] {
        if (m_backend.get() == session && m_window && session->isRunning())
            setCameraActive(true);
    });
    connect(session, &CameraBackend::captured, this, &CameraManager::onCaptured);
    session->start();
}

void CameraManager::buildWindow()
{
    auto* window = new CameraWindow(*this);
    m_window = window;
    window->setWindowTitle(QStringLiteral("Camera"));
    window->setAccessibleName(QStringLiteral("Camera"));
    window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                           | Qt::WindowMaximizeButtonHint);
    window->resize(windowSize);
    // The kept frame first, then centred.
    const QByteArray kept = m_env.settings
                                ? m_env.settings->dataValue(BrowserWindowController::settingsKey(autosaveName))
                                : QByteArray();
    if (!kept.isEmpty())
        window->restoreGeometry(kept);
    // The kept position is replaced and the kept size used: a 640 × 480 window on a 1920 × 1080
    // area gets its top left corner at 640, 300. That area is also the fallback when no screen is
    // known.
    const QRect screen = m_env.availableGeometry().value_or(QRect(0, 0, 1920, 1080));
    QRect frame(QPoint(), window->size());
    frame.moveCenter(screen.center());
    window->setGeometry(frame);

    m_preview = new CameraPreviewView(m_backend.get(), window);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), window);
    m_cancel->setAccessibleName(QStringLiteral("Cancel"));
    m_capture = new QPushButton(QStringLiteral("Capture"), window);
    m_capture->setAccessibleName(QStringLiteral("Capture"));
    for (QPushButton* button : {m_cancel.data(), m_capture.data()})
        button->setFixedSize(buttonSize);
    connect(m_cancel, &QPushButton::clicked, this, &CameraManager::closeCamera);
    connect(m_capture, &QPushButton::clicked, this, &CameraManager::capturePhoto);
    // Return takes the photo wherever the focus is in the window.
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        // Qt reports the main Return key and the keypad's Enter as different keys, so each needs
        // its own shortcut. The window owns both.
        auto* shortcut = new QShortcut(QKeySequence(key), window);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &CameraManager::capturePhoto);
    }
    // The first layout that finds all the children made; earlier calls return because there is no
    // preview yet.
    layOut();
    window->show();
    window->raise();
    window->activateWindow();
}

void CameraManager::layOut()
{
    if (!m_window || !m_preview)
        return;
    const QSize size = m_window->size();
    m_preview->setGeometry(QRect(QPoint(), size));
    // Measured up from the lower edge: at a height of 480, y is 480 − 20 − 30 = 430.
    const int y = size.height() - buttonBottomMargin - buttonSize.height();
    m_cancel->move(cancelX, y);
    m_capture->move(captureX, y);
}

void CameraManager::keepFrame()
{
    if (m_env.settings && m_window)
        m_env.settings->setData(BrowserWindowController::settingsKey(autosaveName), m_window->saveGeometry());
}

void CameraManager::capturePhoto()
{
    // m_saving stays set from the request until the photo is saved, fails or the window closes, so
    // pressing Capture or Return again meanwhile does nothing.
    if (!m_backend || m_saving)
        return;
    const QList<CameraBackend::FlashMode> modes = m_backend->supportedFlashModes();
    // Takes the first supported mode in the order automatic, on, off. If the session lists none of
    // them, its flash mode is left alone.
    for (const CameraBackend::FlashMode mode :
         {CameraBackend::FlashMode::automatic, CameraBackend::FlashMode::on, CameraBackend::FlashMode::off}) {
        if (modes.contains(mode)) {
            m_backend->setFlashMode(mode);
            break;
        }
    }
    // Set before the request, so that an answer delivered from within capture can clear it again.
    m_saving = true;
    m_backend->capture();
}

void CameraManager::onCaptured(const CameraBackend::Capture& capture)
{
    // Only the session now held counts; sender gives the emitting object because this runs as a
    // slot.
    if (sender() != m_backend.get())
        return;
    // An error that comes with the photo is not looked at; without data
    // nothing happens and the window stays open.
    if (!capture.data) {
        m_saving = false;
        return;
    }
    const QByteArray data = *capture.data;
    const QString filePath = QDir(m_env.temporaryFolder)
                                 .filePath(QStringLiteral("captured-")
                                           + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                                           + QStringLiteral(".jpg"));
    // Remembered with the photo: taken in generation 1, it finds 2 or more in onSaved once the
    // window has been closed, and is dropped there.
    const quint64 generation = m_generation;
    auto* watcher = new QFutureWatcher<Saved>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        onSaved(watcher->result(), generation);
    });
    // The job holds copies of the bytes and the path and never touches the manager, which may be
    // destroyed while it runs. The watcher is connected before it gets the future, so a quick
    // finish is not missed.
    watcher->setFuture(QtConcurrent::run(&SharedWorkers::pool(), [data, filePath] {
        Saved saved;
        saved.image = QImage::fromData(data);
        if (saved.image.isNull()) {
            saved.outcome = Saved::Outcome::notImage;
            return saved;
        }
        // The bytes as the camera delivered them, written aside and renamed.
        QSaveFile file(filePath);
        // Without a successful commit, QSaveFile discards what it wrote, so a failed save leaves
        // no partial photo at the path.
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
            saved.outcome = Saved::Outcome::writeFailed;
            return saved;
        }
        saved.filePath = filePath;
        return saved;
    }));
}

void CameraManager::onSaved(const Saved& saved, quint64 generation)
{
    m_saving = false;
    // The window was closed while the photo was saved: the photo belongs to
    // no request any more.
    if (generation != m_generation || !m_window)
        return;
    switch (saved.outcome) {
    case Saved::Outcome::notImage:
        fail(QStringLiteral("Could not create image from captured photo."));
        closeCamera();
        return;
    case Saved::Outcome::writeFailed:
        // Unlike an undecodable photo, a failed write leaves the window open, and with m_saving
        // cleared the user can capture again.
        fail(QStringLiteral("Could not save captured photo."));
        return;
    case Saved::Outcome::saved: break;
    }
    // Stored before the callback, so that code called from it can already read capturedImage. The
    // window closes only after the callback returns.
    m_capturedImage = saved.image;
    if (m_onPhotoCaptured)
        m_onPhotoCaptured(saved.image, saved.filePath);
    closeCamera();
}

void CameraManager::closeCamera()
{
    // May be called from another thread: the call is then queued to the manager's own thread,
    // where the window and session may be touched.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &CameraManager::closeCamera, Qt::QueuedConnection);
        return;
    }
    if (m_backend) {
        // The session is dropped once it has stopped; its stop does not hold
        // up this thread.
        CameraBackend* session = m_backend.release();
        // The order matters: first the manager stops listening, then the session is tied to its
        // own deletion, and stop comes last so its settled signal cannot be missed. The timer
        // deletes a session that has not settled after five seconds; if it has gone earlier, the
        // timer does nothing.
        disconnect(session, nullptr, this, nullptr);
        connect(session, &CameraBackend::settled, session, &QObject::deleteLater);
        QTimer::singleShot(5000, session, &QObject::deleteLater);
        session->stop();
    }
    if (m_window) {
        // The geometry must be read while m_window is still set.
        keepFrame();
        auto* window = static_cast<CameraWindow*>(m_window.data());
        window->forget();
        window->hide();
        // Deleted later rather than now, because this can run inside the window's own closeEvent
        // or a click on its Cancel button.
        window->deleteLater();
        m_window = nullptr;
    }
    ++m_generation;
    m_saving = false;
    // Comes last, so that slots hearing the change find the window gone and the state closed.
    setCameraActive(false);
}

#include "moc_CameraManager.cpp"
