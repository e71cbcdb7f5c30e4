/*
 * Keeps one global job queue and puts a fence-based interface over it. A scheduling call first
 * completes the fence it is given, picks the group the new work depends on, hands the work to the
 * queue and stores the returned group ID in the fence. Completing the fence later waits on that ID
 * and clears it. Job sets borrow the fence to carry an allocated list of group IDs until a final
 * job waits for them, while the batch dispatcher links groups and queues them together. The queue
 * must exist before work is scheduled.
 */
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/ProcessorCount.h"
#include "Runtime/Utilities/LogAssert.h"

static JobQueue* g_Queue = nullptr;

// A fence that holds an open job set carries this tag; group IDs are even.
static const int kJobSetFenceTag = -1;

struct JobSetData
{
    int capacity;
    int count;
    int closed;
    // Has room for as many IDs as BeginJobSet allocated, not just one.
    JobGroupID groups[1];
};

// Leaves one core for the scheduling thread: 8 cores give 7 workers, 1 gives none, 200 give 128.
unsigned GetJobWorkerCount(int physicalProcessorCount)
{
    if (physicalProcessorCount <= 1)
        return 0;
    return physicalProcessorCount - 1 < 128 ? (unsigned)(physicalProcessorCount - 1) : 128u;
}

static JobQueue* CreateJobQueue()
{
    // The pools are static and shared with the queue, so they are made before it and destroyed
    // after it.
    JobQueue::CreatePools();
    // The calling thread takes processor 0; the workers are given 1 as their first processor
    // below, which keeps them off it.
    Thread::SetCurrentThreadProcessor(0);
    // Cores the process may not run on would only make the workers take turns.
    const int physical = processorcount::GetPhysicalProcessorCount();
    const int usable = processorcount::GetUsableProcessorCount();
    // With 8 physical cores of which 4 are usable, this asks for 3 workers.
    unsigned workers = GetJobWorkerCount(usable < physical ? usable : physical);
    return ORLIM_NEW(JobQueue, kMemThread)(workers, 1, "OrlimWorker");
}

static void DestroyJobQueue()
{
    if (g_Queue == nullptr)
        return;
    g_Queue->Shutdown(JobQueue::kShutdownImmediate);
    ORLIM_DELETE(g_Queue, kMemThread);
    JobQueue::DestroyPools();
}

void CreateJobSystem()
{
    if (g_Queue == nullptr)
        g_Queue = CreateJobQueue();
}

void DestroyJobSystem()
{
    DestroyJobQueue();
}

JobQueue* GetJobQueue()
{
    return g_Queue;
}

unsigned GetJobQueueThreadCount()
{
    return g_Queue ? g_Queue->GetThreadCount() : 0;
}

bool ExecuteOneJobQueueJob()
{
    return g_Queue && g_Queue->ExecuteOneJob();
}

// A fence with work wins even when the no-default flag is set. A null pointer and a clear fence
// are treated alike: the flag then decides between no dependency and the default group.
static JobGroupID ChooseDependency(const JobFence* dependsOn, int priority)
{
    if (dependsOn && dependsOn->HasWork())
        return dependsOn->id;
    if (priority & kJobPriorityNoDefaultDependency)
        return JobGroupID{nullptr, 0};
    return g_Queue->GetDefaultGroupID();
}

static int QueuePriority(int priority)
{
    return (priority & kJobPriorityHigh) ? JobQueue::kHighJobPriority : JobQueue::kNormalJobPriority;
}

// Clearing the ID makes a second call return at once. A clear fence returns before the queue is
// touched.
void CompleteFenceInternal(JobFence& fence)
{
    if (!fence.HasWork())
        return;
    g_Queue->WaitForJobGroup(fence.id);
    fence.id = JobGroupID{nullptr, 0};
}

// Only asks: the fence keeps its ID when the answer is true, so HasWork stays true until the fence
// is completed or cleared.
bool IsFenceDone(const JobFence& fence)
{
    return JobQueue::HasJobGroupCompleted(fence.id);
}

void ClearFenceWithoutSync(JobFence& fence)
{
    fence.id = JobGroupID{nullptr, 0};
}

void ScheduleJobInternal(JobFence& fence, JobFunc* function, void* userData, int priority)
{
    // A fence holds a single ID, so overwriting it without waiting would lose track of the earlier
    // work.
    CompleteFenceInternal(fence);
    fence.id = g_Queue->ScheduleJob(function, userData, ChooseDependency(nullptr, priority), QueuePriority(priority), !(priority & kJobPriorityCallerRuns));
}

void ScheduleJobDependsInternal(JobFence& fence, JobFunc* function, void* userData, const JobFence& dependsOn, int priority)
{
    // Read before the fence is completed, because both references may name the same fence. Once
    // cleared, it would yield the default group or nothing instead of the earlier work.
    JobGroupID dependency = ChooseDependency(&dependsOn, priority);
    CompleteFenceInternal(fence);
    fence.id = g_Queue->ScheduleJob(function, userData, dependency, QueuePriority(priority));
}

