#pragma once

#include <QCache>
#include <QImage>
#include <QString>

#include <mutex>
#include <optional>

// Rendered artwork kept in memory, bounded by a byte budget; the least
// recently used images go first. Safe to use from any thread: the page
// renderer and the canvas's workers share one.
class ArtworkCache {
public:
    static constexpr qsizetype defaultBudgetBytes = 128 * 1024 * 1024;

    explicit ArtworkCache(qsizetype budgetBytes = defaultBudgetBytes);
    ArtworkCache(const ArtworkCache&) = delete;
    ArtworkCache& operator=(const ArtworkCache&) = delete;

    std::optional<QImage> find(const QString& key) const;
    // An image larger than the whole budget is not kept.
    void insert(const QString& key, const QImage& image);
    void clear();

    void setBudget(qsizetype bytes);
    qsizetype budget() const;
    qsizetype bytesUsed() const;
    qsizetype count() const;

private:
    mutable std::mutex mutex_;
    // QCache counts in kilobytes so that a budget of several gigabytes fits its qsizetype cost
    // without a kilobyte-sized image rounding to nothing.
    mutable QCache<QString, QImage> images_;
};
