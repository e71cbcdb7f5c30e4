/*
 * Runs script downloads on a thread of their own and turns their bytes into asset bundles. The
 * main thread creates a WWWCurl, whose thread runs one blocking libcurl transfer; the callbacks
 * grow a buffer and feed it to a web stream as soon as a bundle header is recognised. WWWCached
 * sits on top and moves between cache loads and inner downloads each time it is asked whether it
 * is done. The threads share the buffer, error and headers under a mutex and the flags and
 * counters as atomics. References decide lifetime, and a download's thread has to end before its
 * memory goes.
 */
#include "Runtime/Export/WWW.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <curl/curl.h>
#include "Runtime/Export/CurlLibrary.h"
#include <limits>
#include <mutex>
#include <strings.h>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Input/TimeSinceStartup.h"
#include "Runtime/Misc/AssetBundleExtraction.h"
#include "Runtime/Misc/AssetBundleLoading.h"
#include "Runtime/Misc/CachingManager.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Misc/WebStreams.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    const char kVersionHeader[] = "X-Orlim-Version";
    const char kPlayerVersion[] = "5.1.1f1";
    const char kUserAgent[] = "OrlimPlayer/5.1.1f1 (https://orlim3d.example/)";
    // A long, because libcurl reads numeric options from variadic arguments as long.
    const long kMaxRedirects = 50;

    // Guards the certificate path, which is set by callers and read by download threads. Being a
    // local static, it is built at first use and does not depend on the order of static
    // initialisation.
    std::mutex& SettingsLock()
    {
        static std::mutex lock;
        return lock;
    }
    // To be touched with SettingsLock held, since a string cannot be read while another thread
    // assigns it.
    std::string& CertificateAuthorityFile()
    {
        static std::string path;
        return path;
    }
    // Seconds without progress before a transfer is given up, 60 unless set. Atomic, so it needs
    // no lock.
    std::atomic<int>& StallTimeout()
    {
        static std::atomic<int> seconds(60);
        return seconds;
    }

    // Header names and URL schemes ignore case. A text shorter than the prefix does not match, as
    // the comparison reaches its end first.
    bool BeginsWithCaseless(const std::string& text, const char* prefix)
    {
        return strncasecmp(text.c_str(), prefix, strlen(prefix)) == 0;
    }
}

// Makes a proxy setting fit for the log: "user:pass@host:80" has its colon at 4 and its at sign at
// 9 and becomes "***:***@host:80", while "user@host" becomes "***@host". Without an at sign there
// are no credentials and the text is returned unchanged.
std::string MaskProxyCredentials(const std::string& proxy)
{
    const size_t scheme = proxy.find("://");
    const size_t begin = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t at = proxy.find('@', begin);
    if (at == std::string::npos)
        return proxy;
    const size_t colon = proxy.find(':', begin);
    const std::string masked = colon != std::string::npos && colon < at ? "***:***" : "***";
    return proxy.substr(0, begin) + masked + proxy.substr(at);
}

// Transfers set up after this call use the new path; those already running keep the one they began
// with.
void WWW::SetCertificateAuthorityFile(const std::string& path)
{
    std::lock_guard<std::mutex> lock(SettingsLock());
    CertificateAuthorityFile() = path;
}

void WWW::SetStallTimeout(int seconds)
{
    // Zero or less becomes 1, because libcurl takes a low speed time of 0 as switching the check
    // off.
    StallTimeout().store(seconds > 0 ? seconds : 1);
}

// Returns a request that is already running, or already failed if its arguments were refused, with
// one reference that the caller has to release.
WWW* WWW::Create(const char* url, const char* postData, int postLength, const HeaderMap& headers, bool cached, const Hash128& versionHash, uint32_t crc)
{
    // Opened on the main thread at the first request, before any download thread needs it.
    std::string unopened;
    // A failure is not handled here: Download asks for the library again and turns the message
    // into the request's error.
    GetCurlLibrary(unopened);
    HeaderMap requestHeaders = headers;
    if (url != nullptr && strncmp(url, "http", 4) == 0)
        requestHeaders[kVersionHeader] = kPlayerVersion;
    return ORLIM_NEW(WWWCurl, kMemCurl)(url, postData, postLength, requestHeaders, cached, versionHash, crc);
}

// The count begins at 1 for the creator, and no stream exists until enough of the body has arrived
// to decide about one.
WWW::WWW(bool cached, const Hash128& versionHash, uint32_t crc)
    : m_WebStream(nullptr)
    , m_StreamDecided(false)
    , m_BytesFed(0)
    , m_Cached(cached)
    , m_VersionHash(versionHash)
    , m_Crc(crc)
    , m_ThreadPriority(kNormalPriority)
    , m_RefCount(1)
{
}

// The destructor of WWWCurl has already waited for its thread, so nothing feeds the stream any
// more. Decompression is aborted before the stream is released, so that it does not go on for a
// result nobody wants.
WWW::~WWW()
{
    if (OrlimWebStream* stream = GetOrlimWebStream())
    {
        GetWebStreams().AbortDecompression(*stream);
        GetWebStreams().Release(*stream);
    }
}