void ScheduleJobForEachInternal(JobFence& fence, JobFunc* function, void* userData, unsigned count, JobCompletionFunc* combine, int priority)
{
    CompleteFenceInternal(fence);
    fence.id = g_Queue->ScheduleJobsForEach(function, userData, count, combine, ChooseDependency(nullptr, priority), QueuePriority(priority));
}

void ScheduleJobForEachDependsInternal(JobFence& fence, JobFunc* function, void* userData, unsigned count, const JobFence& dependsOn, JobCompletionFunc* combine, int priority)
{
    JobGroupID dependency = ChooseDependency(&dependsOn, priority);
    CompleteFenceInternal(fence);
    fence.id = g_Queue->ScheduleJobsForEach(function, userData, count, combine, dependency, QueuePriority(priority));
}

static JobGroupID ScheduleDifferentJobs(const Job* jobs, unsigned count, JobGroupID dependency, int priority)
{
    // The fence stays clear, and the dependency is not waited for.
    if (count == 0)
        return JobGroupID{nullptr, 0};
    JobGroup* group = g_Queue->CreateGroup(count, dependency);
    unsigned i = 0;
    // The group comes with one linked node per job. All are filled before ScheduleGroup, after
    // which workers may run them. The function and data pointers are copied, so the array itself
    // may go away after the call.
    for (JobInfo* job = group->FirstJob(); job != nullptr; job = job->NextJob(), ++i)
        job->Set(jobs[i].function, jobs[i].userData, 0);
    return g_Queue->ScheduleGroup(group, QueuePriority(priority));
}

void ScheduleDifferentJobsConcurrent(JobFence& fence, const Job* jobs, unsigned count, int priority)
{
    CompleteFenceInternal(fence);
    fence.id = ScheduleDifferentJobs(jobs, count, ChooseDependency(nullptr, priority), priority);
}

void ScheduleDifferentJobsConcurrentDepends(JobFence& fence, const Job* jobs, unsigned count, const JobFence& dependsOn, int priority)
{
    JobGroupID dependency = ChooseDependency(&dependsOn, priority);
    CompleteFenceInternal(fence);
    fence.id = ScheduleDifferentJobs(jobs, count, dependency, priority);
}

// ---------------------------------------------------------------------------
// Job sets

static JobSetData* GetJobSet(const JobFence& fence)
{
    return fence.id.tag == kJobSetFenceTag ? (JobSetData*)fence.id.group : nullptr;
}

void BeginJobSet(JobFence& fence, int capacity)
{
    CompleteFenceInternal(fence);
    // Capacity 3 on a 64-bit target takes 16 bytes of header and 3 IDs of 16, so 64. A capacity of
    // 0 still allocates one slot, but the stored capacity keeps it unused.
    size_t size = offsetof(JobSetData, groups) + sizeof(JobGroupID) * (size_t)(capacity > 0 ? capacity : 1);
    JobSetData* set = (JobSetData*)ORLIM_MALLOC(kMemTempJobAlloc, size);
    set->capacity = capacity;
    set->count = 0;
    set->closed = 0;
    fence.id = JobGroupID{(JobGroup*)set, kJobSetFenceTag};
}

void ScheduleJobForEachJobSetInternal(JobFence& setFence, JobFunc* function, void* userData, unsigned count, const JobFence& dependsOn, JobCompletionFunc* combine, int priority)
{
    JobSetData* set = GetJobSet(setFence);
    AssertMsg(set == nullptr || set->count < set->capacity, "Job set is full");
    JobGroupID id = g_Queue->ScheduleJobsForEach(function, userData, count, combine, ChooseDependency(&dependsOn, priority), QueuePriority(priority));
    // A group that finds no open set or no room still runs, but the set's final job will not wait
    // for it. The count is a plain integer, so calls on one set must not overlap.
    if (set != nullptr && set->count < set->capacity)
        set->groups[set->count++] = id;
}

// Owns the set and frees it after the last wait. The waits run other jobs meanwhile, so the worker
// executing this one stays useful.
static void WaitForJobSetJob(void* userData, unsigned)
{
    JobSetData* set = (JobSetData*)userData;
    for (int i = 0; i < set->count; ++i)
        g_Queue->WaitForJobGroup(set->groups[i]);
    ORLIM_FREE(kMemTempJobAlloc, set);
}

void EndJobSet(JobFence& fence, int priority)
{
    JobSetData* set = GetJobSet(fence);
    fence.id = JobGroupID{nullptr, 0};
    if (set == nullptr)
        return;
    set->closed = 1;
    // From here the set belongs to the job and must not be touched. The fence now holds an
    // ordinary group ID and can be completed like any other. An empty set is scheduled too, which
    // gets it freed.
    fence.id = g_Queue->ScheduleJob(WaitForJobSetJob, set, ChooseDependency(nullptr, priority), QueuePriority(priority));
}

// ---------------------------------------------------------------------------
// Batches

JobBatchDispatcher::JobBatchDispatcher(int priority, int kickThreshold)
    : m_FirstGroup(nullptr)
    , m_LastGroup(nullptr)
    , m_KickThreshold(kickThreshold)
    , m_JobsCollected(0)
{
    if (!(priority & kJobPriorityNoDefaultDependency))
        m_DefaultDependency.id = g_Queue->GetDefaultGroupID();
    if (kickThreshold == -2)
        m_KickThreshold = GetJobQueueThreadCount() > 0 ? (int)GetJobQueueThreadCount() : 1;
}

