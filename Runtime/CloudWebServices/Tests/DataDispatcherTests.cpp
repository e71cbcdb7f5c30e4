/*
 * Runs the dispatcher against a scripted REST service and checks both what is posted and what
 * stays on disk. The fixture joins scheduler, request handler and dispatcher over one temporary
 * folder. A test writes archived folders there, starts the dispatcher and follows its cycle: find
 * a folder, post its events in blocks, remove the answered ones, delete the folder when none are
 * left. That work happens on the scheduler's threads, so the tests poll for its effects, and a
 * counted clock replaces the sleeps so that retries take no real time.
 */
#include <gtest/gtest.h>
#include "Runtime/CloudWebServices/CloudServiceConfig.h"
#include "Runtime/CloudWebServices/Dispatcher/DataDispatcher.h"
#include "Runtime/CloudWebServices/Tests/CloudTestSupport.h"
#include "Runtime/CloudWebServices/WebRequest/CloudJobScheduler.h"
#include "Runtime/Utilities/SpookyHash.h"

using namespace CloudTests;

namespace
{
    // A dispatcher over the scripted service, posting folders its own containers wrote.
    struct DispatchRig : ::testing::Test
    {
        // Declared first, so the sleep function is replaced before the request handler exists and
        // put back after it has been destroyed.
        StepClock clock;
        TemporaryFolder folder;
        CloudJobScheduler scheduler;
        ScriptedRestService rest;
        WebRequestHandler handler;
        DataDispatcher dispatcher;
        CloudServiceConfig config;
        // Accept is given a value the dispatcher is expected to override with its own, while
        // X-Game has to pass through untouched.
        HeaderMap headers = {{"X-Game", "g"}, {"Accept", "text/plain"}};
        // Lent to the dispatcher for reading folders. A test that uses it as well has to do so
        // before Start, while no worker is reading into it.
        char buffer[2048];

        void SetUp() override
        {
            // The order follows the dependencies: the request handler is given the scheduler, and
            // the dispatcher is given both.
            ASSERT_TRUE(scheduler.Initialize());
            ASSERT_TRUE(handler.Initialize(&rest, &scheduler));
            ASSERT_TRUE(dispatcher.Initialize(folder.path, &handler, buffer, sizeof(buffer), &scheduler));
            // Nothing connects to this address; the scripted service just records it with each
            // post.
            config.m_ServiceURL = "http://127.0.0.1:1/events";
            config.m_MaxNumberOfEventInGroup = 2;
        }
        void TearDown() override
        {
            // The request handler closes first so that no more answers reach the dispatcher, and
            // the scheduler last because both of the others run their jobs on it.
            handler.Close();
            dispatcher.Close();
            scheduler.Close();
        }
        // Writes a folder the way the session handler does; returns its name.
        std::string Archived(const std::string& header, const std::vector<std::string>& events)
        {
            // The container is gone when this returns, so the dispatcher can learn of the events
            // only by finding the folder on disk.
            SessionContainer container;
            container.m_RootFolder = folder.path;
            container.m_Header.SetText(header);
            for (const std::string& data : events)
            {
                CloudEventInfo* event = NewEvent(data);
                container.AddEvent(event);
                event->Release();
            }
            // A fatal assertion cannot be used in a function that returns a value, so a failed
            // archive is recorded and the test goes on.
            EXPECT_TRUE(container.Archive());
            return container.m_FolderName;
        }
        bool Exists(const std::string& name) { return std::filesystem::exists(folder.path + "/" + name); }
        // A missing file reads as an empty string, so this can be polled while a folder is being
        // rewritten or deleted.
        std::string EventFile(const std::string& name) { return ReadWholeFile(folder.path + "/" + name + "/e"); }
        std::vector<std::string> Bodies()
        {
            std::vector<std::string> bodies;
            for (const PostRecord& post : rest.Posts())
                bodies.push_back(post.body);
            return bodies;
        }
        bool Idle() { return WaitUntil([&] { return dispatcher.IsIdle(); }); }
    };