void WWW::Release()
{
    // fetch_sub gives the count before the subtraction, so 1 means that this was the last
    // reference. Just one thread can see that value, and it does the deleting.
    if (m_RefCount.fetch_sub(1, std::memory_order_seq_cst) == 1)
    {
        WWW* self = this;
        ORLIM_DELETE(self, kMemCurl);
    }
}

// The URL is added because the stream's own message does not have to name its source.
std::string WWW::GetStreamError()
{
    OrlimWebStream* stream = GetOrlimWebStream();
    if (stream == nullptr)
        return std::string();
    const std::string streamError = GetWebStreams().GetError(*stream);
    return streamError.empty() ? std::string() : streamError + " URL: " + GetUrl();
}

// The download's own error comes before the stream's. The mutex is let go before the stream is
// asked, so it is not held during that call.
std::string WWW::GetError()
{
    {
        Mutex::AutoLock lock(m_Mutex);
        if (!m_Error.empty())
            return m_Error;
    }
    return GetStreamError();
}

void WWW::SetError(const std::string& error)
{
    Mutex::AutoLock lock(m_Mutex);
    m_Error = error;
}

std::string WWW::GetResponseHeaders()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_ResponseHeaders;
}

// Once a stream exists it decides, whatever was requested: it counts as cached if it has a cache
// name. Until then the request's own flag is the answer.
bool WWW::IsCached()
{
    if (OrlimWebStream* stream = GetOrlimWebStream())
        return GetWebStreams().HasCacheName(*stream);
    return m_Cached;
}

void WWW::SetThreadPriority(ThreadPriority priority)
{
    // Stored before the stream is looked up. FeedOrlimWebStream does the reverse, publishing the
    // stream and then reading the priority again, so at least one side sees the other's write and
    // no change is lost.
    m_ThreadPriority.store(priority);
    if (OrlimWebStream* stream = m_WebStream.load())
        GetWebStreams().SetThreadPriority(*stream, priority);
}

namespace
{
    // One pending wait on a download. It holds a reference to the download and owns userData
    // through cleanup; the delayed call queue owns the record and gives it back through Cleanup.
    struct WWWDelayCall
    {
        WWW* download;
        void (*callback)(Object* object, void* userData);
        Object* object;
        void* userData;
        void (*cleanup)(void* userData);

        // Matches by address, so just this record is cancelled and not other waits of the same
        // object.
        static bool IsThisRecord(void* userData, void* record) { return userData == record; }

        // Polled by the queue until the download is done, then fires once.
        static void Callback(Object* object, void* userData)
        {
            WWWDelayCall* record = static_cast<WWWDelayCall*>(userData);
            if (!record->download->IsDone())
                return;
            // Out of the queue before the script runs: its step may stop coroutines or wait for a
            // new download, whose record could take this one's memory and be cancelled in its place.
            const WWWDelayCall fired = *record;
            // With both fields nulled, Cleanup frees the record alone. The reference and the user
            // data stay alive for the callback and are let go after it through the copy.
            record->download = nullptr;
            record->cleanup = nullptr;
            GetDelayedCallManager().CancelCallDelayed(PPtr<Object>(object), &WWWDelayCall::Callback, &WWWDelayCall::IsThisRecord, record);
            fired.callback(object, fired.userData);
            // Released after the callback, since the script's step may dispose of the download and
            // this may then be the last reference.
            fired.download->Release();
            if (fired.cleanup != nullptr)
                fired.cleanup(fired.userData);
        }

        // Also serves a wait dropped before it fired: the reference and the user data are then let
        // go without the callback having run.
        static void Cleanup(void* userData)
        {
            WWWDelayCall* record = static_cast<WWWDelayCall*>(userData);
            if (record->download != nullptr)
                record->download->Release();
            if (record->cleanup != nullptr)
                record->cleanup(record->userData);
            ORLIM_DELETE(record, kMemCurl);
        }
    };

    // A coroutine that yields a script's download resumes once it is done.
    bool WaitForScriptDownload(void* download, Object* owner, Coroutine* coroutine)
    {
        // False tells the coroutine that no wait was set up.
        if (download == nullptr)
            return false;
        // The pointer comes from a void pointer, so it has to have been stored as a WWW pointer
        // and not as one to a derived class.
        static_cast<WWW*>(download)->CallWhenDone(&Coroutine::ContinueCoroutine, owner, coroutine, &Coroutine::CleanupCoroutine);
        return true;
    }

    // The comma expression is there for its side effect: the hook is registered during static
    // initialisation, and the constant just holds true.
    const bool s_DownloadWaitRegistered = (Coroutine::SetDownloadWait(&WaitForScriptDownload, &WWWDelayCall::Callback), true);
}

void WWW::CallWhenDone(void (*callback)(Object* object, void* userData), Object* object, void* userData, void (*cleanup)(void* userData))
{
    // Taken for the record, so the download survives until the callback has run even if the script
    // disposes of it meanwhile.
    Retain();
    WWWDelayCall* record = ORLIM_NEW(WWWDelayCall, kMemCurl)(WWWDelayCall{ this, callback, object, userData, cleanup });
    // A negative repeat rate makes the call due again in every frame until it cancels itself.
    CallDelayed(&WWWDelayCall::Callback, PPtr<Object>(object), 0.0f, record, -1.0f, &WWWDelayCall::Cleanup,
                DelayedCallManager::DelayedCallMode(DelayedCallManager::kDelayedInFrameUpdate | DelayedCallManager::kDelayedWaitOneFrame));
}

