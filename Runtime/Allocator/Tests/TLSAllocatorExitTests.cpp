#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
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
    // Relaxed: the program must not learn of the thread's start through an ordering the
    // race checker sees, as nothing orders a forgotten thread with the program's end.
    s_ThreadStarted.store(true, std::memory_order_relaxed);
    PlatformSemaphore never;
    never.Create();
    never.WaitForSignal();
    return nullptr;
}
}

// Run by the test below in a process of its own: it ends with an engine thread still
// running, as a program does that nobody stopped its threads in.
TEST(TLSAllocatorAtExit, DISABLED_ProgramEndingWithAThreadRunning)
{
    static Thread thread;
    thread.SetName("OrlimExitTest");
    thread.Run(&WaitForever, nullptr);
    while (!s_ThreadStarted.load(std::memory_order_relaxed))
        std::this_thread::yield();
}

// The thread took the allocator table's lock as it started; the program's static
// destructors run while it still may take it again.
TEST(TLSAllocatorAtExit, AProgramEndingWithAThreadRunningEndsCleanly)
{
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    // The child leaves its thread running on purpose.
    const std::string command = "ORLIM_ENGINE_THREADS_AT_EXIT=1 " + std::string(self) + " --gtest_also_run_disabled_tests"
                                " --gtest_filter=TLSAllocatorAtExit.DISABLED_ProgramEndingWithAThreadRunning 2>&1";
    FILE* child = popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string output;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof(buffer), child))
        output.append(buffer, n);
    const int status = pclose(child);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    EXPECT_EQ(output.find("WARNING: ThreadSanitizer"), std::string::npos) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}
