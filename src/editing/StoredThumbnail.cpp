/*
 * Scales a drawn page to thumbnail size and encodes it.
 */
#include "editing/StoredThumbnail.h"

#include "editing/ImageResizing.h"

namespace StoredThumbnail {

QByteArray png(const QImage& page)
{
    return pngBytes(resizedImage(page, longerSide));
}

} // namespace StoredThumbnail