    TEST_F(DispatchRig, AFolderIsPostedInBlocksThenDeleted)
    {
        const std::string name = Archived("{\"s\":1}", {"1", "2", "3", "4", "5"});
        ASSERT_TRUE(dispatcher.Start(config, headers));
        // The folder's removal is the real end of the work. Being idle is not enough, since the
        // dispatcher also goes idle with folders still on disk, as later tests show.
        ASSERT_TRUE(WaitUntil([&] { return !Exists(name); }));
        ASSERT_TRUE(Idle());
        const std::vector<std::string> expected = {"{\"header\":{\"s\":1},\"events\":[1,2]}", "{\"header\":{\"s\":1},\"events\":[3,4]}", "{\"header\":{\"s\":1},\"events\":[5]}"};
        EXPECT_EQ(Bodies(), expected);
        for (const PostRecord& post : rest.Posts())
        {
            EXPECT_EQ(post.url, config.m_ServiceURL);
            EXPECT_EQ(post.headers.at("Accept"), "*/*");
            EXPECT_EQ(post.headers.at("Content-Type"), "application/json");
            EXPECT_EQ(post.headers.at("X-Game"), "g");
            EXPECT_EQ(post.headers.at("data_block_id"), DataDispatcher::MakeDataBlockID(post.body));
        }
    }

    TEST(CloudDataBlockID, IsTheBodyHashInMemoryOrder)
    {
        const std::string body = "{\"events\":[1]}";
        // Both values go in as seeds and come out as the two halves of the hash; here the seeds
        // are zero.
        uint64_t hash1 = 0, hash2 = 0;
        SpookyHash::Hash128(body.data(), body.size(), &hash1, &hash2);
        // Sixteen bytes at two digits each, plus the terminator.
        char expected[33];
        const uint64_t halves[2] = {hash1, hash2};
        // Takes the lowest byte of each half first: i = 0 gives bits 0 to 7 of hash1, i = 7 its
        // top byte, and i = 8 starts on hash2. A half of 0x0102 would read 0201000000000000. Each
        // print ends with a null that the next one overwrites.
        for (int i = 0; i < 16; ++i)
            snprintf(expected + 2 * i, 3, "%02x", unsigned(halves[i / 8] >> (8 * (i % 8)) & 0xFF));
        EXPECT_EQ(DataDispatcher::MakeDataBlockID(body), expected);
        // A copy at another address gives the same identifier, so it depends on the contents
        // alone, and one added space is enough to change it.
        EXPECT_EQ(DataDispatcher::MakeDataBlockID(body), DataDispatcher::MakeDataBlockID(std::string(body)));
        EXPECT_NE(DataDispatcher::MakeDataBlockID(body), DataDispatcher::MakeDataBlockID(body + " "));
    }

    TEST_F(DispatchRig, TheConfiguredKeysNameTheBlock)
    {
        config.m_SessionHeaderName = "s";
        config.m_EventsHeaderName = "e";
        config.m_MaxNumberOfEventInGroup = 10;
        // The header is not valid JSON on purpose: it is placed in the block as it stands, without
        // quotes or checks.
        Archived("h", {"1"});
        ASSERT_TRUE(dispatcher.Start(config, headers));
        ASSERT_TRUE(WaitUntil([&] { return rest.PostCount() == 1; }));
        EXPECT_EQ(Bodies()[0], "{\"s\":h,\"e\":[1]}");
    }

    TEST_F(DispatchRig, AnUnreadableFolderIsDeletedDuringTheSearch)
    {
        std::filesystem::create_directory(folder.path + "/1.00000000");
        // An event file without a single line makes the folder impossible to restore. It must be
        // deleted without a post, or it would stay in the way of the search.
        WriteWholeFile(folder.path + "/1.00000000/e", "");
        WriteWholeFile(folder.path + "/1.00000000/s", "h");
        const std::string good = Archived("h", {"7"});
        ASSERT_TRUE(dispatcher.Start(config, headers));
        ASSERT_TRUE(WaitUntil([&] { return !Exists(good) && !Exists("1.00000000"); }));
        ASSERT_TRUE(Idle());
        EXPECT_EQ(Bodies(), std::vector<std::string>{"{\"header\":h,\"events\":[7]}"});
    }

