#pragma once

// Runs the cloud service's HTTP requests on the web-request worker: waits for the
// network, posts, polls, and tries again on the job's retry schedule, checking every
// quarter second whether the service was closed meanwhile.

#include <atomic>
#include <cstdint>

namespace OrlimEngine
{
namespace CloudWebService
{
    class ICloudJobScheduler;
    class IRestService;
    class WebRequestJob;

    class WebRequestHandler
    {
    public:
        WebRequestHandler() : m_Open(0), m_Scheduler(nullptr), m_LastReachability(0), m_RestService(nullptr) {}

        bool Initialize(IRestService* restService, ICloudJobScheduler* scheduler);
        bool Close();
        bool IsOpen() const { return m_Open.load(std::memory_order_relaxed) != 0; }
        bool QueueWebRequest(WebRequestJob& job);

        static void ProcessWebRequestJob(void* job);
        bool WaitForNetworkReachability(WebRequestJob& job);
        bool WaitForRestResponse();
        bool WaitForTimeout(double seconds);

        // The waits' quarter-second step; null restores the thread sleep. Tests count
        // the steps instead of sleeping them.
        typedef void (*SleepFunction)(double seconds);
        static void SetSleepFunction(SleepFunction sleep);

    private:
        void RunJob(WebRequestJob& job);
        bool RequestUntilAnswered(WebRequestJob& job);

        // Written by the main thread, read by the worker every step.
        std::atomic<int32_t> m_Open;
        ICloudJobScheduler* m_Scheduler;
        std::atomic<int32_t> m_LastReachability;
        IRestService* m_RestService;
    };
}
}
