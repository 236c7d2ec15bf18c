#include "editing/ImageResizing.h"

#include <QBuffer>
#include <QColorSpace>

#include <png.h>

#include <cmath>
#include <csetjmp>

namespace {

void appendBytes(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<QByteArray*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), qsizetype(length));
}

void flushNothing(png_structp) {}

// `image` (8 bits a channel: RGBA8888 or RGB888) appended to `out` as PNG;
// false when the encoder gives up. Nothing here needs unwinding when it jumps
// back out of an error.
bool encode(const QImage& image, bool alpha, QByteArray* out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, appendBytes, flushNothing);
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0)
        png_set_pHYs(png, info, png_uint_32(image.dotsPerMeterX()), png_uint_32(image.dotsPerMeterY()),
                     PNG_RESOLUTION_METER);
    png_write_info(png, info);
    for (int y = 0; y < image.height(); ++y)
        png_write_row(png, image.constScanLine(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Colour of 8 bits a channel, which the PNG library is given as it is.
bool eightBitColour(QImage::Format format)
{
    switch (format) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_RGB888: return true;
    default: return false;
    }
}

} // namespace

// A plain picture of 8-bit colour (every page drawn, every thumbnail) is
// written by the PNG library itself: Qt's image writer asks every image
// format plugin whether it writes PNG before its own encoder does, loading
// each of them for the rest of the run. Any other picture (grey, indexed,
// deeper than 8 bits, carrying texts or a colour profile) goes through Qt's
// writer, which keeps all of that.
QByteArray pngBytes(const QImage& image)
{
    if (image.isNull())
        return {};
    if (eightBitColour(image.format()) && image.textKeys().isEmpty() && !image.colorSpace().isValid()) {
        const bool alpha = image.hasAlphaChannel();
        const QImage pixels = image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
        QByteArray bytes;
        if (pixels.isNull() || !encode(pixels, alpha, &bytes))
            return {};
        return bytes;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return {};
    return bytes;
}

QImage resizedImage(const QImage& image, double maxSide)
{
    const double w = image.width();
    const double h = image.height();
    if (w <= 0 || h <= 0)
        return image;
    const double scale = std::min(maxSide / w, maxSide / h);
    const double newWidth = std::floor(w * scale);
    const double newHeight = std::floor(h * scale);
    if (!(newWidth > 0 && newHeight > 0))
        return image;
    return image.scaled(int(newWidth), int(newHeight), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
