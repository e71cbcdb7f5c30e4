#pragma once

// Job groups scheduled onto worker threads through a last-in-first-out
// high-priority stack of jobs and a first-in-first-out queue of groups, all
// lock-free. A group's version tag tells its state: T pending, T + 1 taken,
// T + 2 complete; a scheduled group's ID carries T + 2.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Threads/PlatformSemaphore.h"
#include "Runtime/Threads/Thread.h"

// One job: the function and user data ride in the node's payload words.
struct JobInfo : AtomicNode
{
    JobFunc* GetFunction() const { return (JobFunc*)data[0]; }
    void* GetUserData() const { return data[1]; }
    JobGroup* GetGroup() const { return (JobGroup*)data[2]; }
    void Set(JobFunc* function, void* userData, unsigned jobIndex)
    {
        data[0] = (void*)function;
        data[1] = userData;
        index = jobIndex;
    }
    JobInfo* NextJob() const { return (JobInfo*)Next(); }

    // For-each jobs carry their index with bit 31 set.
    uint32_t index;
};

struct JobGroup
{
    enum { kQueuedBit = 0x80000000u, kCountMask = 0x7FFFFFFFu };

    AtomicList jobs;
    std::atomic<uint32_t> count;
    JobInfo* lastJob;
    JobCompletionFunc* completionFunction;
    void* completionUserData;
    AtomicNode* node;
    JobGroupID dependency;
    // Used only by the thread that took the group's chain while resolving a
    // dependency, to run a chain of pending groups from the deepest up.
    JobInfo* stolenHead;
    JobGroup* stolenNext;
    // The hint of the worker whose own loop completed the group and goes straight back
    // to the queue, where a group depending on it is best run next on the same
    // processor; it holds while that worker has taken nothing since (see
    // JobQueue::WorkerHint). Only a hint: read from peeks.
    std::atomic<const void*> completedBy{nullptr};

    JobInfo* FirstJob() const { return (JobInfo*)jobs.Peek(); }
    JobInfo* LastJob() const { return lastJob; }
    void SetCompletionFunction(JobCompletionFunc* function, void* userData)
    {
        completionFunction = function;
        completionUserData = userData;
    }
    void SetDependency(JobGroupID id) { dependency = id; }
};

class alignas(64) JobQueue
{
public:
    enum ShutdownMode
    {
        kRunning = 0,
        kShutdownImmediate = 1,
        kShutdownWhenIdle = 2,
    };

    enum QueuePriority
    {
        kNormalJobPriority = 0,
        kHighJobPriority = 1,
    };

    // With a first processor of -1 the workers get no affinity.
    JobQueue(unsigned threadCount, int firstProcessor, const char* name);
    ~JobQueue();

    JobGroup* CreateGroup(unsigned jobCount, JobGroupID dependency);
    JobGroup* CreateJob(JobFunc* function, void* userData, JobGroupID dependency);
    JobGroup* CreateJobBatch(JobFunc* function, void* userData, JobGroupID dependency, JobGroup* previous);
    JobGroup* CreateJobsForEach(JobFunc* function, void* userData, unsigned count, JobCompletionFunc* combine, JobGroupID dependency);
    JobGroup* CreateForEachJobBatch(JobFunc* function, void* userData, unsigned count, JobCompletionFunc* combine, JobGroupID dependency, JobGroup* previous);

    // Without waking workers the job waits for a thread that looks for work: one that
    // is spinning, or the scheduling thread itself when it helps until the job is done.
    JobGroupID ScheduleJob(JobFunc* function, void* userData, JobGroupID dependency, int queuePriority, bool wakeWorkers = true);
    JobGroupID ScheduleJobsForEach(JobFunc* function, void* userData, unsigned count, JobCompletionFunc* combine, JobGroupID dependency, int queuePriority);
    JobGroupID ScheduleGroup(JobGroup* group, int queuePriority, bool wakeWorkers = true);
    // Hands a chain of batch groups to the FIFO queue in one operation.
    void ScheduleGroups(JobGroup* first, JobGroup* last);

    // Runs jobs of the group (and of its dependency) until it is complete.
    void WaitForJobGroup(JobGroupID id);
    static bool HasJobGroupCompleted(JobGroupID id);
    static JobGroupID GetJobGroupID(JobGroup* group);

    bool ExecuteOneJob();
    bool ExecuteJobFromHighPriorityStack();
    bool ExecuteJobFromQueue();

    void SetThreadPriority(ThreadPriority priority);
    void Wake(unsigned count);
    void Shutdown(ShutdownMode mode);

    static unsigned CountGroup(JobGroup* group);
    static unsigned CountGroups(JobGroup* first, JobGroup* last);

    unsigned GetThreadCount() const { return m_ThreadCount; }
    JobGroupID GetDefaultGroupID() const { return m_DefaultGroupID; }

    // True when the workers and one scheduling thread are more than the processors the
    // process may run on.
    static bool ThreadsOutnumberProcessors(unsigned threadCount, int usableProcessors);

    static void CreatePools();
    static void DestroyPools();
    static AtomicStack* g_GroupPool;
    static AtomicStack* g_JobPool;

private:
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    static void* WorkLoop(void* queue);
    void ProcessJobs();
    void SleepUntilWoken();
    bool SpinForWork();
    const void* HeadWaitingForAnotherThread() const;
    bool DeferWaitingHead(const void*& deferredHead, int& looks);
    static constexpr double kIdleSpinSeconds = 0.0002;
    // A waiting head is left for two looks some 15 microseconds apart (with more threads
    // than processors, a sleep apart).
    enum { kDeferredLooks = 2, kPausesPerDeferredLook = 1024 };
    static constexpr double kCrowdedDeferredLookSeconds = 0.00002;
    // One per worker, on a line of its own: the group the worker last completed in its
    // own loop, until it takes other work or, finding none, goes to sleep. Another worker
    // leaves a group depending on that one to it only while this still names it: a
    // sleeping worker takes nothing next by itself.
    struct alignas(64) WorkerHint
    {
        std::atomic<const JobGroup*> justCompleted{nullptr};
    };
    bool IsOwnHint(const void* hint) const;
    void ForgetCompletion();
    bool Exec(JobInfo* job, int tag, uint32_t decrement);
    void ResolveDependency(JobGroupID id);
    void ResolveDependencyChain(JobGroupID id);
    void ExecuteChain(JobGroup* group, JobInfo* head, int tag, uint32_t decrement);
    JobInfo* Pop(JobGroupID id);
    void Cleanup();
    void ReleaseGroup(JobGroup* group);
    JobInfo* PopJobInfo();
    JobGroup* ChainBatch(JobGroup* group, JobGroup* previous);

    // Read by every thread on every look for work: kept apart from the lines that
    // scheduling and waking write.
    AtomicStack* m_HighPriorityStack;
    AtomicQueue* m_Queue;
    JobGroup* m_DefaultGroup;
    JobGroupID m_DefaultGroupID;
    unsigned m_ThreadCount;
    std::atomic<int> m_ShutdownMode;
    std::vector<Thread> m_Threads;
    alignas(64) std::atomic<int32_t> m_WakeCounter;
    int32_t m_WakeCounterBound;
    alignas(64) PlatformSemaphore m_Semaphore;
    std::atomic<bool> m_ShutdownCalled;
    // More threads than processors: workers with nothing to run give theirs away.
    bool m_Crowded;
    std::string m_Name;
    WorkerHint* m_WorkerHints;
    std::atomic<unsigned> m_WorkerHintsTaken;
};
