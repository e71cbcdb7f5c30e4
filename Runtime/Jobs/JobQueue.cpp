#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Input/TimeSinceStartup.h"
#include "Runtime/Threads/ProcessorCount.h"
#include "Runtime/Utilities/Sanitizers.h"

AtomicStack* JobQueue::g_GroupPool = nullptr;
AtomicStack* JobQueue::g_JobPool = nullptr;

static JobGroup* GroupOfNode(AtomicNode* node)
{
    return (JobGroup*)node->data[0];
}

// The high-priority stack's top changes with every job taken: alone on its cache
// line it does not slow down the threads reading what lies beside it.
struct alignas(64) LineOfStack
{
    AtomicStack stack;
};

static unsigned Smaller(unsigned a, unsigned b)
{
    return a < b ? a : b;
}

// Each thread keeps the records it freed and hands them to the shared pool in
// batches, and takes the whole pool at once when it runs out: one swap per batch
// instead of one per job keeps the pool heads from bouncing between the
// scheduling thread and the workers.
class JobPoolCache
{
public:
    explicit JobPoolCache(AtomicStack** pool) : m_Pool(pool) {}
    ~JobPoolCache() { Flush(); }

    AtomicNode* Take()
    {
        if (m_Available == nullptr && m_Freed == nullptr && *m_Pool != nullptr)
            m_Available = (*m_Pool)->PopAll();
        AtomicNode*& list = m_Available != nullptr ? m_Available : m_Freed;
        AtomicNode* node = list;
        if (node == nullptr)
            return nullptr;
        list = node->Next();
        if (&list == &m_Freed)
        {
            if (list == nullptr)
                m_FreedLast = nullptr;
            --m_FreedCount;
        }
        return node;
    }

    void Give(AtomicNode* node)
    {
        node->SetNext(m_Freed);
        m_Freed = node;
        if (m_FreedLast == nullptr)
            m_FreedLast = node;
        if (++m_FreedCount >= kBatchSize)
            FlushFreed();
    }

    void Flush()
    {
        FlushFreed();
        if (m_Available == nullptr || *m_Pool == nullptr)
            return;
        AtomicNode* last = m_Available;
        while (last->Next() != nullptr)
            last = last->Next();
        (*m_Pool)->PushAll(m_Available, last);
        m_Available = nullptr;
    }

private:
    enum { kBatchSize = 32 };

    void FlushFreed()
    {
        if (m_Freed == nullptr || *m_Pool == nullptr)
            return;
        (*m_Pool)->PushAll(m_Freed, m_FreedLast);
        m_Freed = nullptr;
        m_FreedLast = nullptr;
        m_FreedCount = 0;
    }

    AtomicStack** m_Pool;
    AtomicNode* m_Available = nullptr;
    AtomicNode* m_Freed = nullptr;
    AtomicNode* m_FreedLast = nullptr;
    int m_FreedCount = 0;
};

struct ThreadJobPools
{
    JobPoolCache groups{&JobQueue::g_GroupPool};
    JobPoolCache jobs{&JobQueue::g_JobPool};
};
static thread_local ThreadJobPools t_Pools;
// The queue whose worker loop this thread runs, and how deep it is in resolving a
// dependency (a group completed there is not followed by a look at the queue).
static thread_local const JobQueue* t_WorkerOf = nullptr;
static thread_local int t_ResolveDepth = 0;
// The worker's own hint in the queue it works for.
static thread_local void* t_WorkerHint = nullptr;

void JobQueue::CreatePools()
{
    if (g_GroupPool == nullptr)
        g_GroupPool = CreateAtomicStack();
    if (g_JobPool == nullptr)
        g_JobPool = CreateAtomicStack();
}

static void FreePooledGroups()
{
    if (JobQueue::g_GroupPool == nullptr)
        return;
    for (AtomicNode* node = JobQueue::g_GroupPool->PopAll(); node != nullptr;)
    {
        AtomicNode* next = node->Next();
        JobGroup* group = GroupOfNode(node);
        ORLIM_DELETE(group, kMemThread);
        ORLIM_DELETE(node, kMemThread);
        node = next;
    }
}

