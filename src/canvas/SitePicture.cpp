/*
 * Turns a picture held as pixels, as encoded image bytes or as a PDF into a raster fitted to the
 * painter's device, and stretches that raster into a box. Drawing measures the box in device
 * pixels, asks the picture for a raster of about that size and hands it to ImageDrawing. The last
 * decode of image bytes is kept behind a mutex that copies of the picture share, while a PDF is
 * opened and rendered anew on each draw. Where several sources are set, pixels win over image
 * bytes and those over a PDF.
 */
#include "canvas/SitePicture.h"

#include "artwork/ImageDrawing.h"
#include "library/SiteArtwork.h"

#include <QBuffer>
#include <QLineF>
#include <QMutex>
#include <QPainter>
#include <QPdfDocument>

#include <cmath>
#include <memory>

namespace {

// Rasters of PDF artwork stop here; a larger box is drawn from a coarser raster.
constexpr double maxRasterPixels = 40e6;

bool looksLikePdf(const QByteArray& bytes)
{
    return bytes.startsWith("%PDF");
}

// A PDF document over a file or over bytes; the bytes' buffer lives as long
// as the document.
struct OpenPdf {
    // Declared before the document on purpose: members are destroyed in reverse order, so the
    // document goes first and never outlives the device it reads from.
    QBuffer buffer;
    QPdfDocument document;

    bool open(const SitePicture& picture)
    {
        if (!picture.pdfFile.isEmpty()) {
            if (document.load(picture.pdfFile) != QPdfDocument::Error::None)
                return false;
        } else {
            buffer.setData(picture.pdfBytes);
            if (!buffer.open(QIODevice::ReadOnly))
                return false;
            // This overload of load returns nothing, so success has to be read from the status
            // afterwards.
            document.load(&buffer);
            if (document.status() != QPdfDocument::Status::Ready)
                return false;
        }
        // Callers use page 0 without a further check, so a PDF without pages counts as not opened.
        return document.pageCount() > 0;
    }
};

// The PDF picture with the size of its first page; none when it does not open.
std::optional<SitePicture> withPdfPageSize(SitePicture picture)
{
    OpenPdf pdf;
    if (!pdf.open(picture))
        return std::nullopt;
    picture.pdfPageSize = pdf.document.pagePointSize(0);
    return picture;
}

} // namespace

QSizeF SitePicture::naturalSize() const
{
    if (!image.isNull())
        return QSizeF(image.size());
    if (!imageBytes.isEmpty())
        return QSizeF(imageSize);
    return pdfPageSize;
}

std::optional<SitePicture> SitePicture::fromBytes(const QByteArray& bytes)
{
    SitePicture picture;
    if (looksLikePdf(bytes)) {
        picture.pdfBytes = bytes;
        return withPdfPageSize(std::move(picture));
    }
    picture.imageSize = SiteArtwork::imageSize(bytes);
    if (picture.imageSize.isEmpty())
        return std::nullopt;
    picture.imageBytes = bytes;
    return picture;
}

QImage SitePicture::rasterFor(QSize pixels) const
{
    // A PDF without `image` gets a null raster here; its page is rendered through makeRaster only.
    if (!image.isNull() || imageBytes.isEmpty())
        return image;
    const QSize step = rasterSizeFor(pixels);
    // Held through the decode: a second thread asking for the same step waits, then finds the
    // raster instead of decoding it again.
    QMutexLocker lock(&m_decoded->mutex);
    if (m_decoded->image.isNull() || m_decoded->step != step) {
        // Lets go of the old raster before decoding, so that the cache does not hold two large
        // images at once. A failed decode leaves it null, and the next call tries again.
        m_decoded->image = QImage();
        m_decoded->image = makeRaster(step);
        m_decoded->step = step;
    }
    return m_decoded->image;
}

QSize SitePicture::rasterSizeFor(QSize pixels) const
{
    if (!imageBytes.isEmpty())
        return SiteArtwork::decodeStep(imageSize, pixels);
    return pixels;
}

QImage SitePicture::makeRaster(QSize size) const
{
    if (!image.isNull())
        return image;
    if (!imageBytes.isEmpty())
        return SiteArtwork::decodeImage(imageBytes, size);
    // An empty size means the whole picture for image bytes, but a PDF has no pixels of its own to
    // fall back on.
    if (!isPdf() || size.isEmpty())
        return {};
    OpenPdf open;
    if (!open.open(*this))
        return {};
    return open.document.render(0, size);
}

std::optional<SitePicture> SitePicture::fromPdfFile(const QString& file)
{
    SitePicture picture;
    picture.pdfFile = file;
    return withPdfPageSize(std::move(picture));
}

bool SitePicture::operator==(const SitePicture& other) const
{
    return image == other.image && imageBytes == other.imageBytes && pdfFile == other.pdfFile
           && pdfBytes == other.pdfBytes;
}

QSize devicePixelsOf(const QPainter& painter, const QRectF& box)
{
    if (box.isEmpty() || !std::isfinite(box.width()) || !std::isfinite(box.height()))
        return {};
    const QTransform device = painter.deviceTransform();
    double w = QLineF(device.map(box.topLeft()), device.map(box.topRight())).length();
    double h = QLineF(device.map(box.topLeft()), device.map(box.bottomLeft())).length();
    if (!(w > 0 && h > 0) || !std::isfinite(w) || !std::isfinite(h))
        return {};
    // Both sides shrink by one factor, which keeps the proportions: 10000 by 8000 is 80e6 pixels,
    // the factor is about 0.707, and the result is 7072 by 5657 after rounding up.
    if (w * h > maxRasterPixels) {
        const double shrink = std::sqrt(maxRasterPixels / (w * h));
        w *= shrink;
        h *= shrink;
    }
    return QSize(std::max(1, int(std::ceil(w))), std::max(1, int(std::ceil(h))));
}

bool paintPdfPagePlainly(QPainter& painter, const SitePicture& pdf, const QRectF& box)
{
    const QSize pixels = devicePixelsOf(painter, box);
    if (pixels.isEmpty())
        return false;
    const QImage raster = pdf.makeRaster(pdf.rasterSizeFor(pixels));
    if (raster.isNull())
        return false;
    ImageDrawing::draw(painter, box, raster);
    return true;
}

bool paintPictureStretched(QPainter& painter, const SitePicture& picture, const QRectF& box)
{
    if (!picture.image.isNull() || !picture.imageBytes.isEmpty()) {
        const QImage raster = picture.rasterFor(devicePixelsOf(painter, box));
        if (raster.isNull())
            return false;
        ImageDrawing::draw(painter, box, raster);
        return true;
    }
    if (picture.isPdf())
        return paintPdfPagePlainly(painter, picture, box);
    return false;
}
