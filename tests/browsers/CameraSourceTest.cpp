// The graphics picker with its Camera, Photos and Computer pages installed:
// the camera driven through a fake, the pages' selection and insertion
// through the picker's own Insert.
#include "EditorWindowFixture.h"

#include "browsers/GraphicsPickerView.h"
#include "browsers/SpinnerView.h"
#include "browsers/camera/CameraPreviewView.h"
#include "browsers/camera/CameraService.h"
#include "browsers/camera/CapturedStripeItemView.h"
#include "browsers/camera/FakeCameraBackend.h"
#include "browsers/picker/CameraSourceView.h"
#include "browsers/picker/ComputerSourceView.h"
#include "browsers/picker/GraphicsPickerSources.h"
#include "browsers/picker/PhotosSourceView.h"
#include "editing/QMRFFileHandler.h"
#include "editor/EditorDocument.h"
#include "editor/EditorWindowController.h"
#include "library/NotificationNames.h"
#include "platform/NotificationCenter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QApplication>
#include <QUuid>

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

using Segment = GraphicsPickerView::PickerSegment;

// Encoded in memory rather than on disk, so a test can compare a stored file with these exact
// bytes later.
QByteArray jpeg(const QColor& color)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// The suffix test runs first, so chopped(4) removes exactly ".jpg" and is not reached for shorter
// names. QUuid::fromString gives a null id for text it can't parse: "notes.jpg" becomes "notes",
// which is null, so the answer is false.
bool isUuidJpeg(const QString& name)
{
    return name.endsWith(QLatin1String(".jpg")) && !QUuid::fromString(name.chopped(4)).isNull();
}

// A picker with its three pages, the camera a fake, the folders temporary.
class PickerSourcesFixture : public ::testing::Test {
public:
    // Runs before the picker exists: the folders must be there when make() hands out their paths,
    // and the observer must be listening before a test can insert.
    void SetUp() override
    {
        ASSERT_TRUE(store.isValid() && folders.isValid());
        QDir(folders.path()).mkpath(QStringLiteral("Photos"));
        QDir(folders.path()).mkpath(QStringLiteral("Computer"));
        // Appends one path per notification, so comparing the whole list proves both what was
        // inserted and that it was inserted once.
        center.addObserver(QLatin1String(NotificationNames::InsertGraphic), &observer,
                           [this](const Notification& n) { posted << n.userInfo.value(QStringLiteral("filePath")).toString(); });
        camera.capture.data = jpeg(Qt::darkCyan);
    }

