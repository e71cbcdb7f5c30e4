#pragma once

// Long-running bake jobs on a private queue: at most a configurable number of each
// type at once, abortable, reporting progress, integrated back on the calling thread
// within a time budget, and written to and read from job files.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Utilities/Hash128.h"

class File;
class JobQueue;

enum QueueJobType
{
    kJobTypeFirst = 0,
    kJobTypeInvalid = 29,
    kJobTypeCount = 30,
};

enum ConcurrentJobsType
{
    kConcurrentJobsMin = 0,
    kConcurrentJobsLow = 1,
    kConcurrentJobsHigh = 2,
};

const char* JobTypeToFriendlyName(int type);
const char* JobTypeToExtension(int type);
const char* JobTypeToFourCC(int type);
// ASCII case-insensitive, first match in type order; the invalid type when none matches.
int FriendlyNameToJobType(const char* name);
int FourCCToJobType(const char* fourCC);

enum { kJobFileVersion = 201503250 };

class IQueueJob
{
public:
    // The slot's flag and progress, shared with the main thread.
    struct JobInfo
    {
        const std::atomic<bool>* aborted;
        std::atomic<float>* progress;
        void* reserved;
    };

    IQueueJob() : m_Key(0), m_ErrorCode(0), m_Value(0) {}
    virtual ~IQueueJob() {}

    virtual int GetType() const = 0;
    // 0 for success.
    virtual int Execute(const JobInfo&) { return 0; }
    // Main thread; true on success.
    virtual bool Integrate() = 0;
    virtual void HandleFailure() {}
    virtual bool ExecutesInExternalProcess() const { return false; }
    virtual std::string GetErrorString(int code) const;
    virtual bool DoLogTimings() const { return false; }
    virtual std::string GetStartLogString() const;
    virtual std::string GetFinishLogString(double executeSeconds, double integrateSeconds) const;
    virtual bool SerialiseData(File&) { return true; }
    virtual bool DeserialiseData(File&) { return true; }

    bool Serialise(const std::string& path);
    bool Deserialise(const std::string& path);
    // "<hash as hex>.<extension>"
    std::string GetFileName() const;

    static void InvokeExecuteJob(IQueueJob& job, const JobInfo& info);
    static bool DidCurrentJobOnThisThreadGetAborted();

    Hash128 m_Hash;
    int m_Key;
    int m_ErrorCode;
    uint64_t m_Value;
};

bool WriteJobHeader(File& file, int type);
bool ReadJobHeader(File& file, int& type, uint32_t& version);

class JobManager
{
public:
    enum { kJobSlotCount = 32 };
    enum SlotState { kStateWaiting = 0, kStateExecuting = 1, kStateExecuted = 2, kStateFailed = 3 };

    typedef void JobAddedCallback(IQueueJob* job, void* userData);
    typedef void JobFinishedCallback(IQueueJob* job, double executeSeconds, double integrateSeconds, void* userData);

    struct JobAndStatus
    {
        JobGroupID fence = {nullptr, 0};
        IQueueJob* job = nullptr;
        std::atomic<bool> aborted{false};
        std::atomic<float> progress{0.0f};
        std::atomic<int> state{kStateWaiting};
        int spare = -1;
        double executeTime = 0.0;
        void Abort() { aborted = true; }
    };

    JobManager();
    ~JobManager();

    static void InitializeJobQueue();
    static void CleanupJobQueue();

    // Takes ownership of a job made with ORLIM_NEW under kMemEditorGi; true when scheduled.
    bool AddJob(IQueueJob* job);
    int IntegrateCompletedJobs();
    void WaitForJobType(int type);
    void AbortJobs();
    void AbortJobs(int type);
    bool IsJobInFlight(int type, const Hash128& hash, int key) const;
    bool IsJobInFlight(int type, const Hash128& hash) const;
    bool IsJobInFlight(int type, int key) const;
    bool IsJobInFlight(int type) const;
    bool HasAvailableJobSlot(int type) const;
    float GetProgress(int type, int& count) const;
    void GetHashes(std::vector<Hash128>& hashes) const;

    int GetConcurrentJobsType() const { return m_ConcurrentJobsType; }
    void SetConcurrentJobsType(int type) { m_ConcurrentJobsType = type; }
    // As unsigned, -1 is unlimited.
    static unsigned GetNumConcurrentJobsPerType(int concurrentJobsType, int jobType);

    void SetJobAddedCallback(JobAddedCallback* callback, void* userData) { m_JobAdded = callback; m_JobAddedData = userData; }
    void SetJobFinishedCallback(JobFinishedCallback* callback, void* userData) { m_JobFinished = callback; m_JobFinishedData = userData; }

    static void SetWorkingDirectory(const std::string& path);
    static const std::string& GetWorkingDirectory() { return m_WorkingDirectory; }
    static bool CreateWorkingDirectory();
    // The file system, above the jobs, makes the working folder; without a maker none is made.
    typedef bool FolderMaker(const std::string& path);
    static void SetFolderMaker(FolderMaker* maker) { s_FolderMaker = maker; }

    static JobQueue* ms_JobQueue;
    static std::string m_WorkingDirectory;
    static FolderMaker* s_FolderMaker;

private:
    JobManager(const JobManager&) = delete;
    JobManager& operator=(const JobManager&) = delete;

    static void UpdateFunction(void* slot, unsigned);
    int CountJobsOfType(int type) const;
    void ClearSlot(JobAndStatus& slot);

    JobAndStatus m_Jobs[kJobSlotCount];
    int m_ConcurrentJobsType;
    JobAddedCallback* m_JobAdded;
    void* m_JobAddedData;
    JobFinishedCallback* m_JobFinished;
    void* m_JobFinishedData;
};
