/*
 * Checks that ImageDrawing::draw leaves exactly the pixels that plain drawing would, for single
 * images and for stacks of equal copies. Most tests run one paint lambda twice, with a flag
 * choosing the way of drawing, and compare the two canvases for equality. Two tests occupy the
 * thread pool with HeldPool and draw on a separate thread, which must finish without the pool. The
 * others check how long the layer kept for a stack lives, which PaintScope governs, and that a
 * recording holds the same bytes as plain drawing.
 */
#include "ArtworkTestSupport.h"
#include "HeldPool.h"
#include "artwork/ArtworkCache.h"
#include "artwork/ImageDrawing.h"
#include "artwork/ShapeArtwork.h"

#include <QPaintEngine>
#include <QPainterPath>
#include <QPicture>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>

namespace {

// An image with something different in every pixel, so that any pixel drawn
// from the wrong place or blended otherwise shows.
QImage gradientImage(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // Alpha runs from 64 to 255, so no pixel is fully clear and a misplaced one cannot go
            // unseen. At (10, 40) it is 64 + 190 = 254; at (27, 1) the sum reaches 192 and wraps
            // round to 64.
            const int alpha = 64 + (x * 7 + y * 3) % 192;
            // setPixel stores the value as given, and this format expects colours already
            // multiplied by alpha.
            image.setPixel(x, y, qPremultiply(qRgba((x * 5) % 256, (y * 11) % 256, (x + y) % 256, alpha)));
        }
    }
    return image;
}

// Opaque within, fading out over a wide edge, with clear corners: as a shape
// with a soft outline is.
QImage softEdgedImage(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    constexpr int edge = 14;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // Distance in pixels to the nearest side, 0 on the border itself.
            const int inward = std::min({x, y, size.width() - 1 - x, size.height() - 1 - y});
            // Cuts a triangle off each corner, where the distances to the two nearest sides add up
            // to less than 14: (5, 5) is clear, while (7, 7) is not.
            const bool corner = std::min(x, size.width() - 1 - x) + std::min(y, size.height() - 1 - y) < edge;
            // Rises from 0 at the border to 255 at 14 pixels in; 7 pixels in it is 7 * 255 / 14 =
            // 127.
            const int alpha = corner ? 0 : std::min(255, inward * 255 / edge);
            image.setPixel(x, y, qPremultiply(qRgba((x * 5) % 256, (y * 11) % 256, 200, alpha)));
        }
    }
    return image;
}

