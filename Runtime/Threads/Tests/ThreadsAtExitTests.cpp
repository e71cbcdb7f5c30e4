#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>
#include "Runtime/Threads/PlatformSemaphore.h"
#include "Runtime/Threads/Thread.h"

namespace
{
std::atomic<bool> s_ThreadStarted(false);

void* WaitForever(void*)
{
    // Relaxed: nothing orders a forgotten thread with the program's end.
    s_ThreadStarted.store(true, std::memory_order_relaxed);
    PlatformSemaphore never;
    never.Create();
    never.WaitForSignal();
    return nullptr;
}

void* EndAtOnce(void*)
{
    return nullptr;
}

struct ProgramEnd
{
    int status;
    std::string output;
};

// This program again, running one test of its own alone, and how it ended.
ProgramEnd RunAlone(const std::string& test, const std::string& environment)
{
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof(self) - 1) <= 0)
        return { -1, "no path to the program" };
    const std::string command = "env -u ORLIM_ENGINE_THREADS_AT_EXIT " + environment + " " + std::string(self) + " --gtest_also_run_disabled_tests --gtest_filter=" + test + " 2>&1";
    FILE* child = popen(command.c_str(), "r");
    if (child == nullptr)
        return { -1, "not started" };
    ProgramEnd end = { -1, "" };
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof(buffer), child))
        end.output.append(buffer, n);
    const int status = pclose(child);
    end.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return end;
}
}

// Run by the test below in a process of its own: it ends with an engine thread still
// running, named from the environment ("-" for none).
TEST(EngineThreadsAtExit, DISABLED_ProgramEndingWithAThreadRunning)
{
    static Thread thread;
    // The environment's own text: it outlives the thread, which is never joined.
    const char* name = getenv("THREAD_NAME");
    if (name != nullptr && strcmp(name, "-") != 0)
        thread.SetName(name);
    thread.Run(&WaitForever, nullptr);
    while (!s_ThreadStarted.load(std::memory_order_relaxed))
        std::this_thread::yield();
}

// Run by the test below in a process of its own: every engine thread it started ended.
TEST(EngineThreadsAtExit, DISABLED_ProgramEndingWithItsThreadsJoined)
{
    for (const char* name : { "AsyncReadManager", "OrlimJoined" })
    {
        Thread thread;
        thread.SetName(name);
        thread.Run(&EndAtOnce, nullptr);
        thread.WaitForExit();
    }
}

// A test program fails when an engine thread it started still runs at its exit, whatever the
// thread is called, and says which; one whose threads were all joined passes.
TEST(EngineThreadsAtExit, AProgramWithAnEngineThreadLeftRunningFailsNamingIt)
{
    struct Case
    {
        const char* name;
        const char* said;
    };
    for (const Case& row : { Case{ "OrlimExitTest", "OrlimExitTest" }, Case{ "AsyncReadManager", "AsyncReadManager" },
                             Case{ "QNET", "QNET" }, Case{ "-", "an unnamed engine thread" } })
    {
        SCOPED_TRACE(row.name);
        const ProgramEnd end = RunAlone("EngineThreadsAtExit.DISABLED_ProgramEndingWithAThreadRunning", std::string("THREAD_NAME=") + row.name);
        EXPECT_EQ(end.status, 1) << end.output;
        EXPECT_NE(end.output.find(std::string("engine threads left running at exit: ") + row.said + "\n"), std::string::npos) << end.output;
        EXPECT_NE(end.output.find("[  PASSED  ] 1 test"), std::string::npos) << end.output;
    }
    const ProgramEnd joined = RunAlone("EngineThreadsAtExit.DISABLED_ProgramEndingWithItsThreadsJoined", "");
    EXPECT_EQ(joined.status, 0) << joined.output;
    EXPECT_EQ(joined.output.find("engine threads left running at exit"), std::string::npos) << joined.output;
}
