#pragma once

// An HTTP request running on a download thread of its own: a POST when post data
// is given. Reference counted; the last release waits for the transfer to end.

#include <atomic>
#include <map>
#include <string>
#include "Runtime/Utilities/Hash128.h"

class Thread;

class WWW
{
public:
    typedef std::map<std::string, std::string> HeaderMap;

    static WWW* Create(const char* url, const char* postData, int postLength, const HeaderMap& headers,
                       bool cached, bool customRequest, const Hash128& hash, unsigned crc);

    void Retain() { m_RefCount.fetch_add(1); }
    void Release();

    bool IsDone() const { return m_Done.load(std::memory_order_acquire); }
    // Blocks until the transfer has ended.
    void WaitForCompletion();
    // Read once done: 0 when no answer came.
    long GetResponseCode() const { return m_ResponseCode; }
    const std::string& GetError() const { return m_Error; }

    // For tests and tools: the certificates that HTTPS peers are checked against,
    // instead of the system's.
    static void SetCertificateAuthorityFile(const std::string& path);

    // Through Create and Release only.
    WWW(const char* url, const char* postData, int postLength, const HeaderMap& headers);
    ~WWW();

private:
    WWW(const WWW&) = delete;
    WWW& operator=(const WWW&) = delete;

    static void* DownloadThread(void* self);
    void Download();

    std::string m_URL;
    std::string m_PostData;
    bool m_IsPost;
    HeaderMap m_Headers;
    std::atomic<int> m_RefCount;
    std::atomic<bool> m_Done;
    long m_ResponseCode;
    std::string m_Error;
    Thread* m_Thread;
};
