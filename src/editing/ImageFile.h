#pragma once

#include "library/SiteArtwork.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <optional>

class QImageReader;

// A picture read from an image file, with the resolution the file states.
// Pictures are placed by their size in points: pixels × 72 / resolution, and
// a file that states no resolution counts as 72 dots per inch.
//
// A photo from a camera or a phone (tens of megapixels, a few hundred MB
// decoded) is decoded reduced, by halves, to at most decodedPixels: enough
// for the page it is placed on, printed at 300 dpi; the page draws it again
// from the stored bytes at the size it is drawn at.
struct ImageFile {
    static constexpr double defaultDotsPerInch = 72.0;
    // The most pixels a picture is decoded at here (64 MB at 4 bytes a pixel).
    static constexpr qint64 decodedPixels = 16'000'000;
    // Pictures with more pixels than this are refused as too large to open:
    // beyond today's cameras and phones, and a format that cannot decode
    // reduced would need more than 500 MB at once. The page draws as many.
    static constexpr qint64 maxPixels = SiteArtwork::maxPixels;
    // An SVG states its size in the renderer's pixels, 90 to the inch (its
    // inches, centimetres and points are converted at that rate).
    static constexpr double svgDotsPerInch = 90.0;

    QImage image;
    double dotsPerInch = defaultDotsPerInch;
    // The file's own bytes when it is a JPEG, a PNG or an SVG: a document
    // keeps a photo as it came, several times smaller than the same picture
    // stored as PNG, without a second loss of its quality and at its full size
    // however small `image` was decoded; an SVG stays a drawing, made sharp
    // at whatever size it is drawn.
    QByteArray ownBytes{};
    // The picture's own size in pixels, upright; empty: the size of `image`.
    QSize pixelSize{};

    QSizeF pointSize() const;

    // The file at `path` decoded, or none with the reason in `error`, in
    // words for the user: empty, not a picture, too large to open, cut short.
    static std::optional<ImageFile> read(const QString& path, QString* error = nullptr);
    // The same from the bytes of a file.
    static std::optional<ImageFile> fromData(const QByteArray& bytes, QString* error = nullptr);

    // The resolution (dots per inch, horizontal) a PNG or JPEG file states:
    // a pHYs chunk in pixels per metre, or a JFIF header in dots per inch or
    // per centimetre. None when it states none, or for other formats.
    static std::optional<double> statedResolution(const QByteArray& bytes);

private:
    static std::optional<ImageFile> fromSvg(const QByteArray& bytes, QImageReader& reader, QString* error);
};