// With a stream, the end of the transfer is not enough: decompression may still be running, so the
// stream's own state decides.
bool WWW::IsDone()
{
    if (OrlimWebStream* stream = GetOrlimWebStream())
        return GetWebStreams().IsFinished(*stream);
    return IsDownloadingDone();
}

// Turns an HTTP failure into the error text. With a 301 response followed by "HTTP/1.1 404 Not
// Found", the second line is taken, the part up to the first blank is cut off, and "404 Not Found"
// becomes the error. Statuses below 400 leave the error as it was.
bool WWW::SetErrorFromResponseHeaders()
{
    Mutex::AutoLock lock(m_Mutex);
    // The last status line: after redirects the final response decides.
    size_t line = std::string::npos;
    for (size_t at = 0; at < m_ResponseHeaders.size();)
    {
        // Tested at line starts alone, so "HTTP" inside a header's value is not taken for a status
        // line.
        if (m_ResponseHeaders.compare(at, 4, "HTTP") == 0)
            line = at;
        const size_t next = m_ResponseHeaders.find('\n', at);
        if (next == std::string::npos)
            break;
        at = next + 1;
    }
    if (line == std::string::npos)
        return false;
    const size_t end = m_ResponseHeaders.find('\n', line);
    std::string status = m_ResponseHeaders.substr(line, end == std::string::npos ? std::string::npos : end - line);
    const size_t blank = status.find(' ');
    if (blank == std::string::npos)
        return false;
    status = status.substr(blank + 1);
    while (!status.empty() && (status.back() == '\r' || status.back() == '\n'))
        status.pop_back();
    if (atoi(status.c_str()) < 400)
        return false;
    m_Error = status;
    return true;
}

// Runs on the download thread, after each piece of the body and once more with final set when the
// transfer succeeded. It first settles whether the body is a bundle stream, then passes on the
// bytes that are new since the last call.
void WWW::FeedOrlimWebStream(bool final)
{
    IWebStreams& streams = GetWebStreams();
    if (!m_StreamDecided)
    {
        LockPartialData();
        const size_t size = GetPartialSize();
        // The header is only looked at here, not consumed: m_BytesFed is still 0, so the first
        // feed includes it.
        const int result = streams.ParseHeader(GetPartialData(), std::min(size, IWebStreams::kLongestHeader), nullptr);
        UnlockPartialData();
        // A header not complete within the bytes that may hold one, or by the end of the body, is none.
        if (result == IWebStreams::kHeaderInvalid || (result == IWebStreams::kHeaderNeedsMoreBytes && (final || size >= IWebStreams::kLongestHeader)))
            m_StreamDecided = true;
        else if (result == IWebStreams::kHeaderParsed)
        {
            const ThreadPriority priority = m_ThreadPriority.load();
            // A cached stream gets the URL and hash under which its data is stored; a plain one
            // gets neither.
            OrlimWebStream* stream = m_Cached ? streams.CreateStream(GetUrl().c_str(), m_VersionHash, m_Crc, priority)
                                              : streams.CreateStream(nullptr, Hash128(), m_Crc, priority);
            m_WebStream.store(stream);
            m_StreamDecided = true;
            // A priority set before the stream was published did not see it: it is taken here.
            const ThreadPriority current = m_ThreadPriority.load();
            if (stream != nullptr && current != priority)
                streams.SetThreadPriority(*stream, current);
        }
    }
    OrlimWebStream* stream = GetOrlimWebStream();
    if (stream == nullptr)
        return;
    // Size and data are taken under one lock so that they belong to the same buffer.
    LockPartialData();
    const size_t size = GetPartialSize();
    const uint8_t* data = GetPartialData();
    UnlockPartialData();
    // Only this thread grows the buffer, so the bytes stay where they are while fed.
    if (size > m_BytesFed || final)
        streams.Feed(*stream, data + m_BytesFed, uint32_t(size - m_BytesFed), final);
    // With 1000 bytes fed and 1500 now present, the call above passes 500 bytes from offset 1000,
    // and the next one begins at 1500. A final call is made even with no new bytes, so that the
    // stream learns of the end.
    m_BytesFed = size;
}

