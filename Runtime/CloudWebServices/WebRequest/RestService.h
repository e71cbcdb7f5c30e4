#pragma once

// The thin REST layer over the engine's download object: one request at a time,
// and the parsing of its response header text.

#include <cstddef>
#include <cstdint>
#include <string>
#include "Runtime/CloudWebServices/WebRequest/CloudWebRequest.h"

namespace OrlimEngine
{
namespace CloudWebService
{
    class IRestService
    {
    public:
        virtual void Cleanup() = 0;
        virtual bool Post(const std::string& url, const HeaderMap& headers, const uint8_t* body, size_t length) = 0;
        virtual bool IsDone() = 0;
        virtual const uint8_t* GetResponseData(size_t& size) = 0;
        virtual bool GetResponseHeaders(HeaderMap& headers, uint32_t& status) = 0;
        virtual ~IRestService() {}
    };

    class RestService : public IRestService
    {
    public:
        RestService() : m_Request(nullptr) {}
        ~RestService() override { Cleanup(); }

        void Cleanup() override;
        bool Post(const std::string& url, const HeaderMap& headers, const uint8_t* body, size_t length) override;
        bool IsDone() override;
        const uint8_t* GetResponseData(size_t& size) override;
        bool GetResponseHeaders(HeaderMap& headers, uint32_t& status) override;

    private:
        ICloudWebRequest* m_Request;
    };

    // Response header names are kept upper case; the first line is kept whole under
    // "STATUS". An error text's leading number overrides the status.
    bool ParseHTTPHeaderString(const std::string& text, HeaderMap& headers, uint32_t& status, const char* error);
}
}