static void FreePooledJobs()
{
    if (JobQueue::g_JobPool == nullptr)
        return;
    for (AtomicNode* node = JobQueue::g_JobPool->PopAll(); node != nullptr;)
    {
        JobInfo* job = static_cast<JobInfo*>(node);
        node = node->Next();
        ORLIM_DELETE(job, kMemThread);
    }
}

void JobQueue::DestroyPools()
{
    t_Pools.groups.Flush();
    t_Pools.jobs.Flush();
    FreePooledGroups();
    FreePooledJobs();
    DestroyAtomicStack(g_GroupPool);
    DestroyAtomicStack(g_JobPool);
    g_GroupPool = nullptr;
    g_JobPool = nullptr;
}

JobQueue::JobQueue(unsigned threadCount, int firstProcessor, const char* name)
    : m_ThreadCount(threadCount)
    , m_ShutdownMode(kRunning)
    , m_Threads(threadCount)
    , m_WakeCounter(0)
    , m_WakeCounterBound((int32_t)threadCount)
    , m_ShutdownCalled(false)
    , m_Crowded(ThreadsOutnumberProcessors(threadCount, processorcount::GetUsableProcessorCount()))
    , m_Name(name ? name : "")
    , m_WorkerHints(nullptr)
    , m_WorkerHintsTaken(0)
{
    CreatePools();
    if (threadCount != 0)
    {
        m_WorkerHints = static_cast<WorkerHint*>(ORLIM_MALLOC_ALIGNED(kMemThread, sizeof(WorkerHint) * threadCount, alignof(WorkerHint)));
        for (unsigned i = 0; i < threadCount; ++i)
            new (&m_WorkerHints[i]) WorkerHint();
    }
    m_Semaphore.Create();
    LineOfStack* line = ORLIM_NEW(LineOfStack, kMemThread)();
    m_HighPriorityStack = &line->stack;
    m_Queue = CreateAtomicQueue();
    m_DefaultGroup = CreateGroup(0, JobGroupID{nullptr, 0});
    m_DefaultGroupID = GetJobGroupID(m_DefaultGroup);
    for (unsigned i = 0; i < threadCount; ++i)
    {
        int processor = firstProcessor == -1 ? -1 : (int)(1u << ((unsigned)(firstProcessor + (int)i) & 31));
        m_Threads[i].SetName(m_Name.c_str());
        m_Threads[i].Run(WorkLoop, this, 0, processor);
    }
}

JobQueue::~JobQueue()
{
    Shutdown(kShutdownImmediate);
    m_Semaphore.Destroy();
    // Read only by the workers, which Shutdown has ended.
    ORLIM_FREE(kMemThread, m_WorkerHints);
}

bool JobQueue::ThreadsOutnumberProcessors(unsigned threadCount, int usableProcessors)
{
    // The workers and the thread that schedules and waits for their work.
    return usableProcessors > 0 && threadCount + 1 > (unsigned)usableProcessors;
}

JobInfo* JobQueue::PopJobInfo()
{
    AtomicNode* node = t_Pools.jobs.Take();
    if (node == nullptr)
        return ORLIM_NEW(JobInfo, kMemThread)();
    return static_cast<JobInfo*>(node);
}

JobGroup* JobQueue::CreateGroup(unsigned jobCount, JobGroupID dependency)
{
    AtomicNode* node = t_Pools.groups.Take();
    JobGroup* group;
    if (node == nullptr)
    {
        node = ORLIM_NEW(AtomicNode, kMemThread)();
        group = ORLIM_NEW(JobGroup, kMemThread)();
        node->data[0] = group;
        group->jobs.Init();
    }
    else
        group = GroupOfNode(node);
    group->node = node;
    node->SetNext(nullptr);
    group->completionFunction = nullptr;
    group->completionUserData = nullptr;
    group->dependency = dependency;
    group->lastJob = nullptr;
    group->completedBy.store(nullptr, std::memory_order_relaxed);
    group->count.store(jobCount, std::memory_order_relaxed);
    if (jobCount == 0)
        return group;

    JobInfo* first = nullptr;
    JobInfo* last = nullptr;
    for (unsigned i = 0; i < jobCount; ++i)
    {
        JobInfo* job = PopJobInfo();
        job->data[2] = group;
        if (last)
            last->SetNext(job);
        else
            first = job;
        last = job;
    }
    last->SetNext(nullptr);
    group->lastJob = last;
    // Published by the scheduling that follows (the queue's exchange or the stack's swap).
    group->jobs.Prepare(first, group->jobs.Tag());
    return group;
}

