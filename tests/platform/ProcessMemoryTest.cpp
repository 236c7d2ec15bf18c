// How the process's allocator serves its threads.
#include "platform/ProcessMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {

// Many threads alive at once (the pools' workers, ended when idle and made
// again for the next burst) share a few of the allocator's arenas, which it
// never gives back once made, bookkeeping and part-used blocks; the window's
// thread has one of its own that no worker is given, so that its allocations
// never wait on theirs.
TEST(ProcessMemoryTest, ThreadsAliveAtOnceShareAFewArenasAndTheWindowsThreadKeepsItsOwn)
{
    constexpr int workers = 40;
    std::latch workersDone(workers);
    std::latch windowReady(1);
    int windowArena = -1;
    std::thread window([&] {
        ProcessMemory::keepThisThreadsArenaApart();
        const std::unique_ptr<char[]> block(new char[64]);
        windowArena = ProcessMemory::arenaOf(block.get());
        windowReady.count_down();
        workersDone.wait();
    });
    windowReady.wait();
    if (windowArena < 0) {
        workersDone.count_down(workers);
        window.join();
        GTEST_SKIP() << "the allocator does not tell its arenas";
    }

    std::vector<int> arenas(workers, -1);
    std::latch allAlive(workers);
    std::vector<std::thread> threads;
    threads.reserve(workers);
    for (int t = 0; t < workers; ++t) {
        threads.emplace_back([&, t] {
            const std::unique_ptr<char[]> block(new char[64]);
            arenas[t] = ProcessMemory::arenaOf(block.get());
            allAlive.arrive_and_wait();
            workersDone.count_down();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    window.join();

    const std::set<int> distinct(arenas.begin(), arenas.end());
    EXPECT_LE(distinct.size() * 4, std::size_t(workers)) << "arenas for " << workers << " threads";
    EXPECT_FALSE(distinct.contains(windowArena)) << "a worker allocates from the window's thread's arena";
}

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
