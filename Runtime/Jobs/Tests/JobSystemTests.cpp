#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Jobs/JobQueue.h"
#include <string>
#include "Runtime/Misc/SystemInfo.h"
#include "Runtime/Testing/ThreadNames.h"
#include "Runtime/Threads/Thread.h"
#include <gtest/gtest.h>
#include <thread>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <functional>
#include <time.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

namespace
{
class JobSystemTest : public ::testing::Test
{
protected:
    void SetUp() override { CreateJobSystem(); }
    void TearDown() override { DestroyJobSystem(); }
};

TEST(JobSystemSizing, WorkerCountFollowsPhysicalCores)
{
    struct Case { int physical; unsigned workers; };
    const Case kCases[] = { {4, 3u}, {1, 0u}, {0, 0u}, {2, 1u}, {129, 128u}, {300, 128u} };
    for (const Case& c : kCases)
        EXPECT_EQ(GetJobWorkerCount(c.physical), c.workers) << c.physical;
}

TEST(JobSystemSizing, JobCountWithMinimumIndicesPerJob)
{
    struct Case { int total; int minimum; unsigned workers; int jobs; };
    const Case kCases[] = { {1000, 10, 3, 8}, {1000, 10, 100, 16}, {1000, 10, 0, 1}, {25, 10, 3, 3}, {5, 10, 3, 1} };
    for (const Case& c : kCases)
        EXPECT_EQ(CalculateJobCountWithMinIndicesPerJob(c.total, c.minimum, c.workers), c.jobs) << c.total << " " << c.workers;
}

TEST(JobSystemSizing, BlockRangesSplitIntoEqualBlocks)
{
    BlockRange ranges[8];
    ASSERT_EQ(ConfigureBlockRanges(ranges, 10, 4), 4);
    const size_t kExpected[4][2] = { {0, 3}, {3, 3}, {6, 3}, {9, 1} };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(ranges[i].startIndex, kExpected[i][0]);
        EXPECT_EQ(ranges[i].rangeSize, kExpected[i][1]);
        EXPECT_EQ(ranges[i].rangesTotal, 4u);
    }
    ASSERT_EQ(ConfigureBlockRanges(ranges, 10, 6), 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(ranges[i].startIndex, (size_t)(2 * i));
        EXPECT_EQ(ranges[i].rangeSize, 2u);
        EXPECT_EQ(ranges[i].rangesTotal, 5u);
    }
}

TEST(JobSystemSizing, NothingToSplitGivesNoRanges)
{
    struct Case { int total; int jobs; };
    const Case kCases[] = { {0, 4}, {0, 1}, {10, 0}, {-3, 2} };
    BlockRange ranges[8];
    for (const Case& c : kCases)
        EXPECT_EQ(ConfigureBlockRanges(ranges, c.total, c.jobs), 0) << c.total << " " << c.jobs;
}

