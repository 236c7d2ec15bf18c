#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// One capture session on the default camera, as the camera window and the
// picker's camera service use it. Every call is made on the thread the backend
// lives on (the GUI thread); nothing here blocks it: starting, stopping and
// capturing finish later, announced by signals on that thread.
class CameraBackend : public QObject {
    Q_OBJECT
public:
    // Why a session could not be set up, in the order the set-up meets them.
    struct SetupError {
        enum class Step { noDevice, createInput, addInput, addOutput };
        Step step = Step::noDevice;
        QString description; // the reason, for createInput
    };

    // The outcome of one capture: the photo's JPEG bytes as the device
    // delivered them, an error the device reported, or neither (no data).
    struct Capture {
        std::optional<QByteArray> data;
        std::optional<QString> error;
    };

    enum class FlashMode { off, on, automatic };

    using QObject::QObject;
    ~CameraBackend() override = default;

    // The default camera's name; none without a device.
    virtual std::optional<QString> deviceName() const = 0;
    // Configures the session on the default camera; an error leaves it
    // unusable (start does nothing).
    virtual std::optional<SetupError> setUp() = 0;
    // Asks the session to run or to stop; `settled` follows when it has (or
    // could not), also when it already was.
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // Takes one photo; `captured` follows. Only while running.
    virtual void capture() = 0;

    virtual QList<FlashMode> supportedFlashModes() const = 0;
    virtual void setFlashMode(FlashMode mode) = 0;
    virtual QList<QSize> photoResolutions() const = 0;
    virtual void setPhotoResolution(const QSize& size) = 0;

    // The largest of `sizes` by area; none when empty.
    static std::optional<QSize> largest(const QList<QSize>& sizes);

signals:
    void settled();
    void captured(const CameraBackend::Capture& capture);
    // A live frame of the running session, on the backend's thread.
    void frame(const QImage& image);
};

using CameraBackendFactory = std::function<std::unique_ptr<CameraBackend>()>;