// Refused arguments leave an error and no thread, so such a request counts as finished from the
// start. Null data with length -1 or 0 means a request without a body.
WWWCurl::WWWCurl(const char* url, const char* postData, int postLength, const HeaderMap& headers, bool cached, const Hash128& versionHash, uint32_t crc)
    : WWW(cached, versionHash, crc)
    , m_URL(url != nullptr ? url : "")
    , m_PostLength(-1)
    , m_PostSent(0)
    , m_Buffer(nullptr)
    , m_Capacity(0)
    , m_Size(0)
    , m_ExpectedSize(0)
    , m_RefusedReservation(0)
    , m_Progress(0.0f)
    , m_UploadProgress(0.0f)
    , m_ETA(std::numeric_limits<double>::infinity())
    , m_StartTime(GetTimeSinceStartup())
    , m_Abort(false)
    , m_Running(false)
    , m_Result(0)
    , m_ResponseCode(0)
{
    // An empty message means that there is no libcurl error, so it has to be empty before anyone
    // asks.
    m_CurlError[0] = 0;
    if (postData == nullptr && postLength > 0)
    {
        m_Result = -1;
        m_Error = "Internal error when creating request. Post data is NULL but length is larger than 0";
        m_Progress = 1.0f;
        return;
    }
    if (postLength == 0 && postData != nullptr)
    {
        m_Result = -1;
        m_Error = "Error when creating request. POST request with a zero-sized post buffer is not supported.";
        m_Progress = 1.0f;
        return;
    }
    m_RequestHeaders = headers;
    if (postData != nullptr && postLength >= 0)
    {
        m_PostData.assign(postData, size_t(postLength));
        m_PostLength = postLength;
    }
    // Set before the thread starts: set afterwards, it could overwrite the false stored by a
    // thread that had already ended, and the request would look busy for ever.
    m_Running.store(true, std::memory_order_release);
    m_Thread.SetName("OrlimWWWDownload");
    m_Thread.SetPriority(m_ThreadPriority.load());
    m_Thread.Run(&DownloadThread, this);
}

// Deleting a running request blocks until a libcurl callback notices the flag and the thread ends.
// The buffer can be freed only then, as the thread writes to it.
WWWCurl::~WWWCurl()
{
    m_Abort = true;
    m_Thread.WaitForExit(false);
    if (m_Buffer != nullptr)
        ORLIM_FREE(kMemCurl, m_Buffer);
}

// The request's thread: it transfers, finds the cause of any failure, ends the stream accordingly
// and clears the running flag.
void* WWWCurl::DownloadThread(void* self)
{
    WWWCurl& request = *static_cast<WWWCurl*>(self);
    request.Download();
    // The transfer's own cause is asked here, before the thread counts as done: a failed
    // transfer is never handed to the stream as complete, and its stream ends with the cause.
    std::string cause;
    {
        Mutex::AutoLock lock(request.m_Mutex);
        cause = request.m_Error;
    }
    // The request's own error comes first, because a refusal in a callback also makes libcurl
    // fail, with a less telling message.
    if (cause.empty() && request.m_Result != 0)
        cause = request.m_CurlError;
    if (cause.empty() && request.m_Abort)
        cause = "WWW request was cancelled";
    if (cause.empty())
        request.FeedOrlimWebStream(true);
    else if (OrlimWebStream* stream = request.GetOrlimWebStream())
        GetWebStreams().EndWithTransferError(*stream, cause);
    // Comes last: whoever reads false with acquire order also sees the final buffer, error text
    // and stream state written before it.
    request.m_Running.store(false, std::memory_order_release);
    return nullptr;
}

// Sets up one libcurl handle and blocks in easy_perform, which calls the callbacks on this same
// thread. A failure before that point leaves a result of 1, a message and full progress, so that
// nobody waits for more.
void WWWCurl::Download()
{
    std::string unopened;
    const CurlLibrary* library = GetCurlLibrary(unopened);
    if (library == nullptr)
    {
        m_Result = 1;
        snprintf(m_CurlError, sizeof(m_CurlError), "%s", unopened.c_str());
        m_Progress = 1.0f;
        return;
    }
    CURL* curl = library->easy_init();
    if (curl == nullptr)
    {
        m_Result = 1;
        strcpy(m_CurlError, "The download could not start.");
        m_Progress = 1.0f;
        return;
    }
    curl_slist* headerList = nullptr;
    library->easy_setopt(curl, CURLOPT_URL, m_URL.c_str());
    library->easy_setopt(curl, CURLOPT_WRITEDATA, this);
    library->easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteCallback);
    library->easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    library->easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Without this libcurl may use signals for timeouts, which does not work in a program with
    // several threads.
    library->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Asks for the body unencoded, so that the announced length is the number of bytes to be
    // stored.
    library->easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "identity");
    HeaderMap headers = m_RequestHeaders;
    if (m_PostLength >= 0)
    {
        library->easy_setopt(curl, CURLOPT_POST, 1L);
        library->easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(m_PostLength));
        // No post fields are set, so libcurl fetches the body piece by piece from ReadCallback.
        library->easy_setopt(curl, CURLOPT_READDATA, this);
        library->easy_setopt(curl, CURLOPT_READFUNCTION, &ReadCallback);
        headers["Content-Length"] = Format("%d", m_PostLength);
        // An empty value makes libcurl drop its own Expect header, so the body is sent without
        // first waiting for a 100 response.
        headers["Expect"] = "";
    }
    for (const auto& header : headers)
        headerList = library->slist_append(headerList, (header.first + ": " + header.second).c_str());
    if (headerList != nullptr)
        library->easy_setopt(curl, CURLOPT_HTTPHEADER, headerList);
    // Progress reports are off by default. They are wanted also because they notice an abort while
    // no data is flowing.
    library->easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    library->easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    // The plus turns the lambda into a plain function pointer; a variadic argument would not
    // convert it.
    library->easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, +[](void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow) {
        return ProgressCallback(self, double(dlTotal), double(dlNow), double(ulTotal), double(ulNow));
    });
    library->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    // A redirect loop ends with libcurl's "Maximum (50) redirects followed".
    library->easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    // A redirect from the network never reaches the local files or another protocol.
    library->easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    library->easy_setopt(curl, CURLOPT_ERRORBUFFER, m_CurlError);
    library->easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
    library->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    // A peer that stops sending ends the transfer instead of holding it for ever.
    library->easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Goes with the limit of 1 byte per second: at 60, a transfer slower than that for 60 seconds
    // ends with a timeout error.
    library->easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(StallTimeout().load()));
    library->easy_setopt(curl, CURLOPT_HEADERDATA, this);
    library->easy_setopt(curl, CURLOPT_HEADERFUNCTION, &HeaderCallback);
    if (const char* proxy = getenv("ORLIM_PROXYSERVER"))
    {
        printf_console("Setting up proxyserver from ORLIM_PROXYSERVER environment variable. Setting to: %s\n", MaskProxyCredentials(proxy).c_str());
        library->easy_setopt(curl, CURLOPT_PROXY, proxy);
    }
    {
        // libcurl copies the path, so the lock is needed just for this call and not for the
        // transfer.
        std::lock_guard<std::mutex> lock(SettingsLock());
        if (!CertificateAuthorityFile().empty())
            library->easy_setopt(curl, CURLOPT_CAINFO, CertificateAuthorityFile().c_str());
    }
    const CURLcode result = library->easy_perform(curl);
    m_Result = int(result);
    // Has to be a long, as libcurl writes one through the pointer.
    long status = 0;
    if (library->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK)
        m_ResponseCode = status;
    // Every failure names its cause, also when libcurl left its buffer empty.
    if (result != CURLE_OK && m_CurlError[0] == 0)
    {
        strncpy(m_CurlError, library->easy_strerror(result), sizeof(m_CurlError) - 1);
        // strncpy adds no terminator when the message fills the buffer.
        m_CurlError[sizeof(m_CurlError) - 1] = 0;
    }
    // libcurl uses the list without copying it, so it can be freed only after the transfer.
    library->slist_free_all(headerList);
    library->easy_cleanup(curl);
    m_Progress = 1.0f;
    m_UploadProgress = 1.0f;
    m_ETA = 0.0;
}

