/*
 * Decides when a catalogue's tree may be loaded, runs the load through the content tree service
 * and hands the outcome to one of two callbacks.
 */
#include "browsers/CatalogueLoading.h"

#include "library/BackupService.h"
#include "library/ContentTreeService.h"
#include "library/FutureSupport.h"
#include "library/LibraryError.h"

bool CatalogueLoading::canLoad(const BackupService* backup, const ContentTreeService* trees)
{
    return backup && backup->requiredFilesDownloaded() && trees;
}

bool CatalogueLoading::isBusy(bool loading, const BackupService* backup)
{
    // Without a backup service only the view's own load counts.
    return loading || (backup && backup->isDownloadingRequiredFiles());
}

void CatalogueLoading::load(ContentTreeService& trees, ContentType type, QObject* context,
                            std::function<void(const QList<ContentCategory>& tree)> loaded,
                            std::function<void(const QString& reason)> failed)
{
    whenFinished(trees.loadContentTree(type), context,
                 [&trees, type, loaded = std::move(loaded), failed = std::move(failed)](QFuture<void> future) {
                     // The future has already finished, so waitForFinished does not block; it is
                     // called because it rethrows an exception stored in the future, which then
                     // reaches failed as text.
                     try {
                         future.waitForFinished();
                     } catch (...) {
                         failed(describeException(std::current_exception()));
                         return;
                     }
                     const auto& tree = trees.tree(type);
                     loaded(tree ? *tree : QList<ContentCategory>{});
                 });
}