JobBatchDispatcher::~JobBatchDispatcher()
{
    // Fences already carry the IDs of collected groups, so those groups must reach the queue
    // before the dispatcher goes.
    KickJobs();
}

JobGroupID JobBatchDispatcher::GetDependency(const JobFence& dependsOn) const
{
    return dependsOn.HasWork() ? dependsOn.id : m_DefaultDependency.id;
}

void JobBatchDispatcher::ScheduleJobDependsInternal(JobFence& fence, JobFunc* function, void* userData, const JobFence& dependsOn)
{
    JobGroupID dependency = GetDependency(dependsOn);
    CompleteFenceInternal(fence);
    JobGroup* group = g_Queue->CreateJobBatch(function, userData, dependency, nullptr);
    HandleJobKickInternal(g_Queue, fence, group, 1);
}

void JobBatchDispatcher::ScheduleJobForEachInternal(JobFence& fence, JobFunc* function, void* userData, unsigned count, JobCompletionFunc* combine, const JobFence& dependsOn)
{
    JobGroupID dependency = GetDependency(dependsOn);
    CompleteFenceInternal(fence);
    if (count == 0)
        return;
    JobGroup* group = g_Queue->CreateForEachJobBatch(function, userData, count, combine, dependency, nullptr);
    HandleJobKickInternal(g_Queue, fence, group, (int)count);
}

void JobBatchDispatcher::HandleJobKickInternal(JobQueue*, JobFence& fence, JobGroup* group, int jobCount)
{
    if (m_FirstGroup == nullptr)
        m_FirstGroup = group;
    else
        m_LastGroup->node->Link(group->node);
    m_LastGroup = group;
    // Taken before Added, which may kick: once queued, the group can be finished by a worker and
    // its version tag moves on.
    fence.id = JobQueue::GetJobGroupID(group);
    Added(jobCount);
}

void JobBatchDispatcher::Added(int jobCount)
{
    m_JobsCollected += jobCount;
    // With a threshold of 4, groups of 1, 2 and 3 jobs bring the total to 1, 3 and 6, so the third
    // kicks all three together.
    if (m_KickThreshold != -1 && m_JobsCollected >= m_KickThreshold && m_JobsCollected > 0)
        KickJobs();
}

void JobBatchDispatcher::KickJobs()
{
    if (m_FirstGroup == nullptr)
        return;
    g_Queue->ScheduleGroups(m_FirstGroup, m_LastGroup);
    m_FirstGroup = nullptr;
    m_LastGroup = nullptr;
    m_JobsCollected = 0;
}

// ---------------------------------------------------------------------------
// Block ranges

int CalculateJobCountWithMinIndicesPerJob(int totalIndices, int minIndicesPerJob, unsigned workerCount)
{
    if (workerCount == 0)
        return 1;
    int minimum = minIndicesPerJob > 0 ? minIndicesPerJob : 1;
    // Rounds up: 100 indices with at least 30 per job give 129 / 30 = 4 jobs.
    int jobs = (totalIndices + minimum - 1) / minimum;
    // Three workers allow 8 jobs; from 8 workers on, the cap of 16 below is the tighter one.
    int bound = (int)(2 * workerCount + 2);
    if (jobs > bound)
        jobs = bound;
    if (jobs > 16)
        jobs = 16;
    return jobs > 0 ? jobs : 1;
}

int CalculateJobCountWithMinIndicesPerJob(int totalIndices, int minIndicesPerJob)
{
    return CalculateJobCountWithMinIndicesPerJob(totalIndices, minIndicesPerJob, GetJobQueueThreadCount());
}

int ConfigureBlockRanges(BlockRange* ranges, int totalIndices, int jobCount)
{
    if (totalIndices <= 0 || jobCount <= 0)
        return 0;
    int blockSize = (totalIndices + jobCount - 1) / jobCount;
    // Rounding the block size up can leave fewer blocks than jobs: 5 indices for 4 jobs give size
    // 2 and 3 blocks of 2, 2 and 1. A fourth would start past the end. The count never exceeds
    // jobCount, so that many array entries are enough.
    int blocks = (totalIndices + blockSize - 1) / blockSize;
    for (int i = 0; i < blocks; ++i)
    {
        ranges[i].startIndex = (size_t)(i * blockSize);
        ranges[i].rangeSize = (size_t)(i == blocks - 1 ? totalIndices - i * blockSize : blockSize);
        ranges[i].rangesTotal = (size_t)blocks;
    }
    return blocks;
}

// The array needs at most 16 entries, the largest job count the calculation returns.
int ConfigureBlockRangesWithMinIndicesPerJob(BlockRange* ranges, int totalIndices, int minIndicesPerJob)
{
    return ConfigureBlockRanges(ranges, totalIndices, CalculateJobCountWithMinIndicesPerJob(totalIndices, minIndicesPerJob));
}