    TEST_F(DispatchRig, TheFillingFolderHoldsTheSearchUntilItIsReady)
    {
        const std::string first = Archived("a", {"1"});
        const std::string second = Archived("b", {"2"});
        std::string listed;
        // Directory order is not fixed, so the test asks which of the two folders the search meets
        // first and makes that one the filling folder.
        ASSERT_TRUE(DataDispatcher::FindFirstFolder(folder.path, listed));
        SessionContainer filling;
        filling.m_RootFolder = folder.path;
        ASSERT_TRUE(filling.Restore(listed, buffer, sizeof(buffer)));
        // Tells the dispatcher that this folder is archived but still being filled.
        dispatcher.OnSessionContainerArchived(filling);
        ASSERT_TRUE(dispatcher.Start(config, headers));
        // The search stops at the filling folder and does not skip past it, so the other folder
        // stays unposted too, although it is complete.
        ASSERT_TRUE(Idle());
        EXPECT_EQ(rest.PostCount(), 0u);
        EXPECT_TRUE(Exists(first) && Exists(second));
        // The session handler's hand-over runs on the file worker.
        struct HandOver { DataDispatcher* dispatcher; SessionContainer* container; } handOver{&dispatcher, &filling};
        // The scheduler takes a plain function and a data pointer, so the lambda captures nothing.
        // The data lives on this test's stack, and the wait below keeps it there until the job has
        // taken effect.
        scheduler.ScheduleJob(ICloudJobScheduler::kFileSystemJobQueue, [](void* data) {
            HandOver* h = static_cast<HandOver*>(data);
            h->dispatcher->OnSessionContainerArchivedAndReady(*h->container);
        }, &handOver);
        ASSERT_TRUE(WaitUntil([&] { return !Exists(first) && !Exists(second); }));
        EXPECT_EQ(rest.PostCount(), 2u);
    }

    TEST_F(DispatchRig, AServerErrorKeepsTheEventsForTheRetry)
    {
        // The script is given the number of posts made before this one, so the first post is 0 and
        // is the one that fails.
        rest.script = [](size_t post) {
            ScriptedRestService::Answer answer;
            if (post == 0)
            {
                answer.headerText = "HTTP/1.1 500 Internal Server Error";
                answer.error = "500 Internal Server Error";
            }
            return answer;
        };
        const std::string name = Archived("h", {"1", "2", "3"});
        ASSERT_TRUE(dispatcher.Start(config, headers));
        ASSERT_TRUE(WaitUntil([&] { return !Exists(name); }));
        // The failed block is posted again with the same two events before the third event gets
        // its turn, which makes three posts for two blocks.
        const std::vector<std::string> expected = {"{\"header\":h,\"events\":[1,2]}", "{\"header\":h,\"events\":[1,2]}", "{\"header\":h,\"events\":[3]}"};
        EXPECT_EQ(Bodies(), expected);
    }

    TEST_F(DispatchRig, AnAnswerAfterAStopRemovesWhatWasTakenAndKeepsTheRest)
    {
        const std::string name = Archived("h", {"1", "2", "3", "4", "5"});
        // Set before Start so that the first post cannot be answered before the dispatcher is
        // stopped.
        rest.hold.store(true);
        ASSERT_TRUE(dispatcher.Start(config, headers));
        ASSERT_TRUE(WaitUntil([&] { return rest.PostCount() == 1; }));
        ASSERT_TRUE(dispatcher.Stop());
        rest.hold.store(false);
        ASSERT_TRUE(Idle());
        // The late answer still counts: events 1 and 2 were delivered and leave the file, or they
        // would be posted twice after a restart. The rewrite may finish after the dispatcher goes
        // idle, so it is polled.
        ASSERT_TRUE(WaitUntil([&] { return EventFile(name) == "3\n4\n5\n"; }));
        EXPECT_EQ(rest.PostCount(), 1u);
        // Started again, the dispatcher finds the folder and posts only what is left.
        ASSERT_TRUE(dispatcher.Start(config, headers));
        ASSERT_TRUE(WaitUntil([&] { return !Exists(name); }));
        const std::vector<std::string> expected = {"{\"header\":h,\"events\":[1,2]}", "{\"header\":h,\"events\":[3,4]}", "{\"header\":h,\"events\":[5]}"};
        EXPECT_EQ(Bodies(), expected);
    }

