// qmrf-tool camera: the graphics picker's camera service without a window.
// One JSON line after its set-up, {"device": NAME|null, "error": TEXT|null};
// with --capture FILE, the session is started, one photo taken and its bytes
// written to FILE.
#include "Command.h"

#include "browsers/camera/CameraService.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTimer>

#include <cstdio>

namespace {

// The limit of one wait, in milliseconds. A capture waits twice, for the session and then for the
// photo, so it can take about 40 seconds before it gives up.
constexpr int waitMs = 20000;

// Runs the event loop until `done` holds or the time is up; whether it held.
bool waitUntil(CameraService& service, const std::function<bool()>& done)
{
    // When the condition already holds, no further signal need come, and the loop would sit out
    // the whole time limit.
    if (done())
        return true;
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto check = [&] {
        if (done())
            loop.quit();
    };
    // The loop is the context object of these connections, so they end when it is destroyed on
    // return. The check refers to locals of this call and must not run after it.
    QObject::connect(&service, &CameraService::sessionSettled, &loop, check);
    QObject::connect(&service, &CameraService::capturedImageDataChanged, &loop, check);
    QObject::connect(&service, &CameraService::errorChanged, &loop, check);
    QObject::connect(&service, &CameraService::isCapturingChanged, &loop, check);
    timeout.start(waitMs);
    loop.exec();
    // The loop also ends on the timeout, so the condition itself is asked again for the answer.
    return done();
}

// Reports the device first and stops there unless a capture was asked for. Wrong arguments return
// 2, a camera error or a failed capture 1.
int camera(const QStringList& args)
{
    const QString command = QStringLiteral("camera");
    QString capturePath;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--capture")) {
            if (i + 1 >= args.size())
                return usageError(command, QStringLiteral("--capture needs a FILE"));
            // The value is taken as it stands, and a repeated --capture replaces the earlier one.
            // An empty FILE counts as no capture.
            capturePath = args[++i];
        } else {
            return usageError(command, QStringLiteral("unexpected argument \"%1\"").arg(args[i]));
        }
    }

    CameraService service;
    const std::optional<QString> device = service.deviceName();
    const std::optional<CameraError> error = service.error();
    // A default QJsonValue is null, so both keys are present whatever was found.
    const QJsonObject line{{QStringLiteral("device"), device ? QJsonValue(*device) : QJsonValue()},
                           {QStringLiteral("error"), error ? QJsonValue(error->errorDescription()) : QJsonValue()}};
    printLine(line);
    if (error)
        return failureStatus;
    if (capturePath.isEmpty())
        return 0;

    bool settled = false;
    // Connected before startSession(), so a signal sent during that call is not lost, and before
    // the connections in waitUntil(): Qt calls slots in the order they were connected, so the flag
    // is set when the check reads it.
    QObject::connect(&service, &CameraService::sessionSettled, &service, [&settled] { settled = true; });
    service.startSession();
    // Settled only means that the start has ended, so whether the session runs is asked
    // separately.
    if (!waitUntil(service, [&] { return settled; }) || !service.isRunning())
        return fail(QStringLiteral("The camera did not start."));
    service.capturePhoto();
    // An error ends the wait only once capturing is over; image data ends it at once.
    const auto finished = [&] { return service.capturedImageData() || (service.error() && !service.isCapturing()); };
    const bool done = waitUntil(service, finished);
    // Stopped before the results are looked at, so that the failure returns below leave no session
    // running.
    service.stopSession();
    if (!done)
        return fail(QStringLiteral("The camera delivered no photo."));
    if (service.error())
        return fail(service.error()->errorDescription());
    const QByteArray data = *service.capturedImageData();
    // QSaveFile replaces the target only on commit(), so a failed or short write leaves an
    // existing file as it was.
    QSaveFile file(capturePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        return fail(QStringLiteral("Cannot write %1: %2").arg(capturePath, file.errorString()));
    return 0;
}

const CommandRegistration cameraRegistration({QStringLiteral("camera"), QStringLiteral("[--capture FILE]"),
                                        QStringLiteral("finds the camera (one JSON line); with --capture, takes one "
                                                       "photo and writes it to FILE"),
                                        camera});

} // namespace
