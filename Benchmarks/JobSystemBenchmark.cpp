// The job system next to oneTBB on the same work in the same run: a parallel
// for-each over cheap items, a chain of dependent jobs and the latency of a dependent
// job's start, at 1, 2, 4 and 8 workers (or the count given as the argument).
#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Threads/ProcessorCount.h"
#include <algorithm>
#include <atomic>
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
const int kLatencyBlocks = 12;
const int kLatencyRoundsPerBlock = 25;
// Longer than a worker's idle spin: the workers are asleep when the dependent job comes.
const double kIdlePauseSeconds = 0.001;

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

// When the job a dependent job waits for ended, when the dependent job was handed to the
// scheduler with nothing left to wait for, and when it started.
struct DependentStamps
{
    std::atomic<double> dependencyEnd{0.0};
    std::atomic<double> dependentStart{0.0};
};

void StampDependencyEnd(void* userData, unsigned)
{
    static_cast<DependentStamps*>(userData)->dependencyEnd.store(Now(), std::memory_order_release);
}

void StampDependentStart(void* userData, unsigned)
{
    static_cast<DependentStamps*>(userData)->dependentStart.store(Now(), std::memory_order_release);
}

// The scheduling thread waits by looking, not by a wait call: a waiting thread would run
// the dependent job itself and hide what the workers do.
double AwaitStamp(const std::atomic<double>& stamp)
{
    double value;
    while ((value = stamp.load(std::memory_order_acquire)) == 0.0)
        std::this_thread::yield();
    return value;
}

void PauseWhileWorkersIdle()
{
    std::this_thread::sleep_for(std::chrono::duration<double>(kIdlePauseSeconds));
}

// Both sides in alternating blocks of rounds, as Compare does; each round gives one latency.
template<class Ours, class Theirs>
double CompareLatency(Ours ours, Theirs theirs, double& oursMedian, double& theirsMedian)
{
    std::vector<double> a, b, ratios;
    for (int i = 0; i < kLatencyBlocks; ++i)
    {
        std::vector<double> oursBlock, theirsBlock;
        for (int r = 0; r < kLatencyRoundsPerBlock; ++r)
            oursBlock.push_back(ours());
        for (int r = 0; r < kLatencyRoundsPerBlock; ++r)
            theirsBlock.push_back(theirs());
        ratios.push_back(MedianOf(oursBlock) / MedianOf(theirsBlock));
        a.insert(a.end(), oursBlock.begin(), oursBlock.end());
        b.insert(b.end(), theirsBlock.begin(), theirsBlock.end());
    }
    oursMedian = MedianOf(a);
    theirsMedian = MedianOf(b);
    return MedianOf(ratios);
}

void ReportLatency(const char* what, unsigned workers, double ours, double theirs, double ratio)
{
    const int processors = processorcount::GetUsableProcessorCount();
    const bool crowded = JobQueue::ThreadsOutnumberProcessors(workers, processors);
    printf("%s, %u workers (%s; %d processors)\n", what, workers, crowded ? "more threads than processors" : "uncrowded", processors);
    printf("  job system  median %8.2f us\n", ours * 1e6);
    printf("  oneTBB      median %8.2f us\n", theirs * 1e6);
    printf("  job system / oneTBB: time %.2fx (median of neighbouring blocks)\n", ratio);
}

