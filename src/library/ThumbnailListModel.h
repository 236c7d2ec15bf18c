#pragma once

#include "library/ThumbnailItem.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>
#include <utility>

// The cells of the category shown last, as a browser or picker reads them,
// and the loaded-path keys of the cells whose image has been applied.
//
// Main thread only. Observers are told of a whole new list once
// (`thumbnailsReset`) and of each changed cell (`thumbnailChanged`).
class ThumbnailListModel : public QObject {
    Q_OBJECT

public:
    // One change to one cell of the list.
    struct BatchItemUpdate {
        qint64 originalIndex = 0;
        QUuid itemID;
        QImage image;                 // null leaves the cell's image as it is
        bool isLoading = false;
        bool hasFailedLoading = false;
        std::optional<QString> loadedPathKeyToInsert;
        std::optional<QString> cachePathForImage;

        static BatchItemUpdate success(qint64 index, const QUuid& id, const QImage& image, const QString& loadedPathKey,
                                       const QString& thumbnailKey);
        static BatchItemUpdate failure(qint64 index, const QUuid& id);
    };

    explicit ThumbnailListModel(QObject* parent = nullptr);

    const QList<ThumbnailItem>& allThumbnails() const { return allThumbnails_; }
    const QSet<QString>& loadedPaths() const { return loadedPaths_; }
    const std::optional<QString>& currentCategoryPathKey() const { return currentCategoryPathKey_; }
    // Counts list replacements: work begun for an older list stops at its next step.
    quint64 generation() const { return generation_; }

    // Replaces the list by `cells`, sorted by name, for the category `key`.
    // Showing the category shown last again keeps the images already applied
    // to the same files; every other cell loads afresh.
    void publish(const QString& key, QList<ThumbnailItem> cells);
    // Empties the list: no category, no cells; work for the old list stops.
    void clear();
    // Applies updates whose cell is still at its position with the same file.
    void applyBatchUpdates(const QList<BatchItemUpdate>& updates);
    // Shows the cell at `index` as loading, without image or failure; false
    // when there is no such cell.
    bool markReloading(int index);

    // The cells near a grid's viewport, [first, end): images of cells outside
    // it are dropped (the cell shows as loading again, its loaded key
    // forgotten) and images arriving for them are not kept, so a long list
    // holds decoded images only where it is looked at. Returns the cells
    // inside that lack their image and were loaded before or are due, for a
    // run that takes them back from the caches. No range (the default, and
    // after every publish) keeps every image.
    QList<int> setResidentRange(int first, int end);
    void clearResidentRange();
    bool isResident(qsizetype index) const;

signals:
    // The whole list was replaced.
    void thumbnailsReset();
    // The cell at `index` changed (image or flags).
    void thumbnailChanged(int index);

private:
    QList<ThumbnailItem> allThumbnails_;
    QSet<QString> loadedPaths_;
    std::optional<QString> currentCategoryPathKey_;
    quint64 generation_ = 0;
    std::optional<std::pair<int, int>> resident_;
};
