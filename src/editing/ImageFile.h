#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <optional>

// A picture read from an image file, with the resolution the file states.
// Pictures are placed by their size in points: pixels × 72 / resolution, and
// a file that states no resolution counts as 72 dots per inch.
struct ImageFile {
    static constexpr double defaultDotsPerInch = 72.0;

    QImage image;
    double dotsPerInch = defaultDotsPerInch;
    // The file's own bytes when it is a JPEG: a document keeps a photo as it
    // came, several times smaller than the same picture stored as PNG and
    // without a second loss of its quality.
    QByteArray jpegBytes{};

    QSizeF pointSize() const;

    // The file at `path` decoded, or none with the reason in `error`.
    static std::optional<ImageFile> read(const QString& path, QString* error = nullptr);
    // The same from the bytes of a file.
    static std::optional<ImageFile> fromData(const QByteArray& bytes, QString* error = nullptr);

    // The resolution (dots per inch, horizontal) a PNG or JPEG file states:
    // a pHYs chunk in pixels per metre, or a JFIF header in dots per inch or
    // per centimetre. None when it states none, or for other formats.
    static std::optional<double> statedResolution(const QByteArray& bytes);
};
