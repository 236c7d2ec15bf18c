// What the process's allocator tells of the memory it keeps.
#include "platform/ProcessMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace {

// What the program frees is counted as kept by the allocator until it goes
// back to the system; a give-back brings the count down again.
TEST(ProcessMemoryTest, MemoryFreedIsCountedAsKeptUntilGivenBack)
{
    if (ProcessMemory::bytesFreedAndKept() < 0)
        GTEST_SKIP() << "the allocator does not tell what it keeps";
    constexpr std::int64_t blockBytes = 4 << 20;
    const ProcessMemory::KeepFreedMemory keep;
    ProcessMemory::returnFreedMemoryNow();
    const std::int64_t before = ProcessMemory::bytesFreedAndKept();
    {
        // Written to, so that its pages are the system's to take back.
        const std::unique_ptr<char[]> block(new char[blockBytes]);
        std::memset(block.get(), 1, blockBytes);
    }
    EXPECT_GE(ProcessMemory::bytesFreedAndKept() - before, blockBytes);
    ProcessMemory::returnFreedMemoryNow();
    EXPECT_LT(ProcessMemory::bytesFreedAndKept(), blockBytes);
}

} // namespace
