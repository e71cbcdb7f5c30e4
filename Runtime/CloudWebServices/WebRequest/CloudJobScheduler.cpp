/*
 * Runs callbacks on two queues, one for files and one for web requests. Scheduling wraps the
 * function and its argument in a heap record, which the worker runs and then deletes. Closing
 * takes each queue out of its member under the mutex, lets it finish and deletes it, so later
 * calls find null and are refused.
 */
#include "Runtime/CloudWebServices/WebRequest/CloudJobScheduler.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Misc/AllocatorLabels.h"

namespace OrlimEngine
{
namespace CloudWebService
{
    namespace
    {
        struct ScheduledJob
        {
            ICloudJobScheduler::JobFunction function;
            void* userData;
        };

        // The queue's jobs take an index too; the record goes with the job.
        void RunScheduledJob(void* data, unsigned)
        {
            ScheduledJob* job = static_cast<ScheduledJob*>(data);
            job->function(job->userData);
            // Only the record is freed; the user data stays the business of the function and its
            // caller.
            ORLIM_DELETE(job, kMemCloudService);
        }

        JobQueue* CreateQueue(const char* name)
        {
            JobQueue* queue = ORLIM_NEW(JobQueue, kMemCloudService)(1, -1, name);
            queue->SetThreadPriority(kBelowNormalPriority);
            return queue;
        }
    }

    CloudJobScheduler::CloudJobScheduler() : m_Initialized(false), m_FileSystemQueue(nullptr), m_WebRequestQueue(nullptr) {}

    CloudJobScheduler::~CloudJobScheduler()
    {
        if (m_Initialized)
            Close();
    }

    bool CloudJobScheduler::Initialize()
    {
        if (m_Initialized)
            return false;
        JobQueue* fileSystem = CreateQueue("CloudJobScheduler::FileSystemJobQueue");
        JobQueue* webRequest = CreateQueue("CloudJobScheduler::WWWJobQueue");
        {
            Mutex::AutoLock lock(m_QueueMutex);
            m_FileSystemQueue = fileSystem;
            m_WebRequestQueue = webRequest;
        }
        m_Initialized = true;
        return true;
    }

    JobQueue* CloudJobScheduler::TakeQueue(JobQueue*& queue)
    {
        // The lock covers just the swap. Holding it through Shutdown would deadlock with a
        // finishing job that calls ScheduleJob, which needs the same mutex.
        Mutex::AutoLock lock(m_QueueMutex);
        JobQueue* taken = queue;
        queue = nullptr;
        return taken;
    }

    bool CloudJobScheduler::Close()
    {
        if (!m_Initialized)
            return false;
        // The file queue first: its last jobs may still hand requests to the other.
        JobQueue** queues[2] = { &m_FileSystemQueue, &m_WebRequestQueue };
        for (JobQueue** slot : queues)
        {
            JobQueue* queue = TakeQueue(*slot);
            if (queue == nullptr)
                continue;
            queue->Shutdown(JobQueue::kShutdownWhenIdle);
            ORLIM_DELETE(queue, kMemCloudService);
        }
        m_Initialized = false;
        return true;
    }

    bool CloudJobScheduler::ScheduleJob(JobQueueType type, JobFunction function, void* userData)
    {
        Mutex::AutoLock lock(m_QueueMutex);
        JobQueue* queue = type == kFileSystemJobQueue ? m_FileSystemQueue : m_WebRequestQueue;
        // Null before Initialize and once Close has taken the queue. Nothing has been allocated
        // yet, and the caller still has to deal with its user data.
        if (queue == nullptr)
            return false;
        ScheduledJob* job = ORLIM_NEW(ScheduledJob, kMemCloudService)();
        job->function = function;
        job->userData = userData;
        // Still under the lock, so Close can't take and delete the queue between the null check
        // and this call.
        queue->ScheduleJob(&RunScheduledJob, job, JobGroupID{nullptr, 0}, JobQueue::kNormalJobPriority);
        return true;
    }
}
}
