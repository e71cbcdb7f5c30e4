#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <curl/curl.h>
#include "Runtime/Export/WWW.h"
#include "Runtime/Misc/Tests/AssetBundles/AssetBundleTestFixture.h"
#include "Runtime/Testing/ChildTestRun.h"
#include "Runtime/Testing/HttpServerProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/HttpTestServer.h"
#include "Runtime/Utilities/Sanitizers.h"

namespace
{
    typedef std::chrono::steady_clock Clock;
    const size_t kBodySize = size_t(64) << 20;
    const char kMemoryLimitVariable[] = "ORLIM_TEST_DOWNLOAD_MEMORY_LIMIT";
    const char kStatedLengthLimitVariable[] = "ORLIM_TEST_STATED_LENGTH_MEMORY_LIMIT";

    size_t AddressSpaceInUse()
    {
        size_t pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        return pages * size_t(sysconf(_SC_PAGESIZE));
    }

    // A body with no zero byte anywhere, as text, JSON and most foreign files are.
    std::string TextBody(size_t size, const std::string& lead = std::string())
    {
        std::string body = lead;
        body.reserve(size);
        for (int line = 0; body.size() < size; ++line)
            body += "{\"line\": " + std::to_string(line) + ", \"text\": \"the hero walks on\"}\n";
        body.resize(size);
        return body;
    }

    class DownloadCostTest : public AssetBundleTest
    {
    protected:
        struct Result
        {
            std::string error;
            size_t size;
            bool sameBytes;
            bool stream;
            double seconds;
        };

        static Result Fetch(const std::string& url, const std::string& expected)
        {
            const Clock::time_point start = Clock::now();
            WWW* download = WWW::Create(url.c_str(), nullptr, -1, WWW::HeaderMap(), false, Hash128(), 0);
            download->BlockUntilDone();
            Result result;
            result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
            result.error = download->GetError();
            result.size = download->GetSize();
            result.sameBytes = result.size == expected.size() && std::equal(expected.begin(), expected.end(), reinterpret_cast<const char*>(download->GetData()));
            result.stream = download->GetOrlimWebStream() != nullptr;
            download->Release();
            return result;
        }
    };

    TEST_F(DownloadCostTest, ABodyWithoutZeroBytesCostsWhatItsSizeCosts)
    {
        struct Body { const char* name; std::string bytes; };
        const Body kBodies[] = {
            { "zeros.bin", std::string(kBodySize, '\0') },
            { "lines.json", TextBody(kBodySize) },
            // Starts like a stream, then a version text that never ends.
            { "signature.bin", TextBody(kBodySize, std::string("OrlimWeb\0\0\0\0\3", 13)) },
        };
        for (const Body& body : kBodies)
        {
            std::ofstream file(PathOf(body.name), std::ios::binary);
            file.write(body.bytes.data(), std::streamsize(body.bytes.size()));
        }
        HttpServerProcess server(PathOf(""));
        ASSERT_TRUE(server.IsListening());

        double best[3] = { 1e9, 1e9, 1e9 };
        // Best of three: the machine's load stretches single fetches. A body scanned again on every
        // write costs about ninety times the zero body at this size, far past the bound.
        for (int round = 0; round < 3; ++round)
            for (int i = 0; i < 3; ++i)
            {
                SCOPED_TRACE(kBodies[i].name);
                const Result result = Fetch(server.URL(std::string("/") + kBodies[i].name), kBodies[i].bytes);
                EXPECT_EQ(result.error, "");
                EXPECT_EQ(result.size, kBodySize);
                EXPECT_TRUE(result.sameBytes);
                EXPECT_FALSE(result.stream);
                best[i] = std::min(best[i], result.seconds);
            }
        EXPECT_LE(best[1], 4.0 * best[0]) << "text " << best[1] << " s, zeros " << best[0] << " s";
        EXPECT_LE(best[2], 4.0 * best[0]) << "signature " << best[2] << " s, zeros " << best[0] << " s";
    }

