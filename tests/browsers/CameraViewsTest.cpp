/*
 * Checks the live camera preview and the single photo item of the strip as widgets on their own,
 * without a picker around them. Fake cameras with plain colours feed the preview, and small JPEG
 * files feed the items. Most results are read from the pixels of a grabbed widget, with a
 * tolerance because JPEG and smooth edges shift colours. Clicks are checked through callbacks that
 * count. Both widgets get their pictures some time after they are made, so a test waits for a
 * frame or a face before it looks.
 */
#include "Screenshot.h"
#include "browsers/camera/CameraPreviewView.h"
#include "browsers/camera/CapturedStripeItemView.h"
#include "browsers/camera/FakeCameraBackend.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Converted to a format without transparency, so colours compare by red, green and blue alone.
QImage shot(QWidget& widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Each channel must be within the tolerance by itself. Against pure green, a green of 240 is 15
// off: too far for the default 12, close enough for 40.
bool near(QColor a, QColor b, int tolerance = 12)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

QImage solid(const QColor& color, const QSize& size = QSize(64, 48))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

} // namespace

TEST(CameraPreviewViewTest, AFrameFillsTheViewCroppedAndCentred)
{
    struct Case {
        QSizeF frame;
        QRectF area;
        QRectF drawn;
    };
    // The larger of the two ratios sets the scale, and what sticks out is split evenly. 640x480 in
    // 300x300: 300/480 = 0.625 beats 300/640, giving 400x300 and x = (300 - 400) / 2 = -50. The
    // third case scales by 1.25 and the fourth by 2, so both stick out above and below.
    const QList<Case> cases{
        {{640, 480}, {0, 0, 640, 480}, {0, 0, 640, 480}},
        {{640, 480}, {0, 0, 300, 300}, {-50, 0, 400, 300}},
        {{480, 640}, {0, 0, 600, 300}, {0, -250, 600, 800}},
        {{640, 480}, {0, 0, 1280, 480}, {0, -240, 1280, 960}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CameraPreviewView::fillRect(c.frame, c.area), c.drawn);
}

TEST(CameraPreviewViewTest, ItFollowsResizesAndAChangeOfSession)
{
    FakeCameraBackend red({.picture = solid(Qt::red), .frameIntervalMs = 20});
    FakeCameraBackend green({.picture = solid(Qt::green), .frameIntervalMs = 20});
    // Both run from the start, so red is still sending frames after the view has moved on to
    // green.
    for (FakeCameraBackend* session : {&red, &green}) {
        session->setUp();
        session->start();
    }
    CameraPreviewView view(&red);
    view.resize(200, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.currentFrame().isNull(); }, 2000));
    // One tall and one wide shape. The 64x48 frame grows to 400x300 for the first and 500x375 for
    // the second, so opposite corners are red in both; a fitted picture would leave bars there.
    for (const QSize size : {QSize(200, 300), QSize(500, 100)}) {
        view.resize(size);
        const QImage image = shot(view);
        for (const QPoint corner : {QPoint(0, 0), QPoint(size.width() - 1, size.height() - 1)})
            EXPECT_TRUE(near(image.pixelColor(corner), Qt::red)) << size.width() << "x" << size.height();
    }
    view.setSession(&green);
    ASSERT_TRUE(QTest::qWaitFor([&] { return near(shot(view).pixelColor(10, 10), Qt::green); }, 2000));
    // Three of the 20 ms frame intervals, enough for a stray red frame to arrive and be noticed.
    QTest::qWait(60); // the first session's frames no longer reach it
    EXPECT_TRUE(near(shot(view).pixelColor(10, 10), Qt::green));
    // The same session again is no new session: its picture stays.
    view.setSession(&green);
    // Checked at once: if the view had dropped its frame, there would be no time for a new one to
    // hide it.
    EXPECT_FALSE(view.currentFrame().isNull());

    FakeCameraBackend pattern({});
    pattern.setUp();
    pattern.start();
    view.setSession(&pattern);
    view.resize(640, 480);
    // A frame must be there before the picture is taken; how the pattern looks is left to the
    // screenshot.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.currentFrame().isNull(); }, 2000));
    screenshot(view, QStringLiteral("camera-preview"));
}

