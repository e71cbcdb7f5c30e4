// Throughput of labelled allocation and free on the main heap against the system
// malloc, mimalloc and jemalloc, over one sequence of mixed sizes from 16 to 4096 bytes with a window of
// live blocks, on the main thread.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Benchmarks/BenchmarkSupport.h"
#include "Benchmarks/MallocAnchors.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// One step of the replay: the window slot to refill and the size in bytes of its new block.
struct Step
{
    uint32_t slot;
    uint32_t size;
};

// An xorshift generator with a fixed seed, so equal arguments give the same steps in each process.
// That is what makes the figures of the preloaded runs comparable with those taken here.
std::vector<Step> MakeSequence(size_t count, uint32_t slots)
{
    std::vector<Step> steps(count);
    // Must not be zero: shifts and xors of zero give zero again, and each step would then be slot
    // 0 with 16 bytes.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (Step& step : steps)
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        step.slot = uint32_t(state % slots);
        // The size comes from the upper 32 bits. The remainder runs from 0 to 4080, so sizes run
        // from 16 to 4096, both included.
        step.size = 16 + uint32_t((state >> 32) % (4096 - 16 + 1));
    }
    return steps;
}

// Replays the steps over a window of slots. A step that hits an occupied slot frees the old block
// before allocating the new one, so at most one block per slot is live.
template<class Alloc, class Free>
double RunNanosecondsPerPair(const std::vector<Step>& steps, uint32_t slots, Alloc alloc, Free release)
{
    std::vector<void*> live(slots, nullptr);
    auto start = std::chrono::steady_clock::now();
    for (const Step& step : steps)
    {
        void*& slot = live[step.slot];
        if (slot)
            release(slot);
        // The write after this touches the block's memory, and being volatile it can't be
        // optimised away.
        slot = alloc(step.size);
        *static_cast<volatile char*>(slot) = 1;
    }
    // Frees what is still in the window inside the timed span, so there is exactly one free per
    // allocation and dividing by the step count gives a true cost per pair.
    for (void*& slot : live)
        if (slot)
            release(slot);
    auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - start).count() / double(steps.size());
}

// Passed to the child runs below and recognised at the top of main, which then prints one bare
// number for the parent to parse.
const char* kSystemOnly = "--system-malloc-only";
const uint32_t kSlots = 2000;

// Keeps the fastest of five rounds, the one least disturbed by other load on the machine.
double BestSystem(const std::vector<Step>& steps)
{
    double best = 1e30;
    for (int round = 0; round < 5; ++round)
        best = std::min(best, RunNanosecondsPerPair(steps, kSlots, [](size_t size) { return malloc(size); }, [](void* p) { free(p); }));
    return best;
}
}

int main(int argc, char** argv)
{
    const std::vector<Step> steps = MakeSequence(4000000, kSlots);
    // The anchor runs: the same sequence through whatever malloc is preloaded.
    if (argc > 1 && std::string(argv[1]) == kSystemOnly)
    {
        printf("%.4f\n", BestSystem(steps));
        return 0;
    }

    MemoryManager::StaticInitialize();
    MemoryManager& manager = GetMemoryManager();
    // Taken before the first round, as the baseline for the leak check after the last.
    const long liveBefore = LiveAllocations();
    double engine = 1e30;
    for (int round = 0; round < 5; ++round)
        engine = std::min(engine, RunNanosecondsPerPair(steps, kSlots,
            [&](size_t size) { return manager.Allocate(size, 16, kMemDefault, 0, "", __LINE__); },
            [&](void* p) { manager.Deallocate(p, kMemDefault); }));
    // The blocks come from the engine's own heap (a null one would have faulted at its write),
    // and every one came back.
    void* probe = manager.Allocate(4096, 16, kMemDefault, 0, "", __LINE__);
    BaseAllocator* owner = manager.GetAllocatorContainingPtr(probe);
    RequireWork(owner != nullptr && owner != manager.GetFallbackAllocator(), "the main heap's blocks are not the engine heap's");
    manager.Deallocate(probe, kMemDefault);
    RequireWork(LiveAllocations() == liveBefore, "%ld engine blocks live after the run, %ld before", LiveAllocations(), liveBefore);
    const double system = BestSystem(steps);

    printf("Allocate+Deallocate pairs, sizes 16..4096, %u live blocks, %zu pairs, best of 5\n", kSlots, steps.size());
    printf("  engine main heap (kMemDefault): %7.2f ns/pair  %7.2f M pairs/s\n", engine, 1e3 / engine);
    // The speed is the other allocator's time over the engine's: 40 ns against 20 ns prints 2.00x,
    // and 20 ns is 50 M pairs/s.
    printf("  glibc malloc/free:              %7.2f ns/pair  %7.2f M pairs/s  engine speed %.2fx\n", system, 1e3 / system, system / engine);
    for (const MallocAnchor& anchor : GetMallocAnchors())
    {
        const std::string output = RunWithPreloadedMalloc(anchor, kSystemOnly);
        // Empty or non-numeric output becomes 0, which the branches below treat as no figure. Only
        // then does the presence of the library decide between a failed run and one not installed.
        const double figure = output.empty() ? 0.0 : atof(output.c_str());
        if (figure > 0.0)
            printf("  %-8s malloc/free:           %7.2f ns/pair  %7.2f M pairs/s  engine speed %.2fx\n", anchor.name, figure, 1e3 / figure, figure / engine);
        else if (access(anchor.library, R_OK) == 0)
            RequireWork(false, "%s is installed but its run printed no figure", anchor.name);
        else
            printf("  %-8s malloc/free:           not installed\n", anchor.name);
    }
    return BenchmarkExitStatus();
}
