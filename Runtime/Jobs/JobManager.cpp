/*
 * Runs baking jobs on a shared worker queue through a fixed set of slots. AddJob puts a job in a
 * free slot and schedules UpdateFunction, which executes it on a worker and records the outcome in
 * the slot. IntegrateCompletedJobs later picks up finished slots, lets each job integrate or
 * handle its failure, then deletes the job and frees the slot. InitializeJobQueue must run before
 * the first AddJob. The slots are walked without a lock, so apart from UpdateFunction the slot
 * methods belong on one thread.
 */
#include "Runtime/Jobs/JobManager.h"

#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Input/TimeSinceStartup.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Threads/ProcessorCount.h"
#include "Runtime/Threads/ThreadSpecificValue.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    struct JobTypeInfo { const char* friendlyName; const char* extension; const char* fourCC; };
    // Indexed by job type, so the order must follow the type numbers. Names, extensions and codes
    // are not unique: entries 25 and 26 share a friendly name, 21 and 22 an extension, and 26 and
    // 29 a code.
    const JobTypeInfo kJobTypes[kJobTypeCount] = {
        {"Create Geometry", "geom", "ENGM"}, {"Trim Cache", "trim", "TRIM"}, {"Layout Systems", "layout", "ENGL"},
        {"Create System", "gensys", "ENCS"}, {"Create SystemAtlas", "sysatl", "SYAT"}, {"Clustering", "clust", "ENCC"},
        {"Visibility", "vis", "ENVI"}, {"Light Transport", "lt", "ENLT"}, {"Create ProbeSet", "lpg", "ENLP"},
        {"Cubemaps", "cmp", "ENCM"}, {"Tetrahedralize Probes", "deduptet", "DDTP"}, {"Atlassing", "atl", "BKAT"},
        {"Create Bake Systems", "bakesys", "BKSY"}, {"Baking Resources", "bakeres", "BKRE"}, {"Bake AO", "bakeao", "BKAO"},
        {"Export Bake Texture", "baketex", "BKET"}, {"Bake Visibility", "bakevb", "BKVB"}, {"Bake Direct", "bakedir", "BKDI"},
        {"Ambient And Emissive", "bakeamb", "BKAE"}, {"Bake Runtime", "bakert", "BKRT"}, {"Upsampling Visibility", "bakeup", "BKUP"},
        {"Bake Indirect", "bakeindir", "BKIN"}, {"Final Gather", "bakeindir", "BKFG"}, {"Bake ProbeSet", "bakepset", "BKPS"},
        {"Compositing", "comp", "BKCO"}, {"Reflection Probes", "reflprobe", "BKPB"}, {"Reflection Probes", "invalid", "INVL"},
        {"Ambient Probes", "ambiprobe", "BKAP"}, {"OpenRL Render", "rf", "RLRF"}, {"Invalid Job", "invalid", "INVL"},
    };

    // The largest unsigned value, which the count of occupied slots never reaches, so only the
    // number of slots limits such a type.
    const unsigned kUnlimited = static_cast<unsigned>(-1);
    const unsigned U = kUnlimited;
    // The three limit tables have one column per job type, in the order of kJobTypes; a new type
    // needs an entry in each.
    const unsigned sNumConcurrentJobsPerTypeMin[kJobTypeCount] = {
        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    };
    const unsigned sNumConcurrentJobsPerTypeLow[kJobTypeCount] = {
        U, 1, 1, U, 1, 2, 2, 2, 2, 2, 2, U, U, U, 2, 2, 2, 2, 2, 2, U, 2, 2, 2, 2, 1, 1, 1, U, U,
    };
    const unsigned sNumConcurrentJobsPerTypeHigh[kJobTypeCount] = {
        U, 1, 1, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U,
    };

    // A number outside the table, such as -1, is described as the invalid job instead of reading
    // past the array.
    const JobTypeInfo& InfoOf(int type)
    {
        return kJobTypes[type >= 0 && type < kJobTypeCount ? type : kJobTypeInvalid];
    }

    // Holds, for each thread, the JobInfo of the job it is executing. The function-local static is
    // built on first use.
    ThreadSpecificValue& CurrentJobInfo()
    {
        static ThreadSpecificValue value;
        return value;
    }
}

const char* JobTypeToFriendlyName(int type) { return InfoOf(type).friendlyName; }
const char* JobTypeToExtension(int type) { return InfoOf(type).extension; }
const char* JobTypeToFourCC(int type) { return InfoOf(type).fourCC; }

// Ignores case and returns the first match, so "reflection probes" gives 25 and never 26. An
// unknown name gives the invalid type.
int FriendlyNameToJobType(const char* name)
{
    for (int type = 0; type < kJobTypeCount; ++type)
        if (StrICmp(kJobTypes[type].friendlyName, name) == 0)
            return type;
    return kJobTypeInvalid;
}