TEST(ImageDrawingTest, DrawsTheSamePixelsAsQPainter)
{
    struct Case {
        const char* name;
        QRectF target;
        QTransform transform;
        QRectF clip; // none when empty
        bool smooth;
        qreal pixelRatio = 1;
        qreal opacity = 1;
        bool antialiased = true;
        bool roundClip = false; // an ellipse in `clip` rather than the rectangle
    };
    // The flip maps y to 260 - y, which keeps the target on the canvas, between about 19 and 252.
    // The target larger than the canvas runs from about -113 to 832 across and from -158 to 839
    // down on 800 pixels, so it spills over all four sides.
    const Case cases[] = {
        {"whole rows, no scaling", QRectF(10, 10, 200, 200), {}, {}, true},
        {"fractional place and size", QRectF(10.3, 7.6, 180.45, 233.2), {}, {}, true},
        {"scaled view", QRectF(3.25, 5.5, 150.7, 140.1), QTransform::fromScale(1.37, 1.37), {}, true},
        {"scaled and moved view", QRectF(3.25, 5.5, 150.7, 140.1),
         QTransform::fromTranslate(-20.4, 13.7).scale(1.5, 1.25), {}, true},
        {"inside a clip", QRectF(12.5, 9.25, 220.3, 210.8), {}, QRectF(40.5, 30.2, 120.3, 150.6), true},
        {"not smoothed", QRectF(10.3, 7.6, 180.45, 233.2), {}, {}, false},
        {"flipped", QRectF(10.3, 7.6, 180.45, 233.2), QTransform(1, 0, 0, -1, 0, 260), {}, true},
        {"twice as many device pixels", QRectF(10.3, 7.6, 180.45, 233.2), {}, QRectF(5.5, 9.25, 150, 190), true, 2},
        {"turned: drawn whole", QRectF(60, 20, 120, 150), QTransform().rotate(17), {}, true},
        {"larger than the canvas", QRectF(-30.5, -40.5, 255.3, 255.7), QTransform::fromScale(3.7, 3.9), {}, true},
        {"larger than the clip", QRectF(-30.5, -40.5, 255.3, 255.7), QTransform::fromScale(3.7, 3.9),
         QRectF(20.25, 60.5, 90.4, 70.3), true},
        {"half opaque", QRectF(10.3, 7.6, 180.45, 233.2), QTransform::fromScale(1.21, 1.33), {}, true, 1, 0.45},
        {"aliased edges", QRectF(10.3, 7.6, 180.45, 233.2), QTransform::fromScale(1.21, 1.33), {}, true, 1, 1, false},
        {"inside a round clip", QRectF(10.3, 7.6, 180.45, 233.2), QTransform::fromScale(1.21, 1.33),
         QRectF(30.5, 20.25, 150.3, 170.6), true, 1, 1, true, true},
    };
    // No case maps its target to 97 by 131 device pixels, so the image is resampled in each of
    // them, even where the view itself is not scaled.
    const QImage image = gradientImage(QSize(97, 131));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The flag changes nothing but the final drawing call, so a difference between the two
        // canvases can only come from ImageDrawing::draw.
        const auto paint = [&](bool banded) {
            QImage canvas(800, 800, QImage::Format_ARGB32_Premultiplied);
            // With a ratio of 2 the 800 pixels span 400 painter units, so the same target covers
            // twice as many pixels each way.
            canvas.setDevicePixelRatio(c.pixelRatio);
            canvas.fill(qRgba(20, 200, 90, 255));
            QPainter painter(&canvas);
            painter.setRenderHint(QPainter::Antialiasing, c.antialiased);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, c.smooth);
            painter.setOpacity(c.opacity);
            // Has to come before the clip, which is read in the coordinates in force when it is
            // set and so scales with the view.
            painter.setTransform(c.transform);
            if (c.roundClip) {
                QPainterPath round;
                round.addEllipse(c.clip);
                painter.setClipPath(round);
            } else if (!c.clip.isEmpty()) {
                painter.setClipRect(c.clip);
            }
            if (banded)
                ImageDrawing::draw(painter, c.target, image);
            else
                painter.drawImage(c.target, image);
            return canvas;
        };
        const QImage expected = paint(false);
        // Guards the comparison below: two canvases on which nothing was drawn would be equal as
        // well.
        QImage untouched(expected.size(), expected.format());
        untouched.fill(qRgba(20, 200, 90, 255));
        EXPECT_NE(expected, untouched) << "nothing drawn";
        EXPECT_EQ(paint(true), expected);
    }
}

