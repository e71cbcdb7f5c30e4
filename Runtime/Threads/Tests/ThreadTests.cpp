#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/ThreadHelper.h"
#include "Runtime/Utilities/LogAssert.h"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <sched.h>
#include <cerrno>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
#include "Runtime/Testing/ExpectedLog.h"

namespace
{
struct Probe
{
    Thread* thread = nullptr;
    std::atomic<int> iterations{0};
    bool sawQuit = false;
    bool isMain = true;
    int affinityTag = -1;
    char systemName[32] = {};
};

void* CountAndRecordQuit(void* data)
{
    Probe* probe = static_cast<Probe*>(data);
    for (int i = 0; i < 100000; ++i)
        probe->iterations.fetch_add(1, std::memory_order_relaxed);
    probe->sawQuit = probe->thread->IsQuitSignaled();
    probe->isMain = Thread::CurrentThreadIsMainThread();
    probe->affinityTag = ThreadHelper::GetCurrentThreadAffinityTag();
    pthread_getname_np(pthread_self(), probe->systemName, sizeof(probe->systemName));
    return probe;
}

void* RunUntilQuit(void* data)
{
    Probe* probe = static_cast<Probe*>(data);
    while (!probe->thread->IsQuitSignaled())
        probe->iterations.fetch_add(1, std::memory_order_relaxed);
    probe->sawQuit = true;
    return nullptr;
}

TEST(ThreadTest, WaitWithoutQuitLetsTheEntryFinishOnItsOwn)
{
    Thread thread;
    Probe probe;
    probe.thread = &thread;
    thread.Run(CountAndRecordQuit, &probe);
    thread.WaitForExit(false);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(probe.iterations.load(), 100000);
    EXPECT_FALSE(probe.sawQuit);
    EXPECT_FALSE(probe.isMain);
    EXPECT_TRUE(Thread::CurrentThreadIsMainThread());
}

// The allocators' fast paths read the cached answer, which a thread has only once it has
// asked in full; a thread made the main one is known as such from its next question on.
TEST(ThreadTest, TheMainThreadIsKnownOnlyAfterAFullQuestion)
{
    EXPECT_TRUE(CurrentThreadIsMainThread());
    EXPECT_TRUE(CurrentThreadIsKnownMainThread());
    bool seen[5] = {};
    std::thread([&] {
        seen[0] = CurrentThreadIsKnownMainThread();
        seen[1] = CurrentThreadIsMainThread();
        const Thread::ThreadID previous = Thread::mainThreadId;
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        seen[2] = CurrentThreadIsKnownMainThread();
        seen[3] = CurrentThreadIsMainThread();
        Thread::mainThreadId = previous;
        seen[4] = CurrentThreadIsKnownMainThread();
    }).join();
    EXPECT_FALSE(seen[0]) << "not asked yet";
    EXPECT_FALSE(seen[1]);
    EXPECT_TRUE(seen[2]) << "its ID was kept by the first question";
    EXPECT_TRUE(seen[3]);
    EXPECT_FALSE(seen[4]);
    EXPECT_TRUE(CurrentThreadIsKnownMainThread());
}

TEST(ThreadTest, QuitRequestStopsAPollingEntryAndTheThreadRunsAgain)
{
    Thread thread;
    for (int run = 0; run < 3; ++run)
    {
        Probe probe;
        probe.thread = &thread;
        thread.Run(RunUntilQuit, &probe);
        EXPECT_TRUE(thread.IsRunning());
        thread.WaitForExit(true);
        EXPECT_TRUE(probe.sawQuit);
        EXPECT_FALSE(thread.IsRunning());
        // Waiting on a finished thread is harmless.
        thread.WaitForExit(true);
    }
}

TEST(ThreadTest, EngineKeepsFullNameAndSystemGetsAShortOne)
{
    Thread thread;
    thread.SetName("OrlimGfxDeviceWorker");
    Probe probe;
    probe.thread = &thread;
    thread.Run(CountAndRecordQuit, &probe, 128 * 1024, 2);
    thread.WaitForExit();
    EXPECT_STREQ(thread.GetName(), "OrlimGfxDeviceWorker");
    EXPECT_STREQ(probe.systemName, "OrlimGfxDeviceW");
    EXPECT_EQ(probe.affinityTag, 3);
}

TEST(ThreadTest, ShortNameNeverCutsAUtf8Sequence)
{
    struct Case { const char* name; const char* expected; };
    const Case kCases[] = {
        {"OrlimWorker", "OrlimWorker"},
        {"123456789012345", "123456789012345"},
        {"1234567890123456", "123456789012345"},
        {"12345678901234\xc3\xa9", "12345678901234"},
        {"", ""},
    };
    for (const Case& c : kCases)
    {
        char shortName[ThreadHelper::kMaxSystemThreadNameLength + 1];
        ThreadHelper::ShortenThreadName(c.name, shortName);
        EXPECT_STREQ(shortName, c.expected) << c.name;
    }
}

TEST(ThreadTest, PriorityIsStoredAndAppliedAtTheNextRun)
{
    Thread thread;
    EXPECT_EQ(thread.GetPriority(), kNormalPriority);
    thread.SetPriority(kNormalPriority);
    thread.SetPriority(kBelowNormalPriority);
    EXPECT_EQ(thread.GetPriority(), kBelowNormalPriority);
    Probe probe;
    probe.thread = &thread;
    thread.Run(CountAndRecordQuit, &probe);
    thread.SetPriority(kLowPriority);
    thread.WaitForExit();
    EXPECT_EQ(thread.GetPriority(), kLowPriority);
}

namespace
{
void* LowerOwnPriority(void* data)
{
    static_cast<Thread*>(data)->SetPriority(kLowPriority);
    return nullptr;
}
}

// Workers lower their own priority first thing, while their creator may still be storing
// the handle (the thread checker's build sees any race).
TEST(ThreadTest, ANewThreadMaySetItsOwnPriorityAtOnce)
{
    for (int round = 0; round < 50; ++round)
    {
        Thread thread;
        thread.SetPriority(kBelowNormalPriority);
        thread.Run(LowerOwnPriority, &thread);
        thread.WaitForExit();
        EXPECT_EQ(thread.GetPriority(), kLowPriority) << round;
    }
}

TEST(ThreadTest, PriorityMapsIntoThePolicyRange)
{
    struct Case { int priority; int expected; };
    const Case kCases[] = { {1, 23}, {0, 15}, {4, 47}, {2, 31}, {3, 15}, {-5, 15} };
    for (const Case& c : kCases)
        EXPECT_EQ(PlatformThread::MapPriority(c.priority, 15, 47, 31), c.expected) << c.priority;
}

TEST(ThreadTest, AffinityIsOnlySetForTheCallingThread)
{
    Thread::SetCurrentThreadProcessor(3);
    EXPECT_EQ(ThreadHelper::GetCurrentThreadAffinityTag(), 4);
    ThreadHelper::SetThreadProcessor(nullptr, -1);
    EXPECT_EQ(ThreadHelper::GetCurrentThreadAffinityTag(), 4);
    Thread other;
    ThreadHelper::SetThreadProcessor(&other, 6);
    EXPECT_EQ(ThreadHelper::GetCurrentThreadAffinityTag(), 4);
}

TEST(ThreadTest, SleepDurationTruncatesToMicroseconds)
{
    struct Case { double seconds; long wholeSeconds; long nanoseconds; };
    const Case kCases[] = { {1.5, 1, 500000000}, {0.0000004, 0, 0}, {0.25, 0, 250000000}, {2.0000019, 2, 1000} };
    for (const Case& c : kCases)
    {
        timespec duration = ThreadHelper::GetSleepDuration(c.seconds);
        EXPECT_EQ(duration.tv_sec, c.wholeSeconds) << c.seconds;
        EXPECT_EQ(duration.tv_nsec, c.nanoseconds) << c.seconds;
    }
}

TEST(ThreadTest, RunningTimeCountsProcessorTime)
{
    volatile double sink = 0;
    for (int i = 0; i < 2000000; ++i)
        sink = sink + i * 0.5;
    EXPECT_GT(Thread::GetThreadRunningTime(Thread::GetCurrentThreadID()), 0.0);
}

std::vector<std::string> g_Errors;
bool CaptureErrors(LogType, const char* format, va_list args)
{
    char text[512];
    vsnprintf(text, sizeof(text), format, args);
    g_Errors.push_back(text);
    return false;
}

std::atomic<bool> g_Started{false};
std::atomic<pid_t> g_SelfishTask{0};
void* JoinSelf(void* data)
{
    g_SelfishTask = gettid();
    // The handle is the creator's to store: wait until Run has returned.
    while (!g_Started)
        ;
    static_cast<Thread*>(data)->WaitForExit(false);
    return nullptr;
}

TEST(ThreadTest, JoiningItselfIsLoggedAndClearsTheHandle)
{
    g_Started = false;
    g_Errors.clear();
    ExpectLogged joinedItself(LogType_Error, "***Thread 'Selfish' tried to join itself!***");
    ExpectLogged systemsAnswer(LogType_Error, "Error joining threads: ");
    SetLogEntryHandler(CaptureErrors);
    Thread thread;
    thread.SetName("Selfish");
    thread.Run(JoinSelf, &thread);
    g_Started = true;
    while (thread.IsRunning())
        ThreadHelper::Sleep(0.0001);
    SetLogEntryHandler(nullptr);
    // Nobody joins it: wait until the system has ended it, then run a thread through the
    // same start and clean-up, so that its last steps come before whatever follows.
    const std::string task = "/proc/self/task/" + std::to_string(g_SelfishTask.load());
    while (access(task.c_str(), F_OK) == 0)
        ThreadHelper::Sleep(0.0001);
    Thread follower;
    follower.Run([](void*) -> void* { return nullptr; }, nullptr);
    follower.WaitForExit(false);
    ASSERT_EQ(g_Errors.size(), 2u);
    // Named with the file and line that report it.
    const std::string where = "\n \n(Filename: Runtime/Threads/PlatformThread.cpp Line: ";
    EXPECT_EQ(g_Errors[0].rfind("***Thread 'Selfish' tried to join itself!***" + where, 0), 0u) << g_Errors[0];
    // The system's answer to a self-join; the thread is detached, not leaked (the race
    // checker reports a thread nobody joins or detaches).
    EXPECT_EQ(g_Errors[1].rfind("Error joining threads: " + std::to_string(EDEADLK) + "\n", 0), 0u) << g_Errors[1];
    EXPECT_NE(g_Errors[1].find(where), std::string::npos) << g_Errors[1];
}
}

