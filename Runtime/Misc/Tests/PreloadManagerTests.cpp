#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <random>
#include <thread>
#include <vector>
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/GrowingRingbuffer.h"
#include "Runtime/Misc/LoadOperation.h"
#include "Runtime/Misc/PlayerGraphics.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Serialize/PersistentManager.h"

namespace
{
    // What the operations of one test did, in the order they did it.
    struct Journal
    {
        std::mutex mutex;
        std::vector<int> performed;
        std::vector<int> completed;
        std::vector<int> cleanedUp;
        std::atomic<int> nonParallelRunning{0};
        std::atomic<bool> overlapSeen{false};
    };

    class TestOperation : public PreloadManagerOperation
    {
    public:
        TestOperation(Journal& journal, int id, int priority = 0) : m_Journal(journal), m_ID(id) { m_Priority = priority; }

        void Perform() override
        {
            if (m_Journal.nonParallelRunning.load() != 0)
                m_Journal.overlapSeen = true;
            if (!m_Parallel)
                m_Journal.nonParallelRunning.fetch_add(1);
            std::lock_guard<std::mutex> lock(m_Journal.mutex);
            m_Journal.performed.push_back(m_ID);
            m_Progress = 0.9f;
        }
        void IntegrateMainThread() override
        {
            if (!m_Parallel)
                m_Journal.nonParallelRunning.fetch_sub(1);
            std::lock_guard<std::mutex> lock(m_Journal.mutex);
            m_Journal.completed.push_back(m_ID);
            m_Progress = 1.0f;
        }
        bool GetAllowSceneActivation() override { return m_AllowActivation; }
        void SetAllowSceneActivation(bool allow) override { m_AllowActivation = allow; }
        bool MustCompleteNextFrame() override { return m_MustComplete; }
        bool GetAllowParallelExecution() override { return m_Parallel; }

        bool m_AllowActivation = true;
        bool m_MustComplete = false;
        bool m_Parallel = true;

    private:
        Journal& m_Journal;
        int m_ID;
    };

    TestOperation* MakeOperation(Journal& journal, int id, int priority = 0)
    {
        return ORLIM_NEW(TestOperation, kMemSerialization)(journal, id, priority);
    }

    // Steps the main thread until the loading thread has performed the operation.
    void StepUntilPerformed(PreloadManager& manager, PreloadManagerOperation& operation)
    {
        while (operation.GetStatus() == PreloadManagerOperation::kStatusQueued)
        {
            manager.UpdatePreloadingSingleStep(PreloadManager::kUpdatePreloadingNormal);
            std::this_thread::yield();
        }
    }

    TEST(PreloadManagerTest, HigherPriorityStartsFirstAndEqualPrioritiesKeepQueueOrder)
    {
        Journal journal;
        PreloadManager manager;
        const int kPriorities[] = {0, 5, 5, 0, 3};
        std::vector<TestOperation*> operations;
        for (int i = 0; i < 5; ++i)
        {
            operations.push_back(MakeOperation(journal, i, kPriorities[i]));
            manager.AddToQueue(operations.back());
        }
        manager.WaitForAllAsyncOperationsToComplete();
        EXPECT_EQ(journal.performed, (std::vector<int>{1, 2, 4, 0, 3}));
        EXPECT_EQ(journal.completed, journal.performed);
        for (TestOperation* operation : operations)
        {
            EXPECT_TRUE(operation->IsDone());
            EXPECT_EQ(operation->GetRefCount(), 1);
            operation->Release();
        }
    }

    TEST(PreloadManagerTest, AHeldActivationHoldsBackEveryLaterCompletion)
    {
        Journal journal;
        PreloadManager manager;
        TestOperation* held = MakeOperation(journal, 0);
        TestOperation* later = MakeOperation(journal, 1);
        held->SetAllowSceneActivation(false);
        manager.AddToQueue(held);
        manager.AddToQueue(later);
        StepUntilPerformed(manager, *held);
        StepUntilPerformed(manager, *later);
        for (int i = 0; i < 5; ++i)
            manager.UpdatePreloadingSingleStep(PreloadManager::kUpdatePreloadingNormal);
        EXPECT_FALSE(held->IsDone());
        EXPECT_FALSE(later->IsDone());
        EXPECT_FLOAT_EQ(held->GetProgress(), 0.9f);

        held->SetAllowSceneActivation(true);
        manager.UpdatePreloadingSingleStep(PreloadManager::kUpdatePreloadingNormal);
        EXPECT_TRUE(held->IsDone());
        EXPECT_FLOAT_EQ(held->GetProgress(), 1.0f);
        EXPECT_FALSE(later->IsDone()) << "one completion per step";
        manager.UpdatePreloadingSingleStep(PreloadManager::kUpdatePreloadingNormal);
        EXPECT_TRUE(later->IsDone());
        held->Release();
        later->Release();
    }

