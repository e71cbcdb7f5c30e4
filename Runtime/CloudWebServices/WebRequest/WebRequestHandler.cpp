/*
 * Carries a cloud request from its caller to the worker and drives it to an answer or a failure.
 * QueueWebRequest clears the old answer and schedules the job; on the worker, RunJob waits for a
 * network if none was seen yet, posts until an answer counts, then tells the listener once.
 * Initialize raises the open flag and Close lowers it, and the wait loops test it before each
 * step. The rest service and the scheduler are borrowed, not owned.
 */
#include "Runtime/CloudWebServices/WebRequest/WebRequestHandler.h"
#include "Runtime/CloudWebServices/WebRequest/CloudJobScheduler.h"
#include "Runtime/CloudWebServices/WebRequest/RestService.h"
#include "Runtime/CloudWebServices/WebRequest/WebRequestJob.h"
#include "Runtime/Threads/Thread.h"

namespace OrlimEngine
{
namespace CloudWebService
{
    namespace
    {
        const double kPollInterval = 0.25;
        std::atomic<WebRequestHandler::SleepFunction> s_Sleep(&Thread::Sleep);

        void Step() { s_Sleep.load(std::memory_order_relaxed)(kPollInterval); }

        // A server that answers with an error of its own has not taken the data:
        // the request is tried again like one that got no answer.
        bool IsServerError(uint32_t status) { return status >= 500; }
    }

    void WebRequestHandler::SetSleepFunction(SleepFunction sleep) { s_Sleep.store(sleep != nullptr ? sleep : &Thread::Sleep); }

    bool WebRequestHandler::Initialize(IRestService* restService, ICloudJobScheduler* scheduler)
    {
        if (IsOpen())
            return false;
        m_RestService = restService;
        m_Scheduler = scheduler;
        m_Open.store(1);
        return true;
    }

    // Lowers the flag without waiting for the worker: a running job still calls its listener and
    // Cleanup afterwards, so the rest service must outlive it.
    bool WebRequestHandler::Close()
    {
        if (!IsOpen())
            return false;
        m_Open.store(0);
        return true;
    }

    bool WebRequestHandler::QueueWebRequest(WebRequestJob& job)
    {
        if (!IsOpen())
            return false;
        // The reset comes before scheduling because the worker may start on the job at once.
        job.ResetResponse();
        return m_Scheduler->ScheduleJob(ICloudJobScheduler::kWebRequestJobQueue, &WebRequestHandler::ProcessWebRequestJob, &job);
    }

    void WebRequestHandler::ProcessWebRequestJob(void* data)
    {
        WebRequestJob& job = *static_cast<WebRequestJob*>(data);
        job.m_Handler->RunJob(job);
    }

    void WebRequestHandler::RunJob(WebRequestJob& job)
    {
        bool succeeded = false;
        // A network seen by an earlier job is taken as still there; otherwise this job waits for
        // one first.
        if (IsOpen() && (m_LastReachability.load() != 0 || WaitForNetworkReachability(job)))
            succeeded = RequestUntilAnswered(job);
        job.m_Failed = !succeeded;
        job.m_Listener.OnWebRequestDone(job);
        // The response body points into the rest service's data, so cleanup must follow the
        // listener.
        m_RestService->Cleanup();
    }

    bool WebRequestHandler::WaitForNetworkReachability(WebRequestJob& job)
    {
        m_LastReachability.store(0);
        bool checkDue = true;
        double waitTime = 0.0;
        double elapsed = 0.0;
        while (IsOpen())
        {
            if (checkDue)
            {
                m_LastReachability.store(GetInternetReachability());
                // A job without a retry schedule goes ahead even with no network, and its post
                // decides the outcome.
                if (m_LastReachability.load() != 0 || !job.IsNetworkRetry())
                {
                    job.m_RetryIndex = 0;
                    return true;
                }
                job.UpdateNetworkRetryIndex();
                waitTime = job.GetNetworkRetryTimeoutInSec();
                elapsed = 0.0;
            }
            Step();
            elapsed += kPollInterval;
            // The comparison is strict: a wait of 1 second takes five steps (1.25), and a wait of
            // 0 still takes one.
            checkDue = elapsed > waitTime;
        }
        return false;
    }

    bool WebRequestHandler::WaitForRestResponse()
    {
        while (IsOpen())
        {
            if (m_RestService->IsDone())
                return true;
            Step();
        }
        return false;
    }

    bool WebRequestHandler::WaitForTimeout(double seconds)
    {
        double elapsed = 0.0;
        while (IsOpen())
        {
            Step();
            elapsed += kPollInterval;
            if (elapsed > seconds)
                return true;
        }
        return false;
    }

    bool WebRequestHandler::RequestUntilAnswered(WebRequestJob& job)
    {
        while (IsOpen())
        {
            // A post that returns false fails the job at once, whatever its retry schedule.
            if (!m_RestService->Post(job.m_URL, job.m_RequestHeaders, job.m_Body, size_t(job.m_BodyLength)))
                return false;
            if (!WaitForRestResponse())
                return false;
            const bool hadHeaders = m_RestService->GetResponseHeaders(job.m_ResponseHeaders, job.m_Status);
            // With headers, a 404 counts as an answer and the job succeeds, while a 503 is tried
            // again; status 200 is enough without headers.
            if ((hadHeaders || job.m_Status == 200) && !IsServerError(job.m_Status))
            {
                job.m_RetryIndex = 0;
                size_t size = 0;
                job.m_ResponseBody = m_RestService->GetResponseData(size);
                job.m_ResponseBodyLength = size;
                return true;
            }
            // Giving up here leaves the last status and headers on the job for the listener.
            if (!job.IsNetworkRetry())
                return false;
            if (!WaitForTimeout(job.GetNetworkRetryTimeoutInSec()))
                return false;
            job.UpdateNetworkRetryIndex();
            job.m_Status = 0;
            job.m_ResponseHeaders.clear();
        }
        return false;
    }
}
}
