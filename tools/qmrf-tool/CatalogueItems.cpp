/*
 * Prepares the library and looks up one catalogue file by category path and name, returning either
 * the item or a message to print. The steps build on each other: folder, required files, content
 * tree, then the search.
 */
#include "CatalogueItems.h"

#include "browsers/CategorySearch.h"
#include "library/BackupService.h"
#include "library/ContentTreeService.h"
#include "library/FutureSupport.h"
#include "library/LibraryError.h"
#include "library/LibraryServices.h"
#include "library/ThumbnailKeys.h"

std::variant<ThumbnailItem, QString> CatalogueItems::find(LibraryServices& library, ContentType type,
                                                          const QString& typeName, const QString& categoryPath,
                                                          const QString& name)
{
    try {
        BackupService& backup = library.backup();
        backup.createBackupFolderIfNeeded();
        if (!backup.checkRequiredFiles())
            awaitFuture(backup.downloadRequiredFiles());
        awaitFuture(library.contentTree().loadContentTree(type));
    } catch (...) {
        // An exception from any of the steps above becomes the returned message, so callers handle
        // one kind of failure.
        return describeException(std::current_exception());
    }
    const auto& tree = library.contentTree().tree(type);
    // A tree that is not there gives the same message as an unknown path.
    const ContentCategory* category = tree ? CategorySearch::findCategoryByPath(*tree, categoryPath) : nullptr;
    if (!category)
        return QStringLiteral("no category with the path %1 in %2").arg(categoryPath, typeName);
    for (auto& [file, relativePath] : ThumbnailKeys::collectItems(*category, category->path)) {
        // The first match wins when subcategories hold files of the same name.
        if (file.name == name)
            return ThumbnailItem{file, relativePath, {}, false, false};
    }
    return QStringLiteral("no file named %1 in the category %2").arg(name, categoryPath);
}