    TEST_F(DownloadCostTest, RedirectsAreLimitedAndStayOnHttp)
    {
        HttpTestServer server;
        ASSERT_TRUE(server.IsListening());
        HttpTestServer::Response loop;
        loop.status = "302 Found";
        loop.headers.push_back("Location: /loop");
        server.Serve("/loop", loop);
        HttpTestServer::Response toFtp = loop;
        toFtp.headers[0] = "Location: ftp://127.0.0.1:" + std::to_string(server.Port()) + "/x";
        server.Serve("/to-ftp", toFtp);
        HttpTestServer::Response toFile = loop;
        toFile.headers[0] = "Location: file:///etc/hostname";
        server.Serve("/to-file", toFile);

        const Result looped = Fetch(server.URL("/loop"), "");
        EXPECT_NE(looped.error.find("Maximum (50) redirects followed"), std::string::npos) << looped.error;
        EXPECT_EQ(server.Requests().size(), 51u) << "the first request and fifty redirects";

        struct Case { const char* path; const char* error; };
        const Case kCases[] = {
            { "/to-ftp", "Protocol \"ftp\" not supported or disabled in libcurl" },
            { "/to-file", "Protocol \"file\" not supported or disabled in libcurl" },
        };
        for (const Case& c : kCases)
        {
            const Result refused = Fetch(server.URL(c.path), "");
            EXPECT_NE(refused.error.find(c.error), std::string::npos) << c.path << ": " << refused.error;
            EXPECT_EQ(refused.size, 0u) << c.path;
        }
    }

    TEST_F(DownloadCostTest, AStatedLengthIsCheckedAgainstWhatADownloadCanHold)
    {
        HttpTestServer server;
        ASSERT_TRUE(server.IsListening());
        const std::string body = TextBody(100000);
        struct Case { const char* path; long long stated; const char* error; size_t size; };
        const Case kCases[] = {
            // Lies short: the body ends where the length says.
            { "/short", 1000, "", 1000 },
            // Lies long: the transfer ends early and says so.
            { "/long", 200000, "transfer closed with 100000 bytes remaining to read", 100000 },
            // Above what the 32-bit expected size holds: refused, not wrapped.
            { "/wraps-to-zero", 4294967296ll, "WWW: Content-Length of 4294967296 bytes is more than a download can hold", 0 },
            { "/wraps-to-one-gigabyte", 5368709120ll, "WWW: Content-Length of 5368709120 bytes is more than a download can hold", 0 },
        };
        for (const Case& c : kCases)
        {
            HttpTestServer::Response lying;
            lying.body = body;
            lying.statedLength = c.stated;
            server.Serve(c.path, lying);
        }
        for (const Case& c : kCases)
        {
            SCOPED_TRACE(c.path);
            const Result result = Fetch(server.URL(c.path), body.substr(0, c.size));
            if (*c.error == '\0')
                EXPECT_EQ(result.error, "");
            else
                EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
            EXPECT_EQ(result.size, c.size);
            EXPECT_TRUE(result.sameBytes);
        }
    }

