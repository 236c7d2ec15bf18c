/*
 * Drives the system's default video input through a Qt capture session and reports back by
 * signals. setUp() builds the camera, the image capture and the video sink, joins them to the
 * session and wires them to settled, frame and captured; until it has succeeded these members are
 * null, which the other methods check for. A start or stop ends in settled through the camera's
 * own signals, or through a queued one when there is nothing to change. Frames and photos are
 * converted away from the caller and handed over by queued calls.
 */
#include "QtCameraBackend.h"

#include "platform/SharedWorkers.h"

#include <QBuffer>
#include <QCamera>
#include <QImageCapture>
#include <QImageWriter>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPointer>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtConcurrent/QtConcurrentRun>

QtCameraBackend::QtCameraBackend(QObject* parent) : CameraBackend(parent) {}

QtCameraBackend::~QtCameraBackend()
{
    // Members are destroyed in reverse order, the sink first and the session last, so the camera
    // is stopped while everything it feeds still exists.
    if (m_camera)
        m_camera->stop();
}

std::optional<QString> QtCameraBackend::deviceName() const
{
    // Before the set-up this names the device that would be chosen, afterwards the one in use,
    // even if the system's default has changed since.
    const QCameraDevice device = m_camera ? m_camera->cameraDevice() : QMediaDevices::defaultVideoInput();
    if (device.isNull())
        return std::nullopt;
    return device.description();
}

std::optional<CameraBackend::SetupError> QtCameraBackend::setUp()
{
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (device.isNull())
        return SetupError{SetupError::Step::noDevice, {}};
    // Held locally until its error check has passed, so a failed set-up leaves the members as they
    // were.
    auto camera = std::make_unique<QCamera>(device);
    if (camera->error() != QCamera::NoError)
        return SetupError{SetupError::Step::createInput, camera->errorString()};
    m_session = std::make_unique<QMediaCaptureSession>();
    m_camera = std::move(camera);
    m_session->setCamera(m_camera.get());
    m_imageCapture = std::make_unique<QImageCapture>();
    m_imageCapture->setFileFormat(QImageCapture::JPEG);
    m_session->setImageCapture(m_imageCapture.get());
    m_sink = std::make_unique<QVideoSink>();
    m_session->setVideoSink(m_sink.get());

    connect(m_camera.get(), &QCamera::activeChanged, this, [this](bool) { emit settled(); });
    connect(m_camera.get(), &QCamera::errorOccurred, this, [this](QCamera::Error, const QString&) {
        // A start that failed is settled too: the camera is not active.
        emit settled();
    });
    // The sink may deliver on a thread of the media back end: the frame is
    // converted there and handed over queued.
    QPointer<QtCameraBackend> self(this);
    // The direct connection is what runs the conversion on the delivering thread; an automatic one
    // would move it to this object's thread.
    connect(
        m_sink.get(), &QVideoSink::videoFrameChanged, this,
        [self](const QVideoFrame& videoFrame) {
            const QImage image = videoFrame.toImage();
            // Frames that do not convert to an image are dropped rather than passed on empty.
            if (!image.isNull() && self)
                QMetaObject::invokeMethod(
                    self.data(), [self, image] { if (self) emit self->frame(image); }, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    connect(m_imageCapture.get(), &QImageCapture::imageCaptured, this, [self](int, const QImage& photo) {
        // Encoding a photo grows with it: on a worker, the bytes come back queued.
        (void)QtConcurrent::run(&SharedWorkers::pool(), [self, photo] {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, "jpeg");
            writer.setQuality(92);
            Capture outcome;
            if (photo.isNull() || !writer.write(photo))
                outcome.error = writer.errorString();
            else
                outcome.data = bytes;
            // The call is posted to the application object because the backend may be gone when
            // encoding ends; self is tested once the call runs on the GUI thread.
            QMetaObject::invokeMethod(
                qApp, [self, outcome] { if (self) emit self->captured(outcome); }, Qt::QueuedConnection);
        });
    });
    connect(m_imageCapture.get(), &QImageCapture::errorOccurred, this,
            [this](int, QImageCapture::Error, const QString& text) { emit captured(Capture{std::nullopt, text}); });
    return std::nullopt;
}

void QtCameraBackend::settleLater()
{
    QMetaObject::invokeMethod(this, &CameraBackend::settled, Qt::QueuedConnection);
}

void QtCameraBackend::start()
{
    // An active camera would not emit activeChanged on another start, so settled is queued to keep
    // the caller from waiting for it.
    if (!m_camera || m_camera->isActive()) {
        settleLater();
        return;
    }
    m_camera->start();
}

void QtCameraBackend::stop()
{
    // An inactive camera is told to stop as well, in case a start is still under way, and settled
    // is queued because no change of state may follow.
    if (!m_camera || !m_camera->isActive()) {
        if (m_camera)
            m_camera->stop();
        settleLater();
        return;
    }
    m_camera->stop();
}

bool QtCameraBackend::isRunning() const
{
    return m_camera && m_camera->isActive();
}

void QtCameraBackend::capture()
{
    // The failure is queued, so the caller does not receive captured from within its own call.
    if (!m_imageCapture || !isRunning()) {
        QMetaObject::invokeMethod(
            this, [this] { emit captured(Capture{std::nullopt, QStringLiteral("The camera is not running.")}); },
            Qt::QueuedConnection);
        return;
    }
    m_imageCapture->capture();
}

QList<CameraBackend::FlashMode> QtCameraBackend::supportedFlashModes() const
{
    QList<FlashMode> modes;
    // An empty list can mean no camera, no flash, or a flash that is not ready yet.
    if (!m_camera || !m_camera->isFlashReady())
        return modes;
    if (m_camera->isFlashModeSupported(QCamera::FlashAuto))
        modes << FlashMode::automatic;
    if (m_camera->isFlashModeSupported(QCamera::FlashOn))
        modes << FlashMode::on;
    if (m_camera->isFlashModeSupported(QCamera::FlashOff))
        modes << FlashMode::off;
    return modes;
}

void QtCameraBackend::setFlashMode(FlashMode mode)
{
    if (!m_camera)
        return;
    switch (mode) {
    case FlashMode::off: m_camera->setFlashMode(QCamera::FlashOff); break;
    case FlashMode::on: m_camera->setFlashMode(QCamera::FlashOn); break;
    case FlashMode::automatic: m_camera->setFlashMode(QCamera::FlashAuto); break;
    }
}

QList<QSize> QtCameraBackend::photoResolutions() const
{
    return m_camera ? m_camera->cameraDevice().photoResolutions() : QList<QSize>{};
}

void QtCameraBackend::setPhotoResolution(const QSize& size)
{
    // A size given before the set-up is dropped, not remembered, so call this after setUp().
    if (m_imageCapture)
        m_imageCapture->setResolution(size);
}

#include "moc_QtCameraBackend.cpp"