TEST(JobSystemSizing, ControlGroupQuotaLimitsTheProcessors)
{
    struct Case { const char* cpuMax; int processors; };
    const Case kCases[] = {
        {"max 100000", 0}, {"400000 100000", 4}, {"150000 100000", 2}, {"50000 100000", 1},
        {"-1 100000", 0}, {"", 0}, {"100000 0", 0},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(systeminfo::ProcessorsOfCpuQuota(c.cpuMax), c.processors) << c.cpuMax;
}

// A process allowed on fewer processors than the machine has starts fewer workers.
TEST(JobSystemSizing, WorkersFollowTheProcessorsTheProcessMayUse)
{
    if (systeminfo::GetProcessorCount() < 2)
        GTEST_SKIP() << "one processor";
    int usable = 0;
    unsigned workers = 0;
    std::thread restricted([&] {
        cpu_set_t mask;
        CPU_ZERO(&mask);
        CPU_SET(0, &mask);
        CPU_SET(1, &mask);
        ASSERT_EQ(sched_setaffinity(0, sizeof(mask), &mask), 0);
        usable = systeminfo::GetUsableProcessorCount();
        CreateJobSystem();
        workers = GetJobQueueThreadCount();
        DestroyJobSystem();
    });
    restricted.join();
    EXPECT_LE(usable, 2);
    EXPECT_GE(usable, 1);
    EXPECT_EQ(workers, GetJobWorkerCount(std::min(usable, systeminfo::GetPhysicalProcessorCount())));
}

struct ForEachData
{
    static constexpr unsigned kCount = 1000;
    std::atomic<int> hits[kCount];
    std::atomic<int> combined{0};
    std::atomic<bool> combinedEarly{false};
    std::atomic<bool> sawBit31{false};
};

void CountIndex(void* userData, unsigned index)
{
    ForEachData* data = static_cast<ForEachData*>(userData);
    if (index >= ForEachData::kCount)
    {
        data->sawBit31 = true;
        return;
    }
    data->hits[index].fetch_add(1, std::memory_order_relaxed);
}

void CombineAfterAll(void* userData)
{
    ForEachData* data = static_cast<ForEachData*>(userData);
    for (auto& hit : data->hits)
        if (hit.load() != 1)
            data->combinedEarly = true;
    data->combined.fetch_add(1);
}

TEST_F(JobSystemTest, ForEachRunsEveryIndexOnceThenCombines)
{
    EXPECT_EQ(GetJobQueueThreadCount(), GetJobWorkerCount(std::min(systeminfo::GetPhysicalProcessorCount(), systeminfo::GetUsableProcessorCount())));
    for (int round = 0; round < 100; ++round)
    {
        ForEachData data;
        for (auto& hit : data.hits)
            hit = 0;
        JobFence fence;
        ScheduleJobForEachInternal(fence, CountIndex, &data, ForEachData::kCount, CombineAfterAll, round % 2 ? kJobPriorityHigh : kJobPriorityNormal);
        CompleteFenceInternal(fence);
        EXPECT_FALSE(fence.HasWork());
        ASSERT_EQ(data.combined.load(), 1);
        ASSERT_FALSE(data.combinedEarly);
        ASSERT_FALSE(data.sawBit31);
    }
}

std::atomic<unsigned> g_Arrived{0};
void MeetEveryThread(void* userData, unsigned)
{
    unsigned threads = *static_cast<unsigned*>(userData);
    g_Arrived.fetch_add(1);
    while (g_Arrived.load() < threads)
        AtomicRelax();
}

TEST_F(JobSystemTest, WorkersCarryTheEngineName)
{
    // One job per thread, each waiting for all others: every worker has started
    // (and named itself) once they all met.
    unsigned threads = GetJobQueueThreadCount() + 1;
    g_Arrived = 0;
    JobFence fence;
    ScheduleJobForEachInternal(fence, MeetEveryThread, &threads, threads, nullptr);
    CompleteFenceInternal(fence);

    EXPECT_EQ(TestThreads::CountThreadsNamed("OrlimWorker"), int(GetJobQueueThreadCount()));
}

TEST_F(JobSystemTest, EmptyForEachLeavesTheFenceClear)
{
    JobFence fence;
    ScheduleJobForEachInternal(fence, CountIndex, nullptr, 0, nullptr);
    EXPECT_FALSE(fence.HasWork());
    EXPECT_TRUE(IsFenceDone(fence));
    ScheduleDifferentJobsConcurrent(fence, nullptr, 0);
    EXPECT_FALSE(fence.HasWork());
}

struct ChainData
{
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
};

struct ChainLink
{
    ChainData* chain;
    int index;
};

void AppendLink(void* userData, unsigned)
{
    ChainLink* link = static_cast<ChainLink*>(userData);
    if (link->chain->running.fetch_add(1) != 0)
        link->chain->overlapped = true;
    link->chain->order.push_back(link->index);
    link->chain->running.fetch_sub(1);
}

TEST_F(JobSystemTest, DependentJobsRunInChainOrder)
{
    const int kLinks = 2000;
    ChainData chain;
    std::vector<ChainLink> links(kLinks);
    std::vector<JobFence> fences(kLinks);
    for (int i = 0; i < kLinks; ++i)
    {
        links[i] = {&chain, i};
        if (i == 0)
            ScheduleJobInternal(fences[i], AppendLink, &links[i]);
        else
            ScheduleJobDependsInternal(fences[i], AppendLink, &links[i], fences[i - 1], i % 3 == 0 ? kJobPriorityHigh : kJobPriorityNormal);
    }
    CompleteFenceInternal(fences.back());
    for (const JobFence& fence : fences)
        EXPECT_TRUE(IsFenceDone(fence));
    ASSERT_EQ(chain.order.size(), (size_t)kLinks);
    EXPECT_FALSE(chain.overlapped);
    bool ordered = true;
    for (int i = 0; i < kLinks; ++i)
        ordered &= chain.order[i] == i;
    EXPECT_TRUE(ordered);
}

struct Counter
{
    std::atomic<int> value{0};
};

void Increment(void* userData, unsigned)
{
    static_cast<Counter*>(userData)->value.fetch_add(1, std::memory_order_relaxed);
}

struct ProducerArgs
{
    Counter* counter;
};

void* ScheduleAndWait(void* data)
{
    Counter* counter = static_cast<ProducerArgs*>(data)->counter;
    JobFence fences[8];
    for (int round = 0; round < 500; ++round)
    {
        JobFence& fence = fences[round % 8];
        if (round % 4 == 0)
            ScheduleJobForEachInternal(fence, Increment, counter, 10, nullptr);
        else
            ScheduleJobDependsInternal(fence, Increment, counter, fences[(round + 7) % 8], round % 5 == 0 ? kJobPriorityHigh : kJobPriorityNoDefaultDependency);
    }
    for (JobFence& fence : fences)
        CompleteFenceInternal(fence);
    return nullptr;
}

TEST_F(JobSystemTest, ManyThreadsScheduleAndWaitAtOnce)
{
    Counter counter;
    Thread threads[4];
    ProducerArgs args = {&counter};
    for (Thread& thread : threads)
        thread.Run(ScheduleAndWait, &args);
    for (Thread& thread : threads)
        thread.WaitForExit();
    EXPECT_EQ(counter.value.load(), 4 * (125 * 10 + 375));
}

TEST_F(JobSystemTest, OldIdOfAReusedGroupReadsComplete)
{
    Counter counter;
    JobFence first;
    ScheduleJobInternal(first, Increment, &counter);
    JobGroupID oldID = first.id;
    CompleteFenceInternal(first);
    EXPECT_TRUE(JobQueue::HasJobGroupCompleted(oldID));

    // The pool hands the same group out again, pending under a new tag.
    JobGroup* group = GetJobQueue()->CreateJob(Increment, &counter, JobGroupID{nullptr, 0});
    JobGroupID newID = JobQueue::GetJobGroupID(group);
    EXPECT_FALSE(JobQueue::HasJobGroupCompleted(newID));
    EXPECT_TRUE(JobQueue::HasJobGroupCompleted(oldID));
    GetJobQueue()->WaitForJobGroup(GetJobQueue()->ScheduleGroup(group, JobQueue::kNormalJobPriority));
    EXPECT_TRUE(JobQueue::HasJobGroupCompleted(newID));
    EXPECT_EQ(counter.value.load(), 2);
}

TEST_F(JobSystemTest, DifferentJobsAndJobSetsComplete)
{
    Counter a, b, c;
    const Job jobs[3] = { {Increment, &a}, {Increment, &b}, {Increment, &c} };
    JobFence fence;
    ScheduleDifferentJobsConcurrent(fence, jobs, 3);
    JobFence after;
    ScheduleDifferentJobsConcurrentDepends(after, jobs, 2, fence);
    CompleteFenceInternal(after);
    CompleteFenceInternal(fence);
    EXPECT_EQ(a.value.load(), 2);
    EXPECT_EQ(b.value.load(), 2);
    EXPECT_EQ(c.value.load(), 1);

    Counter set;
    JobFence setFence;
    BeginJobSet(setFence, 3);
    JobFence none;
    for (int i = 0; i < 3; ++i)
        ScheduleJobForEachJobSetInternal(setFence, Increment, &set, 100, none, nullptr);
    EndJobSet(setFence);
    CompleteFenceInternal(setFence);
    EXPECT_EQ(set.value.load(), 300);
}

TEST_F(JobSystemTest, DispatcherKicksAtItsThreshold)
{
    Counter counter;
    std::vector<JobFence> fences(64);
    {
        JobBatchDispatcher dispatcher(kJobPriorityNormal, 64);
        JobFence none;
        for (int i = 0; i < 63; ++i)
            dispatcher.ScheduleJobDependsInternal(fences[i], Increment, &counter, none);
        // Collected groups are in no queue yet: nothing can have run them.
        for (int i = 0; i < 63; ++i)
            ASSERT_FALSE(IsFenceDone(fences[i]));
        dispatcher.ScheduleJobDependsInternal(fences[63], Increment, &counter, fences[62]);
        for (JobFence& fence : fences)
            CompleteFenceInternal(fence);
        EXPECT_EQ(counter.value.load(), 64);
    }

    Counter held;
    std::vector<JobFence> heldFences(3);
    {
        JobBatchDispatcher dispatcher(kJobPriorityNoDefaultDependency, -1);
        JobFence none;
        for (int i = 0; i < 2; ++i)
            dispatcher.ScheduleJobForEachInternal(heldFences[i], Increment, &held, 50, nullptr, none);
        dispatcher.ScheduleJobDependsInternal(heldFences[2], Increment, &held, heldFences[1]);
        for (JobFence& fence : heldFences)
            ASSERT_FALSE(IsFenceDone(fence));
        dispatcher.KickJobs();
        for (JobFence& fence : heldFences)
            CompleteFenceInternal(fence);
        EXPECT_EQ(held.value.load(), 101);
    }
}

void RecordThread(void* userData, unsigned)
{
    *static_cast<pthread_t*>(userData) = pthread_self();
}

TEST(JobQueueTest, WithoutWorkersTheWaitingThreadRunsTheJobs)
{
    JobQueue queue(0, -1, "NoWorkers");
    pthread_t ranOn = pthread_t();
    JobGroupID id = queue.ScheduleJob(RecordThread, &ranOn, queue.GetDefaultGroupID(), JobQueue::kNormalJobPriority);
    EXPECT_FALSE(JobQueue::HasJobGroupCompleted(id));
    queue.WaitForJobGroup(id);
    EXPECT_TRUE(JobQueue::HasJobGroupCompleted(id));
    EXPECT_TRUE(pthread_equal(ranOn, pthread_self()));

    // Queued work nobody waits for is moved onto the stack by later waits.
    Counter counter;
    for (int i = 0; i < 10; ++i)
        queue.ScheduleJobsForEach(Increment, &counter, 5, nullptr, JobGroupID{nullptr, 0}, JobQueue::kNormalJobPriority);
    JobGroupID last = queue.ScheduleJob(Increment, &counter, JobGroupID{nullptr, 0}, JobQueue::kHighJobPriority);
    queue.WaitForJobGroup(last);
    while (queue.ExecuteOneJob())
    {
    }
    EXPECT_EQ(counter.value.load(), 51);
    queue.Shutdown(JobQueue::kShutdownWhenIdle);
    queue.Shutdown(JobQueue::kShutdownImmediate);
}

TEST(JobQueueTest, ThreadsOutnumberProcessorsCountsTheSchedulingThread)
{
    struct Case
    {
        unsigned workers;
        int processors;
        bool outnumbered;
    };
    const Case cases[] = {
        {0, 1, false}, {1, 1, true}, {1, 2, false}, {3, 4, false}, {4, 4, true}, {8, 4, true}, {4, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JobQueue::ThreadsOutnumberProcessors(c.workers, c.processors), c.outnumbered) << c.workers << " workers on " << c.processors;
}

// More workers than processors: workers that find a group already taken by the waiting
// thread go on to the next, and every job still runs once, in chain order.
TEST(JobQueueTest, CrowdedQueueRunsChainsAndForEachesCompletely)
{
    const unsigned workers = (unsigned)systeminfo::GetUsableProcessorCount() + 2;
    ASSERT_TRUE(JobQueue::ThreadsOutnumberProcessors(workers, systeminfo::GetUsableProcessorCount()));
    JobQueue queue(workers, 1, "CrowdedQueue");
    for (int round = 0; round < 20; ++round)
    {
        const int kLinks = 3000;
        ChainData chain;
        chain.order.reserve(kLinks);
        std::vector<ChainLink> links(kLinks);
        JobGroupID previous = queue.GetDefaultGroupID();
        for (int i = 0; i < kLinks; ++i)
        {
            links[i] = {&chain, i};
            previous = queue.ScheduleJob(AppendLink, &links[i], previous, JobQueue::kNormalJobPriority);
        }
        Counter counter;
        JobGroupID forEach = queue.ScheduleJobsForEach(Increment, &counter, 40, nullptr, previous, JobQueue::kNormalJobPriority);
        queue.WaitForJobGroup(forEach);
        EXPECT_TRUE(JobQueue::HasJobGroupCompleted(previous));
        ASSERT_EQ(chain.order.size(), (size_t)kLinks);
        EXPECT_FALSE(chain.overlapped);
        bool ordered = true;
        for (int i = 0; i < kLinks; ++i)
            ordered &= chain.order[i] == i;
        EXPECT_TRUE(ordered) << "round " << round;
        EXPECT_EQ(counter.value.load(), 40);
    }
    queue.Shutdown(JobQueue::kShutdownWhenIdle);
}

struct HeldJob
{
    std::atomic<bool> started{false};
    std::atomic<bool> released{false};
    std::atomic<bool> gaveUp{false};
};

// Spins until `flag` is set; false after five seconds.
bool SpinUntil(const std::atomic<bool>& flag)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!flag.load())
    {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        sched_yield();
    }
    return true;
}