TEST(ImageDrawingTest, StackOfEqualCopiesHasThePixelsOfEachDrawnWhole)
{
    // Copies of one image at one place, as a design of thousands of copies of
    // a shape has them, drawn one over the other.
    struct Case {
        const char* name;
        QRectF target;
        QTransform transform;
        qreal opacity = 1;
        // In device pixels, whatever the painter's transform, unlike `clip`, which follows it.
        QRect systemClip = {}; // the part of the device a window repaints; none when empty
        QRectF clip = {};      // the painter's own; none when empty
        bool clear = false;    // over transparent pixels rather than a colour
        QImage::Format format = QImage::Format_ARGB32_Premultiplied;
        qreal pixelRatio = 1;
        bool softEdged = false;     // an opaque picture with a wide fading edge
        // In canvas coordinates, as the transform is reset before it is filled.
        QRect coveredBetween = {};  // painted over between each two copies; nothing when empty
    };
    // The cases vary what a reused layer could get wrong: rounding between pixels, mirrored axes,
    // parts cut off, opacity and the canvas format. "whole pixels" places the 97 by 131 image one
    // to one, and "past the device's edge" starts near (690, 666) and ends near (908, 976), beyond
    // the right and bottom of the 800 pixel canvas.
    const Case cases[] = {
        {"a little smaller, between pixels", QRectF(10.3, 7.6, 180.45, 233.2), QTransform::fromScale(0.37, 0.37)},
        {"enlarged three times", QRectF(3.25, 5.5, 60.7, 40.1), QTransform::fromScale(3, 3)},
        {"scaled unevenly and moved", QRectF(3.25, 5.5, 150.7, 140.1),
         QTransform::fromTranslate(-20.4, 13.7).scale(1.37, 1.21)},
        {"whole pixels", QRectF(10, 10, 97, 131), {}},
        {"over clear pixels", QRectF(10.3, 7.6, 180.45, 233.2), QTransform::fromScale(1.21, 1.33), 1, {}, {}, true},
        {"half opaque", QRectF(10.3, 7.6, 180.45, 233.2), QTransform::fromScale(1.21, 1.33), 0.45},
        {"half opaque over clear pixels", QRectF(10.3, 7.6, 180.45, 233.2), QTransform::fromScale(0.83, 0.91), 0.6,
         {}, {}, true},
        {"flipped", QRectF(10.3, 7.6, 180.45, 233.2), QTransform(1, 0, 0, -1, 0.35, 260.6)},
        {"mirrored", QRectF(10.3, 7.6, 180.45, 233.2), QTransform(-1.3, 0, 0, 1.3, 400.45, 0.2)},
        {"repainted in part, its sides within the image", QRectF(10.3, 7.6, 180.45, 233.2),
         QTransform::fromScale(1.37, 1.37), 1, QRect(67, 41, 113, 187)},
        {"repainted in part, over clear pixels", QRectF(10.3, 7.6, 180.45, 233.2), QTransform::fromScale(0.77, 1.7),
         0.8, QRect(31, 99, 45, 166), {}, true},
        {"clipped within the image", QRectF(12.5, 9.25, 220.3, 210.8), QTransform::fromScale(1.37, 1.37), 1, {},
         QRectF(40.5, 30.2, 120.3, 150.6)},
        {"past the device's edge", QRectF(570.3, 500.6, 180.45, 233.2), QTransform::fromScale(1.21, 1.33)},
        {"on pixels without alpha", QRectF(10.3, 7.6, 180.45, 233.2), QTransform::fromScale(1.21, 1.33), 0.7, {}, {},
         false, QImage::Format_RGB32},
        {"twice as many device pixels, repainted in part", QRectF(10.3, 7.6, 180.45, 233.2),
         QTransform::fromScale(0.93, 0.93), 1, QRect(41, 67, 187, 113), {}, false,
         QImage::Format_ARGB32_Premultiplied, 2},
        {"turned", QRectF(60, 20, 120, 150), QTransform().rotate(17)},
        {"soft edged, repainted in part", QRectF(10.3, 7.6, 180.45, 233.2), QTransform::fromScale(1.37, 1.29), 1,
         QRect(23, 57, 301, 143), {}, false, QImage::Format_ARGB32_Premultiplied, 1, true},
        {"soft edged on pixels without alpha, covered between copies", QRectF(10.3, 7.6, 180.45, 233.2),
         QTransform::fromScale(1.37, 1.29), 1, {}, {}, false, QImage::Format_RGB32, 1, true, QRect(40, 60, 150, 90)},
    };
    const QImage gradient = gradientImage(QSize(97, 131));
    const QImage softEdged = softEdgedImage(QSize(97, 131));
    // Blending a fully transparent pixel leaves the canvas as it was, so it can interrupt a stack
    // without altering the expected picture.
    QImage clearPixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    clearPixel.fill(Qt::transparent);
    // The gradient is translucent, so a copy that is missed or drawn twice shows. Where alpha is
    // 64, one copy at full opacity leaves about 75% of the background and five leave about 24%.
    constexpr int copies = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto paint = [&](bool stacked) {
            QImage canvas(800, 800, c.format);
            canvas.setDevicePixelRatio(c.pixelRatio);
            canvas.fill(c.clear ? qRgba(0, 0, 0, 0) : qRgba(20, 200, 90, 255));
            // Set on the paint engine before the painter begins, so it limits the whole paint in
            // addition to any clip the painter sets itself.
            if (!c.systemClip.isEmpty())
                canvas.paintEngine()->setSystemClip(QRegion(c.systemClip));
            // Declared before the painter and so destroyed after it: the scope spans all the
            // copies.
            const ImageDrawing::PaintScope scope;
            QPainter painter(&canvas);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            painter.setOpacity(c.opacity);
            painter.setTransform(c.transform);
            if (!c.clip.isEmpty())
                painter.setClipRect(c.clip);
            const QImage& image = c.softEdged ? softEdged : gradient;
            for (int copy = 0; copy < copies; ++copy) {
                ImageDrawing::draw(painter, c.target, image);
                // Anything else drawn between makes each copy a drawing of its own.
                if (!stacked)
                    ImageDrawing::draw(painter, c.target, clearPixel);
                // Covers part of the stack after every copy but the last. The next copy must blend
                // with the pixels now on the canvas, not with what the stack looked like before.
                if (!c.coveredBetween.isEmpty() && copy + 1 < copies) {
                    // The saved state brings back the transform, so the next copy lands in the
                    // same place and still counts as equal to the one before.
                    painter.save();
                    painter.resetTransform();
                    painter.fillRect(c.coveredBetween, QColor(200, 30, 40));
                    painter.restore();
                }
            }
            return canvas;
        };
        // Unlike in the test above, the reference also goes through ImageDrawing::draw, with its
        // stack broken up after each copy; that a single copy matches QPainter is checked there.
        const QImage expected = paint(false);
        QImage untouched(expected.size(), expected.format());
        untouched.fill(c.clear ? qRgba(0, 0, 0, 0) : qRgba(20, 200, 90, 255));
        EXPECT_NE(expected, untouched) << "nothing drawn";
        EXPECT_EQ(paint(true), expected);
    }
}

