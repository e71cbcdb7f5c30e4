#include <gtest/gtest.h>
#include <chrono>
#include <fstream>
#include <thread>
#include "PlatformDependent/CommonWebPlugin/OrlimWebStream.h"
#include "Runtime/Export/WWW.h"
#include "Runtime/Misc/AssetBundleLoading.h"
#include "Runtime/Misc/Tests/AssetBundles/AssetBundleTestFixture.h"
#include "Runtime/Testing/HttpTestServer.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Testing/LogCapture.h"
#include "Tools/BundleWriter/AssetBundleWriter.h"
#include "Runtime/Testing/ExpectedLog.h"

namespace
{
    class DownloadTest : public AssetBundleTest
    {
    protected:
        void SetUp() override
        {
            AssetBundleTest::SetUp();
            ASSERT_TRUE(m_Server.IsListening());
        }
        void TearDown() override
        {
            WWW::SetStallTimeout(60);
            m_Server.Stop();
            AssetBundleTest::TearDown();
        }

        // A finished download's error and body.
        static std::pair<std::string, std::string> Fetch(const std::string& url, const WWW::HeaderMap& headers = WWW::HeaderMap())
        {
            WWW* download = WWW::Create(url.c_str(), nullptr, -1, headers, false, Hash128(), 0);
            download->BlockUntilDone();
            const std::string error = download->GetError();
            const std::string body(reinterpret_cast<const char*>(download->GetData()), download->GetSize());
            download->Release();
            return std::make_pair(error, body);
        }

        HttpTestServer m_Server;
    };

    TEST_F(DownloadTest, HttpRequestsCarryTheVersionAndUserAgentAndTheCallersHeaders)
    {
        HttpTestServer::Response ok;
        ok.body = "hello";
        m_Server.Serve("/a.txt", ok);
        WWW::HeaderMap headers;
        headers["X-Orlim-Version"] = "caller-version";
        headers["A"] = "1";
        EXPECT_EQ(Fetch(m_Server.URL("/a.txt"), headers), std::make_pair(std::string(), std::string("hello")));
        const std::vector<std::string> requests = m_Server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        const std::string& request = requests[0];
        EXPECT_EQ(request.rfind("GET /a.txt HTTP/1.1\r\n", 0), 0u) << request;
        EXPECT_NE(request.find("\r\nX-Orlim-Version: 5.1.1f1\r\n"), std::string::npos) << request;
        EXPECT_EQ(request.find("caller-version"), std::string::npos) << "the caller's version is replaced";
        EXPECT_NE(request.find("\r\nA: 1\r\n"), std::string::npos);
        EXPECT_NE(request.find("\r\nUser-Agent: OrlimPlayer/5.1.1f1 ("), std::string::npos) << request;
        EXPECT_NE(request.find("\r\nAccept-Encoding: identity\r\n"), std::string::npos) << request;
    }

    TEST_F(DownloadTest, APostSendsItsBytesAndAZeroSizedOneIsRefusedAtCreation)
    {
        HttpTestServer::Response ok;
        m_Server.Serve("/post", ok);
        const char body[] = "name=hero";
        WWW* post = WWW::Create(m_Server.URL("/post").c_str(), body, 9, WWW::HeaderMap(), false, Hash128(), 0);
        post->BlockUntilDone();
        EXPECT_EQ(post->GetError(), "");
        post->Release();
        ASSERT_EQ(m_Server.Requests().size(), 1u);
        const std::string request = m_Server.Requests()[0];
        EXPECT_EQ(request.rfind("POST /post HTTP/1.1\r\n", 0), 0u);
        EXPECT_NE(request.find("\r\nContent-Length: 9\r\n"), std::string::npos);
        EXPECT_EQ(request.substr(request.size() - 9), "name=hero");

        struct Case { const char* data; int length; const char* error; };
        const Case kCases[] = {
            { body, 0, "Error when creating request. POST request with a zero-sized post buffer is not supported." },
            { nullptr, 4, "Internal error when creating request. Post data is NULL but length is larger than 0" },
        };
        for (const Case& c : kCases)
        {
            WWW* refused = WWW::Create(m_Server.URL("/post").c_str(), c.data, c.length, WWW::HeaderMap(), false, Hash128(), 0);
            EXPECT_TRUE(refused->IsDone()) << "no thread was started";
            EXPECT_EQ(refused->GetError(), c.error);
            EXPECT_FLOAT_EQ(refused->GetProgress(), 1.0f);
            refused->Release();
        }
        EXPECT_EQ(m_Server.Requests().size(), 1u);
    }

