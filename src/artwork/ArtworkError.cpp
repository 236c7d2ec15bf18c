/*
 * Two switches turn a failure into its text, without a default so that a compiler can warn of an
 * enumerator left out.
 */
#include "artwork/ArtworkError.h"

QString graphicArtworkMessage(ArtworkError error)
{
    switch (error) {
    case ArtworkError::fileMissing: return QStringLiteral("Downloading PDF...");
    case ArtworkError::invalidPdf: return QStringLiteral("Invalid PDF");
    case ArtworkError::renderFailed: return QStringLiteral("Error creating image buffer");
    }
    // Reached only by a value outside the enumerators; gives a null string.
    return {};
}

QString shapeArtworkMessage(ArtworkError error)
{
    switch (error) {
    case ArtworkError::fileMissing: return QStringLiteral("Shape not found. Downloading...");
    case ArtworkError::invalidPdf: return QStringLiteral("Failed to load PDF");
    case ArtworkError::renderFailed: return QStringLiteral("Failed to render PDF");
    }
    return {};
}
