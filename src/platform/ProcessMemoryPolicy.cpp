// The allocator's side of ProcessMemory, in the programs that link jemalloc
// (the quillory_allocator target): its policy and the one entry through which
// ProcessMemory steers it.
//
// A file of its own, outside the unity batches, that each such program links
// in (CMake asks the linker for the policy), whatever else it uses.
#include <jemalloc/jemalloc.h>

#include <cstddef>

extern "C" {

// How jemalloc gives memory back, read by it as the process starts, before
// the first allocation: pages freed are given back by a thread of its own
// (never in the middle of a free on the window's thread) once unused for a
// second, long enough for a burst that frees and makes again to reuse them.
// They are given back outright (MADV_DONTNEED) rather than lazily (MADV_FREE),
// which the system reclaims only under pressure and counts as resident until
// then.
// NOLINTNEXTLINE: the name and type jemalloc looks for.
extern const char* malloc_conf;
const char* malloc_conf = "background_thread:true,dirty_decay_ms:1000,muzzy_decay_ms:0";

// jemalloc's control interface, for ProcessMemory, which declares it weak and
// so finds it missing in a program allocating through the C library. Calling
// jemalloc from here also keeps the program depending on its library, which a
// program that only replaces malloc through it need not otherwise do.
int quillory_allocator_control(const char* name, void* oldValue, std::size_t* oldSize, void* newValue,
                               std::size_t newSize)
{
    return mallctl(name, oldValue, oldSize, newValue, newSize);
}
}
