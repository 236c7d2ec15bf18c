#pragma once

#include "CameraBackend.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CameraPreviewView;
class NotificationCenter;
class QPushButton;
class SettingsStore;

// The Insert menu's camera: a 640 × 480 window "Camera" with the live picture
// and "Cancel" and "Capture"; a photo is saved as "captured-<UUID>.jpg" in the
// temporary folder, handed to the callback and the window closes. States:
// Closed (no window), Starting (window shown, the session starting), Running
// (`isCameraActive`). Failures go to `errorMessage` and, where nothing else
// tells the user, a message box titled "Camera". All on the GUI thread; the
// photo is decoded and written on a worker.
class CameraManager : public QObject {
    Q_OBJECT
public:
    using PhotoCallback = std::function<void(const QImage&, const QString& filePath)>;

    struct Environment {
        // A new session for each opening; unset: the application's camera.
        CameraBackendFactory makeBackend;
        // Where photos are written; empty: the system's temporary folder.
        QString temporaryFolder;
        // The window's frame is kept under "CameraWindow"; none: not kept.
        SettingsStore* settings = nullptr;
        // Shows a failure; unset: a message box titled "Camera".
        std::function<void(const QString&)> showMessage;
        // The available area of the screen the window is centred on; unset: the primary screen's.
        std::function<std::optional<QRect>()> availableGeometry;
    };

    enum class State { closed, starting, running };

    explicit CameraManager(QObject* parent = nullptr);
    explicit CameraManager(Environment environment, QObject* parent = nullptr);
    ~CameraManager() override;

    void openCamera();
    void closeCamera();
    void capturePhoto();
    bool isCameraActive() const { return m_isCameraActive; }
    QString errorMessage() const { return m_errorMessage; }
    void setOnPhotoCaptured(PhotoCallback callback) { m_onPhotoCaptured = std::move(callback); }

    State state() const;
    // The image of the last photo saved.
    const QImage& capturedImage() const { return m_capturedImage; }
    QWidget* window() const { return m_window; }

    // What the Insert menu hands over: posts "InsertGraphic" with the file's
    // path as a graphic, for the key editor to insert.
    static PhotoCallback insertGraphicCallback(NotificationCenter& center);
    static QString messageBoxTitle() { return QStringLiteral("Camera"); }

signals:
    void isCameraActiveChanged(bool active);
    void errorMessageChanged(const QString& message);

private:
    struct Saved;
    void fail(const QString& message);
    void setCameraActive(bool active);
    void buildWindow();
    void layOut();
    void onCaptured(const CameraBackend::Capture& capture);
    void onSaved(const Saved& saved, quint64 generation);
    void keepFrame();

    Environment m_env;
    std::unique_ptr<CameraBackend> m_backend;
    QPointer<QWidget> m_window;
    QPointer<CameraPreviewView> m_preview;
    QPointer<QPushButton> m_cancel;
    QPointer<QPushButton> m_capture;
    bool m_isCameraActive = false;
    bool m_saving = false;
    quint64 m_generation = 0;
    QString m_errorMessage;
    QImage m_capturedImage;
    PhotoCallback m_onPhotoCaptured;

    friend class CameraWindow;
};
