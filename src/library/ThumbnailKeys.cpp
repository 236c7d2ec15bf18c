/*
 * Flattens a category tree into a list of files and derives the strings by which thumbnails are
 * sorted and looked up. The keys are layered: thumbnailName supplies the file name, loadedPathKey
 * puts the category path before it, and thumbnailKey puts the content type before that.
 * diskCacheFile then resolves such a key below the library folder.
 */
#include "library/ThumbnailKeys.h"

#include "library/LibraryPath.h"

#include <algorithm>
#include <functional>

namespace ThumbnailKeys {

QString categoryKey(ContentType type, const QString& categoryPath)
{
    return contentTypeRawValue(type) + QLatin1Char('_') + categoryPath;
}

QList<QPair<ContentFile, QString>> collectItems(const ContentCategory& category, const QString& relativePath)
{
    QList<QPair<ContentFile, QString>> pairs;
    // A std::function rather than auto, because the lambda has to call itself by name. The root's
    // files take the caller's relativePath, while deeper files take their own category's path.
    std::function<void(const ContentCategory&, const QString&)> collect = [&](const ContentCategory& c,
                                                                             const QString& path) {
        for (const ContentFile& file : c.contentFiles)
            pairs.append({file, path});
        for (const ContentCategory& child : c.children)
            collect(child, child.path);
    };
    collect(category, relativePath);
    return pairs;
}

QString designID(const QString& fileName)
{
    // "a.b.qmrf" gives "a.b", and ".qmrf" gives an empty string.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? fileName : fileName.left(dot);
}

bool isSystemLitter(const QString& fileName)
{
    const QString lower = fileName.toLower();
    return lower.contains(QLatin1String("thumbs.db")) || lower.startsWith(QLatin1Char('.'));
}

void sortThumbnails(QList<ThumbnailItem>& items)
{
    QList<QPair<QList<uint>, ThumbnailItem>> keyed;
    keyed.reserve(items.size());
    // The sort key is computed once per item, not on each comparison; the items are moved out and
    // put back below.
    for (ThumbnailItem& item : items)
        keyed.append({item.contentFile.name.normalized(QString::NormalizationForm_C).toUcs4(), std::move(item)});
    // Code points order differently from UTF-16 units: U+1F600 sorts after U+FF01 here, though its
    // first surrogate, D83D, is the smaller unit.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return std::lexicographical_compare(a.first.cbegin(), a.first.cend(), b.first.cbegin(), b.first.cend());
    });
    items.clear();
    for (auto& entry : keyed)
        items.append(std::move(entry.second));
}

QString thumbnailName(const QString& fileName)
{
    QString name = fileName;
    // The match is case-sensitive, so "Card.QMRF" keeps its name.
    return name.replace(QLatin1String(".qmrf"), QLatin1String(".jpg"));
}

QString loadedPathKey(const ThumbnailItem& item)
{
    return item.relativeCategoryPath + QLatin1Char('/') + thumbnailName(item.contentFile.name);
}

QString thumbnailKey(ContentType type, const ThumbnailItem& item)
{
    return contentTypeRawValue(type) + QLatin1Char('/') + loadedPathKey(item);
}

std::optional<QString> diskCacheFile(const QString& libraryFolder, const QString& thumbnailKey)
{
    return LibraryPath::resolve(libraryFolder, QStringList{QStringLiteral("Thumbnails"), thumbnailKey});
}

} // namespace ThumbnailKeys
