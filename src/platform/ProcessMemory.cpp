#include "platform/ProcessMemory.h"

#include <mutex>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace ProcessMemory {

void returnLargeBlocksToTheSystem()
{
#ifdef __GLIBC__
    static std::once_flag once;
    std::call_once(once, [] {
        // Above the network layer's read buffers, which come and go by the
        // hundred during a download: mapped on their own, each would cost
        // fresh pages.
        constexpr int largeBlockBytes = 512 * 1024;
        // Setting either fixes both, and the heaps' free tops above the trim
        // threshold go back to the system as they are freed.
        mallopt(M_MMAP_THRESHOLD, largeBlockBytes);
        mallopt(M_TRIM_THRESHOLD, 2 * largeBlockBytes);
    });
#endif
}

} // namespace ProcessMemory
