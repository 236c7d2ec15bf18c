// How jemalloc gives memory back, read by it as the process starts, before
// the first allocation: pages freed are given back by a thread of its own
// (never in the middle of a free on the window's thread) once unused for a
// second, long enough for a burst that frees and makes again to reuse them.
// They are given back outright (MADV_DONTNEED) rather than lazily (MADV_FREE),
// which the system reclaims only under pressure and counts as resident until
// then.
//
// A file of its own, outside the unity batches, that each program links in
// (CMake asks the linker for the symbol), whatever else of the platform layer
// it uses.
extern "C" {
// NOLINTNEXTLINE: the name and type jemalloc looks for.
extern const char* malloc_conf;
const char* malloc_conf = "background_thread:true,dirty_decay_ms:1000,muzzy_decay_ms:0";
}