void HoldUntilReleased(void* userData, unsigned)
{
    HeldJob* held = static_cast<HeldJob*>(userData);
    held->started = true;
    if (!SpinUntil(held->released))
        held->gaveUp = true;
}

void Release(void* userData, unsigned)
{
    static_cast<HeldJob*>(userData)->released = true;
}

// Workers leave a queued group alone while the group it depends on runs elsewhere,
// but not for good: a ready group queued behind it must still reach a worker, here
// the only one that can let the running job finish.
TEST(JobQueueTest, ReadyGroupBehindAWaitingOneStillRuns)
{
    JobQueue queue(3, -1, "WaitingHead");
    HeldJob held;
    JobGroupID running = queue.ScheduleJob(HoldUntilReleased, &held, JobGroupID{nullptr, 0}, JobQueue::kNormalJobPriority);
    ASSERT_TRUE(SpinUntil(held.started));
    Counter counter;
    JobGroupID waiting = queue.ScheduleJob(Increment, &counter, running, JobQueue::kNormalJobPriority);
    JobGroupID ready = queue.ScheduleJob(Release, &held, JobGroupID{nullptr, 0}, JobQueue::kNormalJobPriority);
    // Not waited for: a waiting thread would run the ready group itself.
    auto completes = [&](JobGroupID id) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!JobQueue::HasJobGroupCompleted(id) && std::chrono::steady_clock::now() < giveUp)
            sched_yield();
        return JobQueue::HasJobGroupCompleted(id);
    };
    EXPECT_TRUE(completes(ready));
    EXPECT_TRUE(completes(running));
    EXPECT_FALSE(held.gaveUp.load());
    queue.WaitForJobGroup(waiting);
    EXPECT_EQ(counter.value.load(), 1);
    queue.Shutdown(JobQueue::kShutdownWhenIdle);
}

