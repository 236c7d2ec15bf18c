#include "platform/MemoryPages.h"

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

void MemoryPages::backForWriting(void* data, qsizetype size)
{
    if (size < backAtOnceBytes)
        return;
    static const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // Only pages wholly inside the range: the ones at its ends may be shared
    // with other allocations, and those are backed already or soon anyway.
    const std::uintptr_t first = (start + pageSize - 1) & ~(pageSize - 1);
    const std::uintptr_t end = (start + static_cast<std::uintptr_t>(size)) & ~(pageSize - 1);
    if (end <= first)
        return;
    // Fails on kernels before 5.14; the pages then fault in one by one.
    ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
}
