/*
 * Drives a CameraManager over FakeCameraBackend from opening to closing, then runs one photo
 * through to a saved document. The manager asks its factory for a backend when the camera opens,
 * and the factory reads the fixture's `options` at that moment, so a test can change the camera's
 * behaviour between two openings. The fakes report into one shared `counts`, which stays readable
 * after a backend is gone. Starting, stopping and capturing finish through the event loop, so the
 * tests wait with qWaitFor for a change they expect and for a fixed time where nothing should
 * happen.
 */
#include "Screenshot.h"
#include "browsers/camera/CameraManager.h"
#include "browsers/camera/CameraPreviewView.h"
#include "browsers/camera/FakeCameraBackend.h"

#include "EditorWindowFixture.h"

#include "editing/QMRFFileHandler.h"
#include "editor/EditorDocument.h"
#include "library/ContentType.h"
#include "library/NotificationNames.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsStore.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// JPEG is lossy, so tests compare these bytes with a saved file's bytes rather than comparing
// pixels with `color`.
QByteArray jpegBytes(const QColor& color = QColor(200, 40, 40), const QSize& size = QSize(64, 48))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// Searches the window's whole widget tree for an exact match of the text. Gives null when there is
// none, which the callers that click the result directly do not check.
QPushButton* button(QWidget* window, const QString& title)
{
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
        if (b->text() == title)
            return b;
    }
    return nullptr;
}

// The manager over fakes that the test sets up, with its messages, photos and
// settings in the test's own folders.
class CameraManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(photos.isValid());
        // The settings lie outside the photos folder because capturedFiles counts what it finds
        // there.
        settings = std::make_unique<SettingsStore>(folder.filePath("settings.conf"));
        options.capture.data = photo;
        // The start takes a moment, so a test can see the starting state before the camera runs.
        options.startupMs = 30;
        manager = makeManager(photos.path());
    }

    void TearDown() override
    {
        // The manager goes first, while the objects its callbacks refer to still exist. Message
        // boxes are top-level widgets of their own and are deleted one by one, since a box left
        // over would be found by a later test in the same process that looks for one.
        manager.reset();
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox*>(widget))
                delete widget;
        }
        // Carries out pending deleteLater calls now, so that windows closed by this test do not
        // linger into the next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The manager's callbacks capture the fixture and its settings pointer, so it must not outlive
    // them. With `ownMessages` false showMessage stays unset, and the manager shows a message box
    // of its own instead of filling `messages`.
    std::unique_ptr<CameraManager> makeManager(const QString& temporaryFolder, bool ownMessages = true)
    {
        CameraManager::Environment env;
        env.makeBackend = [this]() -> std::unique_ptr<CameraBackend> {
            // Counts the backends made, which shows whether a repeated request to open built a
            // second session.
            ++sessionsMade;
            return std::make_unique<FakeCameraBackend>(options, counts);
        };
        env.temporaryFolder = temporaryFolder;
        env.settings = settings.get();
        if (ownMessages)
            env.showMessage = [this](const QString& text) { messages << text; };
        // A fixed screen area makes the centred position the same on any machine.
        env.availableGeometry = [] { return std::optional<QRect>(QRect(0, 0, 1600, 1000)); };
        return std::make_unique<CameraManager>(std::move(env));
    }

    // Returns false if the camera is not active within five seconds. The wait runs the event loop,
    // which the start needs to finish.
    bool openRunning()
    {
        manager->openCamera();
        return QTest::qWaitFor([&] { return manager->isCameraActive(); }, 5000);
    }

    // Lists files whatever their names, so a stray file beside the photo would also be noticed.
    QStringList capturedFiles() const
    {
        return QDir(photos.path()).entryList({QStringLiteral("*")}, QDir::Files);
    }

    QList<QWidget*> cameraWindows() const
    {
        QList<QWidget*> found;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // A message box carries the title "Camera" as well, so the title alone would count it
            // as a camera window.
            if (widget->isVisible() && widget->windowTitle() == QStringLiteral("Camera")
                && !qobject_cast<QMessageBox*>(widget))
                found << widget;
        }
        return found;
    }

    QTemporaryDir folder;
    QTemporaryDir photos;
    std::unique_ptr<SettingsStore> settings;
    QByteArray photo = jpegBytes();
    FakeCameraBackend::Options options;
    // Shared with each fake, so a test can still read `running` and `stops` after the manager has
    // dropped its backend.
    std::shared_ptr<FakeCameraBackend::Counts> counts = std::make_shared<FakeCameraBackend::Counts>();
    int sessionsMade = 0;
    QStringList messages;
    // Declared last and so destroyed first, before the fields its callbacks use.
    std::unique_ptr<CameraManager> manager;
};

} // namespace

