#pragma once

#include "editing/ImageFile.h"

#include <QString>

#include <optional>

// The picture a file inserted into a design stands for: an image file as it
// decodes, or the first page of a PDF (a basic shape, a frame's artwork)
// rasterised through the artwork library at print resolution, keeping its
// size in points. Any thread; reading grows with the file, so callers on the
// interface's thread hand it to a worker.
namespace InsertedPicture {

// The resolution a PDF page is rasterised at: a printer's, so the page
// stays sharp in print at its own size or smaller (an inserted picture is
// never enlarged); lowered for a page so large that its pixels would pass
// `maxPixels`.
inline constexpr double pdfDotsPerInch = 300.0;
inline constexpr qint64 maxPixels = 16'000'000;

// True when the file begins as a PDF does ("%PDF").
bool isPdf(const QString& path);

// The picture, or none with the reason in `error`. `note`, when given, is
// set to what the user should know of the picture taken (which page of a PDF
// of several), or emptied when there is nothing to say.
std::optional<ImageFile> read(const QString& path, QString* error = nullptr, QString* note = nullptr);

// Which page of a PDF of `pageCount` pages an insertion takes, in words for
// the user; empty for a single page.
QString pageNote(int pageCount);

// Why the file cannot be inserted, in read()'s words; none when it can. What
// offers a file for insertion asks this before it keeps a copy of it.
std::optional<QString> refusal(const QString& path);

} // namespace InsertedPicture