    // Builds the picker from the fixture's fields, so a test sets useStandIn, delay and camera
    // before calling it. An ASSERT that fails in here leaves this function, not the test that
    // called it.
    void make()
    {
        GraphicsPickerSources::Options options;
        if (useStandIn)
            options.camera.makeBackend = nullptr;
        else
            options.camera.makeBackend = [this] { return std::make_unique<FakeCameraBackend>(camera, counts); };
        options.camera.storageDirectory = store.path();
        options.camera.singleClickDelay = delay;
        options.photos.folder = folders.filePath(QStringLiteral("Photos"));
        options.photos.singleClickDelay = delay;
        options.computer.folder = folders.filePath(QStringLiteral("Computer"));
        options.computer.singleClickDelay = delay;
        // std::exchange hands the queued files over and leaves the list empty, so each choice
        // serves one press of the button.
        options.computer.chooseFiles = [this](QWidget*) { return std::exchange(toChoose, {}); };
        GraphicsPickerView::Environment env;
        // The fixture's own centre, so posted hears what this picker sends.
        env.center = &center;
        env.makeSourcePage = GraphicsPickerSources::pageFactory(options);
        view = std::make_unique<GraphicsPickerView>(std::move(env), [this] { ++closes; });
        view->resize(640, 720);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    // Needs make() to have run: the cast is dereferenced unchecked. The page can be asked for
    // before its segment is selected.
    CameraSourceView& page() const
    {
        return *qobject_cast<CameraSourceView*>(view->sourcePage(Segment::camera));
    }

    // Reads what the fake itself recorded, so tests see whether the backend really stopped and not
    // what the service reports about it.
    bool running() const { return counts->running; }

    // Selecting the segment asks for the session, but it starts some time later, hence the wait. A
    // photo taken before it runs ends in an error.
    void showCamera()
    {
        view->setSelectedSegment(Segment::camera);
        ASSERT_TRUE(QTest::qWaitFor([&] { return page().service()->isRunning(); }, 5000));
    }

    // Takes one photo through the button and waits for its outcome. Pass false when the write is
    // expected to fail.
    void capture(bool stored = true)
    {
        bool saved = false;
        bool done = false;
        // Connected before the click so the result can't be missed. Two flags are needed because a
        // failed save is also an end to the wait, not a timeout.
        auto connection = QObject::connect(&page(), &CameraSourceView::captureSaved, [&](bool ok) {
            saved = ok;
            done = true;
        });
        // A click on a disabled button does nothing, so without this check the mistake would show
        // up as a five second timeout.
        ASSERT_TRUE(page().captureButton()->isEnabled());
        QTest::mouseClick(page().captureButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
        // The lambda refers to this call's local variables, so it must be gone before a later
        // capture emits the signal again.
        QObject::disconnect(connection);
        EXPECT_EQ(saved, stored);
    }

    // Photos already in the store when the picker opens, oldest first.
    QStringList storePhotos(int count)
    {
        QStringList paths;
        for (int i = 0; i < count; ++i) {
            // Named as the camera page names its own files: a UUID without braces and ".jpg".
            const QString path = QDir(store.path()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + ".jpg");
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            // A different hue for each photo gives each its own bytes. Hues run from 0 to 359, so
            // i * 90 stays in range for up to four photos.
            file.write(jpeg(QColor::fromHsv(i * 90, 200, 200)));
            file.close();
            file.setFileTime(QDateTime::currentDateTime().addSecs(i - count), QFileDevice::FileModificationTime);
            paths << path;
        }
        return paths;
    }

    // Finds an item by its file, since positions shift when a photo is deleted. Gives null when no
    // item shows the path. The pointer is borrowed from the strip, so look it up again after the
    // strip has changed.
    CapturedStripeItemView* item(const QString& path) const
    {
        for (CapturedStripeItemView* item : page().stripItems())
            if (item->filePath() == path)
                return item;
        return nullptr;
    }

    // The middle of the square, not of the widget, which also has room for the delete button below
    // it.
    QPoint centre(CapturedStripeItemView* item) const { return item->thumbnailRect().center(); }

    // Thumbnails load after the items appear, and an item takes clicks for selecting or inserting
    // once it shows its photo. An item stuck on its placeholder runs into the timeout; an empty
    // strip passes at once.
    void waitForPhotos()
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (CapturedStripeItemView* item : page().stripItems())
                    if (item->face() != CapturedStripeItemView::Face::photo)
                        return false;
                return true;
            },
            5000));
    }

    // Where the camera page keeps its photos.
    QTemporaryDir store;
    // Holds the Photos and Computer folders, apart from the camera's store.
    QTemporaryDir folders;
    NotificationCenter center;
    QObject observer; // goes before the centre
    // Paths from the insert notifications, in the order they came.
    QStringList posted;
    int closes = 0;
    // What the Computer page's next file choice returns; emptied when it is taken.
    QStringList toChoose;
    // Short enough to keep the tests quick, long enough for a test to press Insert before a click
    // has turned into a highlight.
    std::chrono::milliseconds delay = 50ms;
    bool useStandIn = false;
    // Read when the fake is built, not when it is assigned, so change it before the picker needs
    // its camera.
    FakeCameraBackend::Options camera;
    // Shared with the fakes, so the numbers can still be read when a fake is gone, and starts adds
    // up over stops and restarts.
    std::shared_ptr<FakeCameraBackend::Counts> counts = std::make_shared<FakeCameraBackend::Counts>();
    // Declared last and so destroyed first: its callbacks use the fields above, and it holds a
    // pointer to the centre.
    std::unique_ptr<GraphicsPickerView> view;
};

using CameraSourceTest = PickerSourcesFixture;

