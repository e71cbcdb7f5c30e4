#pragma once

// What the cloud service needs of the engine's download object: the download layer
// stands above the modules, so it registers a maker at start-up and the service
// reaches downloads only through this interface. Likewise the internet reachability
// of the network utilities.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace OrlimEngine
{
namespace CloudWebService
{
    typedef std::map<std::string, std::string> HeaderMap;

    class ICloudWebRequest
    {
    public:
        virtual void Release() = 0;
        virtual bool IsDone() = 0;
        // The response's header lines as received, "\n" between lines.
        virtual std::string GetResponseHeaderText() = 0;
        // Empty while there is no error.
        virtual std::string GetErrorText() = 0;
        virtual const uint8_t* GetData() = 0;
        virtual size_t GetSize() = 0;
    protected:
        virtual ~ICloudWebRequest() {}
    };

    // A null body makes a request without body (a GET).
    typedef ICloudWebRequest* (*WebRequestMaker)(const std::string& url, const HeaderMap& headers, const uint8_t* body, size_t length);
    void SetWebRequestMaker(WebRequestMaker maker);
    // Null when no maker is registered.
    ICloudWebRequest* CreateWebRequest(const std::string& url, const HeaderMap& headers, const uint8_t* body, size_t length);

    typedef int (*InternetReachabilityQuery)();
    void SetInternetReachabilityQuery(InternetReachabilityQuery query);
    // 0 is not reachable; 0 as well while no query is registered.
    int GetInternetReachability();
}
}