JobGroup* JobQueue::CreateJob(JobFunc* function, void* userData, JobGroupID dependency)
{
    JobGroup* group = CreateGroup(1, dependency);
    group->FirstJob()->Set(function, userData, 0);
    return group;
}

JobGroup* JobQueue::CreateJobsForEach(JobFunc* function, void* userData, unsigned count, JobCompletionFunc* combine, JobGroupID dependency)
{
    JobGroup* group = CreateGroup(count, dependency);
    unsigned index = 0;
    for (JobInfo* job = group->FirstJob(); job != nullptr; job = job->NextJob())
        job->Set(function, userData, index++ | JobGroup::kQueuedBit);
    group->SetCompletionFunction(combine, userData);
    return group;
}

// The queued bit of a group no other thread can reach yet: a plain store, published
// with the group by the queue's exchange. A locked update here would wait for every
// store of the group's creation to reach memory.
static void MarkQueued(JobGroup* group)
{
    group->count.store(group->count.load(std::memory_order_relaxed) | JobGroup::kQueuedBit, std::memory_order_relaxed);
}

JobGroup* JobQueue::ChainBatch(JobGroup* group, JobGroup* previous)
{
    MarkQueued(group);
    if (previous)
        previous->node->Link(group->node);
    return group;
}

JobGroup* JobQueue::CreateJobBatch(JobFunc* function, void* userData, JobGroupID dependency, JobGroup* previous)
{
    return ChainBatch(CreateJob(function, userData, dependency), previous);
}

JobGroup* JobQueue::CreateForEachJobBatch(JobFunc* function, void* userData, unsigned count, JobCompletionFunc* combine, JobGroupID dependency, JobGroup* previous)
{
    return ChainBatch(CreateJobsForEach(function, userData, count, combine, dependency), previous);
}

JobGroupID JobQueue::GetJobGroupID(JobGroup* group)
{
    return JobGroupID{group, (int)group->jobs.Tag() + 2};
}

bool JobQueue::HasJobGroupCompleted(JobGroupID id)
{
    if (id.group == nullptr)
        return true;
    int tag = (int)id.group->jobs.Tag();
    return tag != id.tag - 2 && tag != id.tag - 1;
}

void JobQueue::ReleaseGroup(JobGroup* group)
{
    t_Pools.groups.Give(group->node);
}

JobGroupID JobQueue::ScheduleGroup(JobGroup* group, int queuePriority, bool wakeWorkers)
{
    unsigned jobCount = group->count.load(std::memory_order_relaxed) & JobGroup::kCountMask;
    if (jobCount == 0)
    {
        // Nothing will ever complete it: give it straight back.
        ReleaseGroup(group);
        return JobGroupID{nullptr, 0};
    }
    JobGroupID id = GetJobGroupID(group);
    if (queuePriority == kHighJobPriority)
    {
        uint64_t tag;
        JobInfo* head = (JobInfo*)group->jobs.Load(tag);
        // Taken before the jobs become visible: their completion tag is tag + 2.
        group->jobs.Reset(nullptr, tag + 1);
        m_HighPriorityStack->PushAll(head, group->lastJob);
    }
    else
    {
        MarkQueued(group);
        m_Queue->Enqueue(group->node);
    }
    if (wakeWorkers)
        Wake(Smaller(m_ThreadCount, jobCount));
    return id;
}

JobGroupID JobQueue::ScheduleJob(JobFunc* function, void* userData, JobGroupID dependency, int queuePriority, bool wakeWorkers)
{
    return ScheduleGroup(CreateJob(function, userData, dependency), queuePriority, wakeWorkers);
}

