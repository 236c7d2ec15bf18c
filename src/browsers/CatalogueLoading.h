#pragma once

#include "library/ContentCategory.h"
#include "library/ContentType.h"

#include <QList>
#include <QString>

#include <functional>

class BackupService;
class ContentTreeService;
class QObject;

// How a browser or picker loads its catalogue's tree: only once the library
// holds its required files, on the content tree's own threads, the answer
// handed back on the view's thread while the view lives.
namespace CatalogueLoading {

// The required files are present and there is a tree to load from.
bool canLoad(const BackupService* backup, const ContentTreeService* trees);

// The loading face is due: the view's own load runs, or the required files
// are being downloaded.
bool isBusy(bool loading, const BackupService* backup);

// Loads `type`'s tree, then calls `loaded` with it (empty when the service
// keeps none) or `failed` with the reason, on `context`'s thread; neither
// once `context` is gone.
void load(ContentTreeService& trees, ContentType type, QObject* context,
          std::function<void(const QList<ContentCategory>& tree)> loaded,
          std::function<void(const QString& reason)> failed);

} // namespace CatalogueLoading
