/*
 * Checks CameraService directly over a fake backend, and then the command-line tool's camera
 * command in a process of its own. The service sets the backend up at once but starts it only on
 * request, works towards the last state asked for, and publishes a capture's outcome through
 * signals from the event loop. The fake's counts show what reached the camera, as opposed to what
 * the service reports. The command tests cannot pass a fake in directly, so they choose it through
 * the QMRF_FAKE_CAMERA environment variable and judge by exit status, output and files.
 */
#include "browsers/camera/CameraService.h"
#include "browsers/camera/FakeCameraBackend.h"
#include "browsers/camera/QtCameraBackend.h"

#include "QmrfToolRun.h"

#include <QBuffer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Step = CameraBackend::SetupError::Step;

// The size can be chosen, but the content is compared as bytes, since JPEG does not keep exact
// colours.
QByteArray jpegBytes(const QSize& size = QSize(64, 48))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(30, 140, 60));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// A service over a fake whose counts the test keeps.
struct FakeService {
    explicit FakeService(FakeCameraBackend::Options options)
    {
        auto backend = std::make_unique<FakeCameraBackend>(std::move(options), counts);
        // The service takes over the backend in the next line, so a plain pointer is kept for the
        // tests. It is valid only as long as `service` lives.
        fake = backend.get();
        service = std::make_unique<CameraService>(std::move(backend));
    }
    // The session has come to rest: nothing on its way, as last asked.
    bool settle()
    {
        bool settled = false;
        QObject waiting; // ends the connection with `settled`
        QObject::connect(service.get(), &CameraService::sessionSettled, &waiting, [&settled] { settled = true; });
        return QTest::qWaitFor([&] { return settled; }, 5000);
    }
    // Initialised before the constructor's body runs, which already hands it to the fake.
    std::shared_ptr<FakeCameraBackend::Counts> counts = std::make_shared<FakeCameraBackend::Counts>();
    FakeCameraBackend* fake = nullptr;
    std::unique_ptr<CameraService> service;
};

// Turns an error into text, with "(none)" for no error, so that a failed comparison prints
// something readable.
QString describe(const std::optional<CameraError>& error)
{
    return error ? error->errorDescription() : QStringLiteral("(none)");
}

} // namespace