JobGroupID JobQueue::ScheduleJobsForEach(JobFunc* function, void* userData, unsigned count, JobCompletionFunc* combine, JobGroupID dependency, int queuePriority)
{
    return ScheduleGroup(CreateJobsForEach(function, userData, count, combine, dependency), queuePriority);
}

unsigned JobQueue::CountGroup(JobGroup* group)
{
    unsigned count = 0;
    for (JobInfo* job = group->FirstJob(); job != nullptr; job = job->NextJob())
        ++count;
    return count;
}

unsigned JobQueue::CountGroups(JobGroup* first, JobGroup* last)
{
    unsigned count = 1;
    for (AtomicNode* node = first->node; node != last->node; node = node->Next())
        ++count;
    return count;
}

void JobQueue::ScheduleGroups(JobGroup* first, JobGroup* last)
{
    unsigned jobCount = 0;
    for (AtomicNode* node = first->node;; node = node->Next())
    {
        jobCount += GroupOfNode(node)->count.load(std::memory_order_relaxed) & JobGroup::kCountMask;
        if (node == last->node)
            break;
    }
    m_Queue->EnqueueAll(first->node, last->node);
    Wake(Smaller(m_ThreadCount, jobCount));
}

void JobQueue::Wake(unsigned count)
{
    count = Smaller(count, m_ThreadCount);
    for (unsigned i = 0; i < count; ++i)
    {
        int32_t old = m_WakeCounter.load(std::memory_order_relaxed);
        do
        {
            // At most one pending wake-up per worker.
            if (old >= m_WakeCounterBound)
                return;
        }
        while (!m_WakeCounter.compare_exchange_weak(old, old + 1, std::memory_order_acq_rel));
        if (old < 0)
            m_Semaphore.Signal();
    }
}

void JobQueue::SleepUntilWoken()
{
    int32_t old = m_WakeCounter.load(std::memory_order_relaxed);
    do
    {
        if (old == -2147483647)
            return;
    }
    while (!m_WakeCounter.compare_exchange_weak(old, old - 1, std::memory_order_acq_rel));
    if (old - 1 < 0)
        m_Semaphore.WaitForSignal();
}

// Work usually comes in bursts: looking a little longer before blocking saves a
// semaphore round trip per job when jobs are scheduled one by one.
bool JobQueue::SpinForWork()
{
    double giveUp = GetTimeSinceStartup() + kIdleSpinSeconds;
    for (int spin = 1;; ++spin)
    {
        if (!m_HighPriorityStack->IsEmpty() || !m_Queue->IsEmpty())
            return true;
        if (m_ShutdownMode.load(std::memory_order_relaxed) != kRunning)
            return false;
        AtomicRelax();
        if ((spin & 63) != 0)
            continue;
        if (GetTimeSinceStartup() > giveUp)
            return false;
        // With more threads than processors the one with work may be waiting for ours.
        sched_yield();
    }
}

// Read from a group seen only through a peek at the queue: it may be recycled and
// being filled in by another thread meanwhile, so the value is only a hint.
#if defined(ORLIM_THREAD_SANITIZER)
__attribute__((no_sanitize_thread, noinline))
#endif
static JobGroupID SpeculativeDependency(const JobGroup* group)
{
    return JobGroupID{__atomic_load_n(&group->dependency.group, __ATOMIC_RELAXED), __atomic_load_n(&group->dependency.tag, __ATOMIC_RELAXED)};
}

// The group at the head of the queue while it cannot make progress on this thread:
// another thread has taken its jobs and still runs them (dequeuing it now would only
// pull its lines away from that thread), or it waits for a group that another thread
// is running, and that thread takes it next by itself. Taking such a group makes
// every link of a chain a hand-over between processors. Null otherwise.
const void* JobQueue::HeadWaitingForAnotherThread() const
{
    JobGroup* group = (JobGroup*)m_Queue->PeekFront();
    if (group == nullptr)
        return nullptr;
    if (group->jobs.SpeculativeTag() & 1)
        return group;
    JobGroupID dependency = SpeculativeDependency(group);
    if (dependency.group == nullptr || dependency.group == m_DefaultGroup)
        return nullptr;
    const int dependencyTag = (int)dependency.group->jobs.SpeculativeTag();
    if (dependencyTag == dependency.tag - 1)
        return group;
    // Just completed by another worker, which looks at the queue next unless it has taken
    // other work or gone to sleep since.
    const void* completedBy = dependency.group->completedBy.load(std::memory_order_relaxed);
    if (dependencyTag != dependency.tag || completedBy == nullptr || completedBy == t_WorkerHint || !IsOwnHint(completedBy))
        return nullptr;
    const WorkerHint* hint = static_cast<const WorkerHint*>(completedBy);
    return hint->justCompleted.load(std::memory_order_relaxed) == dependency.group ? group : nullptr;
}