// To be called with m_Mutex held, since growing may move the buffer under a reader. When it fails,
// the old buffer and capacity stay valid.
bool WWWCurl::Reserve(size_t capacity)
{
    void* grown = realloc_internal(m_Buffer, capacity, kDefaultMemoryAlignment, kMemCurl, kAllocReturnNullOnFailure, "", __LINE__);
    if (grown == nullptr)
        return false;
    m_Buffer = static_cast<uint8_t*>(grown);
    m_Capacity = capacity;
    return true;
}

bool WWWCurl::Append(const char* data, size_t count)
{
    const size_t size = m_Size.load(std::memory_order_relaxed);
    if (size + count > m_Capacity)
    {
        Mutex::AutoLock lock(m_Mutex);
        // The first test catches a sum that wrapped around, the second a body over the limit.
        if (size + count < size || size + count > kMaximumBodySize)
        {
            m_Error = Format("WWW: the body is more than a download can hold (%zu bytes)", kMaximumBodySize);
            ErrorString(m_Error.c_str());
            return false;
        }
        size_t target = m_ExpectedSize.load();
        // Without a length from the server, the stream may know the complete size from the
        // bundle's header.
        if (target == 0 && GetOrlimWebStream() != nullptr)
            target = GetWebStreams().GetCompleteFileSize(*GetOrlimWebStream());
        // A stated size that holds the body is reserved once; when that fails, or without
        // one, the data decides, never past the limit.
        if (target >= size + count && target != m_RefusedReservation && !Reserve(target))
            m_RefusedReservation = target;
        // Growing by half keeps repeated copying low: at capacity 1000, with 1000 bytes held and
        // 400 arriving, it asks for 1900, and an empty buffer asks for just the 400.
        const size_t grown = std::min(std::max(size_t(double(m_Capacity) * 1.5 + double(count)), size + count), kMaximumBodySize);
        if (size + count > m_Capacity && !Reserve(grown))
        {
            ErrorString("WWW: out of memory");
            m_Error = "WWW: out of memory";
            return false;
        }
    }
    // Copied without the lock: the bytes lie beyond the published size, so readers do not look at
    // them until the store below.
    memcpy(m_Buffer + size, data, count);
    m_Size.store(size + count, std::memory_order_release);
    return true;
}

// A return value other than the number of bytes received makes libcurl end the transfer. That is
// how an abort and a failed append stop it.
size_t WWWCurl::WriteCallback(char* data, size_t size, size_t count, void* self)
{
    WWWCurl& request = *static_cast<WWWCurl*>(self);
    const size_t bytes = size * count;
    if (request.m_Abort)
        return bytes + 1;
    if (!request.Append(data, bytes))
        return 0;
    // After the append, because the stream is fed from the buffer and not from libcurl's data.
    request.FeedOrlimWebStream(false);
    return bytes;
}

