#pragma once

#include "editing/ImageFile.h"

#include <QString>

#include <optional>

// The picture a file inserted into a design stands for: an image file as it
// decodes, or the first page of a PDF (a basic shape, a frame's artwork)
// rasterised through the artwork library at a resolution that keeps its size
// in points. Any thread; reading grows with the file, so callers on the
// interface's thread hand it to a worker.
namespace InsertedPicture {

// The resolution a PDF page is rasterised at, lowered for a page so large
// that its pixels would pass `maxPixels`.
inline constexpr double pdfDotsPerInch = 144.0;
inline constexpr qint64 maxPixels = 16'000'000;

// True when the file begins as a PDF does ("%PDF").
bool isPdf(const QString& path);

// The picture, or none with the reason in `error`.
std::optional<ImageFile> read(const QString& path, QString* error = nullptr);

// Why the file cannot be inserted, in read()'s words; none when it can. What
// offers a file for insertion asks this before it keeps a copy of it.
std::optional<QString> refusal(const QString& path);

} // namespace InsertedPicture