// Writes photos into a temporary folder and builds items whose callbacks do nothing but count, so
// a test can tell which action a click led to.
class CapturedStripeItemTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // A landscape photo, blue at its far left, green across the middle: the
    // square shows only green when it is filled, not fitted.
    QString writePhoto(const QString& name)
    {
        // Filling a 60 px square scales by 60/200 = 0.3 to 120x60 and shows the source from x =
        // 100 to 300, past the blue that ends at 80. Fitting would scale by 0.15 and leave 12 px
        // of blue at the left.
        QImage image = solid(Qt::green, QSize(400, 200));
        // The painter is a temporary and ends with this statement, so the image is free to be
        // saved.
        QPainter(&image).fillRect(0, 0, 80, 200, Qt::blue);
        const QString path = folder.filePath(name);
        EXPECT_TRUE(image.save(path, "JPEG", 95));
        return path;
    }

    // Gives back an item that has finished loading, whether it ended as a photo or as a
    // placeholder; the test checks which.
    std::unique_ptr<CapturedStripeItemView> item(const QString& path, bool selected)
    {
        auto view = std::make_unique<CapturedStripeItemView>(
            path, selected, 60.0, [this] { ++selects; }, [this] { ++inserts; }, [this] { ++deletes; });
        // Fixed colours, so the expected pixels don't depend on the desktop's theme.
        QPalette palette = view->palette();
        palette.setColor(QPalette::Highlight, QColor(0, 90, 255));
        palette.setColor(QPalette::Window, Qt::white);
        view->setPalette(palette);
        view->setAutoFillBackground(true);
        view->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->face() != CapturedStripeItemView::Face::loading; }, 5000));
        return view;
    }

    QTemporaryDir folder;
    // Counted by the callbacks of every item a test makes, so a test with several items sees their
    // sum.
    int selects = 0;
    int inserts = 0;
    int deletes = 0;
};

// Two items of the same file, one of them selected, are compared pixel by pixel along the middle
// row, where ring, photo and shadow lie side by side.
TEST_F(CapturedStripeItemTest, SelectionChangesOnlyTheOutlineAndTheShadow)
{
    const QString path = writePhoto("photo.jpg");
    auto plain = item(path, false);
    auto selected = item(path, true);
    ASSERT_EQ(plain->face(), CapturedStripeItemView::Face::photo);
    // Selecting must not move anything, or the strip would shift on each click.
    EXPECT_EQ(plain->thumbnailRect(), selected->thumbnailRect());
    EXPECT_EQ(plain->size(), selected->size());
    const QRect square = plain->thumbnailRect();
    const int midY = square.center().y();
    const QImage a = shot(*plain);
    const QImage b = shot(*selected);
    // The photo fills the square: green right up to its edge, the blue cut off.
    EXPECT_TRUE(near(a.pixelColor(square.left() + 2, midY), Qt::green, 40));
    EXPECT_TRUE(near(a.pixelColor(square.center()), Qt::green, 40));
    // Selected: a 3 px ring in the accent colour over the edge.
    EXPECT_TRUE(near(b.pixelColor(square.left(), midY), QColor(0, 90, 255), 30));
    EXPECT_TRUE(near(b.pixelColor(square.right(), midY), QColor(0, 90, 255), 30));
    // Not selected: a thin grey ring, half over the photo's edge pixel.
    const QColor edge = a.pixelColor(square.left(), midY);
    const QColor inside = a.pixelColor(square.left() + 2, midY);
    // Grey mixed over green lowers the green. The low blue on the next line rules out the accent
    // colour, whose blue is 255.
    EXPECT_LT(edge.green(), inside.green() - 15);
    EXPECT_LT(edge.blue(), 100);
    // The shadow reaches 3 px out only when selected (radius 4, not 1).
    const QColor outsideA = a.pixelColor(square.left() - 3, midY);
    const QColor outsideB = b.pixelColor(square.left() - 3, midY);
    EXPECT_TRUE(near(outsideA, Qt::white, 3));
    EXPECT_LT(outsideB.lightness(), outsideA.lightness() - 4);
    EXPECT_LT(b.pixelColor(square.left() - 3, midY).lightness(), 255);

    QWidget strip;
    auto* row = new QHBoxLayout(&strip);
    plain->setParent(&strip);
    selected->setParent(&strip);
    // release() hands the items to the strip, which deletes its children. Left in their
    // unique_ptrs, they would be deleted twice.
    row->addWidget(plain.release());
    row->addWidget(selected.release());
    // A missing file puts the placeholder into the screenshot too. The callbacks can be empty
    // because nothing is clicked.
    row->addWidget(new CapturedStripeItemView(folder.filePath("gone.jpg"), false, 60.0, {}, {}, {}));
    strip.show();
    QTest::qWait(300);
    screenshot(strip, QStringLiteral("captured-strip"));
}