// The code must be null-terminated, as it is compared as a string. "INVL" gives 26, the first of
// the two entries that carry it.
int FourCCToJobType(const char* fourCC)
{
    for (int type = 0; type < kJobTypeCount; ++type)
        if (StrICmp(kJobTypes[type].fourCC, fourCC) == 0)
            return type;
    return kJobTypeInvalid;
}

// ---------------------------------------------------------------------------
// IQueueJob

std::string IQueueJob::GetErrorString(int) const { return "Unspecified error."; }

std::string IQueueJob::GetStartLogString() const
{
    return Format("Started  %s job, hash: 0x%s", JobTypeToFriendlyName(GetType()), Hash128ToString(m_Hash).c_str());
}

std::string IQueueJob::GetFinishLogString(double executeSeconds, double integrateSeconds) const
{
    return Format("Finished %s job, hash: 0x%s (%.2fs execute, %.2fs integrate)", JobTypeToFriendlyName(GetType()),
                  Hash128ToString(m_Hash).c_str(), executeSeconds, integrateSeconds);
}

// Made from the hash and the type's extension; the key takes no part in the name.
std::string IQueueJob::GetFileName() const
{
    return Hash128ToString(m_Hash) + "." + JobTypeToExtension(GetType());
}

void IQueueJob::InvokeExecuteJob(IQueueJob& job, const JobInfo& info)
{
    // Publishes the info so that code deep inside Execute can ask about an abort without being
    // handed it. The info belongs to the caller's stack, so the pointer is cleared again as soon
    // as Execute returns.
    CurrentJobInfo().SetValue(const_cast<JobInfo*>(&info));
    job.m_ErrorCode = job.Execute(info);
    CurrentJobInfo().SetValue(nullptr);
}

// Answers false on a thread that is not executing a job, where no info is set.
bool IQueueJob::DidCurrentJobOnThisThreadGetAborted()
{
    const JobInfo* info = static_cast<const JobInfo*>(CurrentJobInfo().GetValue());
    return info != nullptr && info->aborted != nullptr && info->aborted->load();
}

// ---------------------------------------------------------------------------
// JobManager

JobQueue* JobManager::ms_JobQueue = nullptr;
std::string JobManager::m_WorkingDirectory = "Temp";
// While this is null, CreateWorkingDirectory fails and logs an error.
JobManager::FolderMaker* JobManager::s_FolderMaker = nullptr;

// A repeated call keeps the existing queue. The workers get below-normal priority, so baking
// yields to threads of normal priority.
void JobManager::InitializeJobQueue()
{
    if (ms_JobQueue != nullptr)
        return;
    JobQueue::CreatePools();
    ms_JobQueue = ORLIM_NEW(JobQueue, kMemEditorGi)(static_cast<unsigned>(processorcount::GetPhysicalProcessorCount()), -1, "BakingJobs");
    ms_JobQueue->SetThreadPriority(kBelowNormalPriority);
}

void JobManager::CleanupJobQueue()
{
    if (ms_JobQueue != nullptr)
        ORLIM_DELETE(ms_JobQueue, kMemEditorGi);
}

JobManager::JobManager()
    : m_ConcurrentJobsType(kConcurrentJobsLow)
    , m_JobAdded(nullptr)
    , m_JobAddedData(nullptr)
    , m_JobFinished(nullptr)
    , m_JobFinishedData(nullptr)
{
    CreateWorkingDirectory();
}

// Jobs still in their slots are finished first: a worker must not outlive its slot.
JobManager::~JobManager()
{
    for (JobAndStatus& slot : m_Jobs)
    {
        if (slot.job == nullptr)
            continue;
        // The abort comes before the wait so that a job which checks the flag can return early.
        // Neither Integrate nor the finished callback runs for these jobs.
        slot.Abort();
        if (ms_JobQueue != nullptr)
            ms_JobQueue->WaitForJobGroup(slot.fence);
        ClearSlot(slot);
    }
}

// The new path stays set even when its folder cannot be made.
void JobManager::SetWorkingDirectory(const std::string& path)
{
    m_WorkingDirectory = path;
    CreateWorkingDirectory();
}

bool JobManager::CreateWorkingDirectory()
{
    if (s_FolderMaker != nullptr && s_FolderMaker(m_WorkingDirectory))
        return true;
    DebugStringToFile(Format("Failed to create %s directory.", m_WorkingDirectory.c_str()).c_str(), 0, LogSourceFile(__FILE__), __LINE__, 0x8011);
    return false;
}

