#pragma once

#include <QtGlobal>

// Memory just allocated is backed page by page as it is first written: one
// fault per 4 kB page, which in some virtual machines costs more than the
// work that writes it (a 750 kB image decoded into a new buffer: 180 faults).
namespace MemoryPages {

// Fills of this size on are worth backing at once.
constexpr qsizetype backAtOnceBytes = 256 << 10;

// Asks the kernel to back the whole pages inside [data, data + size) now, in
// one call, before they are written. Advice only: the contents are left as
// they are, and where the system cannot do it the pages fault in as before.
void backForWriting(void* data, qsizetype size);

} // namespace MemoryPages
