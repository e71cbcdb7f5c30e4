// Entry of every test program: the runtime is brought up as the player brings it
// up, so tests run against the real allocators and registries.
#include <gtest/gtest.h>
#include "Runtime/Misc/Player.h"
#include "Runtime/Mono/MonoInitialization.h"
#include "Runtime/Testing/ExpectedLog.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Sanitizers.h"
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#if defined(ORLIM_ADDRESS_SANITIZER)
#include <dlfcn.h>

// The software GL driver keeps allocations past its unloading, which leaves the leak
// report without a library to name; held loaded, the suppression file can list it.
static void KeepGLDriversLoadedForLeakReports()
{
    const char* const kDrivers[] = {"libEGL_mesa.so.0", "libGLX_mesa.so.0", "libglapi.so.0",
                                    "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"};
    for (const char* driver : kDrivers)
        dlopen(driver, RTLD_LAZY | RTLD_NODELETE);
}

// The engine reports a failed system allocation itself, so the checker's allocator must
// answer null as the system's does.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}
#endif

#if defined(ORLIM_THREAD_SANITIZER)
// The engine reports a failed system allocation itself, so the checker's allocator must
// answer null as the system's does; races inside libraries we cannot mend are listed in
// the suppression file, each with its reason.
extern "C" const char* __tsan_default_options()
{
    return "allocator_may_return_null=1 suppressions=" ORLIM_TSAN_SUPPRESSIONS;
}
#endif

// Set while the tests run: a failure reported then belongs to the running test, or to the
// program's own result between tests.
static std::atomic<bool> s_TestsRunning{false};
static std::atomic<int> s_UndeclaredLinesOutsideTests{0};

// Set (to "report") for the programs whose tests do not declare their lines yet.
static bool UndeclaredLogLinesOnlyReported()
{
    const char* mode = getenv("ORLIM_UNDECLARED_LOG_LINES");
    return mode != nullptr && strcmp(mode, "report") == 0;
}

// Only reported lines wait for the end of their test: the test may have the standard
// streams pointed at a log whose bytes it checks.
static std::mutex s_ReportedLock;
static std::vector<std::string> s_Reported;

class TestsRunningListener : public ::testing::EmptyTestEventListener
{
    void OnTestProgramStart(const ::testing::UnitTest&) override { s_TestsRunning = true; }
    void OnTestProgramEnd(const ::testing::UnitTest&) override { s_TestsRunning = false; }
    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        std::lock_guard<std::mutex> lock(s_ReportedLock);
        for (const std::string& line : s_Reported)
            printf("%s.%s: %s\n", test.test_suite_name(), test.name(), line.c_str());
        s_Reported.clear();
        fflush(stdout);
    }
};

static void ReportUndeclaredLogLine(const char* file, int line, const std::string& failure, bool undeclared)
{
    static const bool onlyReported = UndeclaredLogLinesOnlyReported();
    if (undeclared && onlyReported)
    {
        std::lock_guard<std::mutex> lock(s_ReportedLock);
        s_Reported.push_back(std::string(file) + ":" + std::to_string(line) + ": " + failure);
        return;
    }
    // A test that skipped did not get to provoke the lines it declares.
    if (!undeclared && s_TestsRunning && ::testing::Test::IsSkipped())
        return;
    if (s_TestsRunning)
    {
        ADD_FAILURE_AT(file, line) << failure;
        return;
    }
    ++s_UndeclaredLinesOutsideTests;
    fprintf(stderr, "%s:%d: outside any test: %s\n", file, line, failure.c_str());
}

// The engine's threads still running, by the engine's own registry: every thread it starts
// is in it, whatever the system calls it.
static std::string EngineThreadsRunning()
{
    std::string running;
    RunningEngineThread::ForEach(
        [](const char* name, void* context) {
            std::string& list = *static_cast<std::string*>(context);
            list += (list.empty() ? "" : ", ") + std::string(name != nullptr ? name : "an unnamed engine thread");
        },
        &running);
    return running;
}

// An engine thread running on while the program exits races its exit handlers and the leak
// check: a program ends every one it started. A joined thread may take a moment to leave the
// list. A program whose threads stay on purpose is run with ORLIM_ENGINE_THREADS_AT_EXIT set.
static bool EngineThreadsEnded()
{
    if (getenv("ORLIM_ENGINE_THREADS_AT_EXIT") != nullptr)
        return true;
    std::string running = EngineThreadsRunning();
    for (int i = 0; i < 40 && !running.empty(); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        running = EngineThreadsRunning();
    }
    if (running.empty())
        return true;
    fprintf(stderr, "engine threads left running at exit: %s\n", running.c_str());
    return false;
}

int main(int argc, char** argv)
{
#if defined(ORLIM_ADDRESS_SANITIZER)
    KeepGLDriversLoadedForLeakReports();
#endif
    // An error, assertion or exception no test declared fails the test it came in, or the
    // program when it came at start-up or clean-up.
    WatchForUndeclaredLogLines(&ReportUndeclaredLogLine);
    RuntimeInitialize();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new TestsRunningListener);
    int result = RUN_ALL_TESTS();
    // A program whose tests started the managed runtime stopped its threads at tear-down; its
    // root domain goes last, once the results are reported, as the player's does at its exit.
    FinishMonoCleanup(result);
    RuntimeCleanup();
    if (result == 0 && s_UndeclaredLinesOutsideTests != 0)
        result = 1;
    if (!EngineThreadsEnded() && result == 0)
        result = 1;
    return result;
}