// Takes two photos, compares the files, the manager's list and the strip with each other, then
// makes the third write fail and checks that nothing already shown is lost.
TEST_F(CameraSourceTest, CapturesAreStoredInOrderAndAFailedWriteLeavesTheStripAndButton)
{
    make();
    // One service, made when the view came on screen; nothing started yet.
    ASSERT_NE(page().service(), nullptr);
    // Having a service isn't enough to turn the camera on; that waits for the segment to be
    // selected.
    EXPECT_EQ(counts->starts, 0);
    showCamera();
    EXPECT_EQ(page().face(), CameraSourceView::Face::capture);
    EXPECT_FALSE(page().strip()->isVisible());
    // The picture is as wide as the page and three quarters as high.
    EXPECT_EQ(page().preview()->width(), page().width());
    // One pixel of slack for rounding: a page 601 wide asks for 450.75.
    EXPECT_NEAR(page().preview()->height(), page().width() * 0.75, 1);

    // While a photo is on its way the button is off under the spinner.
    QList<bool> busyShown;
    // Each change records whether the button and the spinner already agree with the new state
    // while the signal is being delivered, so a page that catches up later would record false.
    QObject::connect(page().service(), &CameraService::isCapturingChanged, &page(), [&](bool capturing) {
        busyShown << (capturing == !page().captureButton()->isEnabled()
                      && capturing == page().spinner()->isVisibleTo(&page()));
    });
    capture();
    capture();
    // Two captures, each switching the state on and then off, make four entries.
    EXPECT_EQ(busyShown, QList<bool>({true, true, true, true}));
    const QList<PersistentPhotoManager::Photo>& photos = page().photoManager().photos();
    ASSERT_EQ(photos.size(), 2);
    EXPECT_NE(photos[0].id, photos[1].id);
    // Counting the directory as well shows that no extra file is left next to the two photos.
    const QStringList files = QDir(store.path()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 2);
    for (const PersistentPhotoManager::Photo& photo : photos) {
        const QString name = QFileInfo(photo.fileURL).fileName();
        EXPECT_TRUE(isUuidJpeg(name)) << name.toStdString();
        // Ties the file name to the photo's id. Both sides are lowered because the case of the hex
        // digits doesn't matter.
        EXPECT_EQ(name.toLower(), photo.id.toString(QUuid::WithoutBraces).toLower() + ".jpg");
        QFile file(photo.fileURL);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Byte for byte the same: the photo is written as the camera delivered it, not decoded and
        // encoded again.
        EXPECT_EQ(file.readAll(), *camera.capture.data);
    }
    EXPECT_TRUE(page().strip()->isVisible());
    ASSERT_EQ(page().stripItems().size(), 2);
    // The strip keeps the order of the manager's list, so the newer photo comes second.
    EXPECT_EQ(page().stripItems()[0]->filePath(), photos[0].fileURL);
    EXPECT_EQ(page().stripItems()[1]->filePath(), photos[1].fileURL);
    EXPECT_FALSE(view->canInsert()); // a new photo is not highlighted
    // Once stored, the data is cleared from the service, so the same photo can't be taken for a
    // new one.
    EXPECT_EQ(page().service()->capturedImageData(), std::nullopt);
    // The items follow the preview size (90 points at 1.0).
    view->setPreviewScale(2.0);
    ASSERT_EQ(page().stripItems().size(), 2);
    for (CapturedStripeItemView* item : page().stripItems())
        EXPECT_EQ(item->itemSize(), 180);
    // The strip grows with its items: 180 for the square and at least 40 more around it.
    EXPECT_GE(page().strip()->height(), 220);

    // The store's folder gone and a file in its place: the write fails.
    ASSERT_TRUE(QDir(store.path()).removeRecursively());
    // With a plain file at this path, the folder can neither be written to nor made again.
    QFile blocker(store.path());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    capture(false);
    // Both items stay although their files went with the folder: a failed capture doesn't touch
    // the strip.
    EXPECT_EQ(page().stripItems().size(), 2);
    EXPECT_EQ(page().face(), CameraSourceView::Face::capture);
    // The result of the save and the button's return are separate events, so this one is waited
    // for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return page().captureButton()->isEnabled(); }, 2000));
    EXPECT_FALSE(page().spinner()->isVisible());
    EXPECT_EQ(page().captureButton()->accessibleName(), QStringLiteral("Capture photo from camera"));
    // The temporary directory expects to remove a folder at this path, so the file standing in for
    // it is cleared away here.
    QFile::remove(store.path());
}