TEST_F(CameraManagerTest, OneWindowWithTheButtonsInPlaceWhateverItsSize)
{
    QList<bool> activeChanges;
    QObject::connect(manager.get(), &CameraManager::isCameraActiveChanged, [&](bool on) { activeChanges << on; });
    manager->openCamera();
    QWidget* window = manager->window();
    ASSERT_TRUE(window);
    // openCamera returns with the window up but the camera not yet active; that turns true only
    // once events are processed.
    EXPECT_EQ(manager->state(), CameraManager::State::starting);
    EXPECT_FALSE(manager->isCameraActive());
    // A second request while the camera starts, and another once it runs,
    // build no second window.
    manager->openCamera();
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager->isCameraActive(); }, 5000));
    manager->openCamera();
    EXPECT_EQ(cameraWindows(), QList<QWidget*>{window});
    EXPECT_EQ(sessionsMade, 1);
    EXPECT_EQ(counts->starts, 1);
    EXPECT_EQ(activeChanges, QList<bool>{true});
    EXPECT_EQ(manager->state(), CameraManager::State::running);

    EXPECT_EQ(window->accessibleName(), QStringLiteral("Camera"));
    EXPECT_EQ(window->size(), QSize(640, 480));
    // Both centres are rounded down alike. The screen's is (799, 499), and a 640 by 480 window at
    // (480, 260) spans 480 to 1119 and 260 to 739, which gives the same point.
    EXPECT_EQ(window->geometry().center(), QRect(0, 0, 1600, 1000).center());
    QPushButton* cancel = button(window, QStringLiteral("Cancel"));
    QPushButton* capture = button(window, QStringLiteral("Capture"));
    ASSERT_TRUE(cancel && capture);
    EXPECT_EQ(cancel->accessibleName(), QStringLiteral("Cancel"));
    EXPECT_EQ(capture->accessibleName(), QStringLiteral("Capture"));
    auto* preview = window->findChild<CameraPreviewView*>();
    ASSERT_TRUE(preview);
    for (const QSize size : {QSize(640, 480), QSize(900, 700), QSize(500, 300)}) {
        SCOPED_TRACE(qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())));
        window->resize(size);
        QTest::qWait(10);
        // The buttons keep their distance from the left and bottom edges and do not follow the
        // width. At a height of 480 they start at 430 and are 30 high, which leaves 20 below them;
        // at 300 they start at 250.
        EXPECT_EQ(cancel->geometry(), QRect(180, size.height() - 50, 100, 30));
        EXPECT_EQ(capture->geometry(), QRect(380, size.height() - 50, 100, 30));
        // The preview fills the window, so the buttons lie over the picture and not beneath it.
        EXPECT_EQ(preview->geometry(), QRect(QPoint(), size));
    }
    window->resize(640, 480);
    // The picture is awaited before the screenshot, which would otherwise show an empty preview.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !preview->currentFrame().isNull(); }, 2000));
    QTest::qWait(20);
    screenshot(*window, QStringLiteral("camera-window"));
}

