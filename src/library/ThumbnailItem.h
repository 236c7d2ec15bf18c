#pragma once

#include "library/ContentFile.h"

#include <QImage>
#include <QMetaType>
#include <QString>

// One cell of a thumbnail grid: a catalogue file with its loading state.
// Identity is the file's `id`: an item whose image arrived or whose flags
// changed still equals the item it replaces, so observers that must notice
// such changes compare the fields themselves.
struct ThumbnailItem {
    ContentFile contentFile;
    QString relativeCategoryPath;  // path of the category that directly holds the file
    QImage image;                  // null until loaded
    bool isLoading = false;
    bool hasFailedLoading = false; // the last attempt gave no image

    bool hasImage() const { return !image.isNull(); }
    // Nothing to show: the thumbnail could not be obtained (the grids say so
    // and offer to try again).
    bool showsFailure() const { return hasFailedLoading && !isLoading && !hasImage(); }
    bool operator==(const ThumbnailItem& other) const { return contentFile.id == other.contentFile.id; }
};

inline size_t qHash(const ThumbnailItem& item, size_t seed = 0) noexcept
{
    return qHash(item.contentFile.id, seed);
}

Q_DECLARE_METATYPE(ThumbnailItem)