TEST(ImageDrawingTest, StackOfEqualCopiesOfManyRowsIsDrawnWhileThePoolIsBusy)
{
    // Hundreds of copies of a tall shape at one place between whole pixels,
    // as a page of stacked copies has them after a nudge: each copy past the
    // first is put on the device from the layer, on the painting thread,
    // with the pixels each one drawn whole would give.
    struct Case {
        const char* name;
        QRect systemClip; // the part of the device a window repaints; none when empty
    };
    // The image reaches from about y = 13 to y = 411.8, and the clip ends at 411, so the second
    // case cuts off the last, partly covered row.
    const Case cases[] = {{"the whole device", {}}, {"repainted in part", QRect(13, 9, 371, 402)}};
    const QImage image = gradientImage(QSize(97, 131));
    const QRectF target(10.3, 7.6, 180.45, 233.2);
    const QTransform transform = QTransform::fromScale(1.63, 1.71);
    // The target maps to 233.2 * 1.71, about 399 rows. If the constant grows, this fails instead
    // of letting the test go on with an image too small to prove anything.
    ASSERT_GE(transform.mapRect(target).height(), 3 * ImageDrawing::rowsSharedWithPool);
    constexpr int copies = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto paint = [&](bool stacked) {
            QImage canvas(520, 520, QImage::Format_ARGB32_Premultiplied);
            canvas.fill(qRgba(20, 200, 90, 255));
            if (!c.systemClip.isEmpty())
                canvas.paintEngine()->setSystemClip(QRegion(c.systemClip));
            QPainter painter(&canvas);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            painter.setTransform(transform);
            for (int copy = 0; copy < copies; ++copy) {
                if (stacked)
                    ImageDrawing::draw(painter, target, image);
                else
                    painter.drawImage(target, image);
            }
            return canvas;
        };
        // Painted before the pool is held, so the reference does not depend on it.
        const QImage expected = paint(false);
        // Declared outside the block so that the pool is released before get(). A drawing that did
        // wait for the pool can then finish, and the test reports a failure instead of hanging.
        std::future<QImage> drawn;
        {
            HeldPool held;
            // The async policy forces a thread of its own, leaving this one free to time the
            // drawing; a deferred call would not start until get().
            drawn = std::async(std::launch::async, paint, true);
            EXPECT_EQ(drawn.wait_for(std::chrono::seconds(5)), std::future_status::ready)
                << "a copy waited for the pool";
        }
        EXPECT_EQ(drawn.get(), expected);
    }
}

