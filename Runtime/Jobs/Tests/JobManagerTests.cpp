/*
 * Checks the job type lookups and follows jobs through JobManager: adding, running, aborting,
 * integrating, saving and logging. The fixture builds a new manager for each test on a queue
 * shared by the suite. Its jobs spin in Execute until the shared Trace is released, so a test can
 * check slots or abort while they are surely unfinished. The test then releases them, waits for
 * each type and calls IntegrateCompletedJobs, after which the Trace counters show what became of
 * them. Release has to come before the wait, or the wait would not end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/JobManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

namespace
{
    TEST(QueueJobTypesTest, ReverseLookupsTakeTheFirstCaseInsensitiveMatch)
    {
        ExpectLogged provoked1(LogType_Error, "Unknown concurrent jobs type.");
        struct Case { const char* text; int fromFourCC; int fromName; };
        // Each text goes through both lookups, so a code must not be taken for a friendly name,
        // nor a name for a code. "bkin" finds type 21 by its code in any letter case and gives
        // kJobTypeInvalid as a name.
        const Case kCases[] = {
            {"bkin", 21, kJobTypeInvalid}, {"INVL", 26, kJobTypeInvalid}, {"XXXX", kJobTypeInvalid, kJobTypeInvalid},
            {"reflection probes", kJobTypeInvalid, 25}, {"Invalid Job", kJobTypeInvalid, 29}, {"ENGM", 0, kJobTypeInvalid},
        };
        for (const Case& c : kCases)
        {
            EXPECT_EQ(FourCCToJobType(c.text), c.fromFourCC) << c.text;
            EXPECT_EQ(FriendlyNameToJobType(c.text), c.fromName) << c.text;
        }
        EXPECT_STREQ(JobTypeToExtension(22), "bakeindir");
        EXPECT_STREQ(JobTypeToFriendlyName(40), "Invalid Job");
        // -1 as unsigned is the largest unsigned value, so type 0 has no practical limit at this
        // setting.
        EXPECT_EQ(JobManager::GetNumConcurrentJobsPerType(kConcurrentJobsLow, 0), static_cast<unsigned>(-1));
        EXPECT_EQ(JobManager::GetNumConcurrentJobsPerType(kConcurrentJobsLow, 26), 1u);
        EXPECT_EQ(JobManager::GetNumConcurrentJobsPerType(kConcurrentJobsLow, 17), 2u);
        EXPECT_EQ(JobManager::GetNumConcurrentJobsPerType(kConcurrentJobsHigh, 2), 1u);
        TestLogCapture log;
        // 7 is no known setting: the result is 0 slots and exactly one logged error.
        EXPECT_EQ(JobManager::GetNumConcurrentJobsPerType(7, 0), 0u);
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_EQ(log.Messages()[0], "Unknown concurrent jobs type.");
    }

    // A job that runs until the test lets it finish, and records what the manager does with it.
    struct Trace
    {
        // Atomic because the test thread writes it while jobs poll it in Execute.
        std::atomic<bool> release{false};
        std::atomic<int> executed{0};
        int integrated = 0;
        int failures = 0;
        bool integrateResult = true;
        std::atomic<bool> sawAbort{false};
    };

    class TestJob : public IQueueJob
    {
    public:
        // The key also becomes the first hash word, so jobs with different keys have different
        // hashes, while jobs of two types with one key share that word.
        TestJob(Trace& trace, int type, int key, int result = 0) : m_Trace(trace), m_Type(type), m_Result(result) { m_Key = key; m_Hash.hashData.u32[0] = key; }
        int GetType() const override { return m_Type; }
        int Execute(const JobInfo& info) override
        {
            info.progress->store(0.5f);
            while (!m_Trace.release.load())
                std::this_thread::yield();
            // Stored before executed is incremented, so a reader that sees the new count also sees
            // the flag. Each job overwrites it, so only the last writer's value remains.
            m_Trace.sawAbort = DidCurrentJobOnThisThreadGetAborted();
            ++m_Trace.executed;
            return m_Result;
        }
        bool Integrate() override { ++m_Trace.integrated; return m_Trace.integrateResult; }
        void HandleFailure() override { ++m_Trace.failures; }
        bool SerialiseData(File& file) override { return file.Write(&m_Extra, 4); }
        // A short read counts as failure, so a truncated file is refused.
        bool DeserialiseData(File& file) override { return file.Read(&m_Extra, 4) == 4; }

        // A reference: the Trace has to outlive every job that uses it.
        Trace& m_Trace;
        int m_Type;
        int m_Result;
        int m_Extra = 0;
    };

    class JobManagerTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { JobManager::InitializeJobQueue(); }
        static void TearDownTestSuite() { JobManager::CleanupJobQueue(); }
        void SetUp() override
        {
            // mkdtemp replaces the X characters in place, so this must be a writable array and not
            // a pointer to a literal.
            char pattern[] = "/tmp/orlim-bake-XXXXXX";
            ASSERT_NE(mkdtemp(pattern), nullptr);
            m_Folder = pattern;
            JobManager::SetWorkingDirectory(m_Folder + "/Temp");
            m_Manager = new JobManager();
        }
        void TearDown() override
        {
            // Jobs still spinning would never end without this, and they use m_Trace, so they are
            // released before the manager goes away.
            m_Trace.release = true;
            delete m_Manager;
            std::system(("rm -rf '" + m_Folder + "'").c_str());
        }
        // The tests pass the result straight to AddJob and never delete it, whether it is accepted
        // or refused.
        TestJob* Make(int type, int key, int result = 0) { return ORLIM_NEW(TestJob, kMemEditorGi)(m_Trace, type, key, result); }

        Trace m_Trace;
        // Null until SetUp gets past its assertion; gtest runs TearDown even when SetUp fails, and
        // deleting null does nothing.
        JobManager* m_Manager = nullptr;
        std::string m_Folder;
    };

    TEST_F(JobManagerTest, SlotsFollowTheConcurrencyLimits)
    {
        EXPECT_TRUE(FileSystemIsMounted() && IsDirectoryCreated((m_Folder + "/Temp").c_str()));
        m_Manager->SetConcurrentJobsType(kConcurrentJobsMin);
        ASSERT_TRUE(m_Manager->AddJob(Make(5, 1)));
        EXPECT_FALSE(m_Manager->HasAvailableJobSlot(5));
        {
            TestLogCapture log;
            EXPECT_FALSE(m_Manager->AddJob(Make(5, 2))) << "Min allows one of a type";
            // Type 5 is full here too, yet the expected message is the one for a job in flight:
            // that check comes before the one for a free slot.
            EXPECT_FALSE(m_Manager->AddJob(Make(5, 1)));
            ASSERT_EQ(log.Messages().size(), 2u);
            EXPECT_EQ(log.Messages()[0], "Warning: Job could not be added - no free slot.");
            EXPECT_EQ(log.Messages()[1], "Warning: Job (Clustering) could not be added - job already in flight.");
        }
        EXPECT_TRUE(m_Manager->AddJob(Make(6, 1))) << "another type has its own limit";
        m_Manager->SetConcurrentJobsType(kConcurrentJobsLow);
        EXPECT_TRUE(m_Manager->AddJob(Make(5, 3)));
        EXPECT_TRUE(m_Manager->IsJobInFlight(5, 3));
        int count = 0;
        // Counts the two jobs of type 5 and not the one of type 6. Only an upper bound is checked,
        // as a worker may not have stored its 0.5 yet.
        const float progress = m_Manager->GetProgress(5, count);
        EXPECT_EQ(count, 2);
        EXPECT_LE(progress, 1.0f);
        std::vector<Hash128> hashes;
        m_Manager->GetHashes(hashes);
        // Types 5 and 6 both hold a job with key 1; the list has one entry per job and does not
        // merge them.
        EXPECT_EQ(hashes.size(), 3u);

        m_Trace.release = true;
        m_Manager->WaitForJobType(5);
        m_Manager->WaitForJobType(6);
        // High has no time budget: a loaded machine cannot make the call stop early.
        m_Manager->SetConcurrentJobsType(kConcurrentJobsHigh);
        EXPECT_EQ(m_Manager->IntegrateCompletedJobs(), 3);
        EXPECT_EQ(m_Trace.integrated, 3);
        EXPECT_FALSE(m_Manager->IsJobInFlight(5));
    }

    TEST_F(JobManagerTest, FailedAndAbortedJobsAreNotIntegrated)
    {
        ExpectLogged provoked1(LogType_Error, "Integrate failed on Trim Cache job.");
        // execute starts at -1, so the later check for at least 0 shows that the callback
        // delivered a time.
        struct Finished { int count = 0; double execute = -1; } finished;
        m_Manager->SetJobFinishedCallback([](IQueueJob*, double execute, double, void* data) {
            Finished& f = *static_cast<Finished*>(data);
            ++f.count;
            f.execute = execute;
        }, &finished);
        m_Manager->SetConcurrentJobsType(kConcurrentJobsHigh); // no time budget under load
        // A result of 7 makes this job fail; the next one returns 0 and is the only one of the
        // three to be integrated.
        ASSERT_TRUE(m_Manager->AddJob(Make(0, 1, 7)));
        ASSERT_TRUE(m_Manager->AddJob(Make(0, 2)));
        ASSERT_TRUE(m_Manager->AddJob(Make(3, 3)));
        // Aborted before the release, so the job cannot have finished Execute yet.
        m_Manager->AbortJobs(3);
        m_Trace.release = true;
        m_Manager->WaitForJobType(0);
        m_Manager->WaitForJobType(3);
        // A job that was not aborted may finish last and reset sawAbort to false; in that case all
        // three must have executed.
        EXPECT_TRUE(m_Trace.sawAbort.load() || m_Trace.executed.load() == 3);
        EXPECT_EQ(m_Manager->IntegrateCompletedJobs(), 1);
        EXPECT_EQ(m_Trace.failures, 1);
        EXPECT_EQ(m_Trace.integrated, 1);
        // The callback runs for all three jobs: failed, integrated and aborted.
        EXPECT_EQ(finished.count, 3);
        EXPECT_GE(finished.execute, 0.0);

        m_Trace.integrateResult = false;
        ASSERT_TRUE(m_Manager->AddJob(Make(1, 4)));
        m_Manager->WaitForJobType(1);
        TestLogCapture log;
        // A job whose Integrate returns false still counts in the result, but logs an error.
        EXPECT_EQ(m_Manager->IntegrateCompletedJobs(), 1);
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_EQ(log.Messages()[0], "Integrate failed on Trim Cache job.");
    }

    TEST_F(JobManagerTest, JobFilesRoundTripAndRefuseAnotherTypeOrVersion)
    {
        TestJob written(m_Trace, 21, 77);
        written.m_ErrorCode = 3;
        written.m_Value = 0x1122334455667788ull;
        written.m_Extra = 99;
        EXPECT_EQ(written.GetFileName(), Hash128ToString(written.m_Hash) + ".bakeindir");
        const std::string path = m_Folder + "/" + written.GetFileName();
        ASSERT_TRUE(written.Serialise(path));
        // 44 bytes in all, the last 4 being m_Extra from SerialiseData.
        EXPECT_EQ(GetFileLength(path.c_str()), 8u + 16 + 4 + 4 + 8 + 4);

        // Starts with key 0, so the 77 found later can only come from the file.
        TestJob read(m_Trace, 21, 0);
        ASSERT_TRUE(read.Deserialise(path));
        EXPECT_EQ(read.m_Hash, written.m_Hash);
        EXPECT_EQ(read.m_Key, 77);
        EXPECT_EQ(read.m_ErrorCode, 3);
        EXPECT_EQ(read.m_Value, written.m_Value);
        EXPECT_EQ(read.m_Extra, 99);

        // Types 21 and 22 share the extension "bakeindir", so the file name cannot tell them apart
        // and Deserialise itself has to refuse the file.
        TestJob otherType(m_Trace, 22, 0);
        EXPECT_FALSE(otherType.Deserialise(path));

        std::string bytes;
        ASSERT_TRUE(ReadStringFromFile(bytes, path.c_str()));
        // Flipping one bit surely changes the value and keeps the file length, so the refusal is
        // not due to a short file.
        bytes[0] ^= 1; // the version
        ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), path.c_str()));
        EXPECT_FALSE(read.Deserialise(path));
    }

    TEST(QueueJobLogTest, StartAndFinishLinesNameTheJob)
    {
        Trace trace;
        TestJob job(trace, 14, 0);
        job.m_Hash = Hash128();
        // The first byte in memory is printed first, two hex digits per byte.
        job.m_Hash.hashData.bytes[0] = 0xab;
        EXPECT_EQ(job.GetStartLogString(), "Started  Bake AO job, hash: 0xab000000000000000000000000000000");
        EXPECT_EQ(job.GetFinishLogString(1.234, 0.5), "Finished Bake AO job, hash: 0xab000000000000000000000000000000 (1.23s execute, 0.50s integrate)");
        // TestJob does not override the error text, so code 5 gets the general one.
        EXPECT_EQ(job.GetErrorString(5), "Unspecified error.");
    }
}
