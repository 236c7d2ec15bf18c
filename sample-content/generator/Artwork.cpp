/*
 * Draws the sample pictures with QPainter and encodes them as PDF, PNG or JPEG bytes. Pictures are
 * chosen by name, and in each drawing function the last branch takes every name not matched before
 * it, so a misspelt name yields a picture and no error. Sizes are mostly fractions of the
 * requested size, which lets one drawing serve as thumbnail, embedded graphic and print art.
 * renderPanel brings the parts together: it converts a page's boxes from inches to pixels and
 * paints its items in list order, later ones on top.
 */
#include "Artwork.h"

#include <QBuffer>
#include <QFont>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRadialGradient>
#include <QAbstractTextDocumentLayout>
#include <QTextCursor>
#include <QTextDocument>
#include <QTransform>
#include <QtMath>

namespace Artwork {

// These strings are also the keys that shapePath compares, so a name changed here must change
// there too. The line has no branch of its own and is drawn by the fallback.
QStringList basicShapeNames()
{
    return {QStringLiteral("Triangle"), QStringLiteral("Circle"), QStringLiteral("Square"),
            QStringLiteral("Square, Outline 1"), QStringLiteral("Line, Thin 1")};
}

// The result is in the units of `box`, so the same outline serves a PDF page and a preview in
// pixels.
QPainterPath shapePath(const QString& shape, const QRectF& box)
{
    QPainterPath path;
    if (shape == u"Triangle") {
        path.moveTo(box.center().x(), box.top());
        path.lineTo(box.bottomRight());
        path.lineTo(box.bottomLeft());
        path.closeSubpath();
    } else if (shape == u"Circle") {
        path.addEllipse(box);
    } else if (shape == u"Square") {
        path.addRect(box);
    } else if (shape == u"Square, Outline 1") {
        path.addRect(box);
        // The border is 8% of the shorter side: a box of 600 by 600 gets an inset of 48 and an
        // inner square of 504.
        const double inset = std::min(box.width(), box.height()) * 0.08;
        path.addRect(box.adjusted(inset, inset, -inset, -inset));
        // Under the odd-even rule the area inside both rectangles is crossed twice and stays
        // empty, which leaves just the border filled.
        path.setFillRule(Qt::OddEvenFill);
    } else {
        // A thin horizontal bar across the box.
        const double thickness = std::max(box.height() * 0.5, 0.5);
        // The bar takes half the height of the box, centred: a height of 30 gives 15. The lower
        // limit of 0.5 keeps it visible in a very flat box.
        path.addRect(QRectF(box.left(), box.center().y() - thickness / 2, box.width(), thickness));
    }
    return path;
}

QByteArray shapePdf(const QString& shape)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The painter and the writer must be gone before `bytes` is returned, because the end of
        // the PDF is written when they finish. The inner scope sees to that, the painter going
        // first.
        QPdfWriter writer(&buffer);
        const bool line = shape.startsWith(u"Line");
        writer.setPageSize(QPageSize(line ? QSizeF(4.0, 0.1) : QSizeF(2.0, 2.0), QPageSize::Inch));
        // Without margins the writer's width and height cover the whole page, so the shape reaches
        // its edges.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // Must come before width() and height() are read below: at 300 dots per inch, 2.0 inches
        // become 600 units.
        writer.setResolution(300);
        writer.setTitle(shape);
        writer.setCreator(QStringLiteral("sample-content generator"));
        QPainter painter(&writer);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF page(0, 0, writer.width(), writer.height());
        painter.fillPath(shapePath(shape, page), Qt::black);
    }
    return bytes;
}