// libcurl calls this once for each complete header line, including the status lines of responses
// before a redirect.
size_t WWWCurl::HeaderCallback(char* data, size_t size, size_t count, void* self)
{
    WWWCurl& request = *static_cast<WWWCurl*>(self);
    const size_t bytes = size * count;
    if (request.m_Abort)
        return bytes + 1;
    const std::string line(data, bytes);
    if (BeginsWith(line.c_str(), "HTTP/") && line.find(' ') != std::string::npos)
        request.m_ResponseStatus = atoi(line.c_str() + line.find(' ') + 1);
    // Interim responses and redirects (which are followed) have bodies nobody keeps.
    const bool keptBody = request.m_ResponseStatus < 100 || (request.m_ResponseStatus >= 200 && (request.m_ResponseStatus < 300 || request.m_ResponseStatus >= 400));
    if (keptBody && BeginsWithCaseless(line, "Content-Length:"))
    {
        // The name with its colon is 15 characters long, and strtoull skips the blanks after it.
        const unsigned long long length = strtoull(line.c_str() + 15, nullptr, 10);
        Mutex::AutoLock lock(request.m_Mutex);
        // Refused before a byte of it arrives.
        if (length > kMaximumBodySize)
        {
            request.m_Error = Format("WWW: Content-Length of %llu bytes is more than a download can hold (%zu bytes)", length, kMaximumBodySize);
            // Returning 0 stops the transfer, and the error set above becomes its cause.
            return 0;
        }
        if (length > request.m_Capacity)
        {
            request.m_ExpectedSize = uint32_t(length);
            // Reserved once; when that fails the body still grows as it arrives.
            if (length >= request.m_Size.load() && !request.Reserve(size_t(length)))
                request.m_RefusedReservation = size_t(length);
        }
    }
    {
        Mutex::AutoLock lock(request.m_Mutex);
        request.m_ResponseHeaders += line;
        request.m_ResponseHeaders += "\r\n";
    }
    // Outside the block above, because it takes m_Mutex itself.
    request.SetErrorFromResponseHeaders();
    return bytes;
}

int WWWCurl::ProgressCallback(void* self, double downloadTotal, double downloaded, double uploadTotal, double uploaded)
{
    WWWCurl& request = *static_cast<WWWCurl*>(self);
    // A result other than 0 makes libcurl end the transfer.
    if (request.m_Abort)
        return 1;
    // The total is 0 while the length of the response is unknown; progress and estimate then keep
    // their earlier values.
    if (downloadTotal > 0)
    {
        if (downloadTotal <= double(0xffffffffu))
            request.m_ExpectedSize = uint32_t(downloadTotal);
        request.m_Progress = float(downloaded / downloadTotal);
        request.m_UploadProgress = 1.0f;
        const double elapsed = std::max(0.1, GetTimeSinceStartup() - request.m_StartTime);
        // With 250 of 1000 bytes after 5 seconds the rate is 50 a second, and the 750 left take 15
        // seconds. With nothing received the rate is 0 and the estimate infinite.
        request.m_ETA = std::max(0.0, downloadTotal - downloaded) / (downloaded / elapsed);
    }
    else if (uploadTotal > 0)
        request.m_UploadProgress = float(uploaded / uploadTotal);
    return 0;
}

// Hands out the body in pieces: 10 bytes through a buffer of 4 go as 4, 4 and 2, and the 0 after
// them tells libcurl that the body is complete.
size_t WWWCurl::ReadCallback(char* data, size_t size, size_t count, void* self)
{
    WWWCurl& request = *static_cast<WWWCurl*>(self);
    if (request.m_Abort)
        return CURL_READFUNC_ABORT;
    const size_t left = size_t(request.m_PostLength) - request.m_PostSent;
    const size_t bytes = std::min(left, size * count);
    memcpy(data, request.m_PostData.data() + request.m_PostSent, bytes);
    request.m_PostSent += bytes;
    return bytes;
}

// Blocks until transfer and decompression have ended, so the buffer no longer moves. The pointer
// is null if no byte arrived, and it belongs to the download.
const uint8_t* WWWCurl::GetData()
{
    BlockUntilDone();
    return m_Buffer;
}

size_t WWWCurl::GetSize()
{
    BlockUntilDone();
    return m_Size.load(std::memory_order_acquire);
}

double WWWCurl::GetETA() const
{
    return m_Running.load() ? m_ETA.load() : 0.0;
}

// Returns without waiting: the thread ends later, when a callback sees the flag. The error is set
// even if the transfer had already finished, so its data is refused from then on.
void WWWCurl::Cancel()
{
    SetError("WWW request was cancelled");
    if (m_Running.load())
        m_Abort = true;
}

std::string WWWCurl::GetError()
{
    {
        Mutex::AutoLock lock(m_Mutex);
        if (!m_Error.empty())
            return m_Error;
    }
    const std::string streamError = GetStreamError();
    if (!streamError.empty())
    {
        Mutex::AutoLock lock(m_Mutex);
        // Kept, so that later calls give the same answer without asking the stream again.
        m_Error = streamError;
        return m_Error;
    }
    // The buffer is libcurl's until the transfer has ended.
    if (!m_Running.load(std::memory_order_acquire) && m_CurlError[0] != 0)
        return m_CurlError;
    return std::string();
}

