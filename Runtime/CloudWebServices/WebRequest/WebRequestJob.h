#pragma once

// One HTTP request of the cloud service: where it goes, what it sends, how often it
// is tried again, and the answer it got.

#include <cstddef>
#include <cstdint>
#include <string>
#include "Runtime/CloudWebServices/WebRequest/CloudWebRequest.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace OrlimEngine
{
namespace CloudWebService
{
    class WebRequestHandler;
    class WebRequestJob;

    class IWebRequestJobListener
    {
    public:
        // On the web-request worker; the response body is valid until it returns.
        virtual void OnWebRequestDone(WebRequestJob& job) = 0;
        virtual ~IWebRequestJobListener() {}
    };

    typedef dynamic_array<int32_t> RetryTimeouts;

    class WebRequestJob
    {
    public:
        WebRequestJob(IWebRequestJobListener& listener, WebRequestHandler* handler);
        virtual ~WebRequestJob() {}

        bool IsNetworkRetry() const { return m_NetworkRetryTimeouts != nullptr; }
        void UpdateNetworkRetryIndex();
        int32_t GetNetworkRetryTimeoutInSec() const;
        static bool ExtractHeaderValue(const HeaderMap& headers, const std::string& name, std::string& value);
        void ResetResponse();

        IWebRequestJobListener& m_Listener;
        std::string m_URL;
        const uint8_t* m_Body;
        uint64_t m_BodyLength;
        HeaderMap m_RequestHeaders;
        WebRequestHandler* m_Handler;
        const RetryTimeouts* m_NetworkRetryTimeouts;
        uint64_t m_RetryIndex;
        bool m_Failed;
        uint32_t m_Status;
        HeaderMap m_ResponseHeaders;
        const uint8_t* m_ResponseBody;
        uint64_t m_ResponseBodyLength;
    };
}
}