    TEST_F(DownloadTest, FailuresNameTheirCauseAndNeverHang)
    {
        WWW::SetStallTimeout(1);
        HttpTestServer::Response ok;
        ok.body = "fine";
        m_Server.Serve("/ok", ok);
        HttpTestServer::Response toMissing;
        toMissing.status = "302 Found";
        toMissing.headers.push_back("Location: /missing");
        m_Server.Serve("/moved", toMissing);
        HttpTestServer::Response toOk = toMissing;
        toOk.headers[0] = "Location: /ok";
        m_Server.Serve("/moved-ok", toOk);
        HttpTestServer::Response toFile = toMissing;
        toFile.headers[0] = "Location: file:///etc/hostname";
        m_Server.Serve("/to-file", toFile);
        HttpTestServer::Response cut;
        cut.body = std::string(1000, 'c');
        cut.cutAfter = 10;
        m_Server.Serve("/cut", cut);
        HttpTestServer::Response lying;
        lying.body = "short";
        lying.statedLength = 4000000000ll;
        m_Server.Serve("/lying", lying);
        HttpTestServer::Response stalled;
        stalled.body = "never";
        stalled.stall = true;
        m_Server.Serve("/stalled", stalled);

        struct Case { const char* path; const char* error; bool exact; };
        const Case kCases[] = {
            { "/missing", "404 Not Found", true },
            { "/moved", "404 Not Found", true },
            { "/moved-ok", "", true },
            { "/to-file", "Protocol \"file\" not supported or disabled in libcurl", false },
            { "/cut", "transfer closed with 990 bytes remaining to read", false },
            { "/lying", "transfer closed with", false },
            { "/stalled", "Operation too slow", false },
        };
        for (const Case& c : kCases)
        {
            const std::pair<std::string, std::string> result = Fetch(m_Server.URL(c.path));
            if (c.exact)
                EXPECT_EQ(result.first, c.error) << c.path;
            else
                EXPECT_NE(result.first.find(c.error), std::string::npos) << c.path << ": " << result.first;
        }
        EXPECT_EQ(Fetch(m_Server.URL("/moved-ok")).second, "fine");

        const int port = m_Server.Port();
        m_Server.Stop();
        const std::string refused = Fetch("http://127.0.0.1:" + std::to_string(port) + "/ok").first;
        EXPECT_NE(refused.find("onnect"), std::string::npos) << refused;
    }