// A group seen through a peek may have been recycled from another queue's work: only this
// queue's hints are read.
bool JobQueue::IsOwnHint(const void* hint) const
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(hint);
    const uintptr_t first = reinterpret_cast<uintptr_t>(m_WorkerHints);
    return m_WorkerHints != nullptr && address >= first && address < first + sizeof(WorkerHint) * m_ThreadCount;
}

// The worker takes other work or goes to sleep: the group it completed last may go to anyone.
void JobQueue::ForgetCompletion()
{
    if (t_WorkerOf == this)
        static_cast<WorkerHint*>(t_WorkerHint)->justCompleted.store(nullptr, std::memory_order_relaxed);
}

// Leaves a waiting head for a while; false once the same head has waited long enough
// (groups queued behind it may be ready).
bool JobQueue::DeferWaitingHead(const void*& deferredHead, int& looks)
{
    const void* head = HeadWaitingForAnotherThread();
    if (head == nullptr)
    {
        deferredHead = nullptr;
        return false;
    }
    looks = head == deferredHead ? looks + 1 : 0;
    deferredHead = head;
    if (looks >= kDeferredLooks)
    {
        deferredHead = nullptr;
        return false;
    }
    // With more threads than processors a waiting worker sleeps between looks: spinning,
    // even with yields, takes a processor's share from the thread running the group
    // waited for and from the one scheduling the next.
    if (m_Crowded)
    {
        Thread::Sleep(kCrowdedDeferredLookSeconds);
        return true;
    }
    // Looking seldom: every look reads lines the running thread is about to write.
    for (int i = 0; i < kPausesPerDeferredLook; ++i)
        AtomicRelax();
    return true;
}

void* JobQueue::WorkLoop(void* queue)
{
    static_cast<JobQueue*>(queue)->ProcessJobs();
    return nullptr;
}

void JobQueue::ProcessJobs()
{
    t_WorkerOf = this;
    t_WorkerHint = &m_WorkerHints[m_WorkerHintsTaken.fetch_add(1, std::memory_order_relaxed)];
    const void* deferredHead = nullptr;
    int looks = 0;
    while (m_ShutdownMode.load(std::memory_order_acquire) != kShutdownImmediate)
    {
        if (ExecuteJobFromHighPriorityStack())
            continue;
        if (DeferWaitingHead(deferredHead, looks))
            continue;
        if (ExecuteJobFromQueue())
            continue;
        if (m_ShutdownMode.load(std::memory_order_acquire) == kShutdownWhenIdle)
        {
            ForgetCompletion();
            break;
        }
        // Still spinning, it takes the next group itself; asleep, it takes nothing.
        if (!SpinForWork())
        {
            ForgetCompletion();
            SleepUntilWoken();
        }
    }
}

bool JobQueue::ExecuteOneJob()
{
    return ExecuteJobFromHighPriorityStack() || ExecuteJobFromQueue();
}

bool JobQueue::ExecuteJobFromHighPriorityStack()
{
    JobInfo* job = static_cast<JobInfo*>(m_HighPriorityStack->Pop());
    if (job == nullptr)
        return false;
    ForgetCompletion();
    // Jobs on the stack belong to taken groups (tag T + 1).
    Exec(job, (int)job->GetGroup()->jobs.Tag() + 1, 1);
    return true;
}