// An unknown mode gives 0, which makes AddJob refuse every job.
unsigned JobManager::GetNumConcurrentJobsPerType(int concurrentJobsType, int jobType)
{
    const int type = jobType >= 0 && jobType < kJobTypeCount ? jobType : kJobTypeInvalid;
    switch (concurrentJobsType)
    {
        case kConcurrentJobsMin: return sNumConcurrentJobsPerTypeMin[type];
        case kConcurrentJobsLow: return sNumConcurrentJobsPerTypeLow[type];
        case kConcurrentJobsHigh: return sNumConcurrentJobsPerTypeHigh[type];
        default:
            DebugStringToFile("Unknown concurrent jobs type.", 0, LogSourceFile(__FILE__), __LINE__, kLogError);
            return 0;
    }
}

// Counts occupied slots, so a job that has finished executing still counts until it has been
// integrated and its slot cleared.
int JobManager::CountJobsOfType(int type) const
{
    int count = 0;
    for (const JobAndStatus& slot : m_Jobs)
        if (slot.job != nullptr && slot.job->GetType() == type)
            ++count;
    return count;
}

// Takes ownership of the job. A refused job is deleted here, so after false the caller must not
// touch the pointer again.
bool JobManager::AddJob(IQueueJob* job)
{
    if (job == nullptr)
        return false;
    const int type = job->GetType();
    JobAndStatus* free = nullptr;
    for (JobAndStatus& slot : m_Jobs)
        if (slot.job == nullptr && free == nullptr)
            free = &slot;

    const char* refusal = nullptr;
    std::string message;
    // A duplicate has the same type, hash and key as a job still in a slot; one that differs only
    // in its key is accepted.
    if (IsJobInFlight(type, job->m_Hash, job->m_Key))
    {
        message = Format("Warning: Job (%s) could not be added - job already in flight.", JobTypeToFriendlyName(type));
        DebugStringToFile(message.c_str(), 0, LogSourceFile(__FILE__), __LINE__, kLogScriptWarning);
        refusal = "in flight";
    }
    else if (static_cast<unsigned>(CountJobsOfType(type)) >= GetNumConcurrentJobsPerType(m_ConcurrentJobsType, type) || free == nullptr)
    {
        DebugStringToFile("Warning: Job could not be added - no free slot.", 0, LogSourceFile(__FILE__), __LINE__, kLogScriptWarning);
        refusal = "no slot";
    }
    if (refusal != nullptr)
    {
        ORLIM_DELETE(job, kMemEditorGi);
        return false;
    }

    // The slot is filled in completely before scheduling, because a worker may start on it at
    // once. The added callback also comes first, so it sees the job before execution can begin.
    free->job = job;
    free->state.store(kStateWaiting);
    free->aborted = false;
    free->progress = 0.0f;
    free->spare = -1;
    free->executeTime = 0.0;
    if (m_JobAdded != nullptr)
        m_JobAdded(job, m_JobAddedData);
    free->fence = ms_JobQueue->ScheduleJob(&UpdateFunction, free, JobGroupID{nullptr, 0}, JobQueue::kNormalJobPriority);
    return true;
}

// Runs on a worker thread and touches only its own slot, which must stay occupied until the job's
// fence completes.
void JobManager::UpdateFunction(void* data, unsigned)
{
    JobAndStatus& slot = *static_cast<JobAndStatus*>(data);
    slot.state.store(kStateExecuting);
    const double start = GetTimeSinceStartup();
    if (slot.job->ExecutesInExternalProcess())
    {
        slot.state.store(kStateFailed);
        return;
    }
    // The job sees the slot's own abort flag and progress value through these pointers, so an
    // abort reaches it while it runs and GetProgress can read how far it is.
    IQueueJob::JobInfo info = {&slot.aborted, &slot.progress, nullptr};
    IQueueJob::InvokeExecuteJob(*slot.job, info);
    slot.executeTime = GetTimeSinceStartup() - start;
    // An error code of 0 means success. An abort has no state of its own; IntegrateCompletedJobs
    // checks the flag separately.
    slot.state.store(slot.job->m_ErrorCode == 0 ? kStateExecuted : kStateFailed);
}

// Call only once the worker is done with the slot. A slot is free when its job pointer is null,
// and no line here sets that apart from ORLIM_DELETE.
void JobManager::ClearSlot(JobAndStatus& slot)
{
    ORLIM_DELETE(slot.job, kMemEditorGi);
    slot.fence = JobGroupID{nullptr, 0};
    slot.aborted = false;
    slot.progress = 0.0f;
    slot.state.store(kStateWaiting);
    slot.spare = -1;
    slot.executeTime = 0.0;
}