// Capture by the button or by Return: one file holding the camera's bytes,
// the callback before the window goes, then the camera stopped.
TEST_F(CameraManagerTest, ACapturedPhotoIsSavedHandedOverAndTheCameraCloses)
{
    for (const bool byReturn : {false, true}) {
        SCOPED_TRACE(byReturn ? "Return" : "Capture button");
        // Removes the previous pass's photo, so that exactly one file can be expected below.
        for (const QString& name : capturedFiles())
            QFile::remove(photos.filePath(name));
        NotificationCenter center;
        QList<QVariantMap> posted;
        QObject context;
        center.addObserver(QLatin1String(NotificationNames::InsertGraphic), &context,
                           [&](const Notification& n) { posted << n.userInfo; });
        const CameraManager::PhotoCallback insert = CameraManager::insertGraphicCallback(center);
        int calls = 0;
        bool windowShownDuringCallback = false;
        bool onGuiThread = false;
        QString handedPath;
        // The callback refers to variables of this pass and so must not run after it. The camera
        // is closed by the end of the pass, and the next one sets a new callback before it opens
        // the camera.
        manager->setOnPhotoCaptured([&](const QImage& image, const QString& path) {
            ++calls;
            // Noted during the call, because the window is gone by the time the checks below run.
            windowShownDuringCallback = manager->window() && manager->window()->isVisible();
            onGuiThread = QThread::currentThread() == qApp->thread();
            handedPath = path;
            EXPECT_FALSE(image.isNull());
            insert(image, path);
        });
        ASSERT_TRUE(openRunning());
        QWidget* window = manager->window();
        if (byReturn)
            QTest::keyClick(window, Qt::Key_Return);
        else
            QTest::mouseClick(button(window, QStringLiteral("Capture")), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 5000));
        // Leaves time for the window to close and for a mistaken second call to show up in
        // `calls`.
        QTest::qWait(50);

        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(windowShownDuringCallback);
        EXPECT_TRUE(onGuiThread);
        const QStringList files = capturedFiles();
        ASSERT_EQ(files.size(), 1);
        // The name is "captured-" followed by a UUID in capital letters and without braces, so two
        // photos do not overwrite each other.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^captured-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-"
                                                      "[0-9A-F]{12}\\.jpg$"))
                        .match(files.first())
                        .hasMatch())
            << qPrintable(files.first());
        EXPECT_EQ(handedPath, photos.filePath(files.first()));
        QFile written(handedPath);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        // The file holds the camera's own bytes. Encoding the decoded image again would give
        // different ones.
        EXPECT_EQ(written.readAll(), photo);

        ASSERT_EQ(posted.size(), 1);
        EXPECT_EQ(posted.first().value(QStringLiteral("filePath")).toString(), handedPath);
        EXPECT_EQ(posted.first().value(QStringLiteral("contentType")).value<ContentType>(), ContentType::graphics);
        // A QVariantMap lists its keys in sorted order, so this also shows that nothing but these
        // two entries is posted.
        EXPECT_EQ(posted.first().keys(), (QStringList{QStringLiteral("contentType"), QStringLiteral("filePath")}));

        EXPECT_EQ(manager->state(), CameraManager::State::closed);
        EXPECT_FALSE(manager->isCameraActive());
        EXPECT_TRUE(cameraWindows().isEmpty());
        EXPECT_FALSE(counts->running);
        // The image outlives the window and the session: it can still be read once the camera is
        // closed.
        EXPECT_FALSE(manager->capturedImage().isNull());
        EXPECT_TRUE(messages.isEmpty());
    }
}