struct Gathering
{
    std::atomic<int> arrived{0};
    std::atomic<bool> gaveUp{false};
};

// Each job stays until all three have arrived: only three workers at once finish them.
void GatherThree(void* userData, unsigned)
{
    Gathering* gathering = static_cast<Gathering*>(userData);
    gathering->arrived.fetch_add(1);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (gathering->arrived.load() < 3)
    {
        if (std::chrono::steady_clock::now() > giveUp)
        {
            gathering->gaveUp = true;
            return;
        }
        sched_yield();
    }
}

// A worker that finishes a group runs a group depending on it next, but the other
// groups depending on the same one still go to the other workers at once.
TEST(JobQueueTest, GroupsDependingOnOneFinishedByAWorkerRunTogether)
{
    JobQueue queue(3, -1, "FanOut");
    for (int round = 0; round < 20; ++round)
    {
        Counter counter;
        JobGroupID first = queue.ScheduleJob(Increment, &counter, JobGroupID{nullptr, 0}, JobQueue::kNormalJobPriority);
        Gathering gathering;
        JobGroupID dependents[3];
        for (JobGroupID& dependent : dependents)
            dependent = queue.ScheduleJob(GatherThree, &gathering, first, JobQueue::kNormalJobPriority);
        // Not waited for: a waiting thread would run a dependent itself.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (JobGroupID dependent : dependents)
            while (!JobQueue::HasJobGroupCompleted(dependent) && std::chrono::steady_clock::now() < giveUp)
                sched_yield();
        for (JobGroupID dependent : dependents)
            ASSERT_TRUE(JobQueue::HasJobGroupCompleted(dependent)) << "round " << round;
        EXPECT_EQ(counter.value.load(), 1);
        EXPECT_FALSE(gathering.gaveUp.load()) << "round " << round;
    }
    queue.Shutdown(JobQueue::kShutdownWhenIdle);
}

