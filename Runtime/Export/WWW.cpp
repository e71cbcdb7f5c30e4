#include "Runtime/Export/WWW.h"

#include <curl/curl.h>
#include <mutex>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/Thread.h"

namespace
{
    std::mutex& SettingsLock()
    {
        static std::mutex lock;
        return lock;
    }
    std::string& CertificateAuthorityFile()
    {
        static std::string path;
        return path;
    }
    size_t DiscardBody(char*, size_t size, size_t count, void*) { return size * count; }

    void InitializeCurlOnce()
    {
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    }
}

void WWW::SetCertificateAuthorityFile(const std::string& path)
{
    std::lock_guard<std::mutex> lock(SettingsLock());
    CertificateAuthorityFile() = path;
}

WWW* WWW::Create(const char* url, const char* postData, int postLength, const HeaderMap& headers, bool, bool, const Hash128&, unsigned)
{
    InitializeCurlOnce();
    WWW* request = ORLIM_NEW(WWW, kMemCurl)(url, postData, postLength, headers);
    request->m_Thread = ORLIM_NEW(Thread, kMemCurl)();
    request->m_Thread->SetName("OrlimWWWDownload");
    request->m_Thread->Run(&DownloadThread, request);
    return request;
}

WWW::WWW(const char* url, const char* postData, int postLength, const HeaderMap& headers)
    : m_URL(url != nullptr ? url : "")
    , m_PostData(postData != nullptr && postLength > 0 ? std::string(postData, postLength) : std::string())
    , m_IsPost(postData != nullptr)
    , m_Headers(headers)
    , m_RefCount(1)
    , m_Done(false)
    , m_ResponseCode(0)
    , m_Thread(nullptr)
{
}

WWW::~WWW()
{
    WaitForCompletion();
    if (m_Thread != nullptr)
        ORLIM_DELETE(m_Thread, kMemCurl);
}

void WWW::Release()
{
    if (m_RefCount.fetch_sub(1) == 1)
    {
        WWW* self = this;
        ORLIM_DELETE(self, kMemCurl);
    }
}

void WWW::WaitForCompletion()
{
    if (m_Thread != nullptr)
        m_Thread->WaitForExit(false);
}

void* WWW::DownloadThread(void* self)
{
    static_cast<WWW*>(self)->Download();
    return nullptr;
}

void WWW::Download()
{
    CURL* curl = curl_easy_init();
    if (curl == nullptr)
    {
        m_Error = "The download could not start.";
        m_Done.store(true, std::memory_order_release);
        return;
    }
    curl_slist* headers = nullptr;
    for (const auto& header : m_Headers)
        headers = curl_slist_append(headers, (header.first + ": " + header.second).c_str());

    curl_easy_setopt(curl, CURLOPT_URL, m_URL.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &DiscardBody);
    if (headers != nullptr)
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (m_IsPost)
    {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, m_PostData.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(m_PostData.size()));
    }
    {
        std::lock_guard<std::mutex> lock(SettingsLock());
        if (!CertificateAuthorityFile().empty())
            curl_easy_setopt(curl, CURLOPT_CAINFO, CertificateAuthorityFile().c_str());
    }
    const CURLcode result = curl_easy_perform(curl);
    if (result == CURLE_OK)
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &m_ResponseCode);
    else
        m_Error = curl_easy_strerror(result);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    m_Done.store(true, std::memory_order_release);
}
