#pragma once

#include <cstdint>

class QThreadPool;

// How the process's allocator hands memory back to the system.
//
// The application, its tools, tests and benchmarks allocate through jemalloc
// (the quillory_allocator target); the rest, the content server among them,
// and every program under the sanitizers through the C library's allocator.
// Each call here steers the one the program has. Under jemalloc, freed pages
// go back to the system from the allocator's own thread about a second after
// they were last used, wherever they lie: the C library can only give back
// the free top of each heap, so a closed design's few remaining blocks
// scattered up to the top of its heap kept hundreds of megabytes resident,
// and giving back the holes below them (malloc_trim) held the heap's lock for
// a second or more.
namespace ProcessMemory {

// Under the C library's allocator: blocks of 512 kB and more (decoded
// pictures, page and artwork renders) get mappings of their own, unmapped
// when freed. By default the C library raises that threshold to the size of
// the largest block freed so far, so once a picture has been decoded and
// dropped, blocks of its size are carved from the worker threads' heaps, whose
// free tops it keeps for good: every closed document then leaves its
// pictures' worth of memory behind. Decoded thumbnails stay below the
// threshold and are reused in place. jemalloc needs nothing of this.
// Once per process; later calls do nothing.
void returnLargeBlocksToTheSystem();

// The pool's workers end once idle for a second rather than Qt's half a
// minute. A worker keeps, for as long as it lives, what it made for itself: the
// allocator's cache of freed blocks of its thread, the font engines and text
// layouts it drew with. Only its end gives these back, so a pool that served a
// closed design held a few megabytes per thread long after it. A second still
// spans the gaps between the bursts of one piece of work (a page built or
// retired over turns of the event loop), which keep their threads; a thread
// made again later costs far less than a millisecond.
void letIdleWorkersEndSoon(QThreadPool& pool);

// Bytes the program holds allocated now (what it asked for, not what the
// allocator keeps around it); -1 when the allocator cannot tell.
std::int64_t bytesInUse();

// Bytes of pages the allocator holds freed, not yet given back to the
// system; -1 when the allocator cannot tell.
std::int64_t bytesFreedAndKept();

// Bytes of the allocator's own bookkeeping (its records of the memory it
// maps, its tables), which it keeps for good once made; -1 when the
// allocator cannot tell.
std::int64_t allocatorBookkeepingBytes();

// Memory freed and still kept by the allocator goes back to the system now,
// rather than when the allocator would have given it back. May take a while
// (a second or more under the C library's allocator, which holds its heap's
// lock meanwhile): never on the window's thread.
void returnFreedMemoryNow();

// The same where it holds up no other thread for long: under jemalloc, which
// locks each arena only while its own pages go back. Under the C library's
// allocator nothing, as the window's thread would wait on its heap's lock.
void returnFreedMemoryWithoutStalling();

// While one lives, memory freed stays with the process instead of going back
// to the system: for a stretch that makes and frees the same memory over and
// over (a download's answers, by the hundred), where each return would be
// followed by fresh pages that the system must clear again. When the last one
// ends, what was kept goes back to the system at once, on the thread that ends
// it (the work may take a while: not the window's).
class KeepFreedMemory {
public:
    KeepFreedMemory();
    ~KeepFreedMemory();
    KeepFreedMemory(const KeepFreedMemory&) = delete;
    KeepFreedMemory& operator=(const KeepFreedMemory&) = delete;
};

} // namespace ProcessMemory