    TEST_F(DownloadTest, AFileDownloadMayBlockAndHasNoVersionHeader)
    {
        ExpectLogged provoked1(LogType_Error, "You are trying to load data from a www stream which had the following error when downloading.");
        const std::string path = PathOf("local.txt");
        std::ofstream(path) << "local bytes";
        WWW* download = WWW::Create(("file://" + path).c_str(), nullptr, -1, WWW::HeaderMap(), false, Hash128(), 0);
        TestLogCapture log;
        EXPECT_TRUE(download->HasDownloadedOrMayBlock());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(download->GetData()), download->GetSize()), "local bytes");
        EXPECT_EQ(static_cast<WWWCurl*>(download)->GetRequestHeaders().count("X-Orlim-Version"), 0u);
        EXPECT_TRUE(log.Messages().empty());
        download->Cancel();
        EXPECT_EQ(download->GetError(), "WWW request was cancelled");
        EXPECT_EQ(download->GetSize(), 11u) << "cancelling a finished download changes nothing else";
        EXPECT_FALSE(download->HasDownloadedOrMayBlock());
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_EQ(log.Messages()[0], "You are trying to load data from a www stream which had the following error when downloading.\nWWW request was cancelled");
        download->Release();
    }

    TEST_F(DownloadTest, ADownloadedBundleStreamsWhileItArrivesAndLoads)
    {
        AssetBundleContents contents;
        contents.bundleName = "heroes";
        contents.assets.push_back({ "assets/characters/hero.txt", "hero", "the hero's lines" });
        contents.resourceBytes.assign(400000, 3);
        const std::vector<uint8_t> bytes = WriteWebStream(MakeAssetBundleFiles(contents));
        HttpTestServer::Response bundle;
        bundle.body.assign(bytes.begin(), bytes.end());
        m_Server.Serve("/heroes.orlim3d", bundle);

        WWW* download = WWW::Create(m_Server.URL("/heroes.orlim3d").c_str(), nullptr, -1, WWW::HeaderMap(), false, Hash128(), 0);
        download->BlockUntilDone();
        ASSERT_NE(download->GetOrlimWebStream(), nullptr);
        EXPECT_TRUE(download->IsDone());
        EXPECT_EQ(download->GetSize(), bytes.size());
        EXPECT_NE(download->GetResponseHeaders().find("HTTP/1.1 200 OK\r\n\r\n"), std::string::npos) << "each line keeps its end and gets one more";
        AssetBundle* loaded = ExtractAssetBundle(*download);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(ExtractAssetBundle(*download), loaded) << "the same stream gives the same bundle";
        Object* hero = LoadNamedObjectFromAssetBundle(*loaded, "hero", [](Object& o) { return o.Is<TextAsset>(); });
        ASSERT_NE(hero, nullptr);
        EXPECT_EQ(static_cast<TextAsset*>(hero)->GetScript(), "the hero's lines");
        UnloadAssetBundle(loaded, true);
        download->Release();
    }

    TEST_F(DownloadTest, ABundleCutOrStalledInTransferEndsItsStreamWithTheNetworkCause)
    {
        WWW::SetStallTimeout(1);
        AssetBundleContents contents;
        contents.bundleName = "heroes";
        contents.assets.push_back({ "assets/characters/hero.txt", "hero", "the hero's lines" });
        contents.resourceBytes.assign(600000, 5);
        const std::vector<uint8_t> bytes = WriteWebStream(MakeAssetBundleFiles(contents));
        const long long half = (long long)bytes.size() / 2;
        HttpTestServer::Response cut;
        cut.body.assign(bytes.begin(), bytes.end());
        cut.cutAfter = half;
        m_Server.Serve("/cut.orlim3d", cut);
        HttpTestServer::Response stalled = cut;
        stalled.stall = true;
        // The header and a little more: libcurl's stall check averages over what came.
        stalled.cutAfter = 100;
        m_Server.Serve("/stalled.orlim3d", stalled);

        struct Case { const char* path; std::string cause; };
        const Case kCases[] = {
            { "/cut.orlim3d", "transfer closed with " + std::to_string((long long)bytes.size() - half) + " bytes remaining to read" },
            { "/stalled.orlim3d", "Operation too slow" },
        };
        for (const Case& c : kCases)
        {
            SCOPED_TRACE(c.path);
            WWW* download = WWW::Create(m_Server.URL(c.path).c_str(), nullptr, -1, WWW::HeaderMap(), false, Hash128(), 0);
            // Polled as a script does: isDone must come, with the transfer's cause.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!download->IsDone() && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ASSERT_TRUE(download->IsDone());
            ASSERT_NE(download->GetOrlimWebStream(), nullptr) << "the first half was recognised as a web stream";
            const std::string error = download->GetError();
            EXPECT_NE(error.find(c.cause), std::string::npos) << error;
            EXPECT_EQ(error.find("Bad file length."), std::string::npos) << error;
            EXPECT_TRUE(download->GetOrlimWebStream()->IsFinished());
            ExpectLogged failedDownload(LogType_Error, "You are trying to load data from a www stream which had the following error when downloading.\n" + error);
            EXPECT_EQ(ExtractAssetBundle(*download), nullptr);
            download->Release();
        }

        // Cancelled while its stream waits for bytes that never come.
        WWW::SetStallTimeout(60);
        WWW* download = WWW::Create(m_Server.URL("/stalled.orlim3d").c_str(), nullptr, -1, WWW::HeaderMap(), false, Hash128(), 0);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (download->GetOrlimWebStream() == nullptr && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_NE(download->GetOrlimWebStream(), nullptr);
        download->Cancel();
        while (!download->IsDone() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(download->IsDone());
        EXPECT_EQ(download->GetError(), "WWW request was cancelled");
        download->Release();
    }

    TEST(ProxyValueTest, CredentialsArePrintedMasked)
    {
        struct Case { const char* proxy; const char* printed; };
        const Case kCases[] = {
            { "http://user:secret@proxy:3128", "http://***:***@proxy:3128" },
            { "user@proxy:3128", "***@proxy:3128" },
            { "proxy.example:8080", "proxy.example:8080" },
            { "socks5://a:b@host", "socks5://***:***@host" },
        };
        for (const Case& c : kCases)
            EXPECT_EQ(MaskProxyCredentials(c.proxy), c.printed);
    }
}
