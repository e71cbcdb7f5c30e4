// The job system next to oneTBB on the same work in the same run: a parallel
// for-each over cheap items and a chain of dependent jobs.
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/Player.h"
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>
#include <tbb/blocked_range.h>
#include <tbb/flow_graph.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

namespace
{
const int kItems = 1000000;
const int kChainLength = 100000;
const int kForEachRounds = 400;
const int kChainRounds = 15;

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Timing
{
    double best;
    double median;
};

// Runs both sides in alternating blocks of back-to-back rounds, so that load from
// elsewhere on the machine falls on both alike; a pause between blocks lets the
// other side's idle threads settle instead of competing.
template<class Body>
void RunBlock(int rounds, Body body, std::vector<double>& times)
{
    for (int i = 0; i < rounds; ++i)
    {
        double start = Now();
        body();
        times.push_back(Now() - start);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

template<class Ours, class Theirs>
void Compare(int blocks, int roundsPerBlock, Ours ours, Theirs theirs, Timing& oursTiming, Timing& theirsTiming)
{
    std::vector<double> a, b;
    for (int i = 0; i < blocks; ++i)
    {
        RunBlock(roundsPerBlock, ours, a);
        RunBlock(roundsPerBlock, theirs, b);
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    oursTiming = {a.front(), a[a.size() / 2]};
    theirsTiming = {b.front(), b[b.size() / 2]};
}

inline float CheapItem(float x)
{
    return x * 1.0001f + 0.5f;
}

struct ForEachWork
{
    const float* input;
    float* output;
    BlockRange ranges[256];
};

void RunRange(void* userData, unsigned index)
{
    ForEachWork* work = static_cast<ForEachWork*>(userData);
    const BlockRange& range = work->ranges[index];
    for (size_t i = range.startIndex, end = range.startIndex + range.rangeSize; i < end; ++i)
        work->output[i] = CheapItem(work->input[i]);
}

struct ChainState
{
    long value = 0;
};

void ChainStep(void* userData, unsigned)
{
    ++static_cast<ChainState*>(userData)->value;
}

void Report(const char* what, const Timing& ours, const Timing& theirs, double units, const char* unitName)
{
    printf("%s\n", what);
    printf("  job system  best %9.3f ms  median %9.3f ms  (%8.2f M%s/s at best)\n", ours.best * 1e3, ours.median * 1e3,
           units / ours.best / 1e6, unitName);
    printf("  oneTBB      best %9.3f ms  median %9.3f ms  (%8.2f M%s/s at best)\n", theirs.best * 1e3, theirs.median * 1e3,
           units / theirs.best / 1e6, unitName);
    printf("  job system throughput: %.1f%% of oneTBB at best, %.1f%% at median\n", 100.0 * theirs.best / ours.best,
           100.0 * theirs.median / ours.median);
}
}

int main()
{
    RuntimeInitialize();
    CreateJobSystem();
    unsigned threads = GetJobQueueThreadCount() + 1;
    // The same number of threads on both sides: the workers plus the waiting thread.
    tbb::global_control control(tbb::global_control::max_allowed_parallelism, threads);
    printf("threads: %u (job workers %u + waiting thread)\n", threads, threads - 1);

    std::vector<float> input(kItems), output(kItems);
    for (int i = 0; i < kItems; ++i)
        input[i] = (float)i;

    ForEachWork work = {input.data(), output.data(), {}};
    // Four blocks per thread: enough to even out threads that start late.
    int jobCount = 4 * (int)threads;
    int blocks = ConfigureBlockRanges(work.ranges, kItems, jobCount);
    Timing ours, theirs;
    Compare(10, kForEachRounds / 10, [&] {
        JobFence fence;
        ScheduleJobForEachInternal(fence, RunRange, &work, blocks, nullptr);
        CompleteFenceInternal(fence);
    }, [&] {
        tbb::parallel_for(tbb::blocked_range<int>(0, kItems), [&](const tbb::blocked_range<int>& r) {
            for (int i = r.begin(); i < r.end(); ++i)
                output[i] = CheapItem(input[i]);
        });
    }, ours, theirs);
    Report("parallel for-each over 10^6 items", ours, theirs, kItems, "items");

    long tbbValue = 0;
    std::vector<JobFence> fences(kChainLength);
    ChainState chain;
    Timing oursChain, theirsChain;
    Compare(5, kChainRounds / 5, [&] {
        ScheduleJobInternal(fences[0], ChainStep, &chain);
        for (int i = 1; i < kChainLength; ++i)
            ScheduleJobDependsInternal(fences[i], ChainStep, &chain, fences[i - 1]);
        CompleteFenceInternal(fences.back());
        for (JobFence& fence : fences)
            ClearFenceWithoutSync(fence);
    }, [&] {
        tbb::flow::graph graph;
        std::vector<tbb::flow::continue_node<tbb::flow::continue_msg>> nodes;
        nodes.reserve(kChainLength);
        for (int i = 0; i < kChainLength; ++i)
            nodes.emplace_back(graph, [&](const tbb::flow::continue_msg&) { ++tbbValue; });
        for (int i = 1; i < kChainLength; ++i)
            tbb::flow::make_edge(nodes[i - 1], nodes[i]);
        nodes[0].try_put(tbb::flow::continue_msg());
        graph.wait_for_all();
    }, oursChain, theirsChain);
    Report("chain of 10^5 dependent jobs", oursChain, theirsChain, kChainLength, "jobs");
    if (chain.value != (long)kChainLength * kChainRounds || tbbValue != (long)kChainLength * kChainRounds)
    {
        printf("chain results differ: %ld %ld\n", chain.value, tbbValue);
        return 1;
    }

    DestroyJobSystem();
    RuntimeCleanup();
    return 0;
}