    // Counts the texture integration calls the preload steps make.
    class TextureIntegrationCounter : public IPlayerGraphics
    {
    public:
        void IntegrateLoadedTextures() override { ++m_Calls; }
        int m_Calls = 0;
    };

    TEST(PreloadManagerTest, EveryStepAndEveryCompletedLoadIntegrateLoadedTexturesFirst)
    {
        IPlayerGraphics* saved = &GetPlayerGraphics();
        TextureIntegrationCounter counter;
        SetPlayerGraphics(&counter);
        PreloadManager manager;
        manager.UpdatePreloadingSingleStep(PreloadManager::kUpdatePreloadingNormal);
        EXPECT_EQ(counter.m_Calls, 1) << "also with nothing queued";
        // A load with nothing to read completes at once: its completion integrates too.
        LoadOperation* load = ORLIM_NEW(LoadOperation, kMemSerialization)();
        load->IntegrateMainThread();
        EXPECT_EQ(counter.m_Calls, 2);
        load->Release();
        SetPlayerGraphics(saved);
    }

    TEST(PreloadManagerTest, WaitingForAllActivatesAHeldOperation)
    {
        Journal journal;
        PreloadManager manager;
        TestOperation* held = MakeOperation(journal, 0);
        held->SetAllowSceneActivation(false);
        manager.AddToQueue(held);
        manager.WaitForAllAsyncOperationsToComplete();
        EXPECT_TRUE(held->IsDone());
        EXPECT_FALSE(manager.IsLoadingOrQueued());
        EXPECT_EQ(manager.GetThreadPriority(), kBelowNormalPriority);
        held->Release();
    }

    TEST(PreloadManagerTest, AnOperationThatMustCompleteMakesTheNextUpdateFinishEverything)
    {
        Journal journal;
        PreloadManager manager;
        TestOperation* first = MakeOperation(journal, 0);
        TestOperation* urgent = MakeOperation(journal, 1);
        first->SetAllowSceneActivation(false);
        urgent->m_MustComplete = true;
        manager.AddToQueue(first);
        manager.AddToQueue(urgent);
        manager.UpdatePreloading();
        EXPECT_TRUE(first->IsDone());
        EXPECT_TRUE(urgent->IsDone());
        first->Release();
        urgent->Release();
    }

    int gCallbacks = 0;
    int gCleanups = 0;
    void CountCallback(Object*, void*) { ++gCallbacks; }
    void CountCleanup(void*) { ++gCleanups; }

    TEST(PreloadManagerTest, StoppingDropsQueuedOperationsAfterTheirCoroutineCleanup)
    {
        Journal journal;
        PreloadManager manager;
        std::vector<TestOperation*> operations;
        gCallbacks = gCleanups = 0;
        for (int i = 0; i < 3; ++i)
        {
            operations.push_back(MakeOperation(journal, i));
            operations.back()->SetCoroutineCallback(&CountCallback, nullptr, nullptr, &CountCleanup);
            manager.AddToQueue(operations.back());
        }
        manager.Stop();
        EXPECT_TRUE(journal.performed.empty());
        EXPECT_EQ(gCallbacks, 0);
        EXPECT_EQ(gCleanups, 3);
        for (TestOperation* operation : operations)
        {
            EXPECT_FALSE(operation->IsDone());
            EXPECT_EQ(operation->GetRefCount(), 1);
            operation->CleanupCoroutine();
            operation->Release();
        }
        EXPECT_EQ(gCleanups, 3);
        EXPECT_FALSE(manager.IsLoadingOrQueued());
    }

