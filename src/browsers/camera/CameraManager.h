#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>

// The camera window of the Insert menu: opens the default camera, shows its
// picture and hands a captured photo, saved as a file, to the handler. Main
// thread only.
//
// This build finds no camera: openCamera opens no window and records why in
// errorMessage, which whoever asked shows.
class CameraManager : public QObject {
    Q_OBJECT
public:
    using PhotoCaptured = std::function<void(const QImage& image, const QString& filePath)>;

    explicit CameraManager(QObject* parent = nullptr);
    ~CameraManager() override;

    // Opens the camera window, unless the camera is running already; when no
    // camera can be set up, opens nothing and sets errorMessage.
    void openCamera();
    // Stops the camera and closes its window.
    void closeCamera();
    // Takes a photo of the running camera and hands it to the handler.
    void capturePhoto();

    bool isCameraActive() const { return m_active; }
    // Why the camera could not be set up; empty when nothing went wrong.
    QString errorMessage() const { return m_errorMessage; }

    // Replaces the handler of captured photos.
    void setOnPhotoCaptured(PhotoCaptured handler) { m_onPhotoCaptured = std::move(handler); }

signals:
    void isCameraActiveChanged(bool active);
    void errorMessageChanged(const QString& message);

private:
    void setErrorMessage(const QString& message);

    bool m_active = false;
    QString m_errorMessage;
    PhotoCaptured m_onPhotoCaptured;
};
