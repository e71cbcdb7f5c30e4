#pragma once

// The engine's job system: one global queue whose workers run per-frame work.
// Callers keep a JobFence per piece of scheduled work and complete it before they
// use the results; a waiting thread runs jobs instead of sleeping.

#include <cstddef>

struct JobGroup;
class JobQueue;

typedef void JobFunc(void* userData, unsigned index);
typedef void JobCompletionFunc(void* userData);

struct JobGroupID
{
    JobGroup* group;
    int tag;
};

// Several different jobs scheduled as one group.
struct Job
{
    JobFunc* function;
    void* userData;
};

// A fence with a null group is clear.
struct JobFence
{
    JobGroupID id = {nullptr, 0};
    bool HasWork() const { return id.group != nullptr; }
};

enum JobPriority
{
    kJobPriorityNormal = 0,
    // The group's jobs go onto the high-priority stack instead of the FIFO queue.
    kJobPriorityHigh = 1,
    // Without a dependency fence the job depends on nothing, not on the default group.
    kJobPriorityNoDefaultDependency = 2,
    // The scheduling thread runs queued jobs until this one is done, and its data is
    // warm in that thread's caches: no worker is woken for it. A worker that is already
    // looking for work may still take it. Read by ScheduleJobInternal: a single job.
    kJobPriorityCallerRuns = 4,
};

void CreateJobSystem();
void DestroyJobSystem();
JobQueue* GetJobQueue();
unsigned GetJobQueueThreadCount();
bool ExecuteOneJobQueueJob();

// Workers of the global queue: the smaller of (physical cores - 1) and 128.
unsigned GetJobWorkerCount(int physicalProcessorCount);

void ScheduleJobInternal(JobFence& fence, JobFunc* function, void* userData, int priority = kJobPriorityNormal);
void ScheduleJobDependsInternal(JobFence& fence, JobFunc* function, void* userData, const JobFence& dependsOn, int priority = kJobPriorityNormal);
void ScheduleJobForEachInternal(JobFence& fence, JobFunc* function, void* userData, unsigned count, JobCompletionFunc* combine, int priority = kJobPriorityNormal);
void ScheduleJobForEachDependsInternal(JobFence& fence, JobFunc* function, void* userData, unsigned count, const JobFence& dependsOn, JobCompletionFunc* combine, int priority = kJobPriorityNormal);
void ScheduleDifferentJobsConcurrent(JobFence& fence, const Job* jobs, unsigned count, int priority = kJobPriorityNormal);
void ScheduleDifferentJobsConcurrentDepends(JobFence& fence, const Job* jobs, unsigned count, const JobFence& dependsOn, int priority = kJobPriorityNormal);

void CompleteFenceInternal(JobFence& fence);
bool IsFenceDone(const JobFence& fence);
void ClearFenceWithoutSync(JobFence& fence);

// While a set is open its fence holds the set: only ScheduleJobForEachJobSetInternal
// and EndJobSet may be applied to it.
void BeginJobSet(JobFence& fence, int capacity);
void ScheduleJobForEachJobSetInternal(JobFence& setFence, JobFunc* function, void* userData, unsigned count, const JobFence& dependsOn, JobCompletionFunc* combine, int priority = kJobPriorityNormal);
void EndJobSet(JobFence& fence, int priority = kJobPriorityNormal);

// Collects groups and hands them to the FIFO queue in one step.
class JobBatchDispatcher
{
public:
    // Threshold -1 kicks only on KickJobs or destruction; -2 kicks every
    // (number of workers, at least 1) jobs; any other value is a job count.
    explicit JobBatchDispatcher(int priority = kJobPriorityNormal, int kickThreshold = -1);
    ~JobBatchDispatcher();

    void ScheduleJobDependsInternal(JobFence& fence, JobFunc* function, void* userData, const JobFence& dependsOn);
    void ScheduleJobForEachInternal(JobFence& fence, JobFunc* function, void* userData, unsigned count, JobCompletionFunc* combine, const JobFence& dependsOn);
    void HandleJobKickInternal(JobQueue* queue, JobFence& fence, JobGroup* group, int jobCount);
    void KickJobs();

private:
    JobBatchDispatcher(const JobBatchDispatcher&) = delete;
    JobBatchDispatcher& operator=(const JobBatchDispatcher&) = delete;

    JobGroupID GetDependency(const JobFence& dependsOn) const;
    void Added(int jobCount);

    JobGroup* m_FirstGroup;
    JobGroup* m_LastGroup;
    JobFence m_DefaultDependency;
    int m_KickThreshold;
    int m_JobsCollected;
};

struct BlockRange
{
    size_t startIndex;
    size_t rangeSize;
    size_t rangesTotal;
};

int CalculateJobCountWithMinIndicesPerJob(int totalIndices, int minIndicesPerJob);
int CalculateJobCountWithMinIndicesPerJob(int totalIndices, int minIndicesPerJob, unsigned workerCount);
// Splits the total into blocks of ceil(total / jobCount); returns the number of blocks.
int ConfigureBlockRanges(BlockRange* ranges, int totalIndices, int jobCount);
int ConfigureBlockRangesWithMinIndicesPerJob(BlockRange* ranges, int totalIndices, int minIndicesPerJob);