namespace
{
struct Release
{
    std::atomic<bool> started{false};
    std::atomic<bool> released{false};
};

void* WaitForRelease(void* data)
{
    Release* release = static_cast<Release*>(data);
    release->started.store(true);
    while (!release->released.load())
        sched_yield();
    return nullptr;
}

void AppendName(const char* name, void* names)
{
    *static_cast<std::string*>(names) += std::string(name != nullptr ? name : "(unnamed)") + "\n";
}

std::string RunningEngineThreadNames()
{
    std::string names;
    RunningEngineThread::ForEach(&AppendName, &names);
    return names;
}
}

// Destroying a Thread whose thread still runs is its owner's fault: it is logged as an error,
// the thread stays counted among the running until it ends, and it ends without touching the
// freed object, here overwritten as reused memory would be.
TEST(ThreadTest, DestroyedWhileItsThreadRunsLogsAnErrorAndTheThreadStaysCountedUntilItEnds)
{
    static Release release;
    // Afresh at each run of a repeated test.
    release.started.store(false);
    release.released.store(false);
    alignas(Thread) static unsigned char storage[sizeof(Thread)];
    {
        ExpectLogged destroyed(LogType_Error, "Thread 'OrlimForgottenOwner' destroyed while its thread still runs");
        // The name lives with its owner, as a member's would, and goes with it.
        alignas(64) static char name[64];
        snprintf(name, sizeof(name), "%s", "OrlimForgottenOwner");
        Thread* thread = new (storage) Thread();
        thread->SetName(name);
        thread->Run(WaitForRelease, &release);
        // Once in its entry function: before that, the thread still reads its Thread.
        while (!release.started.load())
            sched_yield();
        thread->~Thread();
        memset(storage, 0xff, sizeof(storage));
        memset(name, 'x', sizeof(name) - 1);
    }
    EXPECT_NE(RunningEngineThreadNames().find("OrlimForgottenOwner\n"), std::string::npos) << RunningEngineThreadNames();
    release.released.store(true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (RunningEngineThreadNames().find("OrlimForgottenOwner\n") != std::string::npos && std::chrono::steady_clock::now() < deadline)
        sched_yield();
    EXPECT_EQ(RunningEngineThreadNames().find("OrlimForgottenOwner\n"), std::string::npos) << RunningEngineThreadNames();
}
