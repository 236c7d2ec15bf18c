#pragma once

#include "CameraBackend.h"
#include "CameraError.h"

#include <QByteArray>
#include <QObject>

#include <memory>
#include <optional>

// The graphics picker's camera: one session for the service's life, set up
// when it is made, started and stopped on request, photos taken at the
// largest resolution the camera offers and handed over as the JPEG bytes the
// camera delivered. Failures are published as CameraError values. All on the
// GUI thread; the session starts and stops without blocking it.
class CameraService : public QObject {
    Q_OBJECT
public:
    // The backend is the session for the service's life; none: the default one.
    explicit CameraService(std::unique_ptr<CameraBackend> backend = nullptr, QObject* parent = nullptr);
    ~CameraService() override;

    const std::optional<QByteArray>& capturedImageData() const { return m_capturedImageData; }
    void setCapturedImageData(const std::optional<QByteArray>& data);
    bool isCapturing() const { return m_isCapturing; }
    const std::optional<CameraError>& error() const { return m_error; }
    bool hasPermission() const { return m_hasPermission; }
    const std::optional<CameraError>& setupResult() const { return m_setupResult; }
    // The session the live picture shows.
    CameraBackend* session() const { return m_backend.get(); }
    // The camera chosen by the set-up; none without one.
    std::optional<QString> deviceName() const { return m_deviceName; }
    // Whether the session runs (the last start or stop asked for may still be
    // on its way).
    bool isRunning() const { return m_backend->isRunning(); }

    // Starts and stops are carried out one at a time; a request made while
    // one is on its way is remembered, and only the last one asked for is
    // acted on once it has settled.
    void startSession();
    void stopSession();
    void capturePhoto();

signals:
    void capturedImageDataChanged();
    void isCapturingChanged(bool capturing);
    void errorChanged();
    void hasPermissionChanged(bool granted);
    // The session has come to rest in the state last asked for.
    void sessionSettled(bool running);

private:
    void checkPermission();
    void setupSession();
    void record(const CameraError& failure);
    void setError(const std::optional<CameraError>& error);
    void setCapturing(bool capturing);
    void advance();
    void onCaptured(const CameraBackend::Capture& capture);

    std::unique_ptr<CameraBackend> m_backend;
    std::optional<QByteArray> m_capturedImageData;
    bool m_isCapturing = false;
    std::optional<CameraError> m_error;
    bool m_hasPermission = false;
    std::optional<CameraError> m_setupResult;
    std::optional<QString> m_deviceName;
    bool m_wantRunning = false;
    bool m_inFlight = false;
    bool m_requested = false;
};
