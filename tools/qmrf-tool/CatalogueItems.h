#pragma once

// What the commands that act on one catalogue item share: the item found as
// a grid of its category lists it, after the library is ready.

#include "library/ContentType.h"
#include "library/ThumbnailItem.h"

#include <QString>

#include <variant>

class LibraryServices;

namespace CatalogueItems {

// Makes the library folder, fetches the required files when missing, loads
// the tree of `type` and finds `name` among the files its category at
// `categoryPath` shows (its own and its subcategories'). The message on
// failure. `typeName` is the catalogue as the user wrote it.
std::variant<ThumbnailItem, QString> find(LibraryServices& library, ContentType type, const QString& typeName,
                                          const QString& categoryPath, const QString& name);

} // namespace CatalogueItems
