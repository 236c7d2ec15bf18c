#include "browsers/GraphicsPickerLibrary.h"

namespace GraphicsPickerLibrary {

QList<ContentCategory> filterLibraryCategories(const QList<ContentCategory>& tree)
{
    QList<ContentCategory> kept;
    if (tree.isEmpty())
        return kept;
    for (const ContentCategory& child : tree.first().children) {
        if (child.name.startsWith(QLatin1Char('_')) || child.name == QLatin1String(basicShapesName))
            continue;
        kept.append(child);
    }
    return kept;
}

bool categoryMatches(const ContentCategory& category, const QString& query)
{
    if (category.name.toLower().contains(query))
        return true;
    for (const ContentFile& file : category.contentFiles) {
        if (file.name.toLower().contains(query))
            return true;
    }
    for (const ContentCategory& child : category.children) {
        if (categoryMatches(child, query))
            return true;
    }
    return false;
}

QList<ContentCategory> searchLibrary(const QList<ContentCategory>& categories, const QString& query)
{
    QList<ContentCategory> kept;
    for (const ContentCategory& category : categories) {
        // categoryMatches tests the name first, so it covers the name test too.
        if (!categoryMatches(category, query))
            continue;
        ContentCategory copy = category;
        copy.children = searchLibrary(category.children, query);
        kept.append(std::move(copy));
    }
    return kept;
}

QList<ContentCategory> filteredLibrary(const QList<ContentCategory>& library, const QString& searchText)
{
    if (searchText.isEmpty())
        return library;
    return searchLibrary(library, searchText.toLower());
}

bool thumbnailMatchesSearch(const ThumbnailItem& item, const QString& searchText)
{
    if (searchText.isEmpty())
        return true;
    return item.contentFile.name.contains(searchText, Qt::CaseInsensitive)
           || item.relativeCategoryPath.contains(searchText, Qt::CaseInsensitive);
}

std::optional<QString> findCategoryPath(const ContentCategory& category, const QString& pathSoFar,
                                        const ContentFile& file)
{
    for (const ContentFile& own : category.contentFiles) {
        if (own.id == file.id)
            return pathSoFar;
    }
    for (const ContentCategory& child : category.children) {
        const QString childPath = pathSoFar.isEmpty() ? child.name : pathSoFar + QLatin1Char('/') + child.name;
        if (std::optional<QString> found = findCategoryPath(child, childPath, file))
            return found;
    }
    return std::nullopt;
}

} // namespace GraphicsPickerLibrary
