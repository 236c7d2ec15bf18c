#include "export/JpegStream.h"

#include "canvas/PageSource.h"

#include <QIODevice>
#include <QImage>

#include <csetjmp>
#include <memory>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace {

constexpr size_t outputChunk = 64 * 1024;

// libjpeg reports a fatal error by calling error_exit, which must not
// return: it jumps back to the encoder's own frame, past the C library's,
// with nothing of ours to unwind in between.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void errorExit(j_common_ptr info)
{
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

void noMessage(j_common_ptr) {}

// The encoder's output, handed to the device a chunk at a time. Plain data,
// its first member the library's record, which the callbacks are given.
struct Destination {
    jpeg_destination_mgr base;
    QIODevice* device;
    bool failed;
    JOCTET buffer[outputChunk];
};

bool writeAll(Destination& destination, const JOCTET* data, qint64 size)
{
    while (size > 0) {
        const qint64 written = destination.device->write(reinterpret_cast<const char*>(data), size);
        if (written <= 0) {
            destination.failed = true;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

void initDestination(j_compress_ptr info)
{
    auto* destination = reinterpret_cast<Destination*>(info->dest);
    destination->base.next_output_byte = destination->buffer;
    destination->base.free_in_buffer = outputChunk;
}

boolean emptyOutputBuffer(j_compress_ptr info)
{
    auto* destination = reinterpret_cast<Destination*>(info->dest);
    // A full buffer is written whole, whatever free_in_buffer says.
    writeAll(*destination, destination->buffer, qint64(outputChunk));
    destination->base.next_output_byte = destination->buffer;
    destination->base.free_in_buffer = outputChunk;
    return TRUE;
}

void termDestination(j_compress_ptr info)
{
    auto* destination = reinterpret_cast<Destination*>(info->dest);
    writeAll(*destination, destination->buffer, qint64(outputChunk - destination->base.free_in_buffer));
}

// Everything the library touches, plain data: it stays where it is across a
// jump back from errorExit.
struct Encoding {
    jpeg_compress_struct info;
    ErrorManager errors;
    Destination destination;
};

} // namespace

namespace JpegStream {

QString write(PageBands& page, QIODevice& out, int quality, qint64 bandPixels)
{
    const QSize pixels = page.pixelSize();
    if (pixels.isEmpty())
        return QStringLiteral("the page has no pixels");
    // libjpeg's sides are at most 65500 pixels.
    if (pixels.width() > JPEG_MAX_DIMENSION || pixels.height() > JPEG_MAX_DIMENSION)
        return QStringLiteral("the page is %1 x %2 pixels, more than a JPEG file can hold")
            .arg(pixels.width())
            .arg(pixels.height());

    // Held on the heap: the output buffer is larger than a stack likes.
    const auto held = std::make_unique<Encoding>();
    Encoding& encoding = *held;
    encoding.destination.device = &out;
    encoding.destination.failed = false;
    encoding.destination.base.init_destination = initDestination;
    encoding.destination.base.empty_output_buffer = emptyOutputBuffer;
    encoding.destination.base.term_destination = termDestination;
    std::vector<JSAMPLE> row(size_t(pixels.width()) * 3);
    QImage band;
    QString problem;
    // Volatile: set before the setjmp below and read after a longjmp may have
    // come back through it.
    volatile int bandTop = 0;
    const volatile int rowsPerBand = PageBands::bandRows(pixels.width(), bandPixels);
    const int dotsPerInch = qRound(page.dotsPerInch());

    jpeg_compress_struct& info = encoding.info;
    info.err = jpeg_std_error(&encoding.errors.base);
    encoding.errors.base.error_exit = errorExit;
    encoding.errors.base.output_message = noMessage;
    if (setjmp(encoding.errors.jump)) {
        jpeg_destroy_compress(&info);
        if (encoding.destination.failed)
            return QStringLiteral("the file did not take the page");
        return QString::fromLocal8Bit(encoding.errors.message);
    }
    jpeg_create_compress(&info);
    info.dest = &encoding.destination.base;
    info.image_width = JDIMENSION(pixels.width());
    info.image_height = JDIMENSION(pixels.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.density_unit = 1; // dots per inch
    info.X_density = UINT16(dotsPerInch);
    info.Y_density = UINT16(dotsPerInch);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        const int y = int(info.next_scanline);
        if (y >= bandTop + band.height() || band.isNull()) {
            band = QImage(); // the last band goes before the next is drawn
            bandTop = y;
            band = page.band(bandTop, rowsPerBand);
            if (band.isNull() || band.width() != pixels.width() || !page.undrawn().isEmpty()) {
                problem = band.isNull() || band.width() != pixels.width()
                              ? QStringLiteral("the page could not be drawn")
                              : QStringLiteral("the page could not be drawn whole: %1").arg(page.undrawn().join(QStringLiteral("; ")));
                break;
            }
            if (band.format() != QImage::Format_RGB32)
                band.convertTo(QImage::Format_RGB32);
        }
        const auto* source = reinterpret_cast<const QRgb*>(band.constScanLine(y - bandTop));
        for (int x = 0; x < pixels.width(); ++x) {
            row[size_t(x) * 3] = JSAMPLE(qRed(source[x]));
            row[size_t(x) * 3 + 1] = JSAMPLE(qGreen(source[x]));
            row[size_t(x) * 3 + 2] = JSAMPLE(qBlue(source[x]));
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
        if (encoding.destination.failed)
            break;
    }
    if (problem.isEmpty() && !encoding.destination.failed)
        jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    if (!problem.isEmpty())
        return problem;
    if (encoding.destination.failed)
        return QStringLiteral("the file did not take the page");
    return {};
}

} // namespace JpegStream
