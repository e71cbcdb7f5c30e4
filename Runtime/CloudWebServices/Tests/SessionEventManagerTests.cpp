/*
 * Feeds events to a session manager whose file work runs on a real worker queue, then compares the
 * batches handed to a recording listener with the files left in a temporary folder. A batch, here
 * a container, can be closed by its event count, an event flag, a flushing pause or a time-out,
 * while stopping archives it without a hand-over. Because the work happens on another thread, the
 * tests drain the queue before they look at results. Limits that a test is not about are set too
 * high to be reached.
 */
#include <gtest/gtest.h>
#include "Runtime/CloudWebServices/Tests/CloudTestSupport.h"
#include "Runtime/CloudWebServices/WebRequest/CloudJobScheduler.h"

using namespace CloudTests;

namespace
{
    // A session handler on a real file worker, handing its containers to a recorder.
    struct SessionRig : ::testing::Test
    {
        // Members are destroyed in reverse order, so the folder outlives the manager and the
        // scheduler that work in it.
        TemporaryFolder folder;
        CloudJobScheduler scheduler;
        SessionEventManager manager;
        RecordingListener listener;

        void SetUp() override
        {
            ASSERT_TRUE(scheduler.Initialize());
            ASSERT_TRUE(manager.Initialize(folder.path, &scheduler));
            manager.SetContainerListener(&listener);
        }
        void TearDown() override
        {
            // The manager closes while its scheduler still runs; the scheduler then finishes what
            // is queued. A test that has already closed the manager only gets an ignored false
            // here.
            manager.Close();
            scheduler.Close();
        }
        bool Queue(const std::string& data, CloudEventFlags flags = 0)
        {
            CloudEventInfo* event = NewEvent(data, flags);
            const bool queued = manager.QueueEvent(event);
            // The event is released whether or not it was taken, so the result is kept first and
            // the event is not touched afterwards.
            event->Release();
            return queued;
        }
        // Everything queued so far has been processed.
        void Drain()
        {
            ASSERT_TRUE(WaitUntil([&] { return manager.GetPendingEventJobs() == 0; }));
            // A pending count of zero does not prove that the last job has returned. The file
            // queue runs one job at a time in order, so once this marker has run, the jobs
            // scheduled before it are over.
            std::atomic<bool> flushed{false};
            scheduler.ScheduleJob(ICloudJobScheduler::kFileSystemJobQueue, [](void* done) { static_cast<std::atomic<bool>*>(done)->store(true); }, &flushed);
            ASSERT_TRUE(WaitUntil([&] { return flushed.load(); }));
        }
        std::string EventFile(const std::string& name) { return ReadWholeFile(folder.path + "/" + name + "/e"); }
    };

    TEST_F(SessionRig, TheCountClosesAContainerAndHandsItOnArchived)
    {
        ASSERT_TRUE(manager.Start("{\"s\":1}", 3, 60));
        // With a maximum of 3, events 1 to 3 close the first container and event 4 stays behind,
        // which gives one hand-over and a queue of one.
        for (const char* data : {"1", "2", "3", "4"})
            ASSERT_TRUE(Queue(data));
        Drain();
        const std::vector<RecordingListener::Handed> ready = listener.Ready();
        ASSERT_EQ(ready.size(), 1u);
        EXPECT_EQ(ready[0].events, (std::vector<std::string>{"1", "2", "3"}));
        EXPECT_FALSE(ready[0].dirty);
        EXPECT_EQ(EventFile(ready[0].folderName), "1\n2\n3\n");
        EXPECT_EQ(ReadWholeFile(folder.path + "/" + ready[0].folderName + "/s"), "{\"s\":1}");
        // The recorder did not keep it: the container was emptied and the fourth event fills it again.
        EXPECT_EQ(manager.GetActiveContainerIndex(), 0u);
        EXPECT_EQ(manager.GetContainer(0).m_EventQueue.GetSize(), 1u);
        // The fourth event is still only in memory, so the refilled container has no folder yet.
        EXPECT_TRUE(manager.GetContainer(0).m_FolderName.empty());
    }

