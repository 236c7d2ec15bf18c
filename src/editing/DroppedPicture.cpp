#include "editing/DroppedPicture.h"

#include "editing/ImageResizing.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

QImage DroppedPicture::decode(QIODevice* device)
{
    QImageReader reader(device);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(decodeAllocationLimitMB);
    if (!reader.canRead())
        return {};
    // A bitmap stored top-down declares a negative height: its pixels count
    // all the same.
    const QSize size = reader.size();
    if (qAbs(qint64(size.width())) * qAbs(qint64(size.height())) > maxPixels)
        return {};
    return reader.read();
}

QImage DroppedPicture::decodeFile(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return decode(&file);
}

QImage DroppedPicture::decodeBytes(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return decode(&buffer);
}

std::optional<QString> DroppedPicture::droppedFile(const QMimeData& data)
{
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile()) {
            const QString path = url.toLocalFile();
            // "file:" with a relative or empty path names no file.
            if (QFileInfo(path).isAbsolute())
                return path;
        }
    }
    return std::nullopt;
}

std::optional<QByteArray> DroppedPicture::droppedImageData(const QMimeData& data)
{
    // A catalogue graphic whose file did not come (its download failed or
    // timed out): its thumbnail would land small and blurred, at another size
    // than Insert gives the graphic.
    if (data.hasFormat(QLatin1String(catalogueFileFormat)))
        return std::nullopt;
    for (const QString& format : data.formats()) {
        if (format.startsWith(QLatin1String("image/"))) {
            const QByteArray bytes = data.data(format);
            if (!bytes.isEmpty())
                return bytes;
        }
    }
    if (data.hasImage()) {
        const QByteArray bytes = pngBytes(qvariant_cast<QImage>(data.imageData()));
        if (!bytes.isEmpty())
            return bytes;
    }
    return std::nullopt;
}

bool DroppedPicture::offersPicture(const QMimeData* data)
{
    if (!data)
        return false;
    // Only what the drop offers is looked at: a source that fetches its file
    // while the drag goes on hands it over at the drop, not while hovering.
    if (data->hasUrls() || data->hasImage())
        return true;
    // One list: formats() makes a new one each time it is called.
    const QStringList formats = data->formats();
    return std::any_of(formats.cbegin(), formats.cend(),
                       [](const QString& f) { return f.startsWith(QLatin1String("image/")); });
}
