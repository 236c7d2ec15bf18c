#include "platform/ProcessMemory.h"

#include <QThreadPool>

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// jemalloc's control interface where the program links it (see
// ProcessMemoryPolicy.cpp), null where it allocates through the C library.
extern "C" int quillory_allocator_control(const char* name, void* oldValue, std::size_t* oldSize, void* newValue,
                                          std::size_t newSize) __attribute__((weak));

namespace ProcessMemory {

namespace {

bool underJemalloc()
{
    return quillory_allocator_control != nullptr;
}

int control(const char* name, void* oldValue, std::size_t* oldSize, void* newValue, std::size_t newSize)
{
    return quillory_allocator_control(name, oldValue, oldSize, newValue, newSize);
}

// One of the allocator's values, read by its name; none when it has no such.
template <typename T>
std::optional<T> readValue(const std::string& name)
{
    T value{};
    std::size_t size = sizeof value;
    if (control(name.c_str(), &value, &size, nullptr, 0) != 0)
        return std::nullopt;
    return value;
}

// jemalloc's index for all arenas at once (MALLCTL_ARENAS_ALL).
constexpr unsigned allArenas = 4096;

#if defined(__GLIBC__)
// Above the network layer's read buffers, which come and go by the hundred
// during a download: mapped on their own, each would cost fresh pages.
constexpr int largeBlockBytes = 512 * 1024;
// The heaps' free tops above this go back to the system as they are freed.
constexpr int trimBytes = 2 * largeBlockBytes;
#endif

// The time unused pages wait before they go back, in every arena there is
// and every one made later; -1 keeps them.
void setDecay(ssize_t value)
{
    control("arenas.dirty_decay_ms", nullptr, nullptr, &value, sizeof value);
    const std::optional<unsigned> arenas = readValue<unsigned>("arenas.narenas");
    if (!arenas)
        return;
    for (unsigned i = 0; i < *arenas; ++i) {
        // Fails for an arena not made yet, which will take the default above.
        const std::string name = "arena." + std::to_string(i) + ".dirty_decay_ms";
        control(name.c_str(), nullptr, nullptr, &value, sizeof value);
    }
}

// The allocator's statistics are a snapshot, taken again by advancing its
// epoch.
void refreshStatistics()
{
    uint64_t epoch = 1;
    size_t size = sizeof epoch;
    control("epoch", &epoch, &size, &epoch, size);
}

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
    if (underJemalloc())
        return;
#if defined(__GLIBC__)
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
    if (underJemalloc()) {
        refreshStatistics();
        const std::optional<size_t> allocated = readValue<size_t>("stats.allocated");
        return allocated ? std::int64_t(*allocated) : -1;
    }
#if defined(__GLIBC__)
    const struct mallinfo2 held = mallinfo2();
    return std::int64_t(held.uordblks + held.hblkhd);
#else
    return -1;
#endif
}

std::int64_t bytesFreedAndKept()
{
    if (!underJemalloc())
        return -1;
    refreshStatistics();
    std::int64_t pages = 0;
    for (const char* kind : {"pdirty", "pmuzzy"}) {
        const std::optional<size_t> count =
            readValue<size_t>("stats.arenas." + std::to_string(allArenas) + "." + kind);
        if (!count)
            return -1;
        pages += std::int64_t(*count);
    }
    const std::optional<size_t> pageSize = readValue<size_t>("arenas.page");
    return pageSize ? pages * std::int64_t(*pageSize) : -1;
}

std::int64_t allocatorBookkeepingBytes()
{
    if (!underJemalloc())
        return -1;
    refreshStatistics();
    const std::optional<size_t> metadata = readValue<size_t>("stats.metadata");
    return metadata ? std::int64_t(*metadata) : -1;
}

KeepFreedMemory::KeepFreedMemory()
{
    returnLargeBlocksToTheSystem();
    Keepers& k = keepers();
    const std::lock_guard lock(k.mutex);
    if (k.count++ != 0)
        return;
    if (underJemalloc()) {
        setDecay(-1);
        return;
    }
#if defined(__GLIBC__)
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
        if (underJemalloc()) {
            // As the process started with (see ProcessMemoryPolicy.cpp).
            if (const std::optional<ssize_t> configured = readValue<ssize_t>("opt.dirty_decay_ms"))
                setDecay(*configured);
        } else {
#if defined(__GLIBC__)
            mallopt(M_TRIM_THRESHOLD, trimBytes);
#endif
        }
    }
    returnFreedMemoryNow();
}

void returnFreedMemoryNow()
{
    if (underJemalloc()) {
        // Every arena's unused pages; each arena is locked only while its own
        // are given back.
        const std::string purgeAll = "arena." + std::to_string(allArenas) + ".purge";
        control(purgeAll.c_str(), nullptr, nullptr, nullptr, 0);
        return;
    }
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void returnFreedMemoryWithoutStalling()
{
    if (underJemalloc())
        returnFreedMemoryNow();
}

} // namespace ProcessMemory