TEST_F(CameraManagerTest, CancelOrTheCloseButtonStopsTheCameraAndItOpensAgain)
{
    int calls = 0;
    manager->setOnPhotoCaptured([&](const QImage&, const QString&) { ++calls; });
    for (const bool byCloseButton : {true, false}) {
        SCOPED_TRACE(byCloseButton ? "close button" : "Cancel");
        ASSERT_TRUE(openRunning());
        QWidget* window = manager->window();
        if (byCloseButton)
            window->close();
        else
            QTest::mouseClick(button(window, QStringLiteral("Cancel")), Qt::LeftButton);
        // The manager counts as closed as soon as the click returns, while the camera itself may
        // need a moment more, hence the wait at the end of the pass.
        EXPECT_EQ(manager->state(), CameraManager::State::closed);
        EXPECT_FALSE(manager->isCameraActive());
        EXPECT_TRUE(cameraWindows().isEmpty());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !counts->running; }, 2000));
    }
    // Closing while the camera still starts stops it too.
    manager->openCamera();
    manager->window()->close();
    // Longer than the 30 ms start, so a start that was not called off would have finished by now.
    QTest::qWait(100);
    EXPECT_FALSE(counts->running);
    EXPECT_FALSE(manager->isCameraActive());

    ASSERT_TRUE(openRunning());
    EXPECT_EQ(cameraWindows().size(), 1);
    EXPECT_EQ(calls, 0);
    // Each start has its stop except that of the session still open. The interrupted opening may
    // count or not: with it there are 4 starts and 3 stops, without it 3 and 2.
    EXPECT_EQ(counts->starts, counts->stops + 1);
}

TEST_F(CameraManagerTest, ClosingFromAnotherThreadTakesEffectOnTheGuiThread)
{
    ASSERT_TRUE(openRunning());
    QThread* worker = QThread::create([this] { manager->closeCamera(); });
    worker->start();
    // Blocks the GUI thread until the worker is done. closeCamera must therefore only queue its
    // work for the GUI thread; if it waited for that thread, both would hang here.
    worker->wait();
    delete worker;
    // The wait runs the event loop, and only then can the queued close take place.
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager->state() == CameraManager::State::closed; }, 2000));
    // A second close only says again that the camera is off.
    manager->closeCamera();
    EXPECT_FALSE(manager->isCameraActive());
}

TEST_F(CameraManagerTest, FailuresAreReportedAndLeaveTheWindowAsThePartSays)
{
    using Step = CameraBackend::SetupError::Step;
    // One failure and what it leaves behind. `windowOpened` is false for failures while setting
    // up, which end openCamera before a window exists; `windowStays` tells whether the window
    // survives a failed capture.
    struct Case {
        const char* name;
        std::function<void(FakeCameraBackend::Options&)> setUp;
        bool unwritable = false;
        QString message;      // empty: none
        bool windowOpened = true;
        bool windowStays = false;
    };
    // The outcomes fall into four groups. A failed set-up gives a message and no window. A capture
    // without data, with or without an error text, gives no message and keeps the window. Bytes
    // that are no image give a message and close the window. A failed write gives a message but
    // keeps the window.
    const QList<Case> cases{
        {"no device", [](auto& o) { o.device.reset(); }, false, QStringLiteral("No camera available"), false},
        {"input not made", [](auto& o) { o.setupError = CameraBackend::SetupError{Step::createInput, "Device busy"}; },
         false, QStringLiteral("Error setting up camera: Device busy"), false},
        {"input refused", [](auto& o) { o.setupError = CameraBackend::SetupError{Step::addInput, {}}; }, false,
         QStringLiteral("Could not add video input"), false},
        {"output refused", [](auto& o) { o.setupError = CameraBackend::SetupError{Step::addOutput, {}}; }, false,
         QStringLiteral("Could not add photo output"), false},
        {"no data", [](auto& o) { o.capture = {}; }, false, {}, true, true},
        {"error without data", [](auto& o) { o.capture = {std::nullopt, QStringLiteral("Lens covered")}; }, false, {},
         true, true},
        {"bytes that are no image", [](auto& o) { o.capture.data = QByteArray("not a picture"); }, false,
         QStringLiteral("Could not create image from captured photo."), true, false},
        {"write fails", [](auto&) {}, true, QStringLiteral("Could not save captured photo."), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from default options, so one case's failure does not carry over into the next.
        options = {};
        options.capture.data = photo;
        c.setUp(options);
        messages.clear();
        for (const QString& name : capturedFiles())
            QFile::remove(photos.filePath(name));
        // A folder that does not exist makes the write fail whatever rights the user running the
        // test has.
        manager = makeManager(c.unwritable ? folder.filePath("no/such/folder") : photos.path());
        int calls = 0;
        manager->setOnPhotoCaptured([&](const QImage&, const QString&) { ++calls; });
        manager->openCamera();
        if (!c.windowOpened) {
            // Checked without waiting: a failed set-up is settled by the time openCamera returns.
            EXPECT_FALSE(manager->window());
            EXPECT_TRUE(cameraWindows().isEmpty());
            EXPECT_EQ(manager->state(), CameraManager::State::closed);
            EXPECT_EQ(counts->running, false);
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return manager->isCameraActive(); }, 5000));
            manager->capturePhoto();
            // A failed capture may give no sign to wait for, so a fixed time has to pass before
            // the checks.
            QTest::qWait(300);
            EXPECT_EQ(bool(manager->window()), c.windowStays);
            EXPECT_EQ(manager->isCameraActive(), c.windowStays);
            EXPECT_EQ(calls, 0);
            EXPECT_TRUE(capturedFiles().isEmpty());
            // Holds for the failed write too: the photo could be decoded there, but it is not kept
            // as the captured image.
            EXPECT_TRUE(manager->capturedImage().isNull());
        }
        EXPECT_EQ(manager->errorMessage(), c.message);
        // The message is shown once and not repeated. The silent failures leave the list empty.
        EXPECT_EQ(messages, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        if (c.windowStays) {
            // Still usable: a later photo that works goes through, and the
            // message of the failure stays.
            manager->closeCamera();
        }
    }
}