bool WWWCurl::HasDownloadedOrMayBlock()
{
    const std::string error = GetError();
    if (!error.empty())
    {
        ErrorString(Format("You are trying to load data from a www stream which had the following error when downloading.\n%s", error.c_str()));
        return false;
    }
    if (IsDone())
        return true;
    if (BeginsWithCaseless(m_URL, "file://"))
        return true;
    ErrorString("You are trying to load data from a www stream which has not completed the download yet.\nYou need to yield the download or wait until isDone returns true.");
    return false;
}

void WWWCurl::BlockUntilDone()
{
    // The thread comes first: it is the one that creates the stream, so a stream looked up earlier
    // could be missed.
    m_Thread.WaitForExit(false);
    if (OrlimWebStream* stream = GetOrlimWebStream())
        GetWebStreams().WaitForDecompression(*stream);
}

void WWWCurl::SetThreadPriority(ThreadPriority priority)
{
    // The base stores the value and passes it to the stream; the download thread is this class's
    // own.
    WWW::SetThreadPriority(priority);
    m_Thread.SetPriority(priority);
}

// Serves both kinds of download. A cached one answers through GetCachedAssetBundle, which may come
// back here once for its plain inner download.
AssetBundle* ExtractAssetBundle(WWW& download)
{
    if (!download.HasDownloadedOrMayBlock())
        return nullptr;
    download.BlockUntilDone();
    if (download.GetType() == WWW::kCached)
        return download.GetCachedAssetBundle();
    return ExtractAssetBundle(download.GetOrlimWebStream(), download.GetUrl(), true);
}

// ---------------------------------------------------------------------------
// WWWCached

namespace
{
    const char kCachedDataMessage[] = "WWWCached data can only be accessed using the assetBundle property!";
}

// Tries the cache first and falls back to a plain download when caching is off or no load could be
// started. The base is told that it is not cached, because the inner download carries that flag.
WWWCached::WWWCached(const char* url, const Hash128& versionHash, uint32_t crc)
    : WWW(false, versionHash, crc)
    , m_URL(url != nullptr ? url : "")
    , m_Download(nullptr)
    , m_CacheLoad(nullptr)
    , m_DownloadedToCache(false)
    , m_Done(false)
    , m_BundleHandedOut(false)
{
    if (GetCachingManager().GetEnabled())
        m_CacheLoad = GetCachingManager().LoadCached(m_URL, m_VersionHash, m_Crc);
    if (m_CacheLoad == nullptr)
        StartDownload(false);
}

WWWCached::~WWWCached()
{
    if (m_CacheLoad != nullptr)
    {
        // The loading thread may still hold it: only the last reference deletes it.
        m_CacheLoad->Release();
    }
    if (m_Download != nullptr)
        m_Download->Release();
}

// Replaces any earlier inner download. With cached set, the new one writes its bundle into the
// cache under this URL and hash.
void WWWCached::StartDownload(bool cached)
{
    if (m_Download != nullptr)
        m_Download->Release();
    printf_console("starting www download: %s\n", m_URL.c_str());
    m_Download = WWW::Create(m_URL.c_str(), nullptr, -1, HeaderMap(), cached, m_VersionHash, m_Crc);
    m_Download->SetThreadPriority(m_ThreadPriority.load());
}

// Instance ID 0 stands for a load that ended without a bundle.
bool WWWCached::CacheLoadHasBundle() const
{
    return m_CacheLoad != nullptr && m_CacheLoad->IsDone() && m_CacheLoad->GetAssetBundleInstanceID() != 0;
}

// Not a mere question: each call moves the work on by at most one step, so it has to be called
// repeatedly. On a cache miss the load ends without a bundle, a download into the cache follows,
// then a second load, which gives the bundle. A step that ends in failure sets m_Done and returns
// false; the next call returns true.
bool WWWCached::IsDoneImpl()
{
    if (m_Done)
        return true;
    if (m_Download != nullptr)
    {
        if (!m_Download->IsDone())
            return false;
        const bool cached = m_Download->IsCached();
        const std::string error = m_Download->GetError();
        if (!cached)
        {
            if (error.empty())
                return true;
            SetError(error);
            m_Done = true;
            m_Download->Release();
            m_Download = nullptr;
            return false;
        }
        if (!error.empty())
        {
            OrlimWebStream* stream = m_Download->GetOrlimWebStream();
            // Writing the cache failed: the bundle still comes, plainly downloaded.
            if (stream != nullptr && !GetWebStreams().GetError(*stream).empty())
                StartDownload(false);
            else
            {
                SetError(error);
                m_Done = true;
                m_Download->Release();
                m_Download = nullptr;
            }
            return false;
        }
        // Remembers that the cache has been written once. If the load after it still gives no
        // bundle, the next download is a plain one, so the two cannot alternate for ever.
        m_DownloadedToCache = true;
        printf_console("loading from cache: %s\n", m_URL.c_str());
        m_Download->Release();
        m_Download = nullptr;
        m_CacheLoad = GetCachingManager().LoadCached(m_URL, m_VersionHash, m_Crc);
        if (m_CacheLoad == nullptr)
            StartDownload(false);
        return false;
    }
    if (m_CacheLoad != nullptr)
    {
        if (!m_CacheLoad->IsDone())
            return false;
        if (m_CacheLoad->GetAssetBundleInstanceID() == 0)
        {
            // A name clash is final: its error is kept and no download is started.
            if (m_CacheLoad->HasNameClash())
            {
                SetError(m_CacheLoad->GetError());
                m_Done = true;
            }
            else if (m_DownloadedToCache)
                StartDownload(false);
            else
                StartDownload(GetCachingManager().GetIsReady());
            // Released after its error has been read above, since this may be the last reference.
            m_CacheLoad->Release();
            m_CacheLoad = nullptr;
            return false;
        }
        // If the object is gone or is not a bundle the wait still ends, and GetCachedAssetBundle
        // then gives null.
        Object* object = PPtrDereference(m_CacheLoad->GetAssetBundleInstanceID());
        if (object == nullptr || !object->Is<AssetBundle>())
            return true;
        std::string error;
        if (TestAssetBundleCompatibility(*static_cast<AssetBundle*>(object), m_URL, error))
            return true;
        SetError(error);
        m_Done = true;
        return false;
    }
    return false;
}

