#pragma once

#include "library/ThumbnailManager.h"

#include <QByteArray>
#include <QImage>

class LibraryServices;

// Thumbnails as the catalogues send them: image files, or PDF data whose
// first page is the picture.
namespace ThumbnailDecoding {

// The longest edge a PDF thumbnail is drawn at: the largest cell, 480 pixels.
inline constexpr int pdfThumbnailEdge = 480;

// The bytes as an image, or the first page of a PDF; null when they are
// neither. Any thread.
QImage decode(const QByteArray& bytes);

// The library's wiring of a grid's own manager, decoding with decode().
ThumbnailManager::Environment environment(LibraryServices& library);

} // namespace ThumbnailDecoding