// Walks the picker through its segments and watches the fake's counters. One stored photo is
// highlighted first, to show that leaving the camera also drops the highlight.
TEST_F(CameraSourceTest, TheSessionFollowsTheSourceAndTheView)
{
    storePhotos(1);
    make();
    showCamera();
    EXPECT_EQ(counts->starts, 1);
    waitForPhotos();
    CapturedStripeItemView* photo = page().stripItems().value(0);
    ASSERT_TRUE(photo);
    QTest::mouseClick(photo, Qt::LeftButton, {}, centre(photo));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->canInsert(); }, 2000));

    // The state expected after switching to source; starts is the running total, not the change in
    // this step.
    struct Step {
        Segment source;
        bool running;
        int starts;
    };
    // From one start already made: Photos stops the session, Camera starts it a second time,
    // Computer stops it, Camera starts it a third time. Selecting the Library then changes neither
    // value.
    const QList<Step> steps{
        {Segment::photos, false, 1},
        {Segment::camera, true, 2},
        {Segment::computer, false, 2},
        {Segment::camera, true, 3},
        {Segment::graphics, true, 3}, // the Library leaves it running
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(GraphicsPickerView::label(step.source).toStdString());
        view->setSelectedSegment(step.source);
        // Starting and stopping finish later, so the state is awaited. The count is read after
        // that, when a start would have been recorded.
        EXPECT_TRUE(QTest::qWaitFor([&] { return running() == step.running; }, 5000));
        EXPECT_EQ(counts->starts, step.starts);
    }
    // The highlight went with the first switch away.
    EXPECT_EQ(view->selectedCapturedPhotoID(), std::nullopt);
    EXPECT_FALSE(page().stripItems().value(0)->isSelected());
    // Closing the picker stops it.
    view->hide();
    // The Library step left the session running, so it is the hiding that ends it here.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !running(); }, 5000));
}

// Goes through the ways the camera can fail, with a new picker for each, and checks that the page
// changes to its error face with the right words.
TEST_F(CameraSourceTest, FailuresShowTheirText)
{
    // arrange changes the fixture before the picker is made. captures tells whether the error
    // needs a press of the button or appears as soon as the camera is selected.
    struct Case {
        const char* name;
        std::function<void(PickerSourcesFixture&)> arrange;
        bool captures;
        QString text;
    };
    // In the second case a start-up of 60000 ms outlasts the test, so the press is sure to come
    // before the session runs.
    const QList<Case> cases{
        {"no device", [](PickerSourcesFixture& f) { f.camera.device = std::nullopt; }, false,
         QStringLiteral("No camera device was found.")},
        {"capture before the session runs", [](PickerSourcesFixture& f) { f.camera.startupMs = 60000; }, true,
         QStringLiteral("Camera setup failed: Session not running.")},
        {"the stand-in", [](PickerSourcesFixture& f) { f.useStandIn = true; }, false,
         QStringLiteral("No camera device was found.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the previous case's changes. It also clears the JPEG put in by SetUp, which these
        // cases don't need because no photo gets taken.
        camera = {};
        useStandIn = false;
        c.arrange(*this);
        make();
        view->setSelectedSegment(Segment::camera);
        if (c.captures) {
            // The page must still look usable before the press; otherwise the error would have
            // come from the selection instead.
            ASSERT_EQ(page().face(), CameraSourceView::Face::capture);
            QTest::mouseClick(page().captureButton(), Qt::LeftButton);
        }
        // Checked without waiting: the failure has to show by the time the selection or the click
        // returns.
        EXPECT_EQ(page().face(), CameraSourceView::Face::error);
        EXPECT_EQ(page().errorText()->text(), c.text);
        EXPECT_EQ(page().errorText()->accessibleName(), c.text);
        EXPECT_TRUE(page().errorText()->isVisible());
        // Takes the old picker and its camera down before the next case changes the options they
        // were built from.
        view.reset();
    }
}

// Follows one highlight through its life: it appears after a click, survives the deletion of
// another photo and goes with its own. A double click then inserts without passing through it.
TEST_F(CameraSourceTest, ClicksHighlightLaterDoubleClicksInsertAndDeletesDropTheHighlight)
{
    const QStringList paths = storePhotos(3);
    make();
    showCamera();
    waitForPhotos();
    ASSERT_EQ(page().stripItems().size(), 3);
    CapturedStripeItemView* a = item(paths[0]);
    CapturedStripeItemView* b = item(paths[1]);

    // A single click: the highlight and Insert follow after the delay.
    QTest::mouseClick(b, Qt::LeftButton, {}, centre(b));
    // Looked at right after the click, inside the 50 ms in which it could still become a double
    // click.
    EXPECT_FALSE(view->canInsert());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->canInsert(); }, 2000));
    EXPECT_TRUE(item(paths[1])->isSelected());
    EXPECT_TRUE(view->insertButton()->isEnabled());

    // Deleting another photo keeps the highlight; deleting it drops it.
    QTest::mouseClick(item(paths[2])->deleteButton(), Qt::LeftButton);
    // The item leaves the strip some time after the click, so the count is awaited before the file
    // and the highlight are checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page().stripItems().size() == 2; }, 2000));
    EXPECT_FALSE(QFile::exists(paths[2]));
    EXPECT_TRUE(view->canInsert());
    QTest::mouseClick(item(paths[1])->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page().stripItems().size() == 1; }, 2000));
    EXPECT_FALSE(view->canInsert());
    EXPECT_FALSE(view->insertButton()->isEnabled());

    // A double click inserts at once and closes, never highlighting.
    a = item(paths[0]);
    QTest::mouseDClick(a, Qt::LeftButton, {}, centre(a));
    EXPECT_EQ(posted, QStringList{paths[0]});
    EXPECT_EQ(closes, 1);
    // Three delays, 150 ms, give a leftover single click time to set a highlight, which the next
    // check would catch.
    QTest::qWait(int(delay.count()) * 3);
    EXPECT_EQ(view->selectedCapturedPhotoID(), std::nullopt);
}

