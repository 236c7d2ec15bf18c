/*
 * Keeps the sorted cells of one category and tracks which of them hold an image. A publish
 * replaces the list, batch updates then fill cells by position, and the resident range decides
 * which images stay in memory. Replacing or clearing the list raises the generation and forgets
 * the range, since positions in the old list mean nothing in the new one. State is changed before
 * the matching signal goes out, so a slot that reads the model sees the new values.
 */
#include "library/ThumbnailListModel.h"

#include "library/ThumbnailKeys.h"

#include <QHash>

#include <algorithm>

ThumbnailListModel::BatchItemUpdate ThumbnailListModel::BatchItemUpdate::success(qint64 index, const QUuid& id,
                                                                                 const QImage& image,
                                                                                 const QString& loadedPathKey,
                                                                                 const QString& thumbnailKey)
{
    return {index, id, image, false, false, loadedPathKey, thumbnailKey};
}

ThumbnailListModel::BatchItemUpdate ThumbnailListModel::BatchItemUpdate::failure(qint64 index, const QUuid& id)
{
    // The null image leaves whatever picture the cell has; only the flags change, and no loaded
    // key is recorded.
    return {index, id, QImage(), false, true, std::nullopt, std::nullopt};
}

ThumbnailListModel::ThumbnailListModel(QObject* parent)
    : QObject(parent)
{
}

void ThumbnailListModel::clear()
{
    allThumbnails_.clear();
    loadedPaths_.clear();
    currentCategoryPathKey_.reset();
    resident_.reset();
    ++generation_;
    emit thumbnailsReset();
}

void ThumbnailListModel::publish(const QString& key, QList<ThumbnailItem> cells)
{
    // Gathered by file id before the old list is replaced, because sorting or newly joined files
    // can move a cell to another position.
    QHash<QUuid, QImage> shown;
    if (currentCategoryPathKey_ == key) {
        for (const ThumbnailItem& item : std::as_const(allThumbnails_)) {
            if (item.hasImage() && !item.isLoading && !item.hasFailedLoading)
                shown.insert(item.contentFile.id, item.image);
        }
    }
    currentCategoryPathKey_ = key;
    // Keys are put back below only for cells that inherit an image.
    loadedPaths_.clear();
    resident_.reset();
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
        // The position alone proves nothing: after a publish the same index may hold another file,
        // so the id must match too.
        if (item.contentFile.id != update.itemID)
            continue;
        if (!update.image.isNull() && !isResident(update.originalIndex)) {
            // Far from every viewport: the caches keep it, the list does not.
            item.image = QImage();
            // Loading without failure or image is the state setResidentRange looks for, so the
            // cell is asked for again when it comes near.
            item.isLoading = true;
            item.hasFailedLoading = false;
            emit thumbnailChanged(int(update.originalIndex));
            continue;
        }
        if (!update.image.isNull())
            item.image = update.image;
        item.isLoading = update.isLoading;
        item.hasFailedLoading = update.hasFailedLoading;
        // A failed update carries no image, so its cell never counts as loaded through this path.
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

bool ThumbnailListModel::isResident(qsizetype index) const
{
    return !resident_ || (index >= resident_->first && index < resident_->second);
}

void ThumbnailListModel::clearResidentRange()
{
    resident_.reset();
}

QList<int> ThumbnailListModel::setResidentRange(int first, int end)
{
    const int count = int(allThumbnails_.size());
    // first is clamped before end because it is the lower bound for end. With 10 cells, (8, 3)
    // becomes the empty range [8, 8) and (12, 20) becomes [10, 10).
    first = std::clamp(first, 0, count);
    end = std::clamp(end, first, count);
    // Only the old range holds images to drop (all cells the first time).
    const std::pair<int, int> old = resident_.value_or(std::pair{0, count});
    // Set before the loop, since isResident reads it. Going from [0, 50) to [40, 90) drops the
    // images of cells 0 to 39 and keeps those of 40 to 49.
    resident_ = std::pair{first, end};
    for (int i = std::min(old.first, count); i < std::min(old.second, count); ++i) {
        ThumbnailItem& item = allThumbnails_[i];
        if (isResident(i) || !item.hasImage())
            continue;
        item.image = QImage();
        item.isLoading = true;
        loadedPaths_.remove(ThumbnailKeys::loadedPathKey(item));
        emit thumbnailChanged(i);
    }
    QList<int> wanted;
    for (int i = first; i < end; ++i) {
        const ThumbnailItem& item = allThumbnails_[i];
        // Failed cells are left out, so moving the range does not retry them.
        if (!item.hasImage() && item.isLoading && !item.hasFailedLoading)
            wanted.append(i);
    }
    return wanted;
}

#include "moc_ThumbnailListModel.cpp"
