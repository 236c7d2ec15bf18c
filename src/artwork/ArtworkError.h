#pragma once

#include <QString>

// Why a piece of PDF artwork could not be drawn.
enum class ArtworkError {
    fileMissing,  // no file at the path (not in the library yet)
    invalidPdf,   // not readable as a PDF, or it has no first page
    renderFailed, // no raster could be made at the size asked for
};

// The texts a graphic (or frame) artwork shows in place of the artwork.
QString graphicArtworkMessage(ArtworkError error);
// The texts a shape shows in place of the artwork.
QString shapeArtworkMessage(ArtworkError error);