    // The peak resident memory since the last reset, and the reset (Linux's clear_refs 5).
    size_t PeakResident()
    {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.compare(0, 6, "VmHWM:") == 0)
                return size_t(std::strtoull(line.c_str() + 6, nullptr, 10)) << 10;
        return 0;
    }
    size_t ResidentNow()
    {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.compare(0, 6, "VmRSS:") == 0)
                return size_t(std::strtoull(line.c_str() + 6, nullptr, 10)) << 10;
        return 0;
    }
    bool ResetPeakResident()
    {
        std::ofstream refs("/proc/self/clear_refs");
        refs << "5";
        refs.close();
        return bool(refs);
    }

    size_t DiscardBody(char*, size_t size, size_t count, void*) { return size * count; }

    // The peak resident memory, above what was resident before, of libcurl fetching the URL
    // into the given writer.
    size_t CurlPeak(const std::string& url, curl_write_callback write, void* data)
    {
        EXPECT_TRUE(ResetPeakResident());
        const size_t before = ResidentNow();
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, data);
        EXPECT_EQ(curl_easy_perform(curl), CURLE_OK);
        curl_easy_cleanup(curl);
        return PeakResident() - before;
    }

    // The same of a download of the body, which it checks.
    size_t DownloadPeak(const std::string& url, size_t size)
    {
        EXPECT_TRUE(ResetPeakResident());
        const size_t before = ResidentNow();
        WWW* download = WWW::Create(url.c_str(), nullptr, -1, WWW::HeaderMap(), false, Hash128(), 0);
        download->BlockUntilDone();
        const size_t peak = PeakResident() - before;
        EXPECT_EQ(download->GetError(), "");
        EXPECT_EQ(download->GetSize(), size);
        download->Release();
        return peak;
    }

    // A body of 320 MB, above any up-front bound, from a real server that states its length:
    // the download's peak is the body once, and what the transfer itself takes, measured by
    // libcurl fetching the same body into nothing. Growing by half again and copying on each
    // growth peaks near twice the body.
    TEST_F(DownloadCostTest, ALargeBodyWithAStatedLengthPeaksAtItsOwnSize)
    {
#if ORLIM_ADDRESS_SANITIZER || ORLIM_THREAD_SANITIZER
        GTEST_SKIP() << "the sanitizers' shadow memory counts in the peak resident size";
#endif
        const size_t kLarge = size_t(320) << 20;
        const std::string path = PathOf("large.bin");
        ASSERT_EQ(truncate((std::ofstream(path), path.c_str()), off_t(kLarge)), 0);
        HttpServerProcess server(PathOf(""));
        ASSERT_TRUE(server.IsListening());
        const std::string url = server.URL("/large.bin");

        const size_t curlAlone = CurlPeak(url, &DiscardBody, nullptr);
        const size_t peak = DownloadPeak(url, kLarge);
        EXPECT_LE(peak, kLarge + curlAlone + (size_t(16) << 20)) << "peak " << (peak >> 20) << " MB for a " << (kLarge >> 20)
                                                                 << " MB body; libcurl alone " << (curlAlone >> 20) << " MB";
    }

    // What a program of its own keeps of a body libcurl hands it: one buffer, grown by
    // doubling through realloc.
    struct GrowingBuffer
    {
        char* bytes = nullptr;
        size_t size = 0;
        size_t capacity = 0;
    };
    size_t AppendToBuffer(char* data, size_t size, size_t count, void* user)
    {
        GrowingBuffer& buffer = *static_cast<GrowingBuffer*>(user);
        const size_t length = size * count;
        if (buffer.size + length > buffer.capacity)
        {
            const size_t capacity = std::max(buffer.capacity * 2, buffer.size + length);
            char* grown = static_cast<char*>(realloc(buffer.bytes, capacity));
            if (grown == nullptr)
                return 0;
            buffer.bytes = grown;
            buffer.capacity = capacity;
        }
        memcpy(buffer.bytes + buffer.size, data, length);
        buffer.size += length;
        return length;
    }

    // A body of 320 MB whose length nothing states (sent in chunks): the download's peak is
    // what a buffer of libcurl's caller, grown as the body comes, peaks at. Growing by half
    // again with a copy on each growth peaks near one and a half times the body.
    TEST_F(DownloadCostTest, ALargeBodyWithoutAStatedLengthPeaksWhereAGrowingBufferDoes)
    {
#if ORLIM_ADDRESS_SANITIZER || ORLIM_THREAD_SANITIZER
        GTEST_SKIP() << "the sanitizers' shadow memory counts in the peak resident size";
#endif
        const size_t kLarge = size_t(320) << 20;
        HttpTestServer server;
        ASSERT_TRUE(server.IsListening());
        HttpTestServer::Response chunked;
        chunked.body = TextBody(kLarge);
        chunked.chunked = true;
        server.Serve("/chunked", chunked);
        chunked.body = std::string();
        const std::string url = server.URL("/chunked");

        GrowingBuffer buffer;
        const size_t curlPeak = CurlPeak(url, &AppendToBuffer, &buffer);
        EXPECT_EQ(buffer.size, kLarge);
        free(buffer.bytes);
        const size_t peak = DownloadPeak(url, kLarge);
        RecordProperty("peakMB", int(peak >> 20));
        RecordProperty("growingBufferPeakMB", int(curlPeak >> 20));
        EXPECT_LE(peak, curlPeak + (size_t(16) << 20)) << "peak " << (peak >> 20) << " MB for a " << (kLarge >> 20)
                                                       << " MB body; libcurl into a growing buffer " << (curlPeak >> 20) << " MB";
    }

    // A redirect's own body is never kept, so the length it states is no limit for the
    // download; the body that is kept is held to the limit.
    TEST_F(DownloadCostTest, ARedirectStatingALargeLengthIsFollowed)
    {
        HttpTestServer server;
        ASSERT_TRUE(server.IsListening());
        HttpTestServer::Response moved;
        moved.status = "302 Found";
        moved.headers.push_back("Location: /small");
        moved.body = "moved";
        moved.statedLength = 5;
        HttpTestServer::Response large = moved;
        large.statedLength = 5368709120ll;
        large.cutAfter = 5;
        server.Serve("/moved", large);
        HttpTestServer::Response small;
        small.body = TextBody(1000);
        server.Serve("/small", small);
        const Result result = Fetch(server.URL("/moved"), small.body);
        EXPECT_EQ(result.error, "");
        EXPECT_TRUE(result.sameBytes);
    }

    // Run in a process of its own whose address space ends 256 MB past what it uses.
    TEST_F(DownloadCostTest, ChildDownloadsMoreThanItsMemory)
    {
        ExpectLogged provoked1(LogType_Error, "WWW: out of memory");
        if (getenv(kMemoryLimitVariable) == nullptr)
            GTEST_SKIP() << "run by ABodyLargerThanMemoryEndsWithAClearError";
        // A 2 GB file of zero bytes that takes no room on disk.
        const std::string path = PathOf("huge.bin");
        ASSERT_EQ(truncate((std::ofstream(path), path.c_str()), off_t(2) << 30), 0);
        HttpServerProcess server(PathOf(""));
        ASSERT_TRUE(server.IsListening());
        const rlimit limit = { AddressSpaceInUse() + (size_t(256) << 20), RLIM_INFINITY };
        ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
        TestLogCapture log;
        WWW* download = WWW::Create(server.URL("/huge.bin").c_str(), nullptr, -1, WWW::HeaderMap(), false, Hash128(), 0);
        download->BlockUntilDone();
        EXPECT_EQ(download->GetError(), "WWW: out of memory");
        EXPECT_LT(download->GetSize(), size_t(1) << 30);
        download->Release();
        const std::vector<std::string> lines = log.Messages();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("WWW: out of memory")), 1);
    }

    TEST_F(DownloadCostTest, ABodyLargerThanMemoryEndsWithAClearError)
    {
#if ORLIM_ADDRESS_SANITIZER || ORLIM_THREAD_SANITIZER
        GTEST_SKIP() << "the sanitizers reserve more address space than a limit leaves";
#endif
        const std::string errors = PathOf("stderr");
        EXPECT_EQ(RunTestInChild("DownloadCostTest.ChildDownloadsMoreThanItsMemory", { { kMemoryLimitVariable, "1" } }, errors), 0);
    }

    // Run in a process of its own whose address space ends 256 MB past what it uses: a
    // stated length of 2 GB cannot be set aside, and the body grows as it arrives instead.
    TEST_F(DownloadCostTest, ChildDownloadsABodyWhoseStatedLengthCannotBeSetAside)
    {
        if (getenv(kStatedLengthLimitVariable) == nullptr)
            GTEST_SKIP() << "run by AStatedLengthThatCannotBeSetAsideStillDownloadsWhatArrives";
        HttpTestServer server;
        ASSERT_TRUE(server.IsListening());
        const std::string body = TextBody(size_t(1) << 20);
        HttpTestServer::Response lying;
        lying.body = body;
        lying.statedLength = 2147483648ll;
        server.Serve("/stated-long", lying);
        HttpTestServer::Response chunked;
        chunked.body = body;
        chunked.chunked = true;
        server.Serve("/unstated", chunked);
        const rlimit limit = { AddressSpaceInUse() + (size_t(256) << 20), RLIM_INFINITY };
        ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
        TestLogCapture log;
        const Result stated = Fetch(server.URL("/stated-long"), body);
        // The transfer's own cause, as when the length lies long with memory to spare.
        EXPECT_NE(stated.error.find("transfer closed with"), std::string::npos) << stated.error;
        EXPECT_EQ(stated.size, body.size());
        EXPECT_TRUE(stated.sameBytes);
        // The next download still has its memory.
        const Result next = Fetch(server.URL("/unstated"), body);
        EXPECT_EQ(next.error, "");
        EXPECT_TRUE(next.sameBytes);
        const std::vector<std::string> lines = log.Messages();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("WWW: out of memory")), 0);
    }

    TEST_F(DownloadCostTest, AStatedLengthThatCannotBeSetAsideStillDownloadsWhatArrives)
    {
#if ORLIM_ADDRESS_SANITIZER || ORLIM_THREAD_SANITIZER
        GTEST_SKIP() << "the sanitizers reserve more address space than a limit leaves";
#endif
        const std::string errors = PathOf("stderr");
        EXPECT_EQ(RunTestInChild("DownloadCostTest.ChildDownloadsABodyWhoseStatedLengthCannotBeSetAside", { { kStatedLengthLimitVariable, "1" } }, errors), 0)
            << ReadChildErrors(errors);
    }
}