void JobQueue::ExecuteChain(JobGroup* group, JobInfo* head, int tag, uint32_t decrement)
{
    JobInfo* next = head->NextJob();
    if (next != nullptr)
    {
        m_HighPriorityStack->PushAll(next, group->lastJob);
        // Workers woken for the group may have looked before the jobs were on the stack.
        Wake((group->count.load(std::memory_order_relaxed) & JobGroup::kCountMask) - 1);
    }
    Exec(head, tag, decrement);
}

bool JobQueue::ExecuteJobFromQueue()
{
    AtomicNode* node = m_Queue->Dequeue();
    if (node == nullptr)
        return false;
    JobGroup* group = GroupOfNode(node);
    group->node = node;
    // The hint has served, or this worker is busy with another group: the next group
    // depending on the one it completed may go to any worker.
    ForgetCompletion();

    uint64_t tag;
    JobInfo* head = (JobInfo*)group->jobs.Load(tag);
    if (head != nullptr && group->jobs.Clear(head, tag) == head)
    {
        ExecuteChain(group, head, (int)tag + 2, JobGroup::kQueuedBit + 1);
        return true;
    }

    // A waiter took the jobs: the last one to let go of the group recycles it.
    uint32_t remaining = group->count.fetch_sub(JobGroup::kQueuedBit, std::memory_order_acq_rel) - JobGroup::kQueuedBit;
    // Only bookkeeping was found here: no yield, even with more threads than processors.
    // A waiter that took a long chain leaves one such node per group, and a system call
    // for each kept the queue's later groups waiting behind them.
    if (remaining != 0)
        return true;
    SpinBackoff backoff;
    while (group->jobs.Tag() & 1)
        backoff.Wait();
    ReleaseGroup(group);
    return true;
}

bool JobQueue::Exec(JobInfo* job, int tag, uint32_t decrement)
{
    JobGroup* group = job->GetGroup();
    JobGroupID dependency = group->dependency;
    if (dependency.group != nullptr && dependency.group != m_DefaultGroup)
        ResolveDependency(dependency);

    job->GetFunction()(job->GetUserData(), job->index & JobGroup::kCountMask);

    bool completed = false;
    uint32_t remaining = group->count.fetch_sub(decrement, std::memory_order_acq_rel) - decrement;
    if ((remaining & JobGroup::kCountMask) == 0)
    {
        // The completion function runs before the group reads as complete.
        if (group->completionFunction)
            group->completionFunction(group->completionUserData);
        const bool looksNext = t_WorkerOf == this && t_ResolveDepth == 0;
        if (looksNext)
            static_cast<WorkerHint*>(t_WorkerHint)->justCompleted.store(group, std::memory_order_relaxed);
        group->completedBy.store(looksNext ? t_WorkerHint : nullptr, std::memory_order_relaxed);
        group->jobs.Touch((uint64_t)(uint32_t)tag);
        completed = true;
        if (remaining == 0)
            ReleaseGroup(group);
    }
    t_Pools.jobs.Give(job);
    return completed;
}

void JobQueue::ResolveDependency(JobGroupID id)
{
    JobGroup* group = id.group;
    if (group == nullptr || group == m_DefaultGroup)
        return;
    ++t_ResolveDepth;
    ResolveDependencyChain(id);
    --t_ResolveDepth;
}

void JobQueue::ResolveDependencyChain(JobGroupID id)
{
    JobGroup* group = id.group;
    // Take every pending group down the dependency chain first and run them from
    // the deepest up: resolving them one inside the other would nest as deep as
    // the chain is long.
    JobGroup* stolen = nullptr;
    for (JobGroupID pending = id; pending.group != nullptr && pending.group != m_DefaultGroup;)
    {
        JobGroup* candidate = pending.group;
        uint64_t tag;
        JobInfo* head = (JobInfo*)candidate->jobs.Load(tag);
        if ((int)tag != pending.tag - 2 || head == nullptr || candidate->jobs.Clear(head, tag) != head)
            break;
        candidate->stolenHead = head;
        candidate->stolenNext = stolen;
        stolen = candidate;
        pending = candidate->dependency;
    }
    while (stolen != nullptr)
    {
        JobGroup* next = stolen->stolenNext;
        ExecuteChain(stolen, stolen->stolenHead, (int)stolen->jobs.Tag() + 1, 1);
        stolen = next;
    }

    SpinBackoff backoff;
    while ((int)group->jobs.Tag() == id.tag - 1)
    {
        JobInfo* job = Pop(id);
        if (job == nullptr)
            backoff.Wait();
        else if (Exec(job, id.tag, 1))
            break;
    }
}