    TEST_F(DispatchRig, AFailedPostGivesTheContainerBack)
    {
        RetryTimeouts& timeouts = config.m_NetworkFailureRetryTimeoutInSec;
        timeouts.push_back(1);
        // Atomic because the script reads it on a worker thread while the test changes it.
        std::atomic<bool> make{false};
        rest.script = [&](size_t) {
            ScriptedRestService::Answer answer;
            // The post is recorded even when it could not be created, so the post count includes
            // failed attempts.
            answer.create = make.load();
            return answer;
        };
        const std::string name = Archived("h", {"1", "2", "3"});
        ASSERT_TRUE(dispatcher.Start(config, headers));
        ASSERT_TRUE(WaitUntil([&] { return rest.PostCount() == 1; }));
        ASSERT_TRUE(Idle());
        EXPECT_EQ(EventFile(name), "1\n2\n3\n");
        make.store(true);
        ASSERT_TRUE(dispatcher.Stop());
        ASSERT_TRUE(dispatcher.Start(config, headers));
        ASSERT_TRUE(WaitUntil([&] { return !Exists(name); }));
        // One failed attempt, then the blocks [1,2] and [3].
        EXPECT_EQ(rest.PostCount(), 3u);
    }

    TEST_F(DispatchRig, NoEventsPerBlockPostsNothingAndKeepsTheFolders)
    {
        config.m_MaxNumberOfEventInGroup = 0;
        const std::string name = Archived("h", {"1"});
        ASSERT_TRUE(dispatcher.Start(config, headers));
        ASSERT_TRUE(Idle());
        std::atomic<bool> flushed{false};
        // A marker job at the end of the file queue: once it has run, file work queued ahead of it
        // is done, and the checks below would see a folder that had been changed or deleted.
        scheduler.ScheduleJob(ICloudJobScheduler::kFileSystemJobQueue, [](void* done) { static_cast<std::atomic<bool>*>(done)->store(true); }, &flushed);
        ASSERT_TRUE(WaitUntil([&] { return flushed.load(); }));
        EXPECT_EQ(rest.PostCount(), 0u);
        EXPECT_EQ(EventFile(name), "1\n");
    }

    TEST_F(DispatchRig, StatesRefuseWhatTheyMust)
    {
        // Pausing and stopping need a started dispatcher, and SetUp has already used up the one
        // Initialize.
        EXPECT_FALSE(dispatcher.Pause());
        EXPECT_FALSE(dispatcher.Stop());
        EXPECT_FALSE(dispatcher.Initialize(folder.path, &handler, buffer, sizeof(buffer), &scheduler));
        ASSERT_TRUE(dispatcher.Start(config, headers));
        // Starting while already running is accepted, whereas pausing twice is not. A paused
        // dispatcher can still be stopped.
        EXPECT_TRUE(dispatcher.Start(config, headers));
        EXPECT_TRUE(dispatcher.Pause());
        EXPECT_FALSE(dispatcher.Pause());
        EXPECT_TRUE(dispatcher.Stop());
        EXPECT_TRUE(dispatcher.Close());
        EXPECT_FALSE(dispatcher.Close());
        // Closing is final until another Initialize, so Start is refused.
        EXPECT_FALSE(dispatcher.Start(config, headers));
    }
}