// Insert must follow the last click even when its delay is still running. The older highlight on b
// is what keeps the button enabled, and it must not be the photo that is sent.
TEST_F(CameraSourceTest, InsertRightAfterAClickSendsThePhotoJustClicked)
{
    const QStringList paths = storePhotos(2);
    make();
    showCamera();
    waitForPhotos();
    CapturedStripeItemView* b = item(paths[1]);
    QTest::mouseClick(b, Qt::LeftButton, {}, centre(b));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->canInsert(); }, 2000));
    // Without this pause the click on a could count as the second half of a double click begun on
    // b.
    QTest::qWait(QApplication::doubleClickInterval() + 20);
    CapturedStripeItemView* a = item(paths[0]);
    QTest::mouseClick(a, Qt::LeftButton, {}, centre(a));
    // No wait in between: a's click is still pending when Insert is pressed.
    QTest::mouseClick(view->insertButton(), Qt::LeftButton);
    EXPECT_EQ(posted, QStringList{paths[0]});
    EXPECT_EQ(closes, 1);
}

using PickerPagesTest = PickerSourcesFixture;

// Follows a chosen file from outside through the page's copy to the notification, which must carry
// the copy's path and not the original's.
TEST_F(PickerPagesTest, InsertFromComputerSendsTheCopysPathAndCloses)
{
    QTemporaryDir outside;
    const QString chosen = QDir(outside.path()).filePath(QStringLiteral("Sunset.png"));
    QImage image(50, 25, QImage::Format_RGB32);
    image.fill(Qt::darkYellow);
    ASSERT_TRUE(image.save(chosen));
    make();
    view->setSelectedSegment(Segment::computer);
    auto* computer = qobject_cast<ComputerSourceView*>(view->sourcePage(Segment::computer));
    ASSERT_TRUE(computer);
    // Queued before the click, because the page asks for the files in answer to it.
    toChoose = {chosen};
    QTest::mouseClick(computer->button(), Qt::LeftButton);
    const QString copy = folders.filePath(QStringLiteral("Computer/Sunset.png"));
    // The copy appears some time later. The whole list is compared, so the original's path or a
    // second entry would fail.
    ASSERT_TRUE(QTest::qWaitFor([&] { return computer->shownPaths() == QStringList{copy}; }, 10000));
    EXPECT_FALSE(view->canInsert());

    // The preview size reaches the page's cells.
    view->setPreviewScale(1.5);
    EXPECT_EQ(computer->previewScale(), 1.5);

    QTest::mouseClick(computer->grid()->cell(copy), Qt::LeftButton, {}, computer->grid()->cell(copy)->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->canInsert(); }, 2000));
    QTest::mouseClick(view->insertButton(), Qt::LeftButton);
    EXPECT_EQ(posted, QStringList{copy});
    EXPECT_EQ(closes, 1);
}

