// What another program drops onto a page or a frame: the list of files it
// names (text/uri-list) and the picture bytes it carries. A named file is an
// absolute path; a decoded picture stays within the drop's limits.
#include "FuzzTargets.h"

#include "editing/DroppedPicture.h"

#include <QFileInfo>
#include <QMimeData>

QString fuzz::checkDroppedFiles(QByteArrayView bytes)
{
    const QByteArray data = rawBytes(bytes);
    QMimeData names;
    names.setData(QStringLiteral("text/uri-list"), data);
    if (const auto file = DroppedPicture::droppedFile(names); file && !QFileInfo(*file).isAbsolute())
        return QStringLiteral("the dropped file \"%1\" is no absolute path").arg(*file);
    (void)DroppedPicture::offersPicture(&names);

    QMimeData picture;
    picture.setData(QStringLiteral("image/png"), data);
    const auto carried = DroppedPicture::droppedImageData(picture);
    if (!data.isEmpty() && carried != data)
        return QStringLiteral("the picture's bytes changed on the way out of the drop");
    const QImage image = DroppedPicture::decodeBytes(data);
    if (!image.isNull() && qint64(image.width()) * image.height() > DroppedPicture::maxPixels)
        return QStringLiteral("a dropped picture of %1 x %2 pixels was decoded").arg(image.width()).arg(image.height());
    return {};
}
