#include "library/ThumbnailListModel.h"

#include "library/ThumbnailKeys.h"

#include <QHash>

ThumbnailListModel::BatchItemUpdate ThumbnailListModel::BatchItemUpdate::success(qint64 index, const QUuid& id,
                                                                                 const QImage& image,
                                                                                 const QString& loadedPathKey,
                                                                                 const QString& thumbnailKey)
{
    return {index, id, image, false, false, loadedPathKey, thumbnailKey};
}

ThumbnailListModel::BatchItemUpdate ThumbnailListModel::BatchItemUpdate::failure(qint64 index, const QUuid& id)
{
    return {index, id, QImage(), false, true, std::nullopt, std::nullopt};
}

ThumbnailListModel::ThumbnailListModel(QObject* parent)
    : QObject(parent)
{
}

QList<ThumbnailItem> ThumbnailListModel::filteredThumbnails() const
{
    QList<ThumbnailItem> kept;
    for (const ThumbnailItem& item : allThumbnails_) {
        if (!item.hasFailedLoading)
            kept.append(item);
    }
    return kept;
}

void ThumbnailListModel::publish(const QString& key, QList<ThumbnailItem> cells)
{
    QHash<QUuid, QImage> shown;
    if (currentCategoryPathKey_ == key) {
        for (const ThumbnailItem& item : std::as_const(allThumbnails_)) {
            if (item.hasImage() && !item.isLoading && !item.hasFailedLoading)
                shown.insert(item.contentFile.id, item.image);
        }
    }
    currentCategoryPathKey_ = key;
    loadedPaths_.clear();
    ++generation_;

    ThumbnailKeys::sortThumbnails(cells);
    for (ThumbnailItem& cell : cells) {
        auto it = shown.constFind(cell.contentFile.id);
        if (it == shown.constEnd())
            continue;
        cell.image = *it;
        cell.isLoading = false;
        cell.hasFailedLoading = false;
        loadedPaths_.insert(ThumbnailKeys::loadedPathKey(cell));
    }
    allThumbnails_ = std::move(cells);
    emit thumbnailsReset();
}

void ThumbnailListModel::applyBatchUpdates(const QList<BatchItemUpdate>& updates)
{
    for (const BatchItemUpdate& update : updates) {
        if (update.originalIndex < 0 || update.originalIndex >= allThumbnails_.size())
            continue;
        ThumbnailItem& item = allThumbnails_[update.originalIndex];
        if (item.contentFile.id != update.itemID)
            continue;
        if (!update.image.isNull())
            item.image = update.image;
        item.isLoading = update.isLoading;
        item.hasFailedLoading = update.hasFailedLoading;
        if (update.loadedPathKeyToInsert && !update.image.isNull())
            loadedPaths_.insert(*update.loadedPathKeyToInsert);
        emit thumbnailChanged(int(update.originalIndex));
    }
}

bool ThumbnailListModel::markReloading(int index)
{
    if (index < 0 || index >= allThumbnails_.size())
        return false;
    ThumbnailItem& item = allThumbnails_[index];
    item.isLoading = true;
    item.hasFailedLoading = false;
    item.image = QImage();
    loadedPaths_.remove(ThumbnailKeys::loadedPathKey(item));
    emit thumbnailChanged(index);
    return true;
}