    // What an assembly reload does first: the operation the loading thread has started
    // and the ones still waiting all complete, none is dropped, and nothing stays queued.
    TEST(PreloadManagerTest, WaitingForAllAndStoppingCompletesTheStartedAndTheQueuedOperations)
    {
        Journal journal;
        PreloadManager& manager = GetPreloadManager();
        TestOperation* started = MakeOperation(journal, 0);
        // Exclusive and held back: the loading thread parks after it and starts nothing else.
        started->m_Parallel = false;
        started->SetAllowSceneActivation(false);
        TestOperation* queued[] = { MakeOperation(journal, 1), MakeOperation(journal, 2) };
        manager.AddToQueue(started);
        for (TestOperation* operation : queued)
            manager.AddToQueue(operation);
        StepUntilPerformed(manager, *started);
        manager.UpdatePreloadingSingleStep(PreloadManager::kUpdatePreloadingNormal);
        ASSERT_EQ(journal.performed, (std::vector<int>{0}));
        ASSERT_TRUE(journal.completed.empty());

        WaitForAllAndStopPreloadManager();

        EXPECT_EQ(journal.performed, (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(journal.completed, (std::vector<int>{0, 1, 2}));
        EXPECT_FALSE(manager.IsLoadingOrQueued());
        for (TestOperation* operation : { started, queued[0], queued[1] })
        {
            EXPECT_TRUE(operation->IsDone());
            EXPECT_EQ(operation->GetRefCount(), 1) << "the queue let go of it";
            operation->Release();
        }

        // The stopped manager still serves later loads.
        TestOperation* later = MakeOperation(journal, 3);
        manager.AddToQueue(later);
        manager.WaitForAllAsyncOperationsToComplete();
        EXPECT_TRUE(later->IsDone());
        later->Release();
    }

    TEST(PreloadManagerTest, ThousandsOfOperationsCompleteInStartOrderWithoutOverlappingExclusiveOnes)
    {
        Journal journal;
        PreloadManager manager;
        std::mt19937 random(7);
        std::vector<TestOperation*> operations;
        const int kCount = 4000;
        for (int i = 0; i < kCount; ++i)
        {
            TestOperation* operation = MakeOperation(journal, i, int(random() % 4));
            operation->m_Parallel = (i % 50) != 0;
            operations.push_back(operation);
            manager.AddToQueue(operation);
            if (i % 100 == 0)
                manager.UpdatePreloading();
        }
        // Frames back to back, as a game that loads in the background steps them.
        while (manager.IsLoadingOrQueued())
            manager.UpdatePreloading();
        ASSERT_EQ(journal.performed.size(), size_t(kCount));
        EXPECT_EQ(journal.completed, journal.performed);
        EXPECT_FALSE(journal.overlapSeen.load());
        for (TestOperation* operation : operations)
        {
            EXPECT_TRUE(operation->IsDone());
            operation->Release();
        }
        // A stopped manager starts its thread again for new work.
        manager.Stop();
        TestOperation* again = MakeOperation(journal, kCount);
        manager.AddToQueue(again);
        manager.WaitForAllAsyncOperationsToComplete();
        EXPECT_TRUE(again->IsDone());
        again->Release();
    }

    // The wait for all polls on while the loading thread is busy, and also completes what a
    // completion queues: here a load that ends only once the main thread has tried to
    // integrate it three times, whose integration still takes steps after it was performed
    // (none, one as a drained queue does, several as one waiting for another thread does),
    // and whose completion queues one more load.
    TEST(PreloadManagerTest, WaitingForAllPollsThroughALongLoadAndCompletesWhatItsCompletionQueues)
    {
        struct SlowOperation : TestOperation
        {
            SlowOperation(Journal& journal, PreloadManager& manager, TestOperation& next, int stepsAfter)
                : TestOperation(journal, 0), m_Manager(manager), m_Next(next), m_StepsAfter(stepsAfter) {}
            void Perform() override
            {
                while (m_Tries.load() < 3)
                    std::this_thread::yield();
                TestOperation::Perform();
            }
            bool IntegrateTimeSliced(int) override
            {
                m_Tries.fetch_add(1);
                if (GetStatus() != kStatusPerformed)
                    return true;
                return m_StepsAfter-- <= 0;
            }
            void IntegrateMainThread() override
            {
                TestOperation::IntegrateMainThread();
                m_Manager.AddToQueue(&m_Next);
            }
            PreloadManager& m_Manager;
            TestOperation& m_Next;
            int m_StepsAfter;
            std::atomic<int> m_Tries{0};
        };
        Journal journal;
        PreloadManager manager;
        for (int stepsAfter : { 0, 1, 3, 0 })
        {
            journal.performed.clear();
            journal.completed.clear();
            TestOperation* next = MakeOperation(journal, 1);
            SlowOperation* slow = ORLIM_NEW(SlowOperation, kMemSerialization)(journal, manager, *next, stepsAfter);
            manager.AddToQueue(slow);
            manager.WaitForAllAsyncOperationsToComplete();
            EXPECT_GE(slow->m_Tries.load(), 3 + stepsAfter) << stepsAfter;
            EXPECT_EQ(journal.performed, (std::vector<int>{0, 1})) << stepsAfter;
            EXPECT_EQ(journal.completed, (std::vector<int>{0, 1})) << stepsAfter;
            EXPECT_TRUE(slow->IsDone());
            EXPECT_TRUE(next->IsDone());
            EXPECT_FALSE(manager.IsLoadingOrQueued());
            slow->Release();
            next->Release();
        }
    }

    TEST(PreloadManagerTest, TimeSliceFollowsTheLoadingThreadPriority)
    {
        PreloadManager manager;
        struct Case { ThreadPriority priority; int sliceMs; };
        const Case kCases[] = {
            {kLowPriority, 2}, {kBelowNormalPriority, 4}, {kNormalPriority, 10}, {ThreadPriority(3), 4}, {kHighPriority, 50}, {ThreadPriority(9), 4},
        };
        for (const Case& c : kCases)
        {
            manager.SetThreadPriority(c.priority);
            EXPECT_EQ(manager.GetTimeSliceTimeout(), c.sliceMs) << int(c.priority);
        }
    }

    // ---------------------------------------------------------------------------
    // Growing ring buffer

    TEST(GrowingRingbufferTest, FillsTheFirstBlockThenGrowsByTheCapacitySoFar)
    {
        GrowingRingbuffer buffer(kMemSerialization, 0xFFFFFFFFu, 4096);
        uint32_t value = 0;
        EXPECT_FALSE(buffer.Read(value));
        for (uint32_t i = 0; i < 1023; ++i)
            ASSERT_TRUE(buffer.Write(i));
        EXPECT_EQ(buffer.GetBlockCount(), 1);
        ASSERT_TRUE(buffer.Write(1023));
        EXPECT_EQ(buffer.GetBlockCount(), 2);
        EXPECT_EQ(buffer.GetCapacity(), 8192u);
        ASSERT_TRUE(buffer.Write(1024));
        for (uint32_t i = 0; i < 1024; ++i)
        {
            ASSERT_TRUE(buffer.Read(value));
            ASSERT_EQ(value, i);
        }
        EXPECT_EQ(buffer.GetBlockCount(), 1) << "the drained first block is freed";
        EXPECT_EQ(buffer.GetCapacity(), 4096u);
        ASSERT_TRUE(buffer.Read(value));
        EXPECT_EQ(value, 1024u);
        EXPECT_FALSE(buffer.Read(value));
        EXPECT_EQ(buffer.GetUsedSize(), 0u);
    }

    TEST(GrowingRingbufferTest, BlockSizesDoubleTheTotalCapacity)
    {
        GrowingRingbuffer buffer(kMemSerialization, 0xFFFFFFFFu, 4096);
        // 1024 + 1024 + 2048 values fill the first three blocks.
        for (uint32_t i = 0; i < 4096; ++i)
            ASSERT_TRUE(buffer.Write(i));
        EXPECT_EQ(buffer.GetBlockCount(), 4);
        EXPECT_EQ(buffer.GetCapacity(), 4096u + 4096u + 8192u + 16384u);
    }

    TEST(GrowingRingbufferTest, ABoundedBufferRefusesWritesBeyondItsMaximum)
    {
        GrowingRingbuffer buffer(kMemSerialization, 64, 4096);
        for (uint32_t i = 0; i < 16; ++i)
            ASSERT_TRUE(buffer.Write(i));
        EXPECT_FALSE(buffer.Write(16));
        uint32_t value = 0;
        ASSERT_TRUE(buffer.Read(value));
        EXPECT_TRUE(buffer.Write(16));
    }

    TEST(GrowingRingbufferTest, OneWriterAndOneReaderPassAMillionValuesInOrder)
    {
        GrowingRingbuffer buffer(kMemSerialization, 0xFFFFFFFFu, 4096);
        const uint32_t kCount = 1000000;
        std::thread writer([&] {
            for (uint32_t i = 0; i < kCount; ++i)
                while (!buffer.Write(i))
                    std::this_thread::yield();
        });
        uint32_t expected = 0;
        bool inOrder = true;
        while (expected < kCount)
        {
            uint32_t value;
            if (!buffer.Read(value))
                continue;
            inOrder &= value == expected;
            ++expected;
        }
        writer.join();
        EXPECT_TRUE(inOrder);
        EXPECT_EQ(buffer.GetUsedSize(), 0u);
    }
    // The loading thread counts items into an operation's progress while the main
    // thread polls it: every value read is one the loading thread wrote.
    TEST(PreloadManagerTest, ProgressWrittenByTheLoadingThreadIsReadWholeByTheMainThread)
    {
        struct ProgressOperation : PreloadManagerOperation
        {
            void Perform() override {}
            std::atomic<float>* Cell() { return &m_Progress; }
        } operation;
        const int kItems = 20000;
        LoadProgress record;
        record.m_Progress = operation.Cell();
        record.m_MaxProgress = 0.9f;
        record.m_TotalItems = float(kItems);
        std::atomic<bool> finished(false);
        std::thread loader([&] {
            for (int i = 0; i < kItems; ++i)
                record.ItemProcessed();
            finished.store(true);
        });
        float last = 0.0f;
        bool monotonic = true;
        while (!finished.load())
        {
            const float now = operation.GetProgress();
            monotonic &= now >= last && now <= 0.9f;
            last = now;
        }
        loader.join();
        EXPECT_TRUE(monotonic);
        EXPECT_FLOAT_EQ(operation.GetProgress(), 0.9f);
    }
}
