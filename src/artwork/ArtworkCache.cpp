/*
 * Keeps images in a QCache with costs in KiB; each method takes the one mutex, since even a lookup
 * reorders the entries.
 */
#include "artwork/ArtworkCache.h"

namespace {

// Rounds up, so 1025 bytes cost 2, and a null image still costs 1.
qsizetype costOf(const QImage& image) { return qMax<qsizetype>(1, (image.sizeInBytes() + 1023) / 1024); }

} // namespace

ArtworkCache::ArtworkCache(qsizetype budgetBytes) : images_(qMax<qsizetype>(0, budgetBytes / 1024)) {}

std::optional<QImage> ArtworkCache::find(const QString& key) const
{
    std::lock_guard lock(mutex_);
    // The copy returned shares its pixels, so it stays valid after the entry is evicted.
    if (const QImage* image = images_.object(key))
        return *image;
    return std::nullopt;
}

void ArtworkCache::insert(const QString& key, const QImage& image)
{
    std::lock_guard lock(mutex_);
    const qsizetype cost = costOf(image);
    // A refused image also drops the key's older entry, so find() can't return an outdated
    // picture.
    if (cost > images_.maxCost()) {
        images_.remove(key);
        return;
    }
    images_.insert(key, new QImage(image), cost);
}

void ArtworkCache::clear()
{
    std::lock_guard lock(mutex_);
    images_.clear();
}

void ArtworkCache::setBudget(qsizetype bytes)
{
    std::lock_guard lock(mutex_);
    images_.setMaxCost(qMax<qsizetype>(0, bytes / 1024));
}

qsizetype ArtworkCache::budget() const
{
    std::lock_guard lock(mutex_);
    return images_.maxCost() * 1024;
}

qsizetype ArtworkCache::bytesUsed() const
{
    std::lock_guard lock(mutex_);
    return images_.totalCost() * 1024;
}

qsizetype ArtworkCache::count() const
{
    std::lock_guard lock(mutex_);
    return images_.count();
}
