// Picture files inserted or dropped from anywhere. The resolution that a PNG
// or JPEG header states is read without going past the bytes and, when there
// is one, is a usable number; a decoded picture gets a positive resolution
// from which its size in points follows.
#include "FuzzTargets.h"

#include "editing/ImageFile.h"

#include <cmath>

QString fuzz::checkImageFile(QByteArrayView bytes)
{
    const QByteArray data = rawBytes(bytes);
    // The bytes as they are, and as the chunks and segments after each signature.
    for (const QByteArray& candidate : {data, QByteArray("\x89PNG\r\n\x1a\n") + data, QByteArray("\xFF\xD8") + data}) {
        const std::optional<double> stated = ImageFile::statedResolution(candidate);
        if (stated && !(std::isfinite(*stated) && *stated > 0))
            return QStringLiteral("a stated resolution that is no usable number: %1").arg(*stated);
    }
    const std::optional<ImageFile> file = ImageFile::fromData(data);
    if (!file)
        return {};
    if (file->image.dotsPerMeterX() <= 0 || file->image.dotsPerMeterY() <= 0)
        return QStringLiteral("a picture with the resolution %1 dots per metre").arg(file->image.dotsPerMeterX());
    const QSizeF size = file->pointSize();
    if (!(std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() >= 0 && size.height() >= 0))
        return QStringLiteral("a picture without a size in points");
    return {};
}