TEST(CameraServiceTest, SetUpRecordsEachFailureAndAFailedSetUpNeverStarts)
{
    // `device` and `failure` go into the fake; `error` is the description that the service is
    // expected to give.
    struct Case {
        const char* name;
        std::optional<QString> device;
        std::optional<CameraBackend::SetupError> failure;
        QString error; // empty: none
    };
    // Only the failure to create the input carries a text from the backend, which is appended to
    // the description; the refusals have a fixed sentence each.
    const QList<Case> cases{
        {"working camera", QStringLiteral("Fake Camera"), std::nullopt, {}},
        {"no device", std::nullopt, std::nullopt, QStringLiteral("No camera device was found.")},
        {"input not made", QStringLiteral("Fake Camera"), CameraBackend::SetupError{Step::createInput, "Device busy"},
         QStringLiteral("Camera setup failed: Could not create video input: Device busy")},
        {"input refused", QStringLiteral("Fake Camera"), CameraBackend::SetupError{Step::addInput, {}},
         QStringLiteral("Camera setup failed: Could not add video input.")},
        {"output refused", QStringLiteral("Fake Camera"), CameraBackend::SetupError{Step::addOutput, {}},
         QStringLiteral("Camera setup failed: Could not add photo output.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeService camera({.device = c.device, .setupError = c.failure});
        // The permission does not depend on the set-up: it is granted even where there is no
        // device.
        EXPECT_TRUE(camera.service->hasPermission());
        EXPECT_EQ(describe(camera.service->error()), c.error.isEmpty() ? QStringLiteral("(none)") : c.error);
        EXPECT_EQ(camera.service->setupResult(), camera.service->error());
        // Set up at once, but running only when asked.
        EXPECT_FALSE(camera.service->isRunning());
        camera.service->startSession();
        if (c.error.isEmpty()) {
            ASSERT_TRUE(camera.settle());
            EXPECT_TRUE(camera.service->isRunning());
        } else {
            // Nothing is expected to happen, so there is no signal to wait for, and a short fixed
            // time has to do.
            QTest::qWait(50);
            // The start is turned down by the service itself and does not reach the backend.
            EXPECT_EQ(camera.counts->starts, 0);
            EXPECT_FALSE(camera.service->isRunning());
        }
    }
}

TEST(CameraServiceTest, ACaptureWhileStoppedIsRefusedAndChangesNothingElse)
{
    for (const bool device : {true, false}) {
        SCOPED_TRACE(device ? "stopped camera" : "no camera");
        FakeService camera({.device = device ? std::optional<QString>("Fake Camera") : std::nullopt,
                            .capture = {jpegBytes(), std::nullopt}});
        // A value that the refused capture must leave alone. An accepted capture would drop it at
        // once.
        camera.service->setCapturedImageData(QByteArray("earlier"));
        int capturingChanges = 0;
        QObject::connect(camera.service.get(), &CameraService::isCapturingChanged, [&] { ++capturingChanges; });
        camera.service->capturePhoto();
        QTest::qWait(30);
        // Without a device this replaces the earlier error that no device was found, so the error
        // tells of the latest failure only.
        EXPECT_EQ(describe(camera.service->error()), QStringLiteral("Camera setup failed: Session not running."));
        EXPECT_EQ(camera.service->capturedImageData(), QByteArray("earlier"));
        EXPECT_FALSE(camera.service->isCapturing());
        // The capturing state must not even flicker on and off for a capture that is refused.
        EXPECT_EQ(capturingChanges, 0);
        EXPECT_EQ(camera.counts->captures, 0);
    }
}

// Starts and stops asked for faster than the camera follows: only the last
// request counts, and no start or stop runs alongside another.
TEST(CameraServiceTest, QuickStartsAndStopsEndInTheLastStateAskedFor)
{
    struct Case {
        const char* name;
        QString requests; // s: start, t: stop
        bool running;
        int starts;
        int stops;
    };
    // In "stst" the first start is under way when the other three requests arrive. Once it
    // finishes, the last wish is to stop, so one stop follows: 1 start, 1 stop. In "sts" the last
    // wish is already met, so no stop is made.
    const QList<Case> cases{
        {"start stop start stop", "stst", false, 1, 1},
        {"start stop start", "sts", true, 1, 0},
        {"start start", "ss", true, 1, 0},
        {"stop while stopped", "t", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeService camera({.startupMs = 80});
        // No events are processed between the requests, so they all arrive within the 80 ms that
        // the first start takes.
        for (const QChar request : c.requests) {
            if (request == u's')
                camera.service->startSession();
            else
                camera.service->stopSession();
        }
        // Where the camera ends up stopped this can hold at once, before the start has finished;
        // the longer wait that follows is what covers those cases.
        ASSERT_TRUE(QTest::qWaitFor([&] { return camera.service->isRunning() == c.running; }, 5000));
        QTest::qWait(250); // anything still queued would turn up by now
        EXPECT_EQ(camera.service->isRunning(), c.running);
        EXPECT_EQ(camera.counts->running, c.running);
        EXPECT_EQ(camera.counts->starts, c.starts);
        EXPECT_EQ(camera.counts->stops, c.stops);
    }
}

TEST(CameraServiceTest, ACaptureOutcomeIsPublishedAfterIsCapturingTurnsOnAndOff)
{
    const QByteArray photo = jpegBytes();
    // `data` and `error` are what the service holds after the capture, where no value means that
    // no photo is kept.
    struct Case {
        const char* name;
        CameraBackend::Capture capture;
        std::optional<QByteArray> data;
        QString error;
    };
    const QList<Case> cases{
        {"photo", {photo, std::nullopt}, photo, QStringLiteral("(none)")},
        {"error", {std::nullopt, QStringLiteral("The lens is covered.")}, std::nullopt,
         QStringLiteral("Failed to capture photo: The lens is covered.")},
        {"no data", {}, std::nullopt, QStringLiteral("Failed to capture photo: Could not get image data.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeService camera({.capture = c.capture});
        camera.service->startSession();
        ASSERT_TRUE(camera.settle());
        // An earlier failure, which only a good photo clears.
        camera.fake->stop();
        // The backend was stopped behind the service's back, so this capture is refused and leaves
        // an error. Starting again does not clear it, as the check below shows.
        camera.service->capturePhoto();
        camera.service->startSession();
        ASSERT_TRUE(QTest::qWaitFor([&] { return camera.service->isRunning(); }, 5000));
        ASSERT_TRUE(camera.service->error());
        camera.service->setCapturedImageData(QByteArray("earlier"));

        // Connected only now, so that the preparations above leave no entries in the two lists.
        QList<bool> capturing;
        QList<std::optional<QByteArray>> data;
        QObject::connect(camera.service.get(), &CameraService::isCapturingChanged, [&](bool on) { capturing << on; });
        QObject::connect(camera.service.get(), &CameraService::capturedImageDataChanged,
                         [&] { data << camera.service->capturedImageData(); });
        camera.service->capturePhoto();
        EXPECT_FALSE(camera.service->isCapturing()); // published after the call returns
        ASSERT_TRUE(QTest::qWaitFor([&] { return capturing.size() == 2; }, 5000));
        EXPECT_EQ(capturing, (QList<bool>{true, false}));
        // The earlier photo is dropped as soon as the new one is asked for.
        QList<std::optional<QByteArray>> expected{std::nullopt};
        if (c.data)
            expected << c.data;
        // A good photo gives two changes, first to nothing and then to the new bytes. A failed
        // capture gives only the first, so the earlier photo does not come back.
        EXPECT_EQ(data, expected);
        EXPECT_EQ(camera.service->capturedImageData(), c.data);
        // The good photo has cleared the earlier error, while a failed one has put its own in its
        // place.
        EXPECT_EQ(describe(camera.service->error()), c.error);
    }
}

TEST(CameraServiceTest, PhotosAreTakenAtTheLargestResolutionOffered)
{
    // The largest size stands in the middle, so picking simply the first or the last would not
    // pass.
    FakeService camera({.resolutions = {QSize(640, 480), QSize(4032, 3024), QSize(1920, 1080)}});
    EXPECT_EQ(camera.fake->photoResolution(), QSize(4032, 3024));
}

// This machine has no camera: the real back end says so and nothing breaks.
TEST(CameraServiceTest, TheRealBackendFindsNoDeviceHere)
{
    auto backend = std::make_unique<QtCameraBackend>();
    // Asked before the move in the next line, after which `backend` is null.
    EXPECT_FALSE(backend->deviceName().has_value());
    CameraService service(std::move(backend));
    EXPECT_EQ(describe(service.error()), QStringLiteral("No camera device was found."));
    EXPECT_FALSE(service.deviceName().has_value());
    // None of these calls may fail hard without a device. The capture replaces the error about the
    // missing device, as the last check shows.
    service.startSession();
    service.stopSession();
    service.capturePhoto();
    QTest::qWait(50);
    EXPECT_FALSE(service.isRunning());
    EXPECT_EQ(describe(service.error()), QStringLiteral("Camera setup failed: Session not running."));
}

// Runs the tool with a temporary home folder of its own, so neither the user's files nor those of
// another test play a part.
class CameraCommandTest : public ::testing::Test {
protected:
    ToolRun camera(const QStringList& args, const QString& fakePhoto = {})
    {
        ToolRunOptions options;
        options.environment = [fakePhoto](QProcessEnvironment& env) {
            // A value inherited from the user's environment is removed first. Otherwise a run
            // meant to have no camera could find one.
            env.remove("QMRF_FAKE_CAMERA");
            if (!fakePhoto.isEmpty())
                env.insert("QMRF_FAKE_CAMERA", fakePhoto);
        };
        options.timeoutMs = 60000;
        return runQmrfTool(home, QStringList{"camera"} + args, options);
    }
    // Reads the whole output as one JSON object. Anything else gives an empty object, which then
    // fails the comparison.
    static QJsonObject line(const ToolRun& run)
    {
        return QJsonDocument::fromJson(run.out.trimmed().toUtf8()).object();
    }
    QString writePhoto(const QByteArray& bytes)
    {
        // The name is fixed, so a second call in the same test overwrites the first photo. The
        // file is closed on return, which writes it out before the tool reads it.
        const QString path = home.filePath("photo.jpg");
        QFile file(path);
        // An ASSERT cannot be used here, because it needs a function that returns nothing.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QTemporaryDir home;
};

TEST_F(CameraCommandTest, WithoutADeviceItSaysSoAndFails)
{
    const ToolRun run = camera({});
    EXPECT_EQ(run.exitCode, 1) << qPrintable(run.err);
    // Both keys are there in either outcome, and the one that does not apply is null.
    EXPECT_EQ(line(run), (QJsonObject{{"device", QJsonValue()}, {"error", "No camera device was found."}}));
    EXPECT_EQ(camera({"--capture", home.filePath("out.jpg")}).exitCode, 1);
    // A capture that fails must not leave an empty file at its target.
    EXPECT_FALSE(QFile::exists(home.filePath("out.jpg")));
}

TEST_F(CameraCommandTest, TheFakeCameraDeliversItsFileOnCapture)
{
    const QByteArray photo = jpegBytes(QSize(320, 240));
    const QString fake = writePhoto(photo);
    // Without --capture the command only reports the device and takes no photo.
    const ToolRun found = camera({}, fake);
    EXPECT_EQ(found.exitCode, 0) << qPrintable(found.err);
    EXPECT_EQ(line(found), (QJsonObject{{"device", "Fake Camera"}, {"error", QJsonValue()}}));

    const QString out = home.filePath("out.jpg");
    const ToolRun taken = camera({"--capture", out}, fake);
    ASSERT_EQ(taken.exitCode, 0) << qPrintable(taken.err);
    QFile written(out);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The tool passes the camera's bytes on as they are, without encoding the picture again.
    EXPECT_EQ(written.readAll(), photo);
}

TEST_F(CameraCommandTest, FailuresAndBadArgumentsAreReported)
{
    struct Case {
        const char* name;
        QStringList args;
        QString fake;
        // The exit status: 1 when the arguments are fine but the work fails, 2 when the arguments
        // themselves are wrong.
        int status;
    };
    const QString fake = writePhoto(jpegBytes());
    // The first case names a photo that does not exist, and the second a target in a missing
    // folder, so one fails on reading and the other on writing.
    const QList<Case> cases{
        {"unreadable fake photo", {"--capture", home.filePath("a.jpg")}, home.filePath("missing.jpg"), 1},
        {"unwritable target", {"--capture", home.filePath("no/such/folder/a.jpg")}, fake, 1},
        {"--capture without FILE", {"--capture"}, fake, 2},
        {"unknown argument", {"--flash"}, fake, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = camera(c.args, c.fake);
        EXPECT_EQ(run.exitCode, c.status) << qPrintable(run.err);
        // A run that fails must also say why on the error stream; for wrong arguments only the
        // status is checked.
        if (c.status == 1) {
            EXPECT_FALSE(run.err.trimmed().isEmpty());
        }
    }
    // The target of the first case: with no photo to deliver, the tool must not create it.
    EXPECT_FALSE(QFile::exists(home.filePath("a.jpg")));
}