// Files the Computer page refuses are named in the picker's alert, found by
// what it says, with their reasons; the folder keeps no copy of them.
TEST_F(PickerPagesTest, RefusedComputerFilesAreNamedInAnAlertWithTheirReasons)
{
    // Both files are called .png, so it must be their contents that get them refused and not their
    // names.
    QTemporaryDir outside;
    const QString empty = QDir(outside.path()).filePath(QStringLiteral("empty.png"));
    const QString text = QDir(outside.path()).filePath(QStringLiteral("notes.png"));
    // Each file closes at the end of its turn, so its bytes are on disk before the page reads it.
    for (const auto& [path, bytes] : {std::pair{empty, QByteArray()}, std::pair{text, QByteArray("some words\n")}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    make();
    view->setSelectedSegment(Segment::computer);
    auto* computer = qobject_cast<ComputerSourceView*>(view->sourcePage(Segment::computer));
    ASSERT_TRUE(computer);
    // Only a visible box counts: one closed in an earlier case may still be a child of the picker.
    const auto alertSaying = [&](const QString& words) -> QMessageBox* {
        for (QMessageBox* box : view->findChildren<QMessageBox*>()) {
            if (box->isVisible() && box->accessibleName() == words)
                return box;
        }
        return nullptr;
    };
    struct Case {
        QStringList chosen;
        QString text;
        QString reasons;
    };
    // A single refused file is named in the text itself. With two, the text gives the count and
    // the names move to the reasons, one line each.
    const Case cases[] = {
        {{empty}, QStringLiteral("The picture \"empty.png\" could not be inserted."), QStringLiteral("The file is empty.")},
        {{empty, text},
         QStringLiteral("2 pictures could not be inserted."),
         QStringLiteral("empty.png: The file is empty.\nnotes.png: It is not a picture")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        toChoose = c.chosen;
        QTest::mouseClick(computer->button(), Qt::LeftButton);
        QMessageBox* alert = nullptr;
        // The lambda also stores the box it finds, so the checks below use the one that ended the
        // wait.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (alert = alertSaying(c.text)) != nullptr; }, 10000));
        EXPECT_EQ(alert->windowTitle(), QStringLiteral("Cannot Insert Picture"));
        // Compared by its beginning, as the wording after "It is not a picture" is left open.
        EXPECT_TRUE(alert->informativeText().startsWith(c.reasons)) << alert->informativeText().toStdString();
        alert->close();
    }
    EXPECT_TRUE(QDir(folders.filePath(QStringLiteral("Computer"))).entryList(QDir::Files).isEmpty());
}

TEST_F(PickerPagesTest, APhotoJustClickedIsWhatInsertSends)
{
    // Two photos in the Photos folder; B highlighted, then A clicked and
    // Insert pressed before A's delay is over.
    const QString photos = folders.filePath(QStringLiteral("Photos"));
    QStringList paths;
    for (const char* name : {"photo-a.jpg", "photo-b.jpg"}) {
        QFile file(QDir(photos).filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Both files hold the same picture, so the path is what tells them apart.
        file.write(jpeg(Qt::darkGreen));
        paths << file.fileName();
    }
    make();
    view->setSelectedSegment(Segment::photos);
    auto* page = qobject_cast<PhotosSourceView*>(view->sourcePage(Segment::photos));
    ASSERT_TRUE(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->shownPaths().size() == 2; }, 10000));
    PickerImageCell* b = page->grid()->cell(paths[1]);
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->selectedPhotoPath() == paths[1]; }, 2000));
    // Lets the double click interval pass, so the click on A starts a new single click.
    QTest::qWait(QApplication::doubleClickInterval() + 20);
    PickerImageCell* a = page->grid()->cell(paths[0]);
    QTest::mouseClick(a, Qt::LeftButton, {}, a->rect().center());
    QTest::mouseClick(view->insertButton(), Qt::LeftButton);
    EXPECT_EQ(posted, QStringList{paths[0]});
    EXPECT_EQ(closes, 1);
}

} // namespace