JobInfo* JobQueue::Pop(JobGroupID id)
{
    JobInfo* found = nullptr;
    JobInfo* asideFirst = nullptr;
    JobInfo* asideLast = nullptr;
    unsigned aside = 0;
    while (JobInfo* job = static_cast<JobInfo*>(m_HighPriorityStack->Pop()))
    {
        if (job->GetGroup() == id.group && (int)id.group->jobs.Tag() == id.tag - 1)
        {
            found = job;
            break;
        }
        job->SetNext(nullptr);
        if (asideLast)
            asideLast->SetNext(job);
        else
            asideFirst = job;
        asideLast = job;
        ++aside;
    }
    if (aside != 0)
    {
        m_HighPriorityStack->PushAll(asideFirst, asideLast);
        Wake(aside);
    }
    return found;
}

void JobQueue::Cleanup()
{
    AtomicNode* node = m_Queue->Dequeue();
    if (node == nullptr)
        return;
    JobGroup* group = GroupOfNode(node);
    group->node = node;
    uint64_t tag;
    JobInfo* head = (JobInfo*)group->jobs.Load(tag);
    if (head != nullptr && group->jobs.Clear(head, tag) == head)
        m_HighPriorityStack->PushAll(head, group->lastJob);
    uint32_t remaining = group->count.fetch_sub(JobGroup::kQueuedBit, std::memory_order_acq_rel) - JobGroup::kQueuedBit;
    if (remaining != 0)
        return;
    SpinBackoff backoff;
    while (group->jobs.Tag() & 1)
        backoff.Wait();
    ReleaseGroup(group);
}

void JobQueue::WaitForJobGroup(JobGroupID id)
{
    if (id.group == nullptr)
        return;
    ResolveDependency(id);
    // Without workers, queued groups are only ever run by waiting threads.
    if (m_ThreadCount == 0)
        Cleanup();
}

void JobQueue::SetThreadPriority(ThreadPriority priority)
{
    for (Thread& thread : m_Threads)
        thread.SetPriority(priority);
}

void JobQueue::Shutdown(ShutdownMode mode)
{
    bool expected = false;
    if (!m_ShutdownCalled.compare_exchange_strong(expected, true))
        return;
    m_ShutdownMode.store(mode, std::memory_order_release);
    Wake(m_ThreadCount);
    for (Thread& thread : m_Threads)
        thread.WaitForExit(true);
    m_Threads.clear();
    // With the workers gone nobody dequeues any more: groups still queued (their jobs run
    // by waiters, or never run) and jobs left on the stack go back to the pools freed below.
    while (AtomicNode* node = m_Queue->Dequeue())
    {
        JobGroup* group = GroupOfNode(node);
        group->node = node;
        uint64_t tag;
        JobInfo* head = (JobInfo*)group->jobs.Load(tag);
        if (head != nullptr && group->jobs.Clear(head, tag) == head)
            for (JobInfo* job = head; job != nullptr;)
            {
                JobInfo* next = job->NextJob();
                t_Pools.jobs.Give(job);
                job = next;
            }
        ReleaseGroup(group);
    }
    while (JobInfo* job = static_cast<JobInfo*>(m_HighPriorityStack->Pop()))
        t_Pools.jobs.Give(job);
    ReleaseGroup(m_DefaultGroup);
    t_Pools.groups.Flush();
    t_Pools.jobs.Flush();
    FreePooledGroups();
    FreePooledJobs();
    DestroyAtomicQueue(m_Queue);
    LineOfStack* line = reinterpret_cast<LineOfStack*>(m_HighPriorityStack);
    ORLIM_DELETE(line, kMemThread);
    m_Queue = nullptr;
    m_HighPriorityStack = nullptr;
}
