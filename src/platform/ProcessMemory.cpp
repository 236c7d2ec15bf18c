#include "platform/ProcessMemory.h"

#include <mutex>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace ProcessMemory {

namespace {

// Above the network layer's read buffers, which come and go by the hundred
// during a download: mapped on their own, each would cost fresh pages.
constexpr int largeBlockBytes = 512 * 1024;
// The heaps' free tops above this go back to the system as they are freed.
constexpr int trimBytes = 2 * largeBlockBytes;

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
#ifdef __GLIBC__
    static std::once_flag once;
    std::call_once(once, [] {
        // Setting either fixes both.
        mallopt(M_MMAP_THRESHOLD, largeBlockBytes);
        mallopt(M_TRIM_THRESHOLD, trimBytes);
    });
#endif
}

KeepFreedMemory::KeepFreedMemory()
{
#ifdef __GLIBC__
    returnLargeBlocksToTheSystem();
    Keepers& k = keepers();
    const std::lock_guard lock(k.mutex);
    if (k.count++ == 0)
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
}

KeepFreedMemory::~KeepFreedMemory()
{
#ifdef __GLIBC__
    Keepers& k = keepers();
    {
        const std::lock_guard lock(k.mutex);
        if (--k.count > 0)
            return;
        mallopt(M_TRIM_THRESHOLD, trimBytes);
    }
    malloc_trim(0);
#endif
}

} // namespace ProcessMemory