    TEST_F(SessionRig, MaximumsZeroAndNegative)
    {
        // A maximum of 0 closes the container on each event, so two events give two hand-overs.
        ASSERT_TRUE(manager.Start("h", 0, 60));
        ASSERT_TRUE(Queue("a"));
        ASSERT_TRUE(Queue("b"));
        Drain();
        EXPECT_EQ(listener.Ready().size(), 2u);
        ASSERT_TRUE(manager.Stop());
        // A negative maximum switches the count limit off: fifty events stay together and the
        // listener still has only the earlier two containers.
        ASSERT_TRUE(manager.Start("h", -1, 60));
        for (int i = 0; i < 50; ++i)
            ASSERT_TRUE(Queue(std::to_string(i)));
        Drain();
        EXPECT_EQ(listener.Ready().size(), 2u);
        EXPECT_EQ(manager.GetContainer(int(manager.GetActiveContainerIndex())).m_EventQueue.GetSize(), 50u);
    }

    TEST_F(SessionRig, FlagOneClosesAndFlagTwoWritesAtOnce)
    {
        ASSERT_TRUE(manager.Start("h", 100, 60));
        // Flag 2 writes the container to disk but leaves it open, so later events are added to the
        // same file. Non-zero flags are stored in parentheses before the data.
        ASSERT_TRUE(Queue("first", 2));
        Drain();
        ASSERT_EQ(listener.Archived().size(), 1u);
        const std::string name = listener.Archived()[0].folderName;
        EXPECT_EQ(EventFile(name), "(2)first\n");
        ASSERT_TRUE(Queue("second", 2));
        Drain();
        EXPECT_EQ(listener.Archived().size(), 1u) << "only a container's first event tells";
        EXPECT_EQ(EventFile(name), "(2)first\n(2)second\n");
        ASSERT_TRUE(Queue("last", 1));
        Drain();
        ASSERT_EQ(listener.Ready().size(), 1u);
        EXPECT_EQ(listener.Ready()[0].folderName, name);
        EXPECT_EQ(EventFile(name), "(2)first\n(2)second\n(1)last\n");
    }

    TEST_F(SessionRig, ALineBreakInAnEventIsQueuedAndStoredAsItIs)
    {
        // The maximum of 2 is reached by two events although their text fills three lines, so
        // events are counted as queued and not by line breaks.
        ASSERT_TRUE(manager.Start("h", 2, 60));
        EXPECT_TRUE(Queue("{\"a\":\n1}"));
        EXPECT_TRUE(Queue("{\"b\":2}"));
        Drain();
        ASSERT_EQ(listener.Ready().size(), 1u) << "one event each, whatever the data holds";
        EXPECT_EQ(EventFile(listener.Ready()[0].folderName), "{\"a\":\n1}\n{\"b\":2}\n");
    }

    TEST_F(SessionRig, StatesRefuseWhatTheyMust)
    {
        EXPECT_FALSE(Queue("stopped"));
        EXPECT_FALSE(manager.Pause(false));
        EXPECT_FALSE(manager.Stop());
        ASSERT_TRUE(manager.Start("old", 5, 60));
        // The second call reports success but its arguments are dropped. Had its maximum of 1 been
        // taken, the next event would have closed the container.
        EXPECT_TRUE(manager.Start("new", 1, 60)) << "started: kept as it is";
        ASSERT_TRUE(Queue("a"));
        Drain();
        EXPECT_TRUE(listener.Ready().empty());
        EXPECT_TRUE(manager.Pause(false));
        EXPECT_TRUE(Queue("b")) << "a paused handler still takes events";
        // Stop archives at once only when no event is pending, so "b" has to be processed first.
        Drain();
        EXPECT_TRUE(manager.Stop());
        EXPECT_FALSE(Queue("c"));
        // Stopping archives the active container on the spot, telling nobody.
        const SessionContainer& active = manager.GetContainer(0);
        EXPECT_FALSE(active.m_InUse);
        ASSERT_EQ(SubFolders(folder.path).size(), 1u);
        EXPECT_EQ(EventFile(SubFolders(folder.path)[0]), "a\nb\n");
        EXPECT_TRUE(listener.Ready().empty());
        EXPECT_TRUE(manager.Close());
        EXPECT_FALSE(manager.Close());
        EXPECT_FALSE(manager.Start("h", 1, 1));
    }

