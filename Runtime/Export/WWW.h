#pragma once

// The download object: one HTTP(S) or file request on a worker thread of its own,
// whose body collects in a buffer the main thread may read at any time. When the
// first bytes are a web stream, every later chunk also feeds the stream, so that a
// bundle is decompressed while it still downloads. Reference counted.

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include "Runtime/Interfaces/IDownload.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Hash128.h"

class AssetBundle;
class Object;
class OrlimWebStream;

class WWW : public IDownload
{
public:
    enum Type { kCurl = 0, kCached = 2 };
    typedef std::map<std::string, std::string> HeaderMap;

    // Post length -1 is a GET; the version header is added to URLs beginning "http".
    static WWW* Create(const char* url, const char* postData, int postLength, const HeaderMap& headers,
                       bool cached, const Hash128& versionHash, uint32_t crc);

    void Retain() override { m_RefCount.fetch_add(1, std::memory_order_seq_cst); }
    // Deletes the download with the last reference.
    void Release() override;

    virtual const uint8_t* GetData() = 0;
    const uint8_t* GetPartialData() const override = 0;
    virtual size_t GetSize() = 0;
    size_t GetPartialSize() const override = 0;
    double GetETA() const override = 0;
    void LockPartialData() override = 0;
    void UnlockPartialData() override = 0;
    virtual void Cancel() = 0;
    float GetProgress() const override = 0;
    virtual float GetUploadProgress() const = 0;
    // Empty while there is no error.
    virtual std::string GetError();
    virtual void SetError(const std::string& error);
    std::string GetUrl() const override = 0;
    virtual std::string GetResponseHeaders();
    // Logs why not when the data cannot be read now.
    virtual bool HasDownloadedOrMayBlock() = 0;
    virtual void BlockUntilDone() = 0;
    int GetSecurityPolicy() const override { return 1; }
    virtual Type GetType() const = 0;
    OrlimWebStream* GetOrlimWebStream() const { return m_WebStream.load(std::memory_order_acquire); }
    // Calls back on the object once the download is done, from a frame pass of the
    // delayed-call manager; the download is held until then. Cleanup gets the user
    // data when the call is dropped, whether it ran or its object went away.
    void CallWhenDone(void (*callback)(Object* object, void* userData), Object* object, void* userData, void (*cleanup)(void* userData));
    virtual bool IsCached();
    virtual void SetThreadPriority(ThreadPriority priority);
    ThreadPriority GetThreadPriority() const { return m_ThreadPriority.load(); }
    virtual bool IsDownloadingDone() = 0;
    // The bundle a cached download loaded; null for a network download.
    virtual AssetBundle* GetCachedAssetBundle() { return nullptr; }
    // The HTTP status of the last response; 0 when none came.
    virtual long GetResponseCode() const { return 0; }

    bool IsDone() override;
    void WaitForCompletion() { BlockUntilDone(); }

    // For tests and tools: the certificates that HTTPS peers are checked against,
    // instead of the system's.
    static void SetCertificateAuthorityFile(const std::string& path);
    // A transfer that receives nothing for this long ends with an error (default 60 s).
    static void SetStallTimeout(int seconds);
    // The largest body a download keeps (the expected size is 32-bit); a larger stated
    // length or body ends the download with an error naming this limit.
    static constexpr size_t kMaximumBodySize = 0xffffffffu;

    // Through Release only; public for the allocator's delete.
    ~WWW() override;

protected:
    WWW(bool cached, const Hash128& versionHash, uint32_t crc);
    // The stream error composed with the URL, else empty.
    std::string GetStreamError();
    void FeedOrlimWebStream(bool final);
    // Sets the error from the last status line of the response headers when it is
    // 400 or more; true then.
    bool SetErrorFromResponseHeaders();

    // Set by the worker thread once the first bytes are a web stream.
    std::atomic<OrlimWebStream*> m_WebStream;
    bool m_StreamDecided;
    size_t m_BytesFed;
    std::string m_Error;
    bool m_Cached;
    Hash128 m_VersionHash;
    uint32_t m_Crc;
    // Set from the main thread while the download thread reads it to start the stream.
    std::atomic<ThreadPriority> m_ThreadPriority;
    std::string m_ResponseHeaders;
    Mutex m_Mutex;

private:
    WWW(const WWW&) = delete;
    WWW& operator=(const WWW&) = delete;

    std::atomic<int32_t> m_RefCount;
};

