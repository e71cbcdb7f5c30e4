// The cloud service's web requests over the engine's download object, and its
// reachability over the network utilities': both stand above the cloud module, which
// receives them as registered makers at start-up.

#include "Runtime/CloudWebServices/WebRequest/CloudWebRequest.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Export/WWW.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Network/Utility/NetworkUtility.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    using namespace OrlimEngine::CloudWebService;

    class CloudWebRequestWWW : public ICloudWebRequest
    {
    public:
        explicit CloudWebRequestWWW(WWW* download) : m_Download(download) {}

        void Release() override
        {
            m_Download->Release();
            CloudWebRequestWWW* self = this;
            ORLIM_DELETE(self, kMemCloudService);
        }
        bool IsDone() override { return m_Download->IsDone(); }
        // The download keeps each header line with its own line end and one more:
        // the service reads plain lines, one per header.
        std::string GetResponseHeaderText() override
        {
            const std::string received = m_Download->GetResponseHeaders();
            std::string lines;
            size_t start = 0;
            while (start < received.size())
            {
                size_t end = received.find('\n', start);
                if (end == std::string::npos)
                    end = received.size();
                size_t last = end;
                while (last > start && (received[last - 1] == '\r' || received[last - 1] == '\n'))
                    --last;
                if (last > start)
                {
                    if (!lines.empty())
                        lines += '\n';
                    lines.append(received, start, last - start);
                }
                start = end + 1;
            }
            return lines;
        }
        std::string GetErrorText() override { return m_Download->GetError(); }
        const uint8_t* GetData() override { return m_Download->GetData(); }
        size_t GetSize() override { return m_Download->GetSize(); }

    private:
        WWW* m_Download;
    };

    ICloudWebRequest* MakeWebRequest(const std::string& url, const HeaderMap& headers, const uint8_t* body, size_t length)
    {
        // A body of no bytes is still a post; no body at all is a get.
        const int postLength = body != nullptr ? int(length) : -1;
        WWW* download = WWW::Create(url.c_str(), reinterpret_cast<const char*>(body), postLength, headers, false, Hash128(), 0);
        if (download == nullptr)
            return nullptr;
        return ORLIM_NEW(CloudWebRequestWWW, kMemCloudService)(download);
    }

    int QueryReachability() { return ::GetInternetReachability(); }

    void InstallCloudWebRequests(void*)
    {
        SetWebRequestMaker(&MakeWebRequest);
        SetInternetReachabilityQuery(&QueryReachability);
    }

    void RemoveCloudWebRequests(void*)
    {
        SetWebRequestMaker(nullptr);
        SetInternetReachabilityQuery(nullptr);
    }

    RegisterRuntimeInitializeAndCleanup s_CloudWebRequestCallbacks(&InstallCloudWebRequests, &RemoveCloudWebRequests, 0);
}
