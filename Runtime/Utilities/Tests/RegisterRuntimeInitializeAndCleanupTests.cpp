#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <unistd.h>
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
// Entries registered here stay in the process-wide table; their functions only
// append to these logs, so the runtime clean-up at exit stays harmless.
std::string gInitLog;
std::string gCleanupLog;

void LogInit(void* tag) { gInitLog += static_cast<const char*>(tag); }
void LogCleanup(void* tag) { gCleanupLog += static_cast<const char*>(tag); }

void RegisterLateEntry(void*)
{
    gInitLog += "R";
    // Lower order than everything, yet it must still run in this same pass.
    RegisterRuntimeInitializeAndCleanup::Register(&LogInit, nullptr, -100, (void*)"L");
}

TEST(RegisterRuntimeInitializeAndCleanup, RunsByOrderOnceAndCleansUpInReverse)
{
    gInitLog.clear();
    gCleanupLog.clear();
    RegisterRuntimeInitializeAndCleanup::Register(&LogInit, &LogCleanup, 1, (void*)"c");
    RegisterRuntimeInitializeAndCleanup registration(&LogInit, &LogCleanup, 0, (void*)"b");
    RegisterRuntimeInitializeAndCleanup::Register(&LogInit, &LogCleanup, -1, (void*)"a");
    RegisterRuntimeInitializeAndCleanup::Register(nullptr, &LogCleanup, 0, (void*)"n");

    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    EXPECT_EQ(gInitLog, "abc");

    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    EXPECT_EQ(gInitLog, "abc");

    // Clean-up runs every engine clean-up too: do it in a child process.
    EXPECT_EXIT(
        {
            RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
            fprintf(stderr, "[%s]", gCleanupLog.c_str());
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "\\[c(nb|bn)a\\]");
}

TEST(RegisterRuntimeInitializeAndCleanup, EntryRegisteredDuringInitializationRunsInSamePass)
{
    gInitLog.clear();
    RegisterRuntimeInitializeAndCleanup::Register(&RegisterLateEntry, nullptr, 0, nullptr);
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    EXPECT_EQ(gInitLog, "RL");
}

TEST(RegisterRuntimeInitializeAndCleanupDeathTest, FullTableEndsTheProcess)
{
    EXPECT_EXIT(
        {
            while (RegisterRuntimeInitializeAndCleanup::GetRegisteredCount() < RegisterRuntimeInitializeAndCleanup::kMaxCallbacks)
                RegisterRuntimeInitializeAndCleanup::Register(nullptr, nullptr, 0, nullptr);
            fprintf(stderr, "table full\n");
            RegisterRuntimeInitializeAndCleanup::Register(nullptr, nullptr, 0, nullptr);
            fprintf(stderr, "still running\n");
            _exit(0);
        },
        ::testing::ExitedWithCode(255), "table full\n$");
}
}