float WWWCached::GetProgress() const
{
    // Once the bundle has been downloaded into the cache, progress stays at 1 while it is loaded
    // from there.
    if (m_DownloadedToCache || CacheLoadHasBundle())
        return 1.0f;
    return m_Download != nullptr ? m_Download->GetProgress() : 0.0f;
}

double WWWCached::GetETA() const
{
    if (m_DownloadedToCache || CacheLoadHasBundle())
        return 0.0;
    return m_Download != nullptr ? m_Download->GetETA() : 0.0;
}

std::string WWWCached::GetError()
{
    {
        Mutex::AutoLock lock(m_Mutex);
        if (!m_Error.empty())
            return m_Error;
    }
    return m_Download != nullptr ? m_Download->GetError() : std::string();
}

// Unlike the plain download's Cancel, this may wait: a running cache load is brought to its end so
// that its bundle can be unloaded. A bundle already handed out is left alone, as the script is
// using it.
void WWWCached::Cancel()
{
    if (m_Download != nullptr)
        m_Download->Cancel();
    if (m_CacheLoad != nullptr && !m_BundleHandedOut)
    {
        while (!m_CacheLoad->IsDone())
        {
            // The load advances only if preloading is updated, so sleeping alone could wait for
            // ever.
            GetPreloadManager().UpdatePreloading();
            Thread::Sleep(0.05);
        }
        Object* bundle = PPtrDereference(m_CacheLoad->GetAssetBundleInstanceID());
        if (bundle != nullptr && bundle->Is<AssetBundle>())
            UnloadAssetBundle(static_cast<AssetBundle*>(bundle), true);
    }
    m_Done = true;
}

AssetBundle* WWWCached::GetCachedAssetBundle()
{
    BlockUntilDone();
    // The plain fallback left its bundle in the inner download and not in the cache.
    if (m_Download != nullptr && !m_Download->IsCached())
        return ExtractAssetBundle(*m_Download);
    if (m_CacheLoad != nullptr)
    {
        // From here on Cancel leaves the bundle loaded.
        m_BundleHandedOut = true;
        Object* bundle = PPtrDereference(m_CacheLoad->GetAssetBundleInstanceID());
        return bundle != nullptr && bundle->Is<AssetBundle>() ? static_cast<AssetBundle*>(bundle) : nullptr;
    }
    return nullptr;
}

// Drives the steps of IsDoneImpl itself. One step can replace a download by a cache load or the
// reverse, so both are looked at afresh in each round.
void WWWCached::BlockUntilDone()
{
    while (!IsDoneImpl())
    {
        if (m_Download != nullptr)
            m_Download->BlockUntilDone();
        if (m_CacheLoad != nullptr)
            GetPreloadManager().UpdatePreloading();
        // A cached load is done within milliseconds: a long pause would be most of its time.
        Thread::Sleep(0.001);
    }
}

bool WWWCached::HasDownloadedOrMayBlock()
{
    const std::string error = GetError();
    if (!error.empty())
    {
        ErrorString(Format("You are trying to load data from a www stream which had the following error when downloading.\n%s", error.c_str()));
        return false;
    }
    // With no inner download the work is a cache load, which BlockUntilDone can wait for, so the
    // answer is yes.
    return m_Download != nullptr ? m_Download->HasDownloadedOrMayBlock() : true;
}

const uint8_t* WWWCached::GetData()
{
    ErrorString(kCachedDataMessage);
    return nullptr;
}

const uint8_t* WWWCached::GetPartialData() const
{
    ErrorString(kCachedDataMessage);
    return nullptr;
}

size_t WWWCached::GetSize()
{
    ErrorString(kCachedDataMessage);
    return 0;
}

size_t WWWCached::GetPartialSize() const
{
    ErrorString(kCachedDataMessage);
    return 0;
}

void WWWCached::SetThreadPriority(ThreadPriority priority)
{
    // Stored as well as passed on, because a download started by a later step takes its priority
    // from here.
    m_ThreadPriority.store(priority);
    if (m_Download != nullptr)
        m_Download->SetThreadPriority(priority);
}