TEST_F(CapturedStripeItemTest, ClicksDoubleClicksDragsAndDelete)
{
    const QString path = writePhoto("photo.jpg");
    auto view = item(path, false);
    EXPECT_EQ(view->accessibleName(), QStringLiteral("photo.jpg"));
    QToolButton* remove = view->deleteButton();
    EXPECT_EQ(remove->accessibleName(), QStringLiteral("Delete photo"));
    EXPECT_EQ(remove->toolTip(), QStringLiteral("Delete photo"));
    // bottom() is the last row inside the square, so adding 2 leaves at least one free row between
    // the photo and the button.
    EXPECT_GE(remove->geometry().top(), view->thumbnailRect().bottom() + 2);
    const QPoint centre = view->thumbnailRect().center();

    QTest::mouseClick(view.get(), Qt::LeftButton, {}, centre);
    // The item reports a click at once; the delay that tells it from a double click is an option
    // of the pages, not of the item.
    EXPECT_EQ(selects, 1);
    EXPECT_EQ(inserts, 0);
    // Keeps the next press from being joined to the click before it.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseDClick(view.get(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(inserts, 1);
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(deletes, 1);

    // The caller owns the drag data, so it is held in a unique_ptr.
    std::unique_ptr<QMimeData> offered(view->makeDragData());
    ASSERT_TRUE(offered);
    EXPECT_TRUE(offered->hasFormat(QStringLiteral("text/uri-list")));
    EXPECT_EQ(offered->urls(), QList<QUrl>{QUrl::fromLocalFile(path)});
}

TEST_F(CapturedStripeItemTest, AnUnreadablePhotoShowsThePlaceholderAndCanOnlyBeDeleted)
{
    // A file that exists but holds no picture, next to "missing.jpg", which is never written:
    // loading fails in two different ways.
    QFile notAnImage(folder.filePath("broken.jpg"));
    ASSERT_TRUE(notAnImage.open(QIODevice::WriteOnly));
    notAnImage.write("not a picture");
    notAnImage.close();
    for (const QString& name : {QStringLiteral("missing.jpg"), QStringLiteral("broken.jpg")}) {
        SCOPED_TRACE(qPrintable(name));
        selects = inserts = deletes = 0;
        // Built as selected on purpose, so the checks below show that the placeholder overrides
        // the selection.
        auto view = item(folder.filePath(name), true);
        EXPECT_EQ(view->face(), CapturedStripeItemView::Face::placeholder);
        // The placeholder keeps the full square, so a broken photo doesn't change the strip's
        // layout.
        EXPECT_EQ(view->thumbnailRect().size(), QSize(60, 60));
        const QPoint centre = view->thumbnailRect().center();
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(view.get(), Qt::LeftButton, {}, centre);
        // The counters only go up, so a sum of zero means neither was called.
        EXPECT_EQ(selects + inserts, 0);
        EXPECT_EQ(view->makeDragData(), nullptr);
        // No ring and no shadow, even when selected.
        const QImage image = shot(*view);
        // The left edge in the middle row is where a selected photo has its ring.
        EXPECT_NE(image.pixelColor(view->thumbnailRect().left(), centre.y()), QColor(0, 90, 255));
        EXPECT_TRUE(near(image.pixelColor(view->thumbnailRect().left() - 3, centre.y()), Qt::white, 3));
        QTest::mouseClick(view->deleteButton(), Qt::LeftButton);
        EXPECT_EQ(deletes, 1);
    }
}