    TEST_F(SessionRig, StopWithEventsQueuedLeavesTheLastJobToArchive)
    {
        ASSERT_TRUE(manager.Start("h", 1000, 60));
        // Hold the worker so the events are still queued when the handler stops.
        std::atomic<bool> release{false};
        scheduler.ScheduleJob(ICloudJobScheduler::kFileSystemJobQueue, [](void* go) { while (!static_cast<std::atomic<bool>*>(go)->load()) std::this_thread::yield(); }, &release);
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(Queue(std::to_string(i)));
        ASSERT_TRUE(manager.Stop());
        // The single worker is held, so Stop can't archive yet and no folder exists. The files
        // appear once the waiting events have been processed.
        EXPECT_TRUE(SubFolders(folder.path).empty());
        release.store(true);
        Drain();
        ASSERT_EQ(SubFolders(folder.path).size(), 1u);
        std::string expected;
        for (int i = 0; i < 20; ++i)
            expected += std::to_string(i) + "\n";
        EXPECT_EQ(EventFile(SubFolders(folder.path)[0]), expected);
        EXPECT_TRUE(listener.Ready().empty());
    }

    TEST_F(SessionRig, PauseWithFlushHandsTheFillingContainerOn)
    {
        ASSERT_TRUE(manager.Start("h", 100, 60));
        ASSERT_TRUE(Queue("a"));
        Drain();
        ASSERT_TRUE(manager.Pause(true));
        Drain();
        ASSERT_EQ(listener.Ready().size(), 1u);
        EXPECT_EQ(listener.Ready()[0].events, std::vector<std::string>{"a"});
    }

    TEST_F(SessionRig, ExpiryClosesOnTheFrameThatSeesTheTimeOut)
    {
        double now = 100.0;
        // The clock lambda captures nothing, so it reaches the local time through a static
        // pointer.
        static double* s_Now = nullptr;
        s_Now = &now;
        SessionEventManager::SetClock([] { return *s_Now; });
        ASSERT_TRUE(manager.Start("h", 100, 10));
        ASSERT_TRUE(Queue("a"));
        Drain();
        manager.PlayerLoopHandler();  // the first frame that sees the timer starts it
        // The timer started at 100, so at 109.9 the limit of 10 seconds is not yet reached.
        now += 9.9;
        manager.PlayerLoopHandler();
        Drain();
        EXPECT_TRUE(listener.Ready().empty());
        ASSERT_TRUE(manager.Pause(false));
        // Now 14.9 seconds have passed, beyond the limit, and only the pause keeps the container
        // open.
        now += 5.0;
        manager.PlayerLoopHandler();
        Drain();
        EXPECT_TRUE(listener.Ready().empty()) << "a paused handler does not expire containers";
        ASSERT_TRUE(manager.Stop());
        // With a time-out of 0 a single frame closes the container without the clock moving. The
        // earlier "a" was archived by Stop and is not handed over.
        ASSERT_TRUE(manager.Start("h", 100, 0));
        ASSERT_TRUE(Queue("b"));
        Drain();
        manager.PlayerLoopHandler();
        Drain();
        ASSERT_EQ(listener.Ready().size(), 1u);
        EXPECT_EQ(listener.Ready()[0].events, std::vector<std::string>{"b"});
        // The clock is shared by the whole class and would read a dead local after this test, so
        // it is put back before the fixture closes the manager.
        SessionEventManager::SetClock(nullptr);
    }
}
