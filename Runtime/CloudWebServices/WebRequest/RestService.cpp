/*
 * Sends one HTTP request at a time through a maker function registered at start-up and turns the
 * reply into a status and a header map. A new post releases the request before it, and the
 * accessors read from whichever request is current. Header text is split into lines and parsed by
 * a free function that also weighs the request's error text.
 */
#include "Runtime/CloudWebServices/WebRequest/RestService.h"
#include <cstdlib>
#include <vector>
#include "Runtime/Utilities/Word.h"

namespace OrlimEngine
{
namespace CloudWebService
{
    namespace
    {
        WebRequestMaker s_WebRequestMaker = nullptr;
        InternetReachabilityQuery s_ReachabilityQuery = nullptr;

        // Blank lines inside the text are kept as empty strings, but a final line break adds none:
        // "a\n\nb\n" gives "a", "" and "b".
        void SplitLines(const std::string& text, std::vector<std::string>& lines)
        {
            size_t start = 0;
            while (start < text.size())
            {
                size_t end = text.find('\n', start);
                if (end == std::string::npos)
                    end = text.size();
                lines.push_back(text.substr(start, end - start));
                start = end + 1;
            }
        }

        // The status line's second blank-separated part, as the C library reads a number.
        uint32_t StatusOfLine(const std::string& line)
        {
            // Runs of blanks are skipped, so "HTTP/1.1  304 Not Modified" still gives 304, as atoi
            // stops after the digits. A line with nothing after the blank gives 0.
            size_t blank = line.find(' ');
            while (blank != std::string::npos && blank + 1 < line.size() && line[blank + 1] == ' ')
                ++blank;
            if (blank == std::string::npos || blank + 1 >= line.size())
                return 0;
            return uint32_t(atoi(line.c_str() + blank + 1));
        }
    }

    void SetWebRequestMaker(WebRequestMaker maker) { s_WebRequestMaker = maker; }

    ICloudWebRequest* CreateWebRequest(const std::string& url, const HeaderMap& headers, const uint8_t* body, size_t length)
    {
        return s_WebRequestMaker != nullptr ? s_WebRequestMaker(url, headers, body, length) : nullptr;
    }

    void SetInternetReachabilityQuery(InternetReachabilityQuery query) { s_ReachabilityQuery = query; }

    int GetInternetReachability() { return s_ReachabilityQuery != nullptr ? s_ReachabilityQuery() : 0; }

    void RestService::Cleanup()
    {
        if (m_Request == nullptr)
            return;
        m_Request->Release();
        // Cleared so that a repeated call does not release the request twice.
        m_Request = nullptr;
    }

    bool RestService::Post(const std::string& url, const HeaderMap& headers, const uint8_t* body, size_t length)
    {
        // The previous request goes first, so its response data should not be relied on after this
        // call.
        Cleanup();
        m_Request = CreateWebRequest(url, headers, body, length);
        return m_Request != nullptr;
    }

    bool RestService::IsDone()
    {
        // Also false without a request, so after a failed Post polling this would never end; the
        // caller has to heed Post's result.
        return m_Request != nullptr && m_Request->IsDone();
    }

    const uint8_t* RestService::GetResponseData(size_t& size)
    {
        if (m_Request == nullptr)
        {
            size = 0;
            return nullptr;
        }
        size = m_Request->GetSize();
        return m_Request->GetData();
    }

    bool RestService::GetResponseHeaders(HeaderMap& headers, uint32_t& status)
    {
        if (m_Request == nullptr)
            return false;
        // Kept in a local because the parser gets a pointer into it.
        const std::string error = m_Request->GetErrorText();
        return ParseHTTPHeaderString(m_Request->GetResponseHeaderText(), headers, status, error.empty() ? nullptr : error.c_str());
    }

    bool ParseHTTPHeaderString(const std::string& text, HeaderMap& headers, uint32_t& status, const char* error)
    {
        status = 0;
        std::vector<std::string> lines;
        SplitLines(text, lines);
        for (size_t i = 0; i < lines.size(); ++i)
        {
            const std::string& line = lines[i];
            // Only the first line can be a status line; it is also stored whole under "STATUS".
            if (i == 0 && BeginsWith(line.c_str(), "HTTP"))
            {
                status = StatusOfLine(line);
                headers["STATUS"] = line;
                continue;
            }
            const size_t separator = line.find(": ");
            if (separator == std::string::npos)
                continue;
            // Upper-case keys merge spellings that differ only in case, and a repeated header
            // keeps its last value.
            headers[ToUpper(line.substr(0, separator))] = line.substr(separator + 2);
        }
        // An error always decides the status, even over a parsed one: "404 Not Found" gives 404,
        // and text without a leading number gives 0. The default of 200 applies only without an
        // error.
        if (error != nullptr)
            status = uint32_t(atoi(error));
        else if (status == 0)
            status = 200;
        // Tells whether there were any lines, not whether the request succeeded: empty text
        // without error returns false with status 200.
        return !lines.empty();
    }
}
}