TEST(JobQueueTest, PrivateQueueDrainsBeforeIdleShutdown)
{
    JobQueue queue(2, -1, "PrivateQueue");
    queue.SetThreadPriority(kBelowNormalPriority);
    Counter counter;
    for (int i = 0; i < 200; ++i)
        queue.ScheduleJobsForEach(Increment, &counter, 10, nullptr, JobGroupID{nullptr, 0}, i % 2);
    queue.Shutdown(JobQueue::kShutdownWhenIdle);
    EXPECT_EQ(counter.value.load(), 2000);
    queue.Shutdown(JobQueue::kShutdownWhenIdle);
}

// A thread's state letter in /proc ('R', 'S', ...), 0 once the thread is gone.
char ThreadState(pid_t tid)
{
    char path[64];
    snprintf(path, sizeof(path), "/proc/self/task/%d/stat", (int)tid);
    FILE* file = fopen(path, "r");
    if (file == nullptr)
        return 0;
    char text[512] = {};
    const size_t length = fread(text, 1, sizeof(text) - 1, file);
    fclose(file);
    const char* end = strrchr(text, ')');
    return end != nullptr && end + 2 < text + length ? end[2] : 0;
}

// True when the thread is blocked in a futex wait (a join, say).
bool WaitsOnAFutex(pid_t tid)
{
    char path[64];
    snprintf(path, sizeof(path), "/proc/self/task/%d/syscall", (int)tid);
    FILE* file = fopen(path, "r");
    if (file == nullptr)
        return false;
    long number = -1;
    const bool read = fscanf(file, "%ld", &number) == 1;
    fclose(file);
    return read && number == SYS_futex;
}

