#include "editing/ImageFile.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

constexpr double metresPerInch = 0.0254;

quint32 bigEndian32(const QByteArray& bytes, qsizetype at)
{
    return (quint32(quint8(bytes[at])) << 24) | (quint32(quint8(bytes[at + 1])) << 16)
           | (quint32(quint8(bytes[at + 2])) << 8) | quint32(quint8(bytes[at + 3]));
}

quint16 bigEndian16(const QByteArray& bytes, qsizetype at)
{
    return quint16((quint8(bytes[at]) << 8) | quint8(bytes[at + 1]));
}

std::optional<double> pngResolution(const QByteArray& bytes)
{
    // Chunks follow the 8-byte signature; pHYs, when present, comes before the image data.
    qsizetype at = 8;
    while (at + 8 <= bytes.size()) {
        const quint32 length = bigEndian32(bytes, at);
        const QByteArray type = bytes.mid(at + 4, 4);
        const qsizetype data = at + 8;
        if (type == "IDAT" || type == "IEND" || length > quint32(bytes.size() - data))
            return std::nullopt;
        if (type == "pHYs") {
            // Only the metre is a unit; unit 0 states an aspect ratio, no size.
            if (length < 9 || quint8(bytes[data + 8]) != 1)
                return std::nullopt;
            const quint32 perMetre = bigEndian32(bytes, data);
            // A picture holds its resolution per metre in an int: more states nothing usable.
            if (perMetre == 0 || perMetre > quint32(std::numeric_limits<int>::max()))
                return std::nullopt;
            return perMetre * metresPerInch;
        }
        at = data + qsizetype(length) + 4; // the chunk's CRC
    }
    return std::nullopt;
}

std::optional<double> jpegResolution(const QByteArray& bytes)
{
    qsizetype at = 2;
    while (at + 4 <= bytes.size()) {
        if (quint8(bytes[at]) != 0xFF)
            return std::nullopt;
        const quint8 marker = quint8(bytes[at + 1]);
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) // the scan, or the end: no header came
            return std::nullopt;
        const quint16 length = bigEndian16(bytes, at + 2);
        const qsizetype data = at + 4;
        if (marker == 0xE0 && length >= 14 && data + 12 <= bytes.size() && bytes.mid(data, 5) == QByteArray("JFIF", 5)) {
            const quint8 units = quint8(bytes[data + 7]);
            const quint16 density = bigEndian16(bytes, data + 8);
            if (density == 0)
                return std::nullopt;
            if (units == 1)
                return double(density);
            if (units == 2)
                return density * 2.54;
            return std::nullopt;
        }
        if (length < 2)
            return std::nullopt;
        at += 2 + length;
    }
    return std::nullopt;
}

// Whether a JPEG ends before its picture does: no end marker follows the
// start of its last scan (a photo whose copy or download stopped early).
bool jpegCutShort(const QByteArray& bytes)
{
    const qsizetype scan = bytes.lastIndexOf(QByteArrayView("\xFF\xDA"));
    return scan < 0 || bytes.indexOf(QByteArrayView("\xFF\xD9"), scan + 2) < 0;
}

} // namespace

QSizeF ImageFile::pointSize() const
{
    const double dpi = dotsPerInch > 0 && std::isfinite(dotsPerInch) ? dotsPerInch : defaultDotsPerInch;
    const QSize pixels = pixelSize.isEmpty() ? image.size() : pixelSize;
    return QSizeF(pixels.width() * 72.0 / dpi, pixels.height() * 72.0 / dpi);
}

std::optional<double> ImageFile::statedResolution(const QByteArray& bytes)
{
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return pngResolution(bytes);
    if (bytes.startsWith("\xFF\xD8"))
        return jpegResolution(bytes);
    return std::nullopt;
}

std::optional<ImageFile> ImageFile::read(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    return fromData(file.readAll(), error);
}