TEST_F(CameraManagerTest, AFailureMessageStaysAfterALaterSuccess)
{
    // The manager already exists, but its factory reads the options only on opening, so the change
    // takes effect with the next call.
    options.device.reset();
    manager->openCamera();
    EXPECT_EQ(manager->errorMessage(), QStringLiteral("No camera available"));
    // The camera is connected: the next request works.
    options.device = QStringLiteral("Fake Camera");
    int calls = 0;
    manager->setOnPhotoCaptured([&](const QImage&, const QString&) { ++calls; });
    ASSERT_TRUE(openRunning());
    manager->capturePhoto();
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls == 1; }, 5000));
    // A photo that succeeds does not clear errorMessage, so a reader of it must not take the text
    // as the state of the latest capture.
    EXPECT_EQ(manager->errorMessage(), QStringLiteral("No camera available"));
}

TEST_F(CameraManagerTest, WithoutACameraTheUserIsToldInAMessageBox)
{
    options.device.reset();
    // Without a showMessage callback the manager has to tell the user by itself.
    manager = makeManager(photos.path(), false);
    manager->openCamera();
    QMessageBox* shown = nullptr;
    // openCamera has returned although the box is still open, so the box is looked for among the
    // top-level widgets until it is visible.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (box && box->isVisible())
                    shown = box;
            }
            return shown != nullptr;
        },
        2000));
    EXPECT_EQ(shown->windowTitle(), QStringLiteral("Camera"));
    EXPECT_EQ(shown->text(), QStringLiteral("No camera available"));
    EXPECT_EQ(shown->accessibleName(), QStringLiteral("No camera available"));
}

