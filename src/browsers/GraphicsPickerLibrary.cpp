/*
 * Narrows a catalogue of nested categories to what a picker offers and finds where a file lies in
 * it. The category searches share one recursive test, which carries the names from the top down as
 * a growing chain of searchable text. Grid cells are held against the same words through their own
 * category path. The functions work on the values passed in, so no call depends on an earlier one.
 */
#include "browsers/GraphicsPickerLibrary.h"

#include "browsers/CategorySearch.h"

#include <algorithm>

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

namespace {

// An empty `words` gives true, since there is no word left to fail.
bool holdsEvery(const QString& text, const QStringList& words)
{
    return std::all_of(words.begin(), words.end(),
                       [&text](const QString& word) { return CategorySearch::holdsWord(text, word); });
}

// `above`: the names of the categories above, as compared.
bool matchesWords(const ContentCategory& category, const QStringList& words, const QString& above)
{
    // The line break keeps two names from running together: "Art" above "Work" does not read as
    // "artwork".
    const QString chain = above + QLatin1Char('\n') + CategorySearch::searchable(category.name);
    if (holdsEvery(chain, words))
        return true;
    // Files are tested one at a time, so "red" in one file's name and "fox" in another's do not
    // add up to a match.
    for (const ContentFile& file : category.contentFiles) {
        if (holdsEvery(chain + QLatin1Char('\n') + CategorySearch::searchable(file.name), words))
            return true;
    }
    return std::any_of(category.children.begin(), category.children.end(),
                       [&](const ContentCategory& child) { return matchesWords(child, words, chain); });
}

QList<ContentCategory> searchByWords(const QList<ContentCategory>& categories, const QStringList& words,
                                     const QString& above)
{
    QList<ContentCategory> kept;
    for (const ContentCategory& category : categories) {
        if (!matchesWords(category, words, above))
            continue;
        ContentCategory copy = category;
        // The children get the same chain that matchesWords built for them. For "animals", a child
        // "Cats" of "Animals" stays because the chain still holds its parent's name.
        copy.children = searchByWords(category.children, words,
                                      above + QLatin1Char('\n') + CategorySearch::searchable(category.name));
        kept.append(std::move(copy));
    }
    return kept;
}

} // namespace

bool categoryMatches(const ContentCategory& category, const QString& query)
{
    return matchesWords(category, CategorySearch::searchWords(query), QString());
}

QList<ContentCategory> searchLibrary(const QList<ContentCategory>& categories, const QString& query)
{
    const QStringList words = CategorySearch::searchWords(query);
    if (words.isEmpty())
        return categories;
    return searchByWords(categories, words, QString());
}

QList<ContentCategory> filteredLibrary(const QList<ContentCategory>& library, const QString& searchText)
{
    if (searchText.isEmpty())
        return library;
    return searchLibrary(library, searchText);
}

bool thumbnailMatchesSearch(const ThumbnailItem& item, const QString& searchText)
{
    if (searchText.isEmpty())
        return true;
    // Every word, in the file's name or the path of its category.
    return holdsEvery(CategorySearch::searchable(item.contentFile.name + QLatin1Char('\n') + item.relativeCategoryPath),
                      CategorySearch::searchWords(searchText));
}

std::optional<QString> findCategoryPath(const ContentCategory& category, const QString& pathSoFar,
                                        const ContentFile& file)
{
    // Own files come before the children, so of two categories holding the same id the one reached
    // first gives the path.
    for (const ContentFile& own : category.contentFiles) {
        if (own.id == file.id)
            return pathSoFar;
    }
    for (const ContentCategory& child : category.children) {
        // "Animals" and its child "Cats" give "Animals/Cats"; an empty path takes the child's name
        // alone, without a leading slash.
        const QString childPath = pathSoFar.isEmpty() ? child.name : pathSoFar + QLatin1Char('/') + child.name;
        if (std::optional<QString> found = findCategoryPath(child, childPath, file))
            return found;
    }
    return std::nullopt;
}

} // namespace GraphicsPickerLibrary