int JobManager::IntegrateCompletedJobs()
{
    const double start = GetTimeSinceStartup();
    int integrated = 0;
    for (JobAndStatus& slot : m_Jobs)
    {
        if (slot.job == nullptr || !JobQueue::HasJobGroupCompleted(slot.fence))
            continue;
        // The two lower modes stop starting new integrations after 6 ms and leave the rest for the
        // next call. The time is checked between jobs, so one long Integrate can exceed it: after
        // a 10 ms job, the next finished one waits. The high mode has no such limit.
        if ((m_ConcurrentJobsType == kConcurrentJobsMin || m_ConcurrentJobsType == kConcurrentJobsLow) && GetTimeSinceStartup() - start > 0.006)
            break;
        double integrateTime = 0.0;
        const int state = slot.state.load();
        // An aborted job skips both branches, but still reaches the finished callback and has its
        // slot cleared.
        if (!slot.aborted && state == kStateFailed)
            slot.job->HandleFailure();
        else if (!slot.aborted && state == kStateExecuted)
        {
            const double integrateStart = GetTimeSinceStartup();
            if (!slot.job->Integrate())
                DebugStringToFile(Format("Integrate failed on %s job.", JobTypeToFriendlyName(slot.job->GetType())).c_str(), 0, LogSourceFile(__FILE__), __LINE__, kLogError);
            integrateTime = GetTimeSinceStartup() - integrateStart;
            // Counts a job even when its Integrate returned false; failed and aborted jobs are
            // left out.
            ++integrated;
        }
        // Must come before ClearSlot, which deletes the job; the callback must not keep the
        // pointer.
        if (m_JobFinished != nullptr)
            m_JobFinished(slot.job, slot.executeTime, integrateTime, m_JobFinishedData);
        ClearSlot(slot);
    }
    return integrated;
}

// Waits for execution only. The jobs keep their slots, and their results are not integrated until
// the next IntegrateCompletedJobs.
void JobManager::WaitForJobType(int type)
{
    for (JobAndStatus& slot : m_Jobs)
    {
        if (slot.job == nullptr || slot.job->GetType() != type)
            continue;
        ms_JobQueue->WaitForJobGroup(slot.fence);
        slot.fence = JobGroupID{nullptr, 0};
    }
}

// Only requests the abort, without waiting. The slots stay occupied until IntegrateCompletedJobs
// clears them.
void JobManager::AbortJobs()
{
    for (JobAndStatus& slot : m_Jobs)
        if (slot.job != nullptr)
            slot.Abort();
}

void JobManager::AbortJobs(int type)
{
    for (JobAndStatus& slot : m_Jobs)
        if (slot.job != nullptr && slot.job->GetType() == type)
            slot.Abort();
}

// In flight means occupying a slot, whether waiting, executing, or finished and not yet
// integrated.
bool JobManager::IsJobInFlight(int type, const Hash128& hash, int key) const
{
    for (const JobAndStatus& slot : m_Jobs)
        if (slot.job != nullptr && slot.job->GetType() == type && slot.job->m_Hash == hash && slot.job->m_Key == key)
            return true;
    return false;
}

bool JobManager::IsJobInFlight(int type, const Hash128& hash) const
{
    for (const JobAndStatus& slot : m_Jobs)
        if (slot.job != nullptr && slot.job->GetType() == type && slot.job->m_Hash == hash)
            return true;
    return false;
}

bool JobManager::IsJobInFlight(int type, int key) const
{
    for (const JobAndStatus& slot : m_Jobs)
        if (slot.job != nullptr && slot.job->GetType() == type && slot.job->m_Key == key)
            return true;
    return false;
}

bool JobManager::IsJobInFlight(int type) const
{
    return CountJobsOfType(type) != 0;
}

// Applies the same slot and limit tests as AddJob but not the duplicate test, so AddJob can still
// refuse a job after this returns true.
bool JobManager::HasAvailableJobSlot(int type) const
{
    bool free = false;
    for (const JobAndStatus& slot : m_Jobs)
        free = free || slot.job == nullptr;
    return free && static_cast<unsigned>(CountJobsOfType(type)) < GetNumConcurrentJobsPerType(m_ConcurrentJobsType, type);
}

// Returns the sum, not the average: two jobs at 0.5 and 1.0 give 1.5 with a count of 2. A caller
// that divides must handle a count of 0.
float JobManager::GetProgress(int type, int& count) const
{
    float sum = 0.0f;
    count = 0;
    for (const JobAndStatus& slot : m_Jobs)
    {
        if (slot.job == nullptr || slot.job->GetType() != type)
            continue;
        sum += slot.progress.load();
        ++count;
    }
    return sum;
}

// Appends to what the vector holds. A hash can appear more than once, as jobs of different type or
// key may share it.
void JobManager::GetHashes(std::vector<Hash128>& hashes) const
{
    for (const JobAndStatus& slot : m_Jobs)
        if (slot.job != nullptr)
            hashes.push_back(slot.job->m_Hash);
}
