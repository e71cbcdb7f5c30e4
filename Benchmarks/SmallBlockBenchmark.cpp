// Throughput of small-block allocation (16..128 bytes) through the default label
// against the system malloc, mimalloc and jemalloc, on 1, 2, 4 and 8 threads, each
// thread replacing blocks at random in a window of its own.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Benchmarks/BenchmarkSupport.h"
#include "Benchmarks/MallocAnchors.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// Blocks one thread can hold at a time. As a power of two it takes the slot index from the low
// nine bits of the random state.
constexpr uint32_t kSlots = 512;
constexpr size_t kPairsPerThread = 2000000;

template<class Alloc, class Free>
void Work(uint64_t seed, Alloc alloc, Free release)
{
    std::vector<void*> live(kSlots, nullptr);
    // Each seed gives its own repeatable sequence. The added 1 keeps seed 0 from producing a zero
    // state, which the xor shifts below could never leave.
    uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (size_t i = 0; i < kPairsPerThread; ++i)
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        void*& slot = live[state % kSlots];
        // The slot is empty the first time it is picked, so that step allocates without a free.
        if (slot)
            release(slot);
        // The size comes from the high bits, away from those that chose the slot. The remainder by
        // 113 is 0 to 112, so sizes run from 16 to 128 inclusive. The volatile write then touches
        // the block, so the allocation cannot be optimised away.
        slot = alloc(16 + (state >> 40) % (128 - 16 + 1));
        *static_cast<volatile char*>(slot) = 1;
    }
    // Empties the window at the end, skipping slots that were never picked.
    for (void* p : live)
        if (p)
            release(p);
}

// Nanoseconds per allocate+free pair, over all threads together (wall clock / total pairs).
template<class Alloc, class Free>
double Run(int threads, Alloc alloc, Free release)
{
    std::atomic<int> ready(0);
    std::atomic<bool> go(false);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            ready++;
            while (!go.load())
            {
            }
            Work(uint64_t(t + 1), alloc, release);
        });
    // Waits until all threads are spinning at the gate, which keeps the cost of creating them out
    // of the time.
    while (ready.load() != threads)
    {
    }
    auto start = std::chrono::steady_clock::now();
    go = true;
    for (std::thread& w : workers)
        w.join();
    auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - start).count() / double(kPairsPerThread * size_t(threads));
}

// Runs the same load through the engine's default label or through the process's malloc and keeps
// the fastest of three rounds.
double BestOf3(int threads, bool engine)
{
    double best = 1e30;
    for (int round = 0; round < 3; ++round)
    {
        if (engine)
            best = std::min(best, Run(threads,
                [](size_t size) { return malloc_internal(size, 16, kMemDefault, 0, "", __LINE__); },
                [](void* p) { free_alloc_internal(p, kMemDefault); }));
        else
            best = std::min(best, Run(threads, [](size_t size) { return malloc(size); }, [](void* p) { free(p); }));
    }
    return best;
}

const int kThreadCounts[] = {1, 2, 4, 8};
// Argument that main passes to its own program when it is run again under a preloaded malloc.
const char* kSystemOnly = "--system-malloc-only";
}

int main(int argc, char** argv)
{
    // The anchor runs: the same work through whatever malloc is preloaded, one figure
    // per thread count.
    if (argc > 1 && std::string(argv[1]) == kSystemOnly)
    {
        // Returns before the memory manager is started. The output is bare numbers, one to a line,
        // because the parent run parses it.
        for (int threads : kThreadCounts)
            printf("%.4f\n", BestOf3(threads, false));
        return 0;
    }

    MemoryManager::StaticInitialize();
    MemoryManager& manager = GetMemoryManager();
    // Counted before any engine run, so the check after the runs can tell whether blocks were left
    // behind.
    const long liveBefore = LiveAllocations();
    printf("Small blocks 16..128 bytes, %u live blocks per thread, %zu pairs per thread, best of 3\n", kSlots, kPairsPerThread);
    std::vector<double> engine, glibc;
    for (int threads : kThreadCounts)
    {
        engine.push_back(BestOf3(threads, true));
        glibc.push_back(BestOf3(threads, false));
    }
    // The small blocks come from the engine's own heap, and every one came back.
    void* probe = malloc_internal(64, 16, kMemDefault, 0, "", __LINE__);
    // The owner has to be looked up while the probe is still allocated; it is freed before the
    // live count is compared.
    BaseAllocator* owner = manager.GetAllocatorContainingPtr(probe);
    RequireWork(owner != nullptr && owner != manager.GetFallbackAllocator(), "the default label's small blocks are not the engine heap's");
    free_alloc_internal(probe, kMemDefault);
    RequireWork(LiveAllocations() == liveBefore, "%ld engine blocks live after the runs, %ld before", LiveAllocations(), liveBefore);
    std::vector<std::vector<double>> anchors;
    for (const MallocAnchor& anchor : GetMallocAnchors())
    {
        std::vector<double> figures;
        // Extraction stops at the first text that is not a number, so empty output gives no
        // figures.
        std::istringstream output(RunWithPreloadedMalloc(anchor, kSystemOnly));
        for (double figure; output >> figure;)
            figures.push_back(figure);
        // A missing figure counts against the run only if the library file can be read; an absent
        // allocator is accepted.
        RequireWork(figures.size() == std::size(kThreadCounts) || access(anchor.library, R_OK) != 0, "%s is installed but its run printed %zu of %zu figures",
                    anchor.name, figures.size(), std::size(kThreadCounts));
        // Pads with zeros so each anchor has one entry per thread count. The table shows a zero as
        // n/a and never divides it.
        figures.resize(std::size(kThreadCounts), 0.0);
        anchors.push_back(figures);
    }

    printf("ns per allocate+free pair (wall clock / all pairs); speed = anchor ns / engine ns\n");
    printf("threads  engine   glibc");
    for (const MallocAnchor& anchor : GetMallocAnchors())
        printf("  %8s", anchor.name);
    printf("  engine/glibc");
    for (const MallocAnchor& anchor : GetMallocAnchors())
        printf("  engine/%s", anchor.name);
    printf("\n");
    for (size_t i = 0; i < std::size(kThreadCounts); ++i)
    {
        printf("%7d  %6.2f  %6.2f", kThreadCounts[i], engine[i], glibc[i]);
        for (const std::vector<double>& figures : anchors)
            printf("  %8.2f", figures[i]);
        // The anchor's time over the engine's, so values above 1 mean the engine is faster.
        printf("  %11.2fx", glibc[i] / engine[i]);
        for (size_t a = 0; a < anchors.size(); ++a)
        {
            // Lines up under the header "engine/" plus the name. For mimalloc that is 15
            // characters: 14 for the number and one for the x. The n/a branch has no x and takes
            // the full width.
            if (anchors[a][i] > 0.0)
                printf("  %*.2fx", int(strlen(GetMallocAnchors()[a].name)) + 6, anchors[a][i] / engine[i]);
            else
                printf("  %*s", int(strlen(GetMallocAnchors()[a].name)) + 7, "n/a");
        }
        printf("\n");
    }
    printf("target: engine/mimalloc >= 0.80x at 1 and 8 threads\n");
    return BenchmarkExitStatus();
}