struct IdleShutdownRound
{
    JobQueue* queue = nullptr;
    pid_t shuttingDown = 0;
    std::atomic<pid_t> firstWorker{0};
    std::atomic<pid_t> secondWorker{0};
    std::atomic<bool> holdingFirst{false};
    std::atomic<bool> holdingSecond{false};
    JobGroupID first{nullptr, 0};
    std::atomic<bool> firstScheduled{false};
    std::atomic<bool> dependentScheduled{false};
    std::atomic<bool> dependentStarted{false};
    std::atomic<bool> gaveUp{false};
};

bool SpinUntilTrue(const std::function<bool()>& condition, std::atomic<bool>& gaveUp)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > giveUp)
        {
            gaveUp = true;
            return false;
        }
        sched_yield();
    }
    return true;
}

// Runs on the worker that leaves first: it ends once the queue's owner waits in its idle
// shutdown, so that the worker finds the queue empty and shutting down.
void EndOnceTheOwnerShutsDown(void* userData, unsigned)
{
    IdleShutdownRound& round = *static_cast<IdleShutdownRound*>(userData);
    round.firstWorker = (pid_t)syscall(SYS_gettid);
    round.holdingFirst = true;
    SpinUntilTrue([&] { return round.shuttingDown != 0 && ThreadState(round.shuttingDown) == 'S' && WaitsOnAFutex(round.shuttingDown); }, round.gaveUp);
}

