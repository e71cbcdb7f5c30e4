/*
 * Hands objects to the batch deleter and checks which thread runs their destructors. Probe objects
 * add to one of two counters according to that thread, and the fixture zeroes both before each
 * test. Probes go in either as a list of instance IDs or through a batch that the test opens,
 * fills and commits itself. Destruction is asynchronous, so the counters are read after the worker
 * has been shut down. The last test reads the worker's processor time from /proc and so depends on
 * Linux.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <dirent.h>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Misc/BatchDeleteObjects.h"
#include "Runtime/Threads/Thread.h"

namespace
{
    // Atomic because the worker adds to them, and global because a probe no longer exists when its
    // result is read.
    std::atomic<int> gDestroyedOnWorker{0};
    std::atomic<int> gDestroyedOnMain{0};

    // Counts where its destructor ran.
    class DeletionProbe : public Object
    {
    public:
        DeletionProbe() : Object(kMemBaseObject, kObjectCreateRegisterLocked) {}
        ~DeletionProbe() override
        {
            if (Thread::CurrentThreadIsMainThread())
                ++gDestroyedOnMain;
            else
                ++gDestroyedOnWorker;
        }
    };

    class BatchDeleteTest : public ::testing::Test
    {
    protected:
        // The worker itself runs for the whole program, as it does in the engine.
        void SetUp() override
        {
            gDestroyedOnWorker = 0;
            gDestroyedOnMain = 0;
        }

        static Object* MakeProbe()
        {
            return Object::AllocateAndAssignInstanceID(ORLIM_NEW(DeletionProbe, kMemBaseObject)());
        }
        // Returns IDs, not pointers, so that a test can still ask about an object after its
        // deletion without touching freed memory.
        static std::vector<int> MakeProbes(int count)
        {
            std::vector<int> ids;
            for (int i = 0; i < count; ++i)
                ids.push_back(MakeProbe()->GetInstanceID());
            return ids;
        }
        // Clean-up returns once every committed batch has been processed.
        static void FinishWorker()
        {
            // The restart leaves a running worker for whatever comes next; after the clean-up
            // alone, later batches would have none.
            CleanupBatchDelete();
            InitializeBatchDelete();
        }
    };

    TEST_F(BatchDeleteTest, BatchesReserveAtMost256Slots)
    {
        struct Case { size_t requested; size_t reserved; };
        // A request above 256 is cut, not refused, so a caller has to go by maxCount: asking for
        // 600 gives 256.
        const Case kCases[] = { {1, 1}, {10, 10}, {256, 256}, {257, 256}, {600, 256} };
        for (const Case& c : kCases)
        {
            BatchDelete batch;
            CreateBatchDelete(batch, c.requested);
            EXPECT_EQ(batch.maxCount, c.reserved) << c.requested;
            EXPECT_EQ(batch.objectCount, 0u);
            CommitBatchDelete(batch);
        }
    }

    TEST_F(BatchDeleteTest, StepOneRunsAtCommitAndStepTwoOnTheWorker)
    {
        // 600 objects do not fit in two batches of 256, so this call has to split the list.
        const std::vector<int> ids = MakeProbes(600);
        BatchDeleteObjectInternal(ids.data(), static_cast<int>(ids.size()));
        // Checked before the worker is drained: the IDs must stop resolving by the time the call
        // returns, however far the worker has got.
        for (int id : ids)
            ASSERT_EQ(Object::IDToPointer(id), nullptr);
        FinishWorker();
        EXPECT_EQ(gDestroyedOnWorker.load(), 600);
        EXPECT_EQ(gDestroyedOnMain.load(), 0);
        EXPECT_FALSE(HasBatchDeleteObjects());
    }

    TEST_F(BatchDeleteTest, MissingInstanceIDsAreSkipped)
    {
        std::vector<int> ids = MakeProbes(5);
        // Destroyed directly on this thread, so ids[2] stays in the list but resolves to nothing.
        // Of the five probes one counts for main and four for the worker.
        DestroySingleObject(Object::IDToPointer(ids[2]));
        ids.push_back(123456); // never existed
        BatchDeleteObjectInternal(ids.data(), static_cast<int>(ids.size()));
        FinishWorker();
        EXPECT_EQ(gDestroyedOnMain.load(), 1);
        EXPECT_EQ(gDestroyedOnWorker.load(), 4);
    }

    TEST_F(BatchDeleteTest, PartlyFilledBatchNullsItsFreeSlots)
    {
        BatchDelete batch;
        CreateBatchDelete(batch, 10);
        for (int i = 0; i < 7; ++i)
            AddObjectToBatchDelete(batch, MakeProbe());
        // Stale data in the unused slots must not reach the worker.
        for (size_t i = 7; i < 10; ++i)
            batch.objects[i] = reinterpret_cast<Object*>(0x10);
        // Slots 7 to 9 hold a non-null pointer to no object, which the worker could not tell from
        // a real one; the commit has to overwrite them.
        CommitBatchDelete(batch);
        for (size_t i = 7; i < 10; ++i)
            EXPECT_EQ(batch.objects[i], nullptr);
        FinishWorker();
        EXPECT_EQ(gDestroyedOnWorker.load(), 7);
    }

    TEST_F(BatchDeleteTest, AddingToAFullBatchCommitsItAndOpensAnother)
    {
        BatchDelete batch;
        CreateBatchDelete(batch, 300);
        std::vector<int> ids;
        for (int i = 0; i < 300; ++i)
        {
            Object* probe = MakeProbe();
            ids.push_back(probe->GetInstanceID());
            AddObjectToBatchDelete(batch, probe);
            // The 256th object fills the batch but does not commit it; that waits for the next
            // add.
            if (i == 255)
            {
                EXPECT_EQ(batch.objectCount, 256u);
            }
        }
        // The new batch reserves the full 256 again, not the 44 still to come (300 - 256).
        EXPECT_EQ(batch.maxCount, 256u);
        EXPECT_EQ(batch.objectCount, 44u);
        // The first batch went through step 1 when the 257th object came.
        EXPECT_EQ(Object::IDToPointer(ids[0]), nullptr);
        // ids[256] is the first object of the second batch, which is still open, so its ID still
        // resolves.
        EXPECT_NE(Object::IDToPointer(ids[256]), nullptr);
        CommitBatchDelete(batch);
        FinishWorker();
        EXPECT_EQ(gDestroyedOnWorker.load(), 300);
    }

    TEST_F(BatchDeleteTest, EmptyBatchDoesNotStopTheWorker)
    {
        BatchDelete empty;
        CreateBatchDelete(empty, 0);
        EXPECT_EQ(empty.maxCount, 0u);
        CommitBatchDelete(empty);
        BatchDeleteObjectInternal(nullptr, 0);

        // Twenty real objects after the empty batch and the empty list show that the worker still
        // takes work.
        const std::vector<int> ids = MakeProbes(20);
        BatchDeleteObjectInternal(ids.data(), static_cast<int>(ids.size()));
        FinishWorker();
        EXPECT_EQ(gDestroyedOnWorker.load(), 20);
    }

    // Many times the stream's size, so both sides wrap around and the writer
    // waits for the worker to release space.
    TEST_F(BatchDeleteTest, ManyBatchesUnderLoad)
    {
        const int kObjects = 200000;
        const int kChunk = 5000;
        // 40 rounds of 5000, each needing at least 20 batches of 256.
        for (int done = 0; done < kObjects; done += kChunk)
        {
            const std::vector<int> ids = MakeProbes(kChunk);
            BatchDeleteObjectInternal(ids.data(), kChunk);
        }
        CleanupBatchDelete();
        EXPECT_EQ(gDestroyedOnWorker.load(), kObjects);
        InitializeBatchDelete();
    }
}

namespace
{
    // Nanoseconds the named thread of this process has run on a processor, or -1.
    long long ThreadRunTime(const std::string& name)
    {
        // Linux keeps one directory per thread here, with the thread's name in comm.
        DIR* tasks = opendir("/proc/self/task");
        if (tasks == nullptr)
            return -1;
        long long runTime = -1;
        while (dirent* entry = readdir(tasks))
        {
            const std::string task = std::string("/proc/self/task/") + entry->d_name;
            std::string comm;
            std::getline(std::ifstream(task + "/comm"), comm);
            if (comm != name)
                continue;
            // The first number in schedstat is the time on the processor in nanoseconds. If the
            // file can't be opened, runTime keeps its -1.
            std::ifstream(task + "/schedstat") >> runTime;
            break;
        }
        closedir(tasks);
        return runTime;
    }

    TEST_F(BatchDeleteTest, TheWorkerWaitsForBatchesInsteadOfSpinning)
    {
        // The system's thread name is cut to 15 characters.
        const char kName[] = "BatchDeleteObje";
        FinishWorker();
        // The new worker names itself once it runs.
        long long before = ThreadRunTime(kName);
        // Gives the new thread about a second to appear under its name.
        for (int tries = 0; before < 0 && tries < 1000; ++tries)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            before = ThreadRunTime(kName);
        }
        ASSERT_GE(before, 0) << "no thread named " << kName;
        // One small batch at a time with gaps between, as destroys come from frames.
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 100; ++i)
        {
            const std::vector<int> ids = MakeProbes(1);
            BatchDeleteObjectInternal(ids.data(), 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        const long long wall = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
        // Read before FinishWorker, which ends this thread; its successor would have a run time of
        // its own.
        const long long busy = ThreadRunTime(kName) - before;
        FinishWorker();
        EXPECT_EQ(gDestroyedOnWorker.load(), 100);
        // The worker may use less than a twentieth of the elapsed time. The sleeps alone take 300
        // ms, which allows it just under 15 ms.
        EXPECT_LT(busy * 20, wall) << "the worker ran " << busy / 1000 << " us of " << wall / 1000 << " us";
    }
}
