/*
 * Builds styled text and blank canvases for text tests, and measures where dark pixels landed in a
 * rendered image. The measuring functions share one ink test and read scan lines as 32-bit QRgb,
 * so an image has to be in such a format. A transparent image goes through onWhite first, because
 * a clear pixel has zero colour channels and would count as ink.
 */
#include "TextTestSupport.h"

#include <QPainter>

namespace TextTest {

namespace {

bool isInk(QRgb pixel)
{
    // One channel below 200 is enough: pure red (255, 0, 0) is ink, a pale edge of (210, 210, 210)
    // is not.
    return qRed(pixel) < 200 || qGreen(pixel) < 200 || qBlue(pixel) < 200;
}

} // namespace

RichText::Attributes font(const QString& fontName, double size, std::optional<RichText::Alignment> alignment)
{
    RichText::Attributes a;
    a.fontName = fontName;
    a.size = size;
    a.alignment = alignment;
    return a;
}

RichText text(const QString& plain, const QString& fontName, double size, std::optional<RichText::Alignment> alignment)
{
    return RichText(plain, font(fontName, size, alignment));
}

QImage canvas(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

QImage onWhite(const QImage& image)
{
    QImage flat = canvas(image.size());
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    return flat;
}

QRect inkBounds(const QImage& image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (isInk(row[x]))
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

QList<Band> inkBands(const QImage& image)
{
    QList<Band> bands;
    bool inBand = false;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        bool ink = false;
        for (int x = 0; x < image.width() && !ink; ++x)
            ink = isInk(row[x]);
        if (ink && !inBand)
            bands.append({y, y});
        // Ink in rows 3 to 5 gives {3, 5}; the blank row 6 ends the band.
        if (ink)
            bands.last().bottom = y;
        inBand = ink;
    }
    return bands;
}

double meanInkRow(const QImage& image, int left, int right)
{
    double sum = 0;
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = std::max(left, 0); x < std::min(right, image.width()); ++x) {
            if (isInk(row[x])) {
                sum += y;
                ++count;
            }
        }
    }
    // -1 marks a range without ink, since a real mean is never negative.
    return count ? sum / count : -1;
}

} // namespace TextTest