TEST(ImageDrawingTest, StackOfCopiesKeepsNothingOnceItsPaintEnds)
{
    const QImage image = gradientImage(QSize(97, 131));
    QImage canvas(600, 600, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    // The painter ends with each call, so what is measured afterwards was kept by the scopes and
    // not by an open painter.
    const auto paintStack = [&] {
        QPainter painter(&canvas);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        painter.scale(1.37, 1.37);
        for (int copy = 0; copy < 3; ++copy)
            ImageDrawing::draw(painter, QRectF(10.3, 7.6, 180.45, 233.2), image);
    };
    {
        // The outer scope decides how long the layer is kept: it is still there after the inner
        // one has closed and gone once this block ends.
        const ImageDrawing::PaintScope paint;
        {
            // A paint within the paint ends with it, not before.
            const ImageDrawing::PaintScope inner;
            paintStack();
        }
        EXPECT_GT(ImageDrawing::keptLayerBytes(), 0) << "the copies were each smoothed";
    }
    EXPECT_EQ(ImageDrawing::keptLayerBytes(), 0);
    // Nor does a stack drawn outside of any paint leave one.
    paintStack();
    // With no scope open, the layer must go by the time the painter is done.
    EXPECT_EQ(ImageDrawing::keptLayerBytes(), 0);
}

TEST(ImageDrawingTest, RecordedPaintingHoldsTheImageOnce)
{
    // A PDF or a printer stores what it is given: the image once, as drawn plainly.
    const QImage image = gradientImage(QSize(97, 131));
    const QRectF target(10.3, 7.6, 180.45, 233.2);
    // QPicture stores the painter's commands rather than pixels, so equal bytes mean that both
    // ways issued the same commands, including a single copy of the image.
    const auto record = [&](bool banded) {
        QPicture picture;
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.scale(1.5, 1.5);
        if (banded)
            ImageDrawing::draw(painter, target, image);
        else
            painter.drawImage(target, image);
        // Completes the recording; the picture's data is read only after that.
        painter.end();
        // Copies the bytes, as the picture they belong to is destroyed on return.
        return QByteArray(picture.data(), int(picture.size()));
    };
    EXPECT_EQ(record(true), record(false));
}

TEST(ImageDrawingTest, ShapeOfManyRowsIsDrawnWhileThePoolIsBusy)
{
    // A page of thousands of copies draws each of them on the painting
    // thread, never waiting for threads that others keep busy.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("shape.pdf"));
    writeRectanglePdf(file, QSizeF(100, 100), QRectF(0, 0, 100, 100), Qt::black);
    ArtworkCache cache;
    // Fill only: the outline has no colour and no thickness, and the file's black rectangle should
    // come out red.
    const ShapeAttributes attributes{Qt::red, {}, 0};
    const double u = 150 / 72.0;
    // The fractional offsets put the edges between pixels: the box starts at about 104.8 across
    // and is 208.3 high.
    const QRectF box(50.3 * u, 50.7 * u, 100 * u, 100 * u);
    const auto paint = [&] {
        QImage canvas(qRound(200 * u), qRound(200 * u), QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        const std::optional<ArtworkError> error = paintShapeArtwork(painter, file, box, attributes, u, cache);
        // An error becomes a null image, which fails the assertion on `first` or the comparison
        // with it.
        return error ? QImage() : canvas;
    };
    // Rendered once beforehand: what is timed is the drawing of the picture alone.
    const QImage first = paint();
    ASSERT_FALSE(first.isNull());
    // Keeps the box tall enough for the test to mean something should the constant change.
    ASSERT_GE(box.height(), ImageDrawing::rowsSharedWithPool);

    std::future<QImage> drawn;
    {
        HeldPool held;
        drawn = std::async(std::launch::async, paint);
        EXPECT_EQ(drawn.wait_for(std::chrono::seconds(5)), std::future_status::ready)
            << "the drawing waited for the pool";
    }
    // Read after the pool has been released, and equal to the picture drawn while it was free.
    EXPECT_EQ(drawn.get(), first);
    EXPECT_EQ(pixelAt(first, qRound(100 * u), qRound(100 * u)), QColor(Qt::red));
}

} // namespace