class WWWCurl : public WWW
{
public:
    WWWCurl(const char* url, const char* postData, int postLength, const HeaderMap& headers, bool cached, const Hash128& versionHash, uint32_t crc);
    ~WWWCurl() override;

    const uint8_t* GetData() override;
    const uint8_t* GetPartialData() const override { return m_Buffer; }
    size_t GetSize() override;
    size_t GetPartialSize() const override { return m_Size.load(std::memory_order_acquire); }
    double GetETA() const override;
    void LockPartialData() override { m_Mutex.Lock(); }
    void UnlockPartialData() override { m_Mutex.Unlock(); }
    void Cancel() override;
    float GetProgress() const override { return m_Progress.load(); }
    float GetUploadProgress() const override { return m_UploadProgress.load(); }
    std::string GetError() override;
    std::string GetUrl() const override { return m_URL; }
    bool HasDownloadedOrMayBlock() override;
    void BlockUntilDone() override;
    Type GetType() const override { return kCurl; }
    void SetThreadPriority(ThreadPriority priority) override;
    bool IsDownloadingDone() override { return !m_Running.load(std::memory_order_acquire); }
    long GetResponseCode() const override { return m_ResponseCode.load(); }
    const HeaderMap& GetRequestHeaders() const { return m_RequestHeaders; }

private:
    static void* DownloadThread(void* self);
    void Download();
    static size_t WriteCallback(char* data, size_t size, size_t count, void* self);
    static size_t HeaderCallback(char* data, size_t size, size_t count, void* self);
    static int ProgressCallback(void* self, double downloadTotal, double downloaded, double uploadTotal, double uploaded);
    static size_t ReadCallback(char* data, size_t size, size_t count, void* self);
    bool Append(const char* data, size_t count);
    bool Reserve(size_t capacity);

    std::string m_URL;
    HeaderMap m_RequestHeaders;
    std::string m_PostData;
    int m_PostLength;
    size_t m_PostSent;
    uint8_t* m_Buffer;
    size_t m_Capacity;
    std::atomic<size_t> m_Size;
    std::atomic<uint32_t> m_ExpectedSize;
    // A stated size whose reservation failed: not asked for again.
    size_t m_RefusedReservation;
    // The status of the response whose headers arrive now: a redirect's or an interim
    // response's body is never kept, so its length reserves nothing.
    int m_ResponseStatus = 0;
    std::atomic<float> m_Progress;
    std::atomic<float> m_UploadProgress;
    std::atomic<double> m_ETA;
    double m_StartTime;
    std::atomic<bool> m_Abort;
    std::atomic<bool> m_Running;
    char m_CurlError[256];
    int m_Result;
    std::atomic<long> m_ResponseCode;
    Thread m_Thread;
};

class AsyncCachedOrlimWebStream;

// A bundle from the disk cache, else downloaded into the cache and then loaded from
// it, else downloaded plainly; only ever a bundle.
class WWWCached : public WWW
{
public:
    WWWCached(const char* url, const Hash128& versionHash, uint32_t crc);
    ~WWWCached() override;

    const uint8_t* GetData() override;
    const uint8_t* GetPartialData() const override;
    size_t GetSize() override;
    size_t GetPartialSize() const override;
    double GetETA() const override;
    void LockPartialData() override {}
    void UnlockPartialData() override {}
    void Cancel() override;
    float GetProgress() const override;
    float GetUploadProgress() const override { return 0.0f; }
    std::string GetError() override;
    std::string GetUrl() const override { return m_URL; }
    bool HasDownloadedOrMayBlock() override;
    void BlockUntilDone() override;
    Type GetType() const override { return kCached; }
    void SetThreadPriority(ThreadPriority priority) override;
    bool IsDownloadingDone() override { return IsDoneImpl(); }
    AssetBundle* GetCachedAssetBundle() override;

private:
    bool IsDoneImpl();
    void StartDownload(bool cached);
    bool CacheLoadHasBundle() const;

    std::string m_URL;
    WWW* m_Download;
    AsyncCachedOrlimWebStream* m_CacheLoad;
    bool m_DownloadedToCache;
    bool m_Done;
    bool m_BundleHandedOut;
};

// The proxy value as it may be printed: a user and password in it are masked.
std::string MaskProxyCredentials(const std::string& proxy);
// Extraction of the bundle a finished download holds.
AssetBundle* ExtractAssetBundle(WWW& download);
