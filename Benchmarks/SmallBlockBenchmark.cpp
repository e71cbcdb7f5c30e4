// Throughput of small-block allocation (16..128 bytes) through the default label
// against the system malloc, on 1, 2, 4 and 8 threads, each thread replacing blocks
// at random in a window of its own.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
constexpr uint32_t kSlots = 512;
constexpr size_t kPairsPerThread = 2000000;

template<class Alloc, class Free>
void Work(uint64_t seed, Alloc alloc, Free release)
{
    std::vector<void*> live(kSlots, nullptr);
    uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (size_t i = 0; i < kPairsPerThread; ++i)
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        void*& slot = live[state % kSlots];
        if (slot)
            release(slot);
        slot = alloc(16 + (state >> 40) % (128 - 16 + 1));
        *static_cast<volatile char*>(slot) = 1;
    }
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
}

int main()
{
    MemoryManager::StaticInitialize();
    printf("Small blocks 16..128 bytes, %u live blocks per thread, %zu pairs per thread, best of 3\n", kSlots, kPairsPerThread);
    printf("threads  engine ns/pair  glibc ns/pair  engine/glibc speed\n");
    for (int threads : {1, 2, 4, 8})
    {
        double engine = 1e30, system = 1e30;
        for (int round = 0; round < 3; ++round)
        {
            engine = std::min(engine, Run(threads,
                [](size_t size) { return malloc_internal(size, 16, kMemDefault, 0, "", __LINE__); },
                [](void* p) { free_alloc_internal(p, kMemDefault); }));
            system = std::min(system, Run(threads, [](size_t size) { return malloc(size); }, [](void* p) { free(p); }));
        }
        printf("%7d  %14.2f  %13.2f  %17.2fx\n", threads, engine, system, system / engine);
    }
    return 0;
}