void MarkDependentStarted(void* userData, unsigned)
{
    static_cast<IdleShutdownRound*>(userData)->dependentStarted = true;
}

// Runs on the other worker: once the first has left, it schedules a job depending on the
// group the first completed and returns to its own loop, the only one left to run it.
void ScheduleOnceTheFirstWorkerLeft(void* userData, unsigned)
{
    IdleShutdownRound& round = *static_cast<IdleShutdownRound*>(userData);
    round.secondWorker = (pid_t)syscall(SYS_gettid);
    // A record freed by this worker: the dependent group below is made from it, not from
    // the completed group's own record (which the first worker hands back as it leaves).
    round.queue->ScheduleGroup(round.queue->CreateGroup(0, JobGroupID{nullptr, 0}), JobQueue::kNormalJobPriority);
    round.holdingSecond = true;
    if (!SpinUntilTrue([&] { return round.firstScheduled && round.firstWorker != 0 && ThreadState(round.firstWorker) == 0; }, round.gaveUp))
        return;
    round.queue->ScheduleJob(MarkDependentStarted, &round, round.first, JobQueue::kNormalJobPriority);
    round.dependentScheduled = true;
}

// A worker that completes a group and then leaves the queue in an idle shutdown takes
// nothing next: a group depending on that one, scheduled after it left, goes at once to
// the worker still there, which never sleeps on it first. All on one processor, so that
// a worker waiting instead of running the group lets the watching thread look.
TEST(JobQueueTest, AWorkerLeavingAtAnIdleShutdownHoldsBackNoGroupDependingOnItsLastOne)
{
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof(before), &before), 0);
    int processor = 0;
    while (!CPU_ISSET(processor, &before))
        ++processor;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    int heldBack = 0;
    const int kRounds = 10;
    for (int r = 0; r < kRounds; ++r)
    {
        IdleShutdownRound round;
        round.shuttingDown = (pid_t)syscall(SYS_gettid);
        JobQueue queue(2, -1, "IdleShutdown");
        round.queue = &queue;
        std::atomic<bool> stop{false};
        bool sawHeldBack = false;
        // Sees the remaining worker asleep while the group it could run waits in the queue.
        std::thread watcher([&] {
            while (!stop.load())
            {
                if (!round.dependentScheduled.load() || round.dependentStarted.load())
                {
                    sched_yield();
                    continue;
                }
                const pid_t worker = round.secondWorker.load();
                if (ThreadState(worker) == 'S' && !round.dependentStarted.load())
                    sawHeldBack = true;
            }
        });
        queue.ScheduleJob(ScheduleOnceTheFirstWorkerLeft, &round, JobGroupID{nullptr, 0}, JobQueue::kNormalJobPriority);
        SpinUntilTrue([&] { return round.holdingSecond.load(); }, round.gaveUp);
        round.first = queue.ScheduleJob(EndOnceTheOwnerShutsDown, &round, JobGroupID{nullptr, 0}, JobQueue::kNormalJobPriority);
        round.firstScheduled = true;
        SpinUntilTrue([&] { return round.holdingFirst.load(); }, round.gaveUp);
        // Held jobs that gave up end by themselves: the shutdown still returns.
        queue.Shutdown(JobQueue::kShutdownWhenIdle);
        stop = true;
        watcher.join();
        EXPECT_FALSE(round.gaveUp.load()) << "round " << r;
        EXPECT_TRUE(round.dependentStarted.load()) << "round " << r;
        heldBack += sawHeldBack ? 1 : 0;
    }
    sched_setaffinity(0, sizeof(before), &before);
    EXPECT_EQ(heldBack, 0) << "of " << kRounds << " rounds";
}
}