namespace {

// The picker beside an open editor, as the Insert menu shows it.
class CameraSourceInsertTest : public testeditor::EditorWindowFixture {};

// Runs the whole way with a real editor window: two photos taken, the second highlighted and
// inserted, and a new graphic found in the document under that photo's file name.
TEST_F(CameraSourceInsertTest, APhotoTakenInThePickerLandsInTheEditorActiveLast)
{
    EditorWindowController* window = openKey(write("card.qmrf", testeditor::makeCard(1, 300, 1000, 5000, 7000, 1)));
    ASSERT_TRUE(window);
    // Asks the window again on each call, so the wait at the end sees the document change.
    const auto sites = [&] { return sitesOf(window); };
    const qsizetype before = sites().size();

    QTemporaryDir store;
    FakeCameraBackend::Options camera;
    camera.capture.data = jpeg(QColor(20, 90, 200));
    GraphicsPickerSources::Options options;
    options.camera.makeBackend = [camera] { return std::make_unique<FakeCameraBackend>(camera); };
    options.camera.storageDirectory = store.path();
    GraphicsPickerView::Environment env;
    // The picker gets the inherited centre instead of one of its own, so its insert notification
    // can reach the editor.
    env.center = &center;
    env.makeSourcePage = GraphicsPickerSources::pageFactory(options);
    int closes = 0;
    GraphicsPickerView picker(std::move(env), [&] { ++closes; });
    picker.resize(520, 760);
    picker.move(window->frameGeometry().right() + 10, window->y());
    picker.show();
    picker.setSelectedSegment(GraphicsPickerView::PickerSegment::camera);
    auto& page = *qobject_cast<CameraSourceView*>(picker.sourcePage(GraphicsPickerView::PickerSegment::camera));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.service()->isRunning(); }, 5000));
    for (int i = 0; i < 2; ++i) {
        // Counted before the press, so the wait below is for exactly one more photo before the
        // next press.
        const int count = int(page.photoManager().photos().size());
        QTest::mouseClick(page.captureButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.photoManager().photos().size() == count + 1; }, 5000));
    }
    // Makes sure the preview has a picture to show if the screenshot is taken.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.preview()->currentFrame().isNull(); }, 5000));
    // The second photo, so inserting the first by mistake would fail. value() gives null if it
    // isn't there.
    CapturedStripeItemView* item = page.stripItems().value(1);
    ASSERT_TRUE(item);
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->face() == CapturedStripeItemView::Face::photo; }, 5000));
    QTest::mouseClick(item, Qt::LeftButton, {}, item->thumbnailRect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker.canInsert(); }, 2000));

    // Runs when the variable names a folder; the checks don't depend on it.
    if (const QString folder = qEnvironmentVariable("QUILLORY_SCREENSHOTS"); !folder.isEmpty()) {
        const QPixmap editor = window->grab();
        const QPixmap panel = picker.grab();
        // Wide enough for both and a gap of 10: an editor 800 wide next to the picker's 520 gives
        // 1330. The taller of the two sets the height.
        QPixmap both(editor.width() + 10 + panel.width(), std::max(editor.height(), panel.height()));
        both.fill(Qt::darkGray);
        QPainter painter(&both);
        painter.drawPixmap(0, 0, editor);
        painter.drawPixmap(editor.width() + 10, 0, panel);
        // Painting must be finished before the pixmap is saved.
        painter.end();
        both.save(QDir(folder).filePath(QStringLiteral("picker-camera-beside-editor.png")));
    }

    // The picker in front: the photo goes to the editor that was key last.
    QTest::mouseClick(picker.insertButton(), Qt::LeftButton);
    EXPECT_EQ(closes, 1);
    // The insert reaches the document after the click has returned, while closing is checked at
    // once above.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sites().size() == before + 1; }, 10000));
    EXPECT_EQ(sites().last().miscGraphicName, QFileInfo(page.photoManager().photos()[1].fileURL).fileName());
}

} // namespace
