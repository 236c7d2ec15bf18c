#pragma once

#include "CameraBackend.h"

#include <QTimer>

#include <memory>

// A camera for tests and for machines without one: a device or none, a set-up
// that fails at a chosen step, a start-up time, a test picture as its live
// frames and a chosen outcome of every capture. Its counts outlive it, so a
// test can see what its owner did after the owner dropped it.
class FakeCameraBackend : public CameraBackend {
    Q_OBJECT
public:
    struct Counts {
        int starts = 0;   // starts that were carried out
        int stops = 0;    // stops of a running or starting session
        int captures = 0;
        bool running = false; // the last fake that started or stopped
    };

    struct Options {
        std::optional<QString> device = QStringLiteral("Fake Camera"); // none: no device
        std::optional<SetupError> setupError{};
        Capture capture{};    // what every capture delivers
        QImage picture{};     // the live frames; empty: a test pattern
        int startupMs = 0;    // how long a start takes
        int frameIntervalMs = 66;
        QList<FlashMode> flashModes{};
        QList<QSize> resolutions{QSize(640, 480), QSize(1920, 1080), QSize(1280, 720)};
    };

    explicit FakeCameraBackend(Options options, std::shared_ptr<Counts> counts = std::make_shared<Counts>(),
                               QObject* parent = nullptr);
    ~FakeCameraBackend() override;

    // A picture with colour bars and a frame, so cropping shows.
    static QImage testPattern(const QSize& size = QSize(640, 480));

    std::optional<QString> deviceName() const override { return m_options.device; }
    std::optional<SetupError> setUp() override;
    void start() override;
    void stop() override;
    bool isRunning() const override { return m_running; }
    void capture() override;
    QList<FlashMode> supportedFlashModes() const override { return m_options.flashModes; }
    void setFlashMode(FlashMode mode) override { m_flashMode = mode; }
    QList<QSize> photoResolutions() const override { return m_options.resolutions; }
    void setPhotoResolution(const QSize& size) override { m_resolution = size; }

    std::optional<FlashMode> flashMode() const { return m_flashMode; }
    QSize photoResolution() const { return m_resolution; }
    const std::shared_ptr<Counts>& counts() const { return m_counts; }

private:
    void settleLater();

    Options m_options;
    std::shared_ptr<Counts> m_counts;
    bool m_setUp = false;
    bool m_running = false;
    QTimer m_starting;
    QTimer m_frames;
    std::optional<FlashMode> m_flashMode;
    QSize m_resolution;
};
