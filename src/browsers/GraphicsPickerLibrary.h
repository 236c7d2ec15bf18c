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

// True when the category's lower-case name or one of its own files' lower-case
// names holds `query`, or one of its descendants matches the same way.
// `query` is used as given (the caller lowers it).
bool categoryMatches(const ContentCategory& category, const QString& query);

// The categories that match `query`, in order, each a copy whose children are
// narrowed the same way; a kept category keeps all its own files. `query`
// arrives in lower case and is used untrimmed.
QList<ContentCategory> searchLibrary(const QList<ContentCategory>& categories, const QString& query);

// The list the sidebar shows: `library` itself for an empty search text (a
// text of blanks is not empty), else `searchLibrary` with the text lowered.
QList<ContentCategory> filteredLibrary(const QList<ContentCategory>& library, const QString& searchText);

// Whether a grid cell stays for the search text: always for an empty text,
// else when its file name or its category path holds the text, ignoring case.
bool thumbnailMatchesSearch(const ThumbnailItem& item, const QString& searchText);

// The path of the category that holds `file` (matched by id), searching
// `category` depth first with `pathSoFar` as its own path; children add
// "/" + their name. None when the file lies nowhere below.
std::optional<QString> findCategoryPath(const ContentCategory& category, const QString& pathSoFar,
                                        const ContentFile& file);

} // namespace GraphicsPickerLibrary
