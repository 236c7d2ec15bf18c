#pragma once

#include "artwork/ArtworkCache.h"
#include "artwork/ArtworkError.h"
#include "artwork/ArtworkRaster.h"

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QTransform>
#include <QString>

#include <optional>

class ArtworkPass;
class QPainter;

struct PdfArtworkOptions {
    // Near-white pixels become fully transparent (all four channels cleared),
    // so a white page background lets what lies beneath show through.
    bool removeWhite = true;
    // A pixel goes when the mean of its red, green and blue, over 255, is above this.
    double whiteThreshold = 0.9;

    bool operator==(const PdfArtworkOptions&) const = default;
};

namespace PdfArtwork {

// The most pixels one raster may have; larger boxes are rasterised at a lower
// density and scaled up when drawn rather than allocate without bound.
inline constexpr qint64 maxPixels = 40'000'000;

// Page 0 of the PDF at `file` rasterised to exactly `pixelSize`, stretched on
// each axis to fill it. Any thread.
ArtworkRaster rasterise(const QString& file, QSize pixelSize, const PdfArtworkOptions& options = {});

// The pixels `part` of what rasterise(file, pixelSize, options) gives,
// without the rest: a band of a poster's artwork at the output's full
// resolution, in the memory of the band. Any thread.
ArtworkRaster rasterisePart(const QString& file, QSize pixelSize, QRect part, const PdfArtworkOptions& options = {});

// A raster larger than this is drawn in parts where the painter shows less
// than half of it (a band of a large page): only the part that shows is made.
inline constexpr qint64 partPixels = 4'000'000;

// The pixels `box` covers on the device through `toDevice`, not capped;
// empty when the box is empty, not finite or beyond any image.
QSize fullDevicePixelSize(const QTransform& toDevice, const QRectF& box);

// The pixels of a raster of `rasterSize` drawn into `target` that the
// painter's image can show (a pixel more each side, within the raster):
// empty when none; none when the painter draws on no image (a PDF, a
// printer), where the raster goes whole.
std::optional<QRect> visiblePart(const QPainter& painter, const QRectF& target, QSize rasterSize);
// Draws `image`, the pixels `part` of a raster of `rasterSize` drawn into
// `target`, where those pixels go, smoothed.
void drawPart(QPainter& painter, const QRectF& target, QSize rasterSize, const QRect& part, const QImage& image);

// Page 0 of the PDF held in `bytes`, white behind it, scaled to fit a square
// of `longestEdge` pixels with its proportions kept: a thumbnail sent as PDF.
// Null when the bytes are no PDF with a page. Any thread.
QImage firstPageImage(const QByteArray& bytes, int longestEdge);

// The size in points of page 0 of the PDF at `file`; none when the file is
// no PDF with a page of a size. Any thread.
std::optional<QSizeF> pagePointSize(const QString& file);

// rasterise() through `cache`, keyed by the file (its path, size and change
// time, so a file replaced on disk is rasterised anew), the pixel size and the options.
// With `pass`, the file's stamp is the one the pass keeps.
ArtworkRaster render(const QString& file, QSize pixelSize, const PdfArtworkOptions& options, ArtworkCache& cache,
                     ArtworkPass* pass = nullptr);

// The cache key of render(); empty when there is no file.
QString key(const QString& file, QSize pixelSize, const PdfArtworkOptions& options = {},
            ArtworkPass* pass = nullptr);
// What render() would give when `cache` holds it already; nothing otherwise.
std::optional<ArtworkRaster> cached(const QString& file, QSize pixelSize, const PdfArtworkOptions& options,
                                    ArtworkCache& cache, ArtworkPass* pass = nullptr);

// Clears every pixel of `image` whose brightness is above `threshold`. Works
// on straight (unpremultiplied) ARGB32; other formats are converted first.
void removeNearWhite(QImage& image, double threshold);

// The size in device pixels that `box` (in the painter's current coordinates)
// covers on the painter's device, rotation and device pixel ratio included;
// an empty size when the box is empty or not finite. Capped at maxPixels.
QSize devicePixelSize(const QPainter& painter, const QRectF& box);
// The same for a box mapped to the device by `toDevice`.
QSize devicePixelSize(const QTransform& toDevice, const QRectF& box);

// A text that changes when the file at `path` changes (or appears); empty when there is no file.
QString fileStamp(const QString& path);

} // namespace PdfArtwork

// Draws page 0 of the PDF at `file` into `box`, rasterised at the resolution
// the painter's device needs, near-white made transparent. Nothing is drawn
// when it fails; the reason is returned. Any thread.
std::optional<ArtworkError> paintPdfArtwork(QPainter& painter, const QString& file, const QRectF& box,
                                            const PdfArtworkOptions& options, ArtworkCache& cache,
                                            ArtworkPass* pass = nullptr);
