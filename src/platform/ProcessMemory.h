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

} // namespace ProcessMemory
