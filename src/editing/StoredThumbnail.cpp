#include "editing/StoredThumbnail.h"

#include "editing/ImageResizing.h"

#include <png.h>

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

} // namespace

namespace StoredThumbnail {

// Written by the PNG library itself rather than through Qt's image writer,
// which asks every image format plugin whether it writes PNG before its own
// encoder does, loading each of them for the rest of the run: a thumbnail is
// written at every open and save.
QByteArray png(const QImage& page)
{
    const QImage resized = resizedImage(page, longerSide);
    if (resized.isNull())
        return {};
    const bool alpha = resized.hasAlphaChannel();
    const QImage pixels = resized.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    QByteArray bytes;
    if (pixels.isNull() || !encode(pixels, alpha, &bytes))
        return {};
    return bytes;
}

} // namespace StoredThumbnail
