#pragma once

// How the process's allocator hands memory back to the system.
namespace ProcessMemory {

// Blocks of 512 kB and more (decoded pictures, page and artwork renders) get
// mappings of their own, unmapped when freed. By default the C library
// raises that threshold to the size of the largest block freed so far, so
// once a picture has been decoded and dropped, blocks of its size are carved
// from the worker threads' heaps, whose free tops it keeps for good: every
// closed document then leaves its pictures' worth of memory behind. Decoded
// thumbnails stay below the threshold and are reused in place.
// Once per process; later calls do nothing.
void returnLargeBlocksToTheSystem();

// While one lives, memory freed stays with the process instead of going back
// to the system as the heaps' free tops grow: for a stretch that makes and
// frees the same memory over and over (a download's answers, by the hundred),
// where each return would be followed by fresh pages that the system must
// clear again. When the last one ends, the allocator returns to its policy
// and what it kept goes back to the system, on the thread that ends it.
class KeepFreedMemory {
public:
    KeepFreedMemory();
    ~KeepFreedMemory();
    KeepFreedMemory(const KeepFreedMemory&) = delete;
    KeepFreedMemory& operator=(const KeepFreedMemory&) = delete;
};

} // namespace ProcessMemory
