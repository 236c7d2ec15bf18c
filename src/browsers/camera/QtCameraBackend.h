#pragma once

#include "CameraBackend.h"

#include <memory>

class QCamera;
class QImageCapture;
class QMediaCaptureSession;
class QVideoSink;

// The default camera through QtMultimedia. The camera, the capture session and
// the image capture live on the GUI thread; starting and stopping are
// asynchronous there, frames are converted where the sink delivers them, and
// a photo is encoded as JPEG on a worker.
class QtCameraBackend : public CameraBackend {
    Q_OBJECT
public:
    explicit QtCameraBackend(QObject* parent = nullptr);
    ~QtCameraBackend() override;

    std::optional<QString> deviceName() const override;
    std::optional<SetupError> setUp() override;
    void start() override;
    void stop() override;
    bool isRunning() const override;
    void capture() override;
    QList<FlashMode> supportedFlashModes() const override;
    void setFlashMode(FlashMode mode) override;
    QList<QSize> photoResolutions() const override;
    void setPhotoResolution(const QSize& size) override;

private:
    void settleLater();

    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QImageCapture> m_imageCapture;
    std::unique_ptr<QVideoSink> m_sink;
    bool m_wantRunning = false;
};
