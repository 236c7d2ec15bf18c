#pragma once

#include "library/ContentCategory.h"
#include "library/ContentType.h"
#include "library/ThumbnailItem.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// The pure pieces of the thumbnail grid: how cells are collected, named,
// sorted and keyed. No state, no disk or network; callable on any thread.
namespace ThumbnailKeys {

// "Layouts_Cards/Birthday".
QString categoryKey(ContentType type, const QString& categoryPath);
// (file, path of the category that directly holds it), depth first, a
// category's own files before those of its subcategories.
QList<QPair<ContentFile, QString>> collectItems(const ContentCategory& category, const QString& relativePath);
// File name without its last extension.
QString designID(const QString& fileName);
// Thumbs.db anywhere in the name, or a name beginning with ".".
bool isSystemLitter(const QString& fileName);
// Stable sort by name in Unicode scalar order after canonical composition.
void sortThumbnails(QList<ThumbnailItem>& items);
// The name with every ".qmrf" replaced by ".jpg".
QString thumbnailName(const QString& fileName);
// relativeCategoryPath + "/" + thumbnail name.
QString loadedPathKey(const ThumbnailItem& item);
// Content type folder + "/" + loaded-path key: the key of the caches, the
// server path and the disk-cache file under "Thumbnails".
QString thumbnailKey(ContentType type, const ThumbnailItem& item);
// The disk-cache file of `thumbnailKey` inside `libraryFolder`, none when
// the key would lead outside the folder.
std::optional<QString> diskCacheFile(const QString& libraryFolder, const QString& thumbnailKey);

} // namespace ThumbnailKeys