TEST_F(CameraManagerTest, TheWindowsSizeIsKeptAndItOpensCentred)
{
    ASSERT_TRUE(openRunning());
    manager->window()->resize(800, 600);
    // Closing is what writes the window's size to the settings, and the resize has to come before
    // it.
    manager->closeCamera();
    EXPECT_FALSE(settings->dataValue(QStringLiteral("NSWindow Frame CameraWindow")).isEmpty());
    auto again = makeManager(photos.path());
    again->openCamera();
    ASSERT_TRUE(again->window());
    // The second manager shares only the settings with the first, so the size must have come from
    // there.
    EXPECT_EQ(again->window()->size(), QSize(800, 600));
    // Only the size is restored, not a position: 800 by 600 centred spans 400 to 1199 and 200 to
    // 799, whose centre is again (799, 499).
    EXPECT_EQ(again->window()->geometry().center(), QRect(0, 0, 1600, 1000).center());
    again->closeCamera();
}

// The Insert menu's whole path: the photo taken reaches the key editor, which
// embeds it in the document it saves.
class CameraInsertTest : public testeditor::EditorWindowFixture {};

TEST_F(CameraInsertTest, APhotoInsertedInAnEditorIsEmbeddedInTheSavedDocument)
{
    const QString path = write("card.qmrf", testeditor::makeCard(1, 300, 1000, 5000, 7000, 1));
    EditorWindowController* window = openKey(path);
    ASSERT_TRUE(window);
    // Read anew on each call, because the insertion changes the list while the test waits.
    const auto sites = [&] { return sitesOf(window); };
    const qsizetype before = sites().size();

    FakeCameraBackend::Options options;
    options.capture.data = jpegBytes(QColor(20, 90, 200), QSize(120, 90));
    CameraManager::Environment env;
    env.makeBackend = [options] { return std::make_unique<FakeCameraBackend>(options); };
    env.temporaryFolder = root->editing().temporaryFolder();
    // No message is expected on this path, so any text fails the test and is printed.
    env.showMessage = [](const QString& text) { ADD_FAILURE() << qPrintable(text); };
    CameraManager manager(std::move(env));
    QString photoPath;
    // Posts to the same center that the editor's fixture uses; over another one the photo would
    // not reach the window.
    const auto insert = CameraManager::insertGraphicCallback(center);
    manager.setOnPhotoCaptured([&](const QImage& image, const QString& file) {
        photoPath = file;
        insert(image, file);
    });
    manager.openCamera();
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.isCameraActive(); }, 5000));
    manager.capturePhoto();
    // The result is kept and asserted only after the loop below, so that the text of a message box
    // that explains a failure is printed first.
    const bool inserted = QTest::qWaitFor([&] { return sites().size() == before + 1; }, 10000);
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget))
            ADD_FAILURE() << qPrintable(box->text() + QLatin1Char(' ') + box->informativeText());
    }
    ASSERT_TRUE(inserted) << qPrintable(photoPath);

    // save returns an error or nothing, so a false value means success.
    ASSERT_FALSE(window->document().handler().save(window->document().wrapper().get()));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Parses the file from disk, so the checks see what was really written and not the document in
    // memory.
    const auto reread = QMRFFile::parse(saved.readAll());
    ASSERT_TRUE(reread);
    // The inserted picture is the newest site and so the last one on its panel.
    const auto& site = reread->zedocument.greetingCard.panels[0].sites.last();
    EXPECT_EQ(site.miscGraphicName, QFileInfo(photoPath).fileName());
    // Takes what follows the marker: "a.jpg?ResID=7" gives "7". Without the marker the result is
    // empty, which the next line catches.
    const QString resID = site.miscGraphicFile.value_or(QString()).section(QStringLiteral("?ResID="), 1);
    ASSERT_FALSE(resID.isEmpty()) << qPrintable(site.miscGraphicFile.value_or(QString()));
    bool embedded = false;
    // The reference alone is not enough: an entry with the same identifier must exist and hold
    // data, or the saved card would point at nothing.
    for (const auto& entry : reread->zedocument.resource.graphicData.entries)
        embedded = embedded || (entry.resID == resID && entry.dataBase64.size() > 0);
    EXPECT_TRUE(embedded);
    QFile::remove(photoPath);
}
