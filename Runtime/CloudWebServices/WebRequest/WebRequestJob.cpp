/*
 * Keeps a request's place in its retry schedule and looks up header values. The body and the
 * schedule are borrowed pointers that must outlive the request, and a null schedule means no
 * retries.
 */
#include "Runtime/CloudWebServices/WebRequest/WebRequestJob.h"
#include "Runtime/Utilities/Word.h"

namespace OrlimEngine
{
namespace CloudWebService
{
    WebRequestJob::WebRequestJob(IWebRequestJobListener& listener, WebRequestHandler* handler)
        : m_Listener(listener), m_Body(nullptr), m_BodyLength(0), m_Handler(handler), m_NetworkRetryTimeouts(nullptr)
        , m_RetryIndex(0), m_Failed(false), m_Status(0), m_ResponseBody(nullptr), m_ResponseBodyLength(0)
    {
    }

    void WebRequestJob::UpdateNetworkRetryIndex()
    {
        // The index stops at the size, one past the last entry: with two timeouts it goes 0, 1, 2
        // and stays, and the getter then returns 0 instead of reading outside the array.
        if (m_NetworkRetryTimeouts != nullptr && m_RetryIndex < m_NetworkRetryTimeouts->size())
            ++m_RetryIndex;
    }

    int32_t WebRequestJob::GetNetworkRetryTimeoutInSec() const
    {
        if (m_NetworkRetryTimeouts == nullptr || m_RetryIndex >= m_NetworkRetryTimeouts->size())
            return 0;
        return (*m_NetworkRetryTimeouts)[size_t(m_RetryIndex)];
    }

    bool WebRequestJob::ExtractHeaderValue(const HeaderMap& headers, const std::string& name, std::string& value)
    {
        if (headers.empty())
            return false;
        // The exact name is tried first, then its upper-case form, so "Content-Type" also finds
        // "CONTENT-TYPE". On a miss the value is left untouched.
        HeaderMap::const_iterator found = headers.find(name);
        if (found == headers.end())
            found = headers.find(ToUpper(name));
        if (found == headers.end())
            return false;
        value = found->second;
        return true;
    }

    void WebRequestJob::ResetResponse()
    {
        m_Status = 0;
        m_ResponseHeaders.clear();
        m_ResponseBody = nullptr;
        m_ResponseBodyLength = 0;
    }
}
}
