/*
 * Sends a file down one of two paths by its first four bytes: anything but a PDF goes straight to
 * the image reader, while a PDF has its first page measured, rasterised and given a density. The
 * refusal check runs that same full read and discards the picture, so it costs as much as reading
 * for insertion.
 */
#include "canvas/InsertedPicture.h"

#include "artwork/PdfArtwork.h"

#include <QFile>
#include <QPdfDocument>

#include <cmath>

namespace InsertedPicture {

bool isPdf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(4) == "%PDF";
}

QString pageNote(int pageCount)
{
    if (pageCount <= 1)
        return {};
    return QStringLiteral("The PDF has %1 pages; only page 1 was inserted.").arg(pageCount);
}

namespace {

int pdfPageCount(const QString& path)
{
    QPdfDocument document;
    // A failed load counts as 0 pages, which gives an empty note and leaves the read successful.
    if (document.load(path) != QPdfDocument::Error::None)
        return 0;
    return document.pageCount();
}

} // namespace

std::optional<ImageFile> read(const QString& path, QString* error, QString* note)
{
    if (note)
        note->clear();
    if (!isPdf(path))
        return ImageFile::read(path, error);
    const std::optional<QSizeF> points = PdfArtwork::pagePointSize(path);
    if (!points) {
        if (error)
            *error = QStringLiteral("It is not a readable PDF.");
        return std::nullopt;
    }
    double dpi = pdfDotsPerInch;
    const double area = points->width() * points->height() * (dpi / 72.0) * (dpi / 72.0);
    // Pixels grow with the square of the density, hence the root: a 2592 x 3456 point page is
    // 155.5 million pixels at 300 dpi, so dpi drops to about 96 and the raster to 3464 x 4619.
    if (area > double(maxPixels))
        dpi *= std::sqrt(double(maxPixels) / area);
    const QSize pixels(std::max(1, int(std::lround(points->width() * dpi / 72.0))),
                       std::max(1, int(std::lround(points->height() * dpi / 72.0))));
    const ArtworkRaster raster = PdfArtwork::rasterise(path, pixels);
    if (raster.error || raster.image.isNull()) {
        if (error)
            *error = QStringLiteral("Its first page could not be drawn.");
        return std::nullopt;
    }
    ImageFile picture;
    picture.image = raster.image;
    // The page's own size in points, whatever the raster's density.
    picture.dotsPerInch = pixels.width() * 72.0 / points->width();
    if (note)
        *note = pageNote(pdfPageCount(path));
    return picture;
}

std::optional<QString> refusal(const QString& path)
{
    QString error;
    if (read(path, &error))
        return std::nullopt;
    return error.isEmpty() ? QStringLiteral("It is not a picture.") : error;
}

} // namespace InsertedPicture