// The names are the keys of clipArtImage. A name added here needs a branch there, or it comes out
// as a snowflake.
QList<ClipArt> clipArt()
{
    return {
        {QStringLiteral("Celebrations"), QStringLiteral("Balloon")}, {QStringLiteral("Celebrations"), QStringLiteral("Star")},
        {QStringLiteral("Celebrations"), QStringLiteral("Cake")},    {QStringLiteral("Celebrations"), QStringLiteral("Gift")},
        {QStringLiteral("Celebrations"), QStringLiteral("Heart")},   {QStringLiteral("Nature"), QStringLiteral("Sun")},
        {QStringLiteral("Nature"), QStringLiteral("Flower")},        {QStringLiteral("Nature"), QStringLiteral("Leaf")},
        {QStringLiteral("Nature"), QStringLiteral("Snowflake")},
    };
}

namespace {

// Visits points * 2 corners, switching between the two radii. The first angle is a quarter turn
// back, which points up because y grows downwards. With 5 points the step is 36 degrees: an outer
// corner at -90, an inner one at -54, and so on.
QPainterPath starPath(QPointF centre, double outer, double inner, int points)
{
    QPainterPath path;
    for (int i = 0; i < points * 2; ++i) {
        const double r = i % 2 ? inner : outer;
        const double a = -M_PI / 2 + i * M_PI / points;
        const QPointF p(centre.x() + r * std::cos(a), centre.y() + r * std::sin(a));
        i == 0 ? path.moveTo(p) : path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

// Two mirrored curves, from the bottom tip up the left side to the notch and back down the right
// side. The control points lie up to 5% of the width outside `r` to round out the sides.
QPainterPath heartPath(const QRectF& r)
{
    QPainterPath path;
    const double w = r.width();
    const double h = r.height();
    path.moveTo(r.left() + w / 2, r.top() + h * 0.95);
    path.cubicTo(r.left() - w * 0.05, r.top() + h * 0.55, r.left() + w * 0.05, r.top() + h * 0.05, r.left() + w / 2,
                 r.top() + h * 0.28);
    path.cubicTo(r.left() + w * 0.95, r.top() + h * 0.05, r.left() + w * 1.05, r.top() + h * 0.55, r.left() + w / 2,
                 r.top() + h * 0.95);
    return path;
}

} // namespace

// All coordinates are fractions of the side, and so is the outline: s / 64 is 3 pixels at 192 and
// 18.75 at 1200, so the picture looks alike at each size.
QImage clipArtImage(const QString& name, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    const QPointF c(s / 2, s / 2);
    QPen outline(QColor(60, 40, 40), s / 64);
    p.setPen(outline);
    if (name == u"Balloon") {
        // The gradient is centred up and to the left of the balloon's middle, which gives it a
        // highlight.
        QRadialGradient g(QPointF(s * 0.42, s * 0.3), s * 0.4);
        g.setColorAt(0, QColor(255, 140, 150));
        g.setColorAt(1, QColor(210, 30, 60));
        p.setBrush(g);
        p.drawEllipse(QRectF(s * 0.22, s * 0.06, s * 0.56, s * 0.64));
        p.setBrush(QColor(210, 30, 60));
        p.drawPolygon(QPolygonF({QPointF(s * 0.5, s * 0.7), QPointF(s * 0.46, s * 0.76), QPointF(s * 0.54, s * 0.76)}));
        QPainterPath string;
        string.moveTo(s * 0.5, s * 0.76);
        string.cubicTo(s * 0.4, s * 0.84, s * 0.6, s * 0.9, s * 0.5, s * 0.98);
        p.setBrush(Qt::NoBrush);
        p.drawPath(string);
    } else if (name == u"Star") {
        p.setBrush(QColor(255, 200, 40));
        p.drawPath(starPath(c, s * 0.46, s * 0.19, 5));
    } else if (name == u"Cake") {
        p.setBrush(QColor(250, 225, 190));
        p.drawRect(QRectF(s * 0.15, s * 0.5, s * 0.7, s * 0.38));
        p.setBrush(QColor(240, 120, 170));
        p.drawRect(QRectF(s * 0.15, s * 0.5, s * 0.7, s * 0.1));
        for (int i = 0; i < 3; ++i) {
            // The candles stand at 0.3, 0.5 and 0.7 of the width, evenly about the middle.
            const double x = s * (0.3 + i * 0.2);
            p.setBrush(QColor(120, 170, 240));
            p.drawRect(QRectF(x - s * 0.025, s * 0.3, s * 0.05, s * 0.2));
            p.setBrush(QColor(255, 170, 0));
            p.drawEllipse(QPointF(x, s * 0.25), s * 0.03, s * 0.05);
        }
    } else if (name == u"Gift") {
        p.setBrush(QColor(70, 150, 90));
        p.drawRect(QRectF(s * 0.15, s * 0.35, s * 0.7, s * 0.55));
        p.setBrush(QColor(230, 60, 60));
        p.drawRect(QRectF(s * 0.45, s * 0.35, s * 0.1, s * 0.55));
        p.drawRect(QRectF(s * 0.15, s * 0.5, s * 0.7, s * 0.08));
        p.drawEllipse(QRectF(s * 0.3, s * 0.2, s * 0.2, s * 0.15));
        p.drawEllipse(QRectF(s * 0.5, s * 0.2, s * 0.2, s * 0.15));
    } else if (name == u"Heart") {
        p.setBrush(QColor(220, 40, 80));
        p.drawPath(heartPath(QRectF(s * 0.08, s * 0.1, s * 0.84, s * 0.82)));
    } else if (name == u"Sun") {
        p.setBrush(QColor(255, 180, 0));
        for (int i = 0; i < 12; ++i) {
            // Each ray is defined pointing up from the origin. The transform turns it first and
            // then moves it to the centre, although the calls are written the other way round. The
            // rays start at 0.3 of the side and the disc ends at 0.26, which leaves a small gap.
            QTransform t;
            t.translate(c.x(), c.y());
            t.rotate(i * 30);
            p.drawPolygon(t.map(QPolygonF({QPointF(-s * 0.05, -s * 0.3), QPointF(s * 0.05, -s * 0.3), QPointF(0, -s * 0.47)})));
        }
        p.setBrush(QColor(255, 220, 40));
        p.drawEllipse(c, s * 0.26, s * 0.26);
    } else if (name == u"Flower") {
        p.setBrush(QColor(240, 130, 200));
        // Six petals, 60 degrees apart, reach from 0.06 to 0.38 of the side away from the centre.
        // The disc is drawn after them and covers their inner ends.
        for (int i = 0; i < 6; ++i) {
            const double a = i * M_PI / 3;
            p.drawEllipse(QPointF(c.x() + s * 0.22 * std::cos(a), c.y() + s * 0.22 * std::sin(a)), s * 0.16, s * 0.16);
        }
        p.setBrush(QColor(255, 210, 60));
        p.drawEllipse(c, s * 0.14, s * 0.14);
    } else if (name == u"Leaf") {
        QPainterPath leaf;
        leaf.moveTo(s * 0.15, s * 0.85);
        leaf.cubicTo(s * 0.1, s * 0.3, s * 0.6, s * 0.1, s * 0.9, s * 0.1);
        // The second curve comes back to the starting point, so the leaf is closed without
        // closeSubpath.
        leaf.cubicTo(s * 0.9, s * 0.5, s * 0.6, s * 0.9, s * 0.15, s * 0.85);
        p.setBrush(QColor(80, 170, 70));
        p.drawPath(leaf);
        p.drawLine(QPointF(s * 0.15, s * 0.85), QPointF(s * 0.75, s * 0.25));
    } else {
        // Snowflake
        p.setPen(QPen(QColor(70, 140, 220), s / 22, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 6; ++i) {
            // One arm with its two barbs is defined pointing up from the origin and repeated every
            // 60 degrees. The barbs leave the arm at 0.28 of the side and slant outwards.
            QTransform t;
            t.translate(c.x(), c.y());
            t.rotate(i * 60);
            p.drawLine(t.map(QPointF(0, 0)), t.map(QPointF(0, -s * 0.44)));
            p.drawLine(t.map(QPointF(0, -s * 0.28)), t.map(QPointF(-s * 0.1, -s * 0.38)));
            p.drawLine(t.map(QPointF(0, -s * 0.28)), t.map(QPointF(s * 0.1, -s * 0.38)));
        }
    }
    return image;
}

QStringList frameNames()
{
    return {QStringLiteral("Gold"), QStringLiteral("Silver"), QStringLiteral("Wooden")};
}

// Both frameImage and renderPanel take the opening from here, which is what lines the photo up
// with the hole. A box of 200 by 100 has an inset of 14, 14% of its shorter side, and a window of
// 172 by 72.
QRectF frameWindow(const QRectF& box)
{
    const double inset = std::min(box.width(), box.height()) * 0.14;
    return box.adjusted(inset, inset, -inset, -inset);
}

// Fills a rounded border with a diagonal light, dark, light gradient and leaves the opening
// transparent, so that a photo painted beforehand shows through. Names other than Gold and Silver
// get the wooden colours, but the grain is drawn just for Wooden.
QImage frameImage(const QString& name, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, size.width(), size.height());
    QColor light, dark;
    if (name == u"Gold") {
        light = QColor(250, 220, 120);
        dark = QColor(170, 120, 30);
    } else if (name == u"Silver") {
        light = QColor(235, 235, 240);
        dark = QColor(130, 130, 145);
    } else {
        light = QColor(190, 140, 90);
        dark = QColor(110, 70, 35);
    }
    QLinearGradient g(box.topLeft(), box.bottomRight());
    g.setColorAt(0, light);
    g.setColorAt(0.5, dark);
    g.setColorAt(1, light);
    QPainterPath border;
    border.addRoundedRect(box, size.width() * 0.04, size.width() * 0.04);
    const QRectF window = frameWindow(box);
    QPainterPath hole;
    // Silver has an oval opening within the same window. The photo behind it is still a rectangle,
    // and the frame covers its corners.
    if (name == u"Silver")
        hole.addEllipse(window);
    else
        hole.addRect(window);
    p.fillPath(border.subtracted(hole), g);
    // The edge of the opening is 1 pixel wide up to a frame width of 120 and grows from there, to
    // 2 pixels at 240.
    p.setPen(QPen(dark, std::max(1.0, size.width() / 120.0)));
    p.drawPath(hole);
    if (name == u"Wooden") {
        p.setPen(QPen(dark.darker(130), 1));
        // The grain runs down the left side at a fixed 9 pixels, so a taller frame gets more lines
        // and not wider gaps. Each line falls by 3 pixels and stops 2 short of the window.
        for (int y = 4; y < size.height(); y += 9)
            p.drawLine(QPointF(2, y), QPointF(window.left() - 2, y + 3));
    }
    return image;
}

QStringList photoNames()
{
    return {QStringLiteral("Meadow"), QStringLiteral("Sunset"), QStringLiteral("Lake")};
}

// Paints sky, sun and hills from back to front. Names other than Sunset and Lake get the meadow's
// colours, while the flowers need the exact name.
QImage photoImage(const QString& name, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = size.width();
    const double h = size.height();
    QLinearGradient sky(0, 0, 0, h * 0.6);
    QColor ground;
    if (name == u"Sunset") {
        sky.setColorAt(0, QColor(80, 40, 120));
        sky.setColorAt(1, QColor(250, 150, 70));
        ground = QColor(60, 50, 60);
    } else if (name == u"Lake") {
        sky.setColorAt(0, QColor(120, 170, 230));
        sky.setColorAt(1, QColor(220, 235, 250));
        ground = QColor(50, 110, 170);
    } else {
        sky.setColorAt(0, QColor(110, 180, 240));
        sky.setColorAt(1, QColor(200, 230, 250));
        ground = QColor(90, 170, 70);
    }
    // A new QImage is uninitialised, and this fill covers all of it. Below 60% of the height,
    // where the gradient ends, its last colour carries on.
    p.fillRect(QRectF(0, 0, w, h), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(name == u"Sunset" ? QColor(255, 210, 90) : QColor(255, 240, 150));
    // The setting sun is centred at 0.55 of the height with a radius of 0.1. It is painted before
    // the hills, so they hide its lower edge.
    p.drawEllipse(QPointF(w * 0.72, h * (name == u"Sunset" ? 0.55 : 0.25)), h * 0.1, h * 0.1);
    QPainterPath hills;
    hills.moveTo(0, h * 0.6);
    hills.cubicTo(w * 0.3, h * 0.45, w * 0.6, h * 0.75, w, h * 0.55);
    hills.lineTo(w, h);
    hills.lineTo(0, h);
    hills.closeSubpath();
    p.setBrush(ground);
    p.drawPath(hills);
    if (name == u"Meadow") {
        p.setBrush(QColor(250, 250, 120));
        // Fourteen flowers from 0.05 to 0.96 of the width. The sine scatters their height without
        // random numbers, so each run draws the same picture.
        for (int i = 0; i < 14; ++i)
            p.drawEllipse(QPointF(w * (0.05 + 0.07 * i), h * (0.8 + 0.1 * std::sin(i * 1.7))), h * 0.015, h * 0.015);
    }
    return image;
}

QImage printClipArt(const QString& name)
{
    QImage image = clipArtImage(name, printClipArtSide);
    // QImage keeps its resolution in whole dots per metre: 300 / 0.0254 is 11811.02, stored as
    // 11811.
    const int perMetre = int(std::lround(printClipArtDotsPerInch / 0.0254));
    image.setDotsPerMeterX(perMetre);
    image.setDotsPerMeterY(perMetre);
    return image;
}

// The image is fitted into 90% of the square with its proportions kept. At size 100, an image
// twice as wide as high becomes 90 by 45 and is drawn at (5, 27.5). Transparent parts show the
// white ground.
QImage thumbnailOf(const QImage& image, int size)
{
    QImage thumb(size, size, QImage::Format_RGB32);
    thumb.fill(Qt::white);
    QPainter p(&thumb);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage scaled = image.scaled(int(size * 0.9), int(size * 0.9), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    p.drawImage(QPointF((size - scaled.width()) / 2.0, (size - scaled.height()) / 2.0), scaled);
    return thumb;
}

namespace {

// `device` is set to 72 dots per inch, so one point of font size is one pixel
// before `pxPerPoint` scales it.
void drawText(QPainter& p, QPaintDevice* device, const TextItem& item, const QRectF& box, double pxPerPoint)
{
    QTextDocument document;
    // Set before any text goes in, so that font sizes are resolved against the image's resolution
    // and not the screen's.
    document.documentLayout()->setPaintDevice(device);
    document.setDocumentMargin(0);
    QTextCursor cursor(&document);
    QTextBlockFormat block;
    block.setAlignment(item.alignment == TextAlignment::left    ? Qt::AlignLeft
                       : item.alignment == TextAlignment::right ? Qt::AlignRight
                                                                : Qt::AlignHCenter);
    // An empty document already holds one paragraph, which takes its alignment here; the later
    // ones get it from insertBlock.
    cursor.setBlockFormat(block);
    for (const TextRun& run : item.runs) {
        QTextCharFormat format;
        QFont font(run.family);
        // QFont rejects sizes of zero or less, hence the lower limit. In a preview with 20 pixels
        // to the inch, 36 points become 36 * 20 / 72 = 10.
        font.setPointSizeF(std::max(1.0, run.size * pxPerPoint));
        font.setBold(run.bold);
        font.setItalic(run.italic);
        font.setUnderline(run.underline);
        format.setFont(font);
        format.setForeground(run.color);
        const QStringList lines = run.text.split(QLatin1Char('\n'));
        // Just a newline starts a paragraph, not a new run: "A\nB" followed by "C" gives the lines
        // "A" and "BC".
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0)
                cursor.insertBlock(block);
            cursor.insertText(lines[i], format);
        }
    }
    // Wraps the text to the box. This has to precede the use of the document's height below.
    document.setTextWidth(box.width());
    p.save();
    // Centres the text vertically. Text taller than its box starts at the top edge and runs out
    // below, not above.
    p.translate(box.left(), box.top() + std::max(0.0, (box.height() - document.size().height()) / 2));
    document.drawContents(&p);
    p.restore();
}

} // namespace

// The width follows from the page's proportions: a page of 5 by 7 inches at a height of 160 has
// 22.86 pixels to the inch and comes out 114 wide. The page height must not be zero.
QImage renderPanel(const SampleDesign& design, int panel, int height)
{
    const double pxPerInch = height / design.pageSize.height();
    const int width = std::max(1, int(std::lround(design.pageSize.width() * pxPerInch)));
    QImage image(width, height, QImage::Format_RGB32);
    image.setDotsPerMeterX(2835); // 72 dpi
    image.setDotsPerMeterY(2835);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    auto toPixels = [&](const QRectF& inches) {
        return QRectF(inches.x() * pxPerInch, inches.y() * pxPerInch, inches.width() * pxPerInch,
                      inches.height() * pxPerInch);
    };
    // A panel number out of range gives a blank white page of the right size.
    if (panel < 0 || panel >= design.panels.size())
        return image;
    // A copy, because the first page gains the pictureOnly items. These appear in the picture
    // alone; designDocument writes no sites for them.
    QList<DesignItem> items = design.panels[panel].items;
    if (panel == 0)
        items += design.pictureOnly;
    for (const DesignItem& item : items) {
        if (const auto* shape = std::get_if<ShapeItem>(&item)) {
            const QRectF box = toPixels(shape->box);
            const QPainterPath path = shapePath(shape->shape, box);
            if (shape->fill.isValid())
                p.fillPath(path, shape->fill);
            // Outline widths are in points, 72 to the inch, while boxes are in inches.
            if (shape->outline.isValid() && shape->outlineWidth > 0)
                p.strokePath(path, QPen(shape->outline, shape->outlineWidth * pxPerInch / 72));
        } else if (const auto* graphic = std::get_if<GraphicItem>(&item)) {
            // Takes the last part of the path up to its first dot, so "Clip Art/Nature/Sun.png"
            // gives "Sun", the key for clipArtImage.
            const QString name = graphic->libraryPath.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0);
            const QRectF box = toPixels(graphic->box);
            // Clip art is square, so it takes the shorter side of the box and is centred in it.
            // The minimum of 8 keeps a tiny box from asking for an empty image.
            const int side = std::max(8, int(std::min(box.width(), box.height())));
            const QImage art = clipArtImage(name, side);
            p.drawImage(QPointF(box.center().x() - side / 2.0, box.center().y() - side / 2.0), art);
        } else if (const auto* frame = std::get_if<FrameItem>(&item)) {
            const QRectF box = toPixels(frame->box);
            const QRectF window = frameWindow(box);
            // The photo goes first so that the frame drawn over it hides its edges.
            p.drawImage(window, photoImage(frame->photo, window.size().toSize().expandedTo(QSize(8, 8))));
            p.drawImage(box, frameImage(frame->frame, box.size().toSize().expandedTo(QSize(8, 8))));
        } else if (const auto* text = std::get_if<TextItem>(&item)) {
            drawText(p, &image, *text, toPixels(text->box), pxPerInch / 72.0);
        }
    }
    p.setPen(QPen(QColor(200, 200, 200), 1));
    // The half pixel puts the 1-pixel border on pixel centres: at a width of 114 it runs from 0.5
    // to 113.5 and stays inside the image.
    p.drawRect(QRectF(0.5, 0.5, width - 1, height - 1));
    return image;
}

// PNG keeps the alpha channel, which clip art and frames need for their transparent parts.
QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray jpeg(const QImage& image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    writer.setQuality(quality);
    // JPEG has no alpha channel, so the image is brought to an opaque format first.
    writer.write(image.convertToFormat(QImage::Format_RGB32));
    return bytes;
}

} // namespace Artwork