namespace
{
double CpuSeconds(clockid_t clock)
{
    timespec t;
    clock_gettime(clock, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

void BusyFor(double seconds)
{
    const double until = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) + seconds;
    while (CpuSeconds(CLOCK_THREAD_CPUTIME_ID) < until)
    {
    }
}

struct WorkerLatch
{
    unsigned count;
    std::atomic<unsigned> arrived{0};
};

// Held until every worker holds one: then each has started and run a job.
void WaitForEveryWorker(void* userData, unsigned)
{
    WorkerLatch& latch = *static_cast<WorkerLatch*>(userData);
    latch.arrived.fetch_add(1);
    while (latch.arrived.load() < latch.count)
        sched_yield();
}

void RunBriefly(void* userData, unsigned)
{
    BusyFor(20e-6);
    static_cast<std::atomic<int>*>(userData)->fetch_add(1);
}

TEST_F(JobSystemTest, AJobForAHelpingCallerWakesNoWorker)
{
    const unsigned workers = GetJobQueueThreadCount();
    ASSERT_GT(workers, 0u);
    WorkerLatch latch;
    latch.count = workers;
    JobFence started;
    ScheduleJobForEachInternal(started, WaitForEveryWorker, &latch, workers, nullptr);
    while (latch.arrived.load() < workers)
        sched_yield();
    CompleteFenceInternal(started);

    // The caller works between its jobs for longer than an idle worker looks for more,
    // as the main thread writes a step's results back before the next step.
    const double kGap = 400e-6;
    const int kJobs = 100;
    std::atomic<int> ran{0};
    BusyFor(kGap);
    const double othersBefore = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    for (int i = 0; i < kJobs; ++i)
    {
        BusyFor(kGap);
        JobFence fence;
        ScheduleJobInternal(fence, RunBriefly, &ran, kJobPriorityHigh | kJobPriorityCallerRuns);
        while (!IsFenceDone(fence))
            ExecuteOneJobQueueJob();
        ClearFenceWithoutSync(fence);
    }
    const double others = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - othersBefore;
    EXPECT_EQ(ran.load(), kJobs);
    // Woken for each job, a worker would look for work through a good part of each gap.
    EXPECT_LT(others, kJobs * kGap * 0.1);
}

TEST_F(JobSystemTest, CallerCanRunQueuedJobsAndKickPreparedBatches)
{
    Counter counter;
    JobFence fence;
    ScheduleJobForEachInternal(fence, Increment, &counter, 50, nullptr);
    while (ExecuteOneJobQueueJob())
    {
    }
    CompleteFenceInternal(fence);
    EXPECT_EQ(counter.value.load(), 50);

    // A group made elsewhere joins a dispatcher that kicks every worker's worth of jobs.
    JobBatchDispatcher dispatcher(kJobPriorityNormal, -2);
    JobGroup* group = GetJobQueue()->CreateJobBatch(Increment, &counter, GetJobQueue()->GetDefaultGroupID(), nullptr);
    JobFence batchFence;
    dispatcher.HandleJobKickInternal(GetJobQueue(), batchFence, group, 1);
    dispatcher.KickJobs();
    CompleteFenceInternal(batchFence);
    EXPECT_EQ(counter.value.load(), 51);
}
}
