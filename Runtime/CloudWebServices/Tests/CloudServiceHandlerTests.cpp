/*
 * Exercises the cloud service handler from folder setup through event delivery and file downloads,
 * with a local HTTP server at the far end. A global environment starts the object model once for
 * the whole run, and each test then gets its own manager in the context slot and takes the
 * analytics handler from it. Queued events pass through an archived folder on disk before the
 * dispatcher posts them, so the event test waits for the folder to appear and later to vanish.
 * Downloads are completed by the player loop, which the download test has to pump by hand.
 */
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/CloudWebServices/CloudServiceHandlerBehaviour.h"
#include "Runtime/CloudWebServices/CloudWebServicesManager.h"
#include "Runtime/CloudWebServices/Tests/CloudTestSupport.h"
#include "Runtime/File/ApplicationSpecificPersistentDataPath.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/BatchDeleteObjects.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/HttpTestServer.h"
#include "Runtime/Testing/ObjectModelStartup.h"
#include "Runtime/Testing/TemporaryPersistentDataPath.h"

using namespace CloudTests;

namespace
{
    // The handler lives on a game object of its own.
    class ObjectModelEnvironment : public ::testing::Environment
    {
    public:
        // Batch deletion is initialised before the object model starts and cleaned up after all
        // classes are gone, so it is available for the whole time objects exist.
        void SetUp() override
        {
            InitializeBatchDelete();
            StartObjectModel();
        }
        void TearDown() override
        {
            Object::CleanupAllClasses();
            CleanupBatchDelete();
        }
    };
    ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new ObjectModelEnvironment);

    // The manager in its slot and the persistent data path in a folder of the test's own.
    struct CloudService : ::testing::Test
    {
        // Built before SetUp runs and destroyed after TearDown, so the redirected data path covers
        // the whole life of the manager and handler.
        TemporaryPersistentDataPath persistent;
        CloudWebServicesManager* manager = nullptr;
        CloudServiceHandlerBehaviour* handler = nullptr;

        void SetUp() override
        {
            ASSERT_TRUE(persistent.IsReady());
            manager = static_cast<CloudWebServicesManager*>(Object::Produce(CloudWebServicesManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
            SetManagerPtrInContext(kCloudWebServicesManagerSlot, manager);
            handler = manager->GetCloudService(CloudServiceHandlerBehaviour::kAnalyticsServiceType);
            ASSERT_NE(handler, nullptr);
        }
        void TearDown() override
        {
            // The handler's game object goes while its manager is still alive and in its slot. The
            // slot is then cleared before the manager is destroyed, so the context never holds a
            // pointer to a dead manager.
            DestroyObjectHighLevel(handler->GetGameObjectPtr());
            SetManagerPtrInContext(kCloudWebServicesManagerSlot, nullptr);
            DestroySingleObject(manager);
        }
        // Stands in for one pass of the player loop, which nothing else in this fixture drives.
        void Frame() { manager->PlayerLoopHandler(); }
        // The reference held by the creator is dropped whether or not the event was accepted, so
        // an accepted event lives on through the reference its queue takes.
        bool Queue(const std::string& data)
        {
            CloudEventInfo* event = NewEvent(data);
            const bool queued = handler->QueueEvent(event);
            event->Release();
            return queued;
        }
        // The body of each request the server was sent, with the head before it.
        static std::string BodyOf(const std::string& request) { return request.substr(request.find("\r\n\r\n") + 4); }
    };

    TEST_F(CloudService, OneAnalyticsHandlerOnAHiddenObject)
    {
        // Asking again gives the same handler, not a second one. Type 1 is the one service that
        // exists; its neighbours 0 and 2 give null.
        EXPECT_EQ(manager->GetCloudService(1), handler);
        EXPECT_EQ(manager->GetCloudService(0), nullptr);
        EXPECT_EQ(manager->GetCloudService(2), nullptr);
        EXPECT_EQ(handler->GetGameObject().GetHideFlags(), 61);
        EXPECT_EQ(handler->GetServiceType(), 1);
        // Before Initialize there is no service folder to work in, so closing, saving and starting
        // the event handler all report failure.
        EXPECT_FALSE(handler->CloseService());
        EXPECT_FALSE(handler->SaveFile("a", "b"));
        EXPECT_FALSE(handler->StartEventHandler("h", 1, 1));
    }

    TEST_F(CloudService, InitializeBuildsTheFoldersOnce)
    {
        ASSERT_TRUE(handler->Initialize("p1"));
        // This string hides the fixture member of the same name for the rest of the test.
        const std::string persistent = GetPersistentDataPathApplicationSpecific();
        ASSERT_FALSE(persistent.empty());
        EXPECT_EQ(handler->GetServiceFolder(), persistent + "/Orlim/p1/Analytics");
        EXPECT_EQ(handler->GetArchivedEventsFolder(), persistent + "/Orlim/p1/Analytics/ArchivedEvents");
        EXPECT_TRUE(std::filesystem::is_directory(handler->GetArchivedEventsFolder()));
        // A running handler refuses a second Initialize, even for another project, and the loop
        // handler count of 1 shows that the refused call did not register it twice.
        EXPECT_FALSE(handler->Initialize("p2"));
        EXPECT_EQ(manager->GetPlayerLoopHandlerCount(), 1u);
        // The first close also takes the handler out of the player loop; the second has nothing
        // left to close and says so.
        EXPECT_TRUE(handler->CloseService());
        EXPECT_FALSE(handler->CloseService());
        EXPECT_EQ(manager->GetPlayerLoopHandlerCount(), 0u);
        EXPECT_TRUE(handler->Initialize("p1")) << "a closed handler starts again";
        // Leaving play mode shuts down a running handler without an explicit CloseService.
        manager->OnExitPlayMode();
        EXPECT_FALSE(handler->IsInitialized());
    }

    TEST_F(CloudService, NamesThatLeaveTheServiceFolderAreRefused)
    {
        // The project name becomes one level of the folder path, so separators, a parent reference
        // and an absolute path are refused. The refusals leave the handler uninitialised but
        // usable, as the next Initialize shows.
        for (const char* project : {"a/b", "..", "../x", "/abs"})
            EXPECT_FALSE(handler->Initialize(project)) << project;
        ASSERT_TRUE(handler->Initialize("p1"));
        // Saving, restoring and downloading share the same rule for names. The download is turned
        // down by the call itself, so there is no pending request to wait for.
        for (const char* name : {"../escape", "sub/file", "..", "/etc/x"})
        {
            EXPECT_FALSE(handler->SaveFile(name, "data")) << name;
            std::string data;
            EXPECT_FALSE(handler->RestoreDataFile(name, data)) << name;
            EXPECT_FALSE(handler->SaveFileFromServer(name, "http://127.0.0.1:1/", HeaderMap(), nullptr, "")) << name;
        }
        EXPECT_FALSE(std::filesystem::exists(GetPersistentDataPathApplicationSpecific() + "/Orlim/escape"));
    }

    TEST_F(CloudService, SavedFilesComeBackWhole)
    {
        ASSERT_TRUE(handler->Initialize("p1"));
        // The explicit length keeps the null byte and what follows it: 4 + 1 + 3 + 1 + 3 = 12
        // bytes. Built from the literal alone, the string would end after 8.
        const std::string bytes("line\none\0two", 12);
        ASSERT_TRUE(handler->SaveFile("settings.json", bytes));
        // Saving 5 bytes over 12 must replace the file; without truncation the old tail would
        // follow "short".
        ASSERT_TRUE(handler->SaveFile("settings.json", std::string("short")));
        std::string data;
        ASSERT_TRUE(handler->RestoreDataFile("settings.json", data));
        EXPECT_EQ(data, "short");
        ASSERT_TRUE(handler->SaveFile("binary", bytes));
        ASSERT_TRUE(handler->RestoreDataFile("binary", data));
        EXPECT_EQ(data, bytes);
        EXPECT_FALSE(handler->RestoreDataFile("missing", data));
        // An empty file can be saved, but restoring it returns false just as a missing one does,
        // so the result does not tell the two apart.
        ASSERT_TRUE(handler->SaveFile("empty", std::string()));
        EXPECT_FALSE(handler->RestoreDataFile("empty", data));
    }

    TEST(CloudHttpHeaderArray, PairsNamesWithValues)
    {
        struct Case { std::vector<std::string> strings; HeaderMap expected; };
        // Strings are taken in pairs: a last name without a value is dropped, and when a name
        // repeats, the later value wins, so A, 1, A, 2 leaves A as 2.
        const Case kCases[] = {
            {{}, {}},
            {{"A"}, {}},
            {{"A", "1", "B"}, {{"A", "1"}}},
            {{"A", "1", "A", "2"}, {{"A", "2"}}},
        };
        for (const Case& c : kCases)
        {
            // The map starts with an entry that no expected result contains, so the function has
            // to replace the contents, not add to them.
            HeaderMap headers = {{"old", "x"}};
            ExtractHttpHeader(c.strings, headers);
            EXPECT_EQ(headers, c.expected) << c.strings.size();
        }
    }

    // The whole path: events queued by the game end on a real HTTP server as JSON blocks.
    TEST_F(CloudService, EventsReachTheServerInBlocks)
    {
        HttpTestServer server;
        ASSERT_TRUE(server.IsListening());
        HttpTestServer::Response accepted;
        accepted.body = "ok";
        server.Serve("/events", accepted);

        ASSERT_TRUE(handler->Initialize("p1"));
        ASSERT_TRUE(handler->StartEventHandler("{\"s\":1}", 3, 60));
        for (const char* data : {"1", "2", "3"})
            ASSERT_TRUE(Queue(data));
        const std::string archived = handler->GetArchivedEventsFolder();
        // The folder can be visible before its files are complete, so the wait also needs the
        // pending job count to reach zero before anything is read.
        ASSERT_TRUE(WaitUntil([&] { return SubFolders(archived).size() == 1 && handler->GetSessionEventManager().GetPendingEventJobs() == 0; }));
        const std::string folder = archived + "/" + SubFolders(archived)[0];
        EXPECT_EQ(ReadWholeFile(folder + "/e"), "1\n2\n3\n");
        EXPECT_EQ(ReadWholeFile(folder + "/s"), "{\"s\":1}");

        CloudServiceConfig config;
        // With two events to a block, the three archived events make two requests, [1,2] and [3].
        config.m_MaxNumberOfEventInGroup = 2;
        config.m_ServiceURL = server.URL("/events");
        HeaderMap headers;
        ExtractHttpHeader({"X-Game", "p1"}, headers);
        ASSERT_TRUE(handler->StartEventDispatcher(config, headers));
        // The folder is deleted once its last block has been answered, so by then the server has
        // recorded every request.
        ASSERT_TRUE(WaitUntil([&] { return !std::filesystem::exists(folder); }));
        const std::vector<std::string> requests = server.Requests();
        ASSERT_EQ(requests.size(), 2u);
        const char* kBodies[] = {"{\"header\":{\"s\":1},\"events\":[1,2]}", "{\"header\":{\"s\":1},\"events\":[3]}"};
        for (size_t i = 0; i < 2; ++i)
        {
            // A find from the back limited to position 0 tests whether the request starts with
            // this text.
            EXPECT_EQ(requests[i].rfind("POST /events ", 0), 0u) << requests[i];
            EXPECT_EQ(BodyOf(requests[i]), kBodies[i]);
            EXPECT_NE(requests[i].find("\r\nAccept: */*\r\n"), std::string::npos) << requests[i];
            EXPECT_NE(requests[i].find("\r\nContent-Type: application/json\r\n"), std::string::npos) << requests[i];
            EXPECT_NE(requests[i].find("\r\nX-Game: p1\r\n"), std::string::npos) << requests[i];
            // The identifier depends on the body alone, so it can be worked out from the expected
            // body. The line breaks on both sides make the match cover a whole header line.
            EXPECT_NE(requests[i].find("\r\ndata_block_id: " + DataDispatcher::MakeDataBlockID(kBodies[i]) + "\r\n"), std::string::npos) << requests[i];
        }
        EXPECT_TRUE(handler->CloseService());
    }

    TEST_F(CloudService, DownloadsHonourTheEntityTag)
    {
        HttpTestServer server;
        ASSERT_TRUE(server.IsListening());
        HttpTestServer::Response file;
        file.headers.push_back("etag: abc");
        file.body = "new content";
        server.Serve("/file", file);
        ASSERT_TRUE(handler->Initialize("p1"));
        ASSERT_TRUE(handler->SaveFile("kept", std::string("old")));
        ASSERT_TRUE(handler->SaveFile("replaced", std::string("old")));

        HeaderMap same;
        ExtractHttpHeader({"If-None-Match", "abc"}, same);
        HeaderMap other;
        ExtractHttpHeader({"If-None-Match", "xyz"}, other);
        // Both requests go to the same path over the same old content, so the tag is the one thing
        // that can make their results differ.
        ASSERT_TRUE(handler->SaveFileFromServer("kept", server.URL("/file"), same, nullptr, "Done"));
        ASSERT_TRUE(handler->SaveFileFromServer("replaced", server.URL("/file"), other, nullptr, "Done"));
        // Both still count as pending because no frame has run since they were made.
        EXPECT_EQ(handler->GetPendingDownloadCount(), 2u);
        // Each poll runs a frame first, since waiting alone would not retire a finished download.
        ASSERT_TRUE(WaitUntil([&] { Frame(); return handler->GetPendingDownloadCount() == 0; }));
        std::string data;
        ASSERT_TRUE(handler->RestoreDataFile("kept", data));
        EXPECT_EQ(data, "old");
        ASSERT_TRUE(handler->RestoreDataFile("replaced", data));
        EXPECT_EQ(data, "new content");
        const std::vector<std::string> requests = server.Requests();
        // A matching tag spares the saved file but still costs a request.
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].rfind("GET /file ", 0), 0u);
    }

    TEST_F(CloudService, ClosingDropsPendingDownloads)
    {
        HttpTestServer server;
        HttpTestServer::Response stalled;
        // The server holds back its answer, so the download is certain to be unfinished when the
        // handler closes.
        stalled.stall = true;
        server.Serve("/slow", stalled);
        ASSERT_TRUE(handler->Initialize("p1"));
        ASSERT_TRUE(handler->SaveFileFromServer("slow", server.URL("/slow"), HeaderMap(), nullptr, "Done"));
        EXPECT_TRUE(handler->CloseService());
        // The count is zero straight after the close, with no frame run and no answer received.
        EXPECT_EQ(handler->GetPendingDownloadCount(), 0u);
        EXPECT_FALSE(handler->SaveFileFromServer("slow", server.URL("/slow"), HeaderMap(), nullptr, "Done"));
    }
}
