#include "platform/ProcessMemory.h"

#include <QThreadPool>

#include <mutex>

#if defined(QUILLORY_JEMALLOC)
#include <jemalloc/jemalloc.h>

#include <string>
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

namespace ProcessMemory {

namespace {

#if defined(__GLIBC__) && !defined(QUILLORY_JEMALLOC)
// Above the network layer's read buffers, which come and go by the hundred
// during a download: mapped on their own, each would cost fresh pages.
constexpr int largeBlockBytes = 512 * 1024;
// The heaps' free tops above this go back to the system as they are freed.
constexpr int trimBytes = 2 * largeBlockBytes;
#endif

#if defined(QUILLORY_JEMALLOC)
// The time unused pages wait before they go back, in every arena there is
// and every one made later; -1 keeps them.
void setDecay(ssize_t value)
{
    mallctl("arenas.dirty_decay_ms", nullptr, nullptr, &value, sizeof value);
    unsigned arenas = 0;
    size_t size = sizeof arenas;
    if (mallctl("arenas.narenas", &arenas, &size, nullptr, 0) != 0)
        return;
    for (unsigned i = 0; i < arenas; ++i) {
        // Fails for an arena not made yet, which will take the default above.
        const std::string name = "arena." + std::to_string(i) + ".dirty_decay_ms";
        mallctl(name.c_str(), nullptr, nullptr, &value, sizeof value);
    }
}
#endif

constexpr int idleWorkerMs = 1000;

struct Keepers {
    std::mutex mutex;
    int count = 0;
};

Keepers& keepers()
{
    static Keepers k;
    return k;
}

} // namespace

void returnLargeBlocksToTheSystem()
{
#if defined(__GLIBC__) && !defined(QUILLORY_JEMALLOC)
    static std::once_flag once;
    std::call_once(once, [] {
        // Setting either fixes both.
        mallopt(M_MMAP_THRESHOLD, largeBlockBytes);
        mallopt(M_TRIM_THRESHOLD, trimBytes);
    });
#endif
}

void letIdleWorkersEndSoon(QThreadPool& pool)
{
    pool.setExpiryTimeout(idleWorkerMs);
}

std::int64_t bytesInUse()
{
#if defined(QUILLORY_JEMALLOC)
    // The statistics are a snapshot, taken again by advancing the epoch.
    uint64_t epoch = 1;
    size_t size = sizeof epoch;
    mallctl("epoch", &epoch, &size, &epoch, size);
    size_t allocated = 0;
    size = sizeof allocated;
    if (mallctl("stats.allocated", &allocated, &size, nullptr, 0) != 0)
        return -1;
    return std::int64_t(allocated);
#elif defined(__GLIBC__)
    const struct mallinfo2 held = mallinfo2();
    return std::int64_t(held.uordblks + held.hblkhd);
#else
    return -1;
#endif
}

KeepFreedMemory::KeepFreedMemory()
{
    returnLargeBlocksToTheSystem();
    Keepers& k = keepers();
    const std::lock_guard lock(k.mutex);
    if (k.count++ != 0)
        return;
#if defined(QUILLORY_JEMALLOC)
    setDecay(-1);
#elif defined(__GLIBC__)
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
}

KeepFreedMemory::~KeepFreedMemory()
{
    Keepers& k = keepers();
    {
        const std::lock_guard lock(k.mutex);
        if (--k.count > 0)
            return;
#if defined(QUILLORY_JEMALLOC)
        // As the process started with (see ProcessMemoryPolicy.cpp).
        ssize_t configured = 0;
        size_t size = sizeof configured;
        if (mallctl("opt.dirty_decay_ms", &configured, &size, nullptr, 0) == 0)
            setDecay(configured);
#elif defined(__GLIBC__)
        mallopt(M_TRIM_THRESHOLD, trimBytes);
#endif
    }
    returnFreedMemoryNow();
}

void returnFreedMemoryNow()
{
#if defined(QUILLORY_JEMALLOC)
    // Every arena's unused pages; each arena is locked only while its own
    // are given back.
    const std::string purgeAll = "arena." + std::to_string(MALLCTL_ARENAS_ALL) + ".purge";
    mallctl(purgeAll.c_str(), nullptr, nullptr, nullptr, 0);
#elif defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace ProcessMemory
