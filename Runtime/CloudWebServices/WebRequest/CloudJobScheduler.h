#pragma once

// The two worker queues of one cloud service: every file operation runs on the
// first, every HTTP request on the second, each one job at a time in the order given.

#include "Runtime/Threads/Mutex.h"

class JobQueue;

namespace OrlimEngine
{
namespace CloudWebService
{
    class ICloudJobScheduler
    {
    public:
        enum JobQueueType
        {
            kFileSystemJobQueue = 0,
            kWebRequestJobQueue = 1,
        };
        typedef void (*JobFunction)(void* userData);

        virtual bool Initialize() = 0;
        virtual bool Close() = 0;
        virtual bool ScheduleJob(JobQueueType type, JobFunction function, void* userData) = 0;
        virtual ~ICloudJobScheduler() {}
    };

    class CloudJobScheduler : public ICloudJobScheduler
    {
    public:
        CloudJobScheduler();
        ~CloudJobScheduler() override;

        bool Initialize() override;
        bool Close() override;
        // False once the queue has been taken out by Close: a worker that finishes
        // during the close may still try to hand work on.
        bool ScheduleJob(JobQueueType type, JobFunction function, void* userData) override;

    private:
        JobQueue* TakeQueue(JobQueue*& queue);

        bool m_Initialized;
        JobQueue* m_FileSystemQueue;
        JobQueue* m_WebRequestQueue;
        Mutex m_QueueMutex;
    };
}
}
