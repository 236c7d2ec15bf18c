#include "library/RecycledBuffers.h"

#include <utility>

RecycledBuffers& RecycledBuffers::shared()
{
    static RecycledBuffers buffers;
    return buffers;
}

QByteArray RecycledBuffers::take(qsizetype size)
{
    {
        std::lock_guard lock(mutex_);
        // The latest given back first: its pages are the likeliest to be
        // still in the processor's caches.
        for (qsizetype i = kept_.size() - 1; i >= 0; --i) {
            const qsizetype capacity = kept_[i].capacity();
            if (capacity < size || capacity > 2 * size + 64)
                continue;
            QByteArray bytes = std::move(kept_[i]);
            kept_.removeAt(i);
            keptBytes_ -= capacity;
            return bytes;
        }
    }
    QByteArray bytes;
    bytes.reserve(size);
    return bytes;
}

void RecycledBuffers::give(QByteArray&& bytes)
{
    QByteArray taken = std::move(bytes);
    // Shared bytes are still someone's; raw data is not ours to write.
    if (!taken.isDetached() || taken.capacity() == 0 || taken.data_ptr().freeSpaceAtBegin() != 0)
        return;
    taken.resize(0); // keeps the capacity
    std::lock_guard lock(mutex_);
    if (keptBytes_ + taken.capacity() > maximumKeptBytes)
        return;
    keptBytes_ += taken.capacity();
    kept_.append(std::move(taken));
}

void RecycledBuffers::clear()
{
    QList<QByteArray> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(kept_);
        keptBytes_ = 0;
    }
}

qsizetype RecycledBuffers::keptBytes() const
{
    std::lock_guard lock(mutex_);
    return keptBytes_;
}

qsizetype RecycledBuffers::keptBuffers() const
{
    std::lock_guard lock(mutex_);
    return kept_.size();
}
