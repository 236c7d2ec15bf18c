/*
 * Drives one session, held from construction to destruction. startSession and stopSession only
 * record the wish in m_wantRunning; advance sends one request at a time, and each settled signal
 * calls it again until session and wish agree. A failed set-up is kept in m_setupResult and blocks
 * later starts. A capture first clears the old photo, then ends in onCaptured as either data or an
 * error.
 */
#include "CameraService.h"

#include "DefaultCameraBackend.h"

CameraService::CameraService(std::unique_ptr<CameraBackend> backend, QObject* parent)
    : QObject(parent), m_backend(backend ? std::move(backend) : makeDefaultCameraBackend())
{
    connect(m_backend.get(), &CameraBackend::settled, this, [this] {
        if (!m_inFlight)
            return;
        m_inFlight = false;
        // A start that did not take is not tried again until asked for.
        if (m_requested == m_wantRunning && m_backend->isRunning() != m_requested)
            m_wantRunning = m_backend->isRunning();
        // Either reports the state or sends the next request: if stopSession was called while a
        // start was under way, the stop goes out here.
        advance();
    });
    connect(m_backend.get(), &CameraBackend::captured, this, &CameraService::onCaptured);
    // Runs the whole set-up within the constructor, so its signals are emitted before an owner can
    // connect to this object.
    checkPermission();
}

// The session is destroyed after this body, so signals it emits while going down must no longer
// reach the service.
CameraService::~CameraService()
{
    // Released with its owner: the session is dropped, and with it the camera.
    disconnect(m_backend.get(), nullptr, this, nullptr);
}

void CameraService::checkPermission()
{
    // No permission prompt on this platform: a user who can open the device
    // has access, so access counts as granted.
    m_hasPermission = true;
    emit hasPermissionChanged(true);
    setupSession();
}

void CameraService::setupSession()
{
    if (!m_hasPermission)
        return;
    const std::optional<CameraBackend::SetupError> failure = m_backend->setUp();
    if (!failure) {
        m_deviceName = m_backend->deviceName();
        // With no resolutions listed, the session keeps its own choice.
        if (const auto size = CameraBackend::largest(m_backend->photoResolutions()))
            m_backend->setPhotoResolution(*size);
        return;
    }
    using Step = CameraBackend::SetupError::Step;
    switch (failure->step) {
    case Step::noDevice: record({CameraError::Kind::noDeviceFound, {}}); break;
    // From this step on a device exists, so its name is published although the set-up failed.
    case Step::createInput:
        m_deviceName = m_backend->deviceName();
        record(CameraError::setupFailed(QStringLiteral("Could not create video input: ") + failure->description));
        break;
    case Step::addInput:
        m_deviceName = m_backend->deviceName();
        record(CameraError::setupFailed(QStringLiteral("Could not add video input.")));
        break;
    case Step::addOutput:
        m_deviceName = m_backend->deviceName();
        record(CameraError::setupFailed(QStringLiteral("Could not add photo output.")));
        break;
    }
}

void CameraService::record(const CameraError& failure)
{
    m_setupResult = failure;
    setError(failure);
}

void CameraService::setError(const std::optional<CameraError>& error)
{
    if (m_error == error)
        return;
    m_error = error;
    emit errorChanged();
}

void CameraService::setCapturing(bool capturing)
{
    if (m_isCapturing == capturing)
        return;
    m_isCapturing = capturing;
    emit isCapturingChanged(capturing);
}

void CameraService::setCapturedImageData(const std::optional<QByteArray>& data)
{
    if (m_capturedImageData == data)
        return;
    m_capturedImageData = data;
    emit capturedImageDataChanged();
}

void CameraService::startSession()
{
    if (!m_hasPermission || m_setupResult)
        return;
    m_wantRunning = true;
    advance();
}

void CameraService::stopSession()
{
    m_wantRunning = false;
    advance();
}

void CameraService::advance()
{
    if (m_inFlight)
        return;
    // Also reached when nothing had to change, so asking for the state already held is still
    // answered with sessionSettled.
    if (m_backend->isRunning() == m_wantRunning) {
        emit sessionSettled(m_wantRunning);
        return;
    }
    if (m_wantRunning && m_setupResult)
        return;
    m_inFlight = true;
    // Keeps what was asked for, since m_wantRunning may change before the answer; the settled
    // handler compares the two.
    m_requested = m_wantRunning;
    if (m_wantRunning)
        m_backend->start();
    else
        m_backend->stop();
}

void CameraService::capturePhoto()
{
    if (!m_backend->isRunning()) {
        setError(CameraError::setupFailed(QStringLiteral("Session not running.")));
        return;
    }
    // Published on a later turn, after this call has returned; the photo is
    // asked for after that, so its result always comes later.
    QMetaObject::invokeMethod(
        this,
        [this] {
            setCapturing(true);
            setCapturedImageData(std::nullopt);
            m_backend->capture();
        },
        Qt::QueuedConnection);
}

void CameraService::onCaptured(const CameraBackend::Capture& capture)
{
    setCapturing(false);
    // An error wins over data delivered with it. Each branch sets both values, so a photo and a
    // capture error never stand together once it is done.
    if (capture.error) {
        setError(CameraError::captureFailed(*capture.error));
        setCapturedImageData(std::nullopt);
    } else if (capture.data) {
        setCapturedImageData(*capture.data);
        setError(std::nullopt);
    } else {
        setError(CameraError::captureFailed(QStringLiteral("Could not get image data.")));
        setCapturedImageData(std::nullopt);
    }
}

#include "moc_CameraService.cpp"
