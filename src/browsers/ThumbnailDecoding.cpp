/*
 * Turns a thumbnail's bytes into an image, trying the formats Qt reads first and a PDF's first
 * page second, and hands that decoder to a thumbnail manager.
 */
#include "browsers/ThumbnailDecoding.h"

#include "artwork/PdfArtwork.h"
#include "library/LibraryServices.h"

namespace ThumbnailDecoding {

QImage decode(const QByteArray& bytes)
{
    QImage image = QImage::fromData(bytes);
    if (image.isNull())
        image = PdfArtwork::firstPageImage(bytes, pdfThumbnailEdge);
    return image;
}

ThumbnailManager::Environment environment(LibraryServices& library)
{
    ThumbnailManager::Environment env = library.thumbnailEnvironment();
    env.decodeImage = &decode;
    return env;
}

} // namespace ThumbnailDecoding