std::optional<ImageFile> ImageFile::fromSvg(const QByteArray& bytes, QImageReader& reader, QString* error)
{
    const QSize stated = reader.size();
    if (stated.isEmpty()) {
        if (error)
            *error = QStringLiteral("The drawing states no size, or its contents cannot be read.");
        return std::nullopt;
    }
    // Any size draws it. The picture at hand (what a frame keeps of it, what
    // the canvas shows first) is made for a few inches printed: its longer
    // side at least heldSide pixels, and no larger than a photo's.
    constexpr int heldSide = 2048;
    double scale = std::max(1.0, double(heldSide) / std::max(stated.width(), stated.height()));
    const double pixels = double(stated.width()) * stated.height() * scale * scale;
    if (pixels > decodedPixels)
        scale *= std::sqrt(decodedPixels / pixels);
    reader.setScaledSize(QSize(std::max(1, int(stated.width() * scale)), std::max(1, int(stated.height() * scale))));
    ImageFile result;
    result.image = reader.read();
    if (result.image.isNull()) {
        if (error)
            *error = QStringLiteral("The drawing cannot be read: ") + reader.errorString();
        return std::nullopt;
    }
    // Its size in pixels is the one every reader of the document counts it
    // at, drawn afresh below that; the resolution keeps its size in inches.
    result.pixelSize = SiteArtwork::scalableSize(stated);
    result.ownBytes = bytes;
    result.dotsPerInch = svgDotsPerInch * result.pixelSize.width() / stated.width();
    const int perMetre = int(std::lround(svgDotsPerInch * scale / metresPerInch));
    result.image.setDotsPerMeterX(perMetre);
    result.image.setDotsPerMeterY(perMetre);
    return result;
}

std::optional<ImageFile> ImageFile::fromData(const QByteArray& bytes, QString* error)
{
    const auto refuse = [error](const QString& reason) -> std::optional<ImageFile> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    if (bytes.isEmpty())
        return refuse(QStringLiteral("The file is empty."));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    SiteArtwork::nameFormatByContent(reader);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return refuse(QStringLiteral("It is not a picture: its contents are in no image format this program reads."));
    const bool jpeg = bytes.startsWith("\xFF\xD8\xFF");
    if (jpeg && jpegCutShort(bytes))
        return refuse(QStringLiteral("The file is cut short: its picture data ends early."));
    if (SiteArtwork::isScalable(reader.format()))
        return fromSvg(bytes, reader, error);

    // A bitmap stored top-down declares a negative height.
    const QSize stored(std::abs(reader.size().width()), std::abs(reader.size().height()));
    const qint64 pixels = qint64(stored.width()) * stored.height();
    if (pixels > maxPixels) {
        return refuse(QStringLiteral("It is too large to open: %1 × %2 pixels, more than %3 million.")
                          .arg(stored.width())
                          .arg(stored.height())
                          .arg(maxPixels / 1'000'000));
    }
    if (pixels > decodedPixels) {
        // By halves: a JPEG is then decoded reduced by its own decoder, never
        // at its whole size first.
        int halvings = 0;
        while ((pixels >> (2 * halvings)) > decodedPixels)
            ++halvings;
        const int divisor = 1 << halvings;
        reader.setScaledSize(QSize((stored.width() + divisor - 1) / divisor, (stored.height() + divisor - 1) / divisor));
        // A format that decodes whole before it reduces needs the whole
        // picture's memory for a moment, on the worker that reads it.
        constexpr qint64 bytesPerPixel = 4;
        const qint64 wholeMB = pixels * bytesPerPixel / (1024 * 1024) + 1;
        if (wholeMB > reader.allocationLimit())
            reader.setAllocationLimit(int(wholeMB));
    }
    ImageFile result;
    result.image = reader.read();
    if (result.image.isNull()) {
        if (stored.isEmpty())
            return refuse(QStringLiteral("It is not a picture: ") + reader.errorString());
        return refuse(QStringLiteral("The file is cut short or damaged: its picture data cannot be read."));
    }
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    result.pixelSize = stored.isEmpty() ? result.image.size() : turned ? stored.transposed() : stored;
    if (jpeg || bytes.startsWith("\x89PNG\r\n\x1a\n"))
        result.ownBytes = bytes;
    if (const std::optional<double> stated = statedResolution(bytes)) {
        result.dotsPerInch = *stated;
    } else if (!bytes.startsWith("\x89PNG") && !bytes.startsWith("\xFF\xD8")) {
        // Other formats: the reader's resolution, when it differs from the one
        // every image gets without a stated one.
        const int unstated = QImage(1, 1, QImage::Format_ARGB32).dotsPerMeterX();
        if (result.image.dotsPerMeterX() > 0 && result.image.dotsPerMeterX() != unstated)
            result.dotsPerInch = result.image.dotsPerMeterX() * metresPerInch;
    }
    // The decoded image states the resolution that gives it the picture's
    // size in points, however reduced it was decoded.
    const double reduced = double(result.image.width()) / std::max(1, result.pixelSize.width());
    const int perMetre = int(std::lround(result.dotsPerInch * reduced / metresPerInch));
    result.image.setDotsPerMeterX(perMetre);
    result.image.setDotsPerMeterY(perMetre);
    return result;
}
