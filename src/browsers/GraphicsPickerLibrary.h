#pragma once

#include "library/ContentCategory.h"
#include "library/ThumbnailItem.h"

#include <QList>
#include <QString>

#include <optional>

// What the graphics picker's Library shows of the Graphics catalogue, as pure
// functions over catalogue values: the categories it offers, how a search
// text narrows them and the grid's cells, and where a file lies below a
// category. No state, no widgets; the shapes picker narrows its catalogue
// with the same `searchLibrary`.
namespace GraphicsPickerLibrary {

// The top-level category the shapes and frames pickers show instead.
inline constexpr const char* basicShapesName = "Basic Shapes";

// The children of the tree's root, in order, without those whose name begins
// with "_" and without "Basic Shapes"; only the top level is tested. Empty
// for an empty tree.
QList<ContentCategory> filterLibraryCategories(const QList<ContentCategory>& tree);

// True when every word of `query` (as CategorySearch compares them: case,
// accents and apostrophes aside) is in the category's name with the names
// above it, alone or with one of its own files' names, or one of its
// descendants matches the same way.
bool categoryMatches(const ContentCategory& category, const QString& query);

// The categories that match `query`, in order, each a copy whose children are
// narrowed the same way; a kept category keeps all its own files (the grid
// narrows its cells). A query without words keeps everything.
QList<ContentCategory> searchLibrary(const QList<ContentCategory>& categories, const QString& query);

// The list the sidebar shows: `library` itself for an empty search text, else `searchLibrary`.
QList<ContentCategory> filteredLibrary(const QList<ContentCategory>& library, const QString& searchText);

// Whether a grid cell stays for the search text: always for an empty text,
// else when its file name with its category path holds every word.
bool thumbnailMatchesSearch(const ThumbnailItem& item, const QString& searchText);

// The path of the category that holds `file` (matched by id), searching
// `category` depth first with `pathSoFar` as its own path; children add
// "/" + their name. None when the file lies nowhere below.
std::optional<QString> findCategoryPath(const ContentCategory& category, const QString& pathSoFar,
                                        const ContentFile& file);

} // namespace GraphicsPickerLibrary