// A job depending on another starts as soon as that one ends: scheduled with it, and
// scheduled after it has ended and the workers have gone idle. oneTBB's side is a
// successor in a flow graph, and a node put to an idle graph.
bool MeasureDependentStart(JobQueue* queue, unsigned workers)
{
    long oursRan = 0, theirsRan = 0;
    double ours, theirs;
    double ratio = CompareLatency([&] {
        DependentStamps stamps;
        JobGroupID dependency = queue->ScheduleJob(StampDependencyEnd, &stamps, queue->GetDefaultGroupID(), JobQueue::kNormalJobPriority);
        JobGroupID dependent = queue->ScheduleJob(StampDependentStart, &stamps, dependency, JobQueue::kNormalJobPriority);
        const double start = AwaitStamp(stamps.dependentStart);
        queue->WaitForJobGroup(dependent);
        oursRan++;
        return start - stamps.dependencyEnd.load();
    }, [&] {
        DependentStamps stamps;
        tbb::flow::graph graph;
        tbb::flow::continue_node<tbb::flow::continue_msg> dependency(graph, [&](const tbb::flow::continue_msg&) { StampDependencyEnd(&stamps, 0); });
        tbb::flow::continue_node<tbb::flow::continue_msg> dependent(graph, [&](const tbb::flow::continue_msg&) { StampDependentStart(&stamps, 0); });
        tbb::flow::make_edge(dependency, dependent);
        dependency.try_put(tbb::flow::continue_msg());
        const double start = AwaitStamp(stamps.dependentStart);
        graph.wait_for_all();
        theirsRan++;
        return start - stamps.dependencyEnd.load();
    }, ours, theirs);
    ReportLatency("dependent job's start after its dependency ends, scheduled together", workers, ours, theirs, ratio);

    double oursIdle, theirsIdle;
    double idleRatio = CompareLatency([&] {
        DependentStamps stamps;
        JobGroupID dependency = queue->ScheduleJob(StampDependencyEnd, &stamps, queue->GetDefaultGroupID(), JobQueue::kNormalJobPriority);
        AwaitStamp(stamps.dependencyEnd);
        PauseWhileWorkersIdle();
        const double ready = Now();
        JobGroupID dependent = queue->ScheduleJob(StampDependentStart, &stamps, dependency, JobQueue::kNormalJobPriority);
        const double start = AwaitStamp(stamps.dependentStart);
        queue->WaitForJobGroup(dependent);
        oursRan++;
        return start - ready;
    }, [&] {
        DependentStamps stamps;
        tbb::flow::graph graph;
        tbb::flow::continue_node<tbb::flow::continue_msg> dependency(graph, [&](const tbb::flow::continue_msg&) { StampDependencyEnd(&stamps, 0); });
        tbb::flow::continue_node<tbb::flow::continue_msg> dependent(graph, [&](const tbb::flow::continue_msg&) { StampDependentStart(&stamps, 0); });
        dependency.try_put(tbb::flow::continue_msg());
        AwaitStamp(stamps.dependencyEnd);
        PauseWhileWorkersIdle();
        const double ready = Now();
        dependent.try_put(tbb::flow::continue_msg());
        const double start = AwaitStamp(stamps.dependentStart);
        graph.wait_for_all();
        theirsRan++;
        return start - ready;
    }, oursIdle, theirsIdle);
    ReportLatency("dependent job's start, scheduled after its dependency ended and the workers went idle", workers, oursIdle, theirsIdle, idleRatio);
    const long rounds = 2L * kLatencyBlocks * kLatencyRoundsPerBlock;
    return RequireWork(oursRan == rounds && theirsRan == rounds, "the latency rounds ran %ld and %ld, not %ld", oursRan, theirsRan, rounds);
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
    // With one worker no other worker can hold a dependent job back.
    const bool latencyRan = workers < 2 || MeasureDependentStart(queue, workers);
    ORLIM_DELETE(queue, kMemThread);
    return latencyRan && RequireWork(chain.value == (long)kChainLength * kChainBlocks * kChainRoundsPerBlock && tbbValue == (long)kChainLength * kChainBlocks * kChainRoundsPerBlock,
                       "the chains ran %ld and %ld jobs, not %ld", chain.value, tbbValue, (long)kChainLength * kChainBlocks * kChainRoundsPerBlock);
}
}

int main(int argc, char** argv)
{
    RuntimeInitialize();
    std::vector<unsigned> workerCounts = {1, 2, 4, 8};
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
