// The job system next to oneTBB on the same work in the same run: a parallel
// for-each over cheap items and a chain of dependent jobs, at 1, 4 and 8 workers
// (or the count given as the argument).
#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/Player.h"
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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
const int kForEachBlocks = 40;
const int kForEachRoundsPerBlock = 10;
const int kChainBlocks = 21;
const int kChainRoundsPerBlock = 1;

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Timing
{
    double best;
    double median;
};

// Runs both sides in alternating short blocks of back-to-back rounds, so that load
// from elsewhere on the machine falls on both alike; the ratio is the median of the
// ratios of neighbouring blocks. A pause between blocks lets the other side's idle
// threads settle instead of competing.
template<class Body>
double RunBlock(int rounds, Body body, std::vector<double>& times)
{
    std::vector<double> block;
    for (int i = 0; i < rounds; ++i)
    {
        double start = Now();
        body();
        block.push_back(Now() - start);
    }
    times.insert(times.end(), block.begin(), block.end());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return MedianOf(block);
}

template<class Ours, class Theirs>
double Compare(int blocks, int roundsPerBlock, Ours ours, Theirs theirs, Timing& oursTiming, Timing& theirsTiming)
{
    std::vector<double> a, b, ratios;
    for (int i = 0; i < blocks; ++i)
    {
        double oursBlock = RunBlock(roundsPerBlock, ours, a);
        double theirsBlock = RunBlock(roundsPerBlock, theirs, b);
        ratios.push_back(theirsBlock / oursBlock);
    }
    oursTiming = {*std::min_element(a.begin(), a.end()), MedianOf(a)};
    theirsTiming = {*std::min_element(b.begin(), b.end()), MedianOf(b)};
    return MedianOf(ratios);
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

void Report(const char* what, unsigned workers, const Timing& ours, const Timing& theirs, double ratio, double units, const char* unitName)
{
    printf("%s, %u workers\n", what, workers);
    printf("  job system  best %9.3f ms  median %9.3f ms  (%8.2f M%s/s at median)\n", ours.best * 1e3, ours.median * 1e3,
           units / ours.median / 1e6, unitName);
    printf("  oneTBB      best %9.3f ms  median %9.3f ms  (%8.2f M%s/s at median)\n", theirs.best * 1e3, theirs.median * 1e3,
           units / theirs.median / 1e6, unitName);
    printf("  job system / oneTBB: %.2fx (median of neighbouring blocks; target 0.90x)\n", ratio);
}

// One queue of the given size, used the way the fence calls use the global one: a
// for-each group waited for by the scheduling thread, and a chain in which every job
// depends on the one before it.
bool RunWithWorkers(unsigned workers, const std::vector<float>& input, std::vector<float>& output)
{
    JobQueue* queue = ORLIM_NEW(JobQueue, kMemThread)(workers, 1, "OrlimWorker");
    const unsigned threads = workers + 1;
    // The same number of threads on both sides: the workers plus the waiting thread.
    tbb::global_control control(tbb::global_control::max_allowed_parallelism, threads);

    std::fill(output.begin(), output.end(), -1.0f);
    std::vector<float> tbbOutput(kItems, -1.0f);
    ForEachWork work = {input.data(), output.data(), {}};
    // Four blocks per thread: enough to even out threads that start late.
    int blocks = ConfigureBlockRanges(work.ranges, kItems, 4 * (int)threads);
    Timing ours, theirs;
    double ratio = Compare(kForEachBlocks, kForEachRoundsPerBlock, [&] {
        JobGroupID id = queue->ScheduleJobsForEach(RunRange, &work, (unsigned)blocks, nullptr, queue->GetDefaultGroupID(), JobQueue::kNormalJobPriority);
        queue->WaitForJobGroup(id);
    }, [&] {
        tbb::parallel_for(tbb::blocked_range<int>(0, kItems), [&](const tbb::blocked_range<int>& r) {
            for (int i = r.begin(); i < r.end(); ++i)
                tbbOutput[i] = CheapItem(input[i]);
        });
    }, ours, theirs);
    Report("parallel for-each over 10^6 items", workers, ours, theirs, ratio, kItems, "items");
    // Every item was worked by each side, each into its own output.
    long wrong = 0, tbbWrong = 0;
    for (int i = 0; i < kItems; ++i)
    {
        wrong += output[i] != CheapItem(input[i]);
        tbbWrong += tbbOutput[i] != CheapItem(input[i]);
    }
    RequireWork(wrong == 0 && tbbWrong == 0, "the for-each left items unworked: %ld by the job system, %ld by oneTBB, of %d", wrong, tbbWrong, kItems);

    long tbbValue = 0;
    ChainState chain;
    Timing oursChain, theirsChain;
    double chainRatio = Compare(kChainBlocks, kChainRoundsPerBlock, [&] {
        JobGroupID previous = queue->ScheduleJob(ChainStep, &chain, queue->GetDefaultGroupID(), JobQueue::kNormalJobPriority);
        for (int i = 1; i < kChainLength; ++i)
            previous = queue->ScheduleJob(ChainStep, &chain, previous, JobQueue::kNormalJobPriority);
        queue->WaitForJobGroup(previous);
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
    Report("chain of 10^5 dependent jobs", workers, oursChain, theirsChain, chainRatio, kChainLength, "jobs");
    ORLIM_DELETE(queue, kMemThread);
    return RequireWork(chain.value == (long)kChainLength * kChainBlocks * kChainRoundsPerBlock && tbbValue == (long)kChainLength * kChainBlocks * kChainRoundsPerBlock,
                       "the chains ran %ld and %ld jobs, not %ld", chain.value, tbbValue, (long)kChainLength * kChainBlocks * kChainRoundsPerBlock);
}
}

int main(int argc, char** argv)
{
    RuntimeInitialize();
    std::vector<unsigned> workerCounts = {1, 4, 8};
    if (argc > 1)
        workerCounts = {(unsigned)atoi(argv[1])};

    std::vector<float> input(kItems), output(kItems);
    for (int i = 0; i < kItems; ++i)
        input[i] = (float)i;

    PrintLoad("before");
    bool ok = true;
    for (unsigned workers : workerCounts)
        ok = RunWithWorkers(workers, input, output) && ok;
    PrintLoad("after");

    JobQueue::DestroyPools();
    RuntimeCleanup();
    RequireWork(ok, "a worker count's run failed");
    return BenchmarkExitStatus();
}
