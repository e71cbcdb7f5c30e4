// The analytics service's script calls as scripts make them, on the service the
// manager makes, against an HTTP server of the test's own on 127.0.0.1.
#include <gtest/gtest.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/CloudWebServices/CloudServiceHandlerBehaviour.h"
#include "Runtime/CloudWebServices/CloudWebServicesManager.h"
#include "Runtime/Export/Tests/BindingTestEnvironment.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Testing/HttpTestServer.h"
#include "Runtime/Testing/TemporaryPersistentDataPath.h"
#include "generated/common/modules/CloudServiceHandlerBindings.h"

namespace
{
    // The manager in its slot, the persistent data path in a folder of the test's own.
    struct CloudServiceBindings : ::testing::Test
    {
        // As a member, the folder lasts until after TearDown, so it is still there while the
        // service and the manager are taken down.
        TemporaryPersistentDataPath persistent;
        CloudWebServicesManager* manager = nullptr;

        void SetUp() override
        {
            ASSERT_TRUE(persistent.IsReady());
            manager = static_cast<CloudWebServicesManager*>(Object::Produce(CloudWebServicesManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
            // Script calls take no manager argument and find it through this slot, so it must be
            // filled before the first of them.
            SetManagerPtrInContext(kCloudWebServicesManagerSlot, manager);
        }
        void TearDown() override
        {
            // The service lives on a game object of its own and is destroyed while the manager is
            // still in its slot. The check covers a test that has already destroyed it, as the one
            // for null arguments does.
            if (CloudServiceHandlerBehaviour* handler = manager->GetCloudService(1))
                DestroyObjectHighLevel(handler->GetGameObjectPtr());
            // The slot is emptied before the manager is destroyed, so that no lookup can return a
            // dead manager.
            SetManagerPtrInContext(kCloudWebServicesManagerSlot, nullptr);
            DestroySingleObject(manager);
        }
        static std::string Case(const char* name, std::initializer_list<void*> arguments)
        {
            // The elements of an initializer list are constant, while the call wants a changeable
            // array of pointers, so they are copied. An empty list passes a count of 0.
            std::vector<void*> list(arguments);
            MonoObject* result = InvokeScriptCase("CloudServiceBindingCases", name, list.data(), int(list.size()));
            return result != nullptr ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)) : std::string("<null>");
        }
        // Frames until the condition holds.
        bool FramesUntil(const std::function<bool()>& condition)
        {
            // The steady clock keeps the limit of 20 seconds independent of changes to the system
            // time.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!condition())
            {
                // The condition is tested before the deadline, so one that already holds returns
                // true without running a frame. A timeout returns false, and the caller's
                // assertion then ends the test instead of hanging.
                if (std::chrono::steady_clock::now() > deadline)
                    return false;
                // Transfers are reported only from the manager's frame handler, so waiting alone
                // would not bring a callback. The short sleep after it leaves time for the server
                // to answer.
                manager->PlayerLoopHandler();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            return true;
        }
    };
}

TEST_F(CloudServiceBindings, TheServiceIsOneHiddenComponent)
{
    EXPECT_EQ(Case("SameServiceTwice", {}), "True True True");
}

TEST_F(CloudServiceBindings, NullArgumentsRaiseBeforeTheReceiverIsChecked)
{
    MonoObject* service = CloudService_CUSTOM_GetAnalyticsCloudService();
    ASSERT_NE(service, nullptr);
    // The script object is kept while its component goes, so each call below meets a null argument
    // and a dead receiver together. A message that names the argument proves that the argument was
    // looked at first.
    DestroyObjectHighLevel(manager->GetCloudService(1)->GetGameObjectPtr());
    EXPECT_EQ(Case("NullArguments", {service}),
              "NullReferenceException:ProjectId is null|NullReferenceException:sessionInfo is null|NullReferenceException:serviceConfig is null|"
              "NullReferenceException:eventData is null|NullReferenceException:fileName is null|NullReferenceException:url is null|"
              "NullReferenceException:fileName is null|NullReferenceException:data is null|NullReferenceException:fileName is null|NullReferenceException");
}

TEST_F(CloudServiceBindings, FilesStayInTheServiceFolder)
{
    MonoObject* service = CloudService_CUSTOM_GetAnalyticsCloudService();
    // The text holds an e with an acute accent as its two UTF-8 bytes, which shows that content
    // beyond ASCII comes back whole. The escape ends before the l because that is not a
    // hexadecimal digit.
    EXPECT_EQ(Case("Files", {service}), "True|False|True|True|h\xc3\xa9llo|null|False|null");
    // The four leading False belong to a service that has sent no events; the same case answers
    // four True at the end of ScriptEventsReachTheServer.
    EXPECT_EQ(Case("Close", {service}), "False|False|False|False|True|False");
}

TEST_F(CloudServiceBindings, ScriptEventsReachTheServer)
{
    HttpTestServer server;
    ASSERT_TRUE(server.IsListening());
    server.Serve("/events", HttpTestServer::Response());
    MonoObject* service = CloudService_CUSTOM_GetAnalyticsCloudService();
    // Only the first part of the answer, "True|" with its five characters, matters here;
    // FilesStayInTheServiceFolder checks the rest.
    EXPECT_EQ(Case("Files", {service}).substr(0, 5), "True|");
    MonoString* url = TestString(server.URL("/events").c_str());
    EXPECT_EQ(Case("Events", {service, url}), "False|True|True|True|True|True|True");
    // Sending goes on over several frames, so the test runs them until both batches have arrived.
    // Without the assertion, the indexing below could reach past the end of the list.
    ASSERT_TRUE(FramesUntil([&] { return server.Requests().size() == 2; }));
    const std::vector<std::string> requests = server.Requests();
    // An event's line break goes out as it came: the JSON's own white space.
    EXPECT_NE(requests[0].find("\r\n\r\n{\"header\":{\"s\":1},\"events\":[1,{\"a\":\n1}]}"), std::string::npos) << requests[0];
    // The blank line that ends the HTTP headers is part of the search text, which ties the match
    // to the very start of the body.
    EXPECT_NE(requests[1].find("\r\n\r\n{\"header\":{\"s\":1},\"events\":[2]}"), std::string::npos) << requests[1];
    // The line breaks on both sides make sure that the whole header line matches and not a piece
    // of a longer one.
    EXPECT_NE(requests[1].find("\r\nX-Game: p1\r\n"), std::string::npos) << requests[1];
    EXPECT_EQ(Case("Close", {service}), "True|True|True|True|True|False");
}

TEST_F(CloudServiceBindings, DownloadsCallTheScriptBack)
{
    HttpTestServer server;
    HttpTestServer::Response file;
    file.headers.push_back("ETag: abc");
    file.body = "content";
    server.Serve("/file", file);
    MonoObject* service = CloudService_CUSTOM_GetAnalyticsCloudService();
    EXPECT_EQ(Case("Files", {service}).substr(0, 5), "True|");
    struct Download { const char* sent; const char* reported; };
    // The server answers with ETag abc and status 200 both times. The flag tells whether that tag
    // differs from the one sent: abc against abc gives False, abc against xyz gives True.
    const Download kCases[] = { {"abc", "downloaded abc False 200"}, {"xyz", "downloaded abc True 200"} };
    for (const Download& c : kCases)
    {
        MonoString* url = TestString(server.URL("/file").c_str());
        MonoString* sent = TestString(c.sent);
        void* arguments[3] = {service, url, sent};
        MonoObject* receiver = InvokeScriptCase("CloudServiceBindingCases", "Download", arguments, 3);
        ASSERT_NE(receiver, nullptr);
        std::string reported;
        // The case answers "none" until the callback has run, so the script is asked again after
        // each frame and the last answer is kept for the comparison.
        ASSERT_TRUE(FramesUntil([&] {
            reported = CloudServiceBindings::Case("DownloadResult", {receiver});
            return reported != "none";
        }));
        EXPECT_EQ(reported, c.reported);
    }
}

TEST_F(CloudServiceBindings, ADownloadCallbackThatClosesTheServiceEndsTheFrameWithTheOtherDownloadDropped)
{
    HttpTestServer server;
    HttpTestServer::Response file;
    file.body = "content";
    server.Serve("/file", file);
    HttpTestServer::Response stalled;
    // The stalled answer keeps the second download open while the first one completes, so there is
    // still something to drop when the callback closes the service.
    stalled.stall = true;
    server.Serve("/slow", stalled);
    MonoObject* service = CloudService_CUSTOM_GetAnalyticsCloudService();
    EXPECT_EQ(Case("Files", {service}).substr(0, 5), "True|");
    void* arguments[3] = {service, TestString(server.URL("/file").c_str()), TestString(server.URL("/slow").c_str())};
    MonoObject* receiver = InvokeScriptCase("CloudServiceBindingCases", "DownloadThenClose", arguments, 3);
    ASSERT_NE(receiver, nullptr);
    CloudServiceHandlerBehaviour* handler = manager->GetCloudService(1);
    ASSERT_NE(handler, nullptr);
    // No frame has run yet, so both downloads are still pending and the 0 further down is a real
    // change.
    EXPECT_EQ(handler->GetPendingDownloadCount(), 2u);
    std::string reported;
    ASSERT_TRUE(FramesUntil([&] {
        reported = CloudServiceBindings::Case("ClosingResult", {receiver});
        return reported != "none";
    }));
    EXPECT_EQ(reported, "first True 200 closed True");
    // Closing drops the downloads but leaves the component in place, so it can still be asked for
    // its count.
    EXPECT_EQ(handler->GetPendingDownloadCount(), 0u);
    // Later frames have no service to run and call nobody.
    for (int i = 0; i < 3; ++i)
        manager->PlayerLoopHandler();
    // An unchanged answer shows that the dropped download did not call the script later on.
    EXPECT_EQ(CloudServiceBindings::Case("ClosingResult", {receiver}), reported);
}
