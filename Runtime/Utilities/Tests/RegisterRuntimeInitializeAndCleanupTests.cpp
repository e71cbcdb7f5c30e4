#include <gtest/gtest.h>
#include <cstdio>
#include <deque>
#include <string>
#include <unistd.h>
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
// Entries registered here stay in the process-wide table; their functions only
// append to these logs, so the runtime clean-up at exit stays harmless. Entries of an
// earlier run of a test (repeated in one process) log nothing.
std::string gInitLog;
std::string gCleanupLog;
int gRun;

struct Entry
{
    const char* letter;
    int run;
};
std::deque<Entry> gEntries;

void* NewEntry(const char* letter)
{
    gEntries.push_back({letter, gRun});
    return &gEntries.back();
}

void Log(std::string& log, void* entry)
{
    if (static_cast<Entry*>(entry)->run == gRun)
        log += static_cast<Entry*>(entry)->letter;
}
void LogInit(void* entry) { Log(gInitLog, entry); }
void LogCleanup(void* entry) { Log(gCleanupLog, entry); }

void RegisterLateEntry(void* entry)
{
    Log(gInitLog, entry);
    // Lower order than everything, yet it must still run in this same pass.
    RegisterRuntimeInitializeAndCleanup::Register(&LogInit, nullptr, -100, NewEntry("L"));
}

void StartRun()
{
    ++gRun;
    gInitLog.clear();
    gCleanupLog.clear();
}

TEST(RegisterRuntimeInitializeAndCleanup, RunsByOrderOnceAndCleansUpInReverse)
{
    StartRun();
    RegisterRuntimeInitializeAndCleanup::Register(&LogInit, &LogCleanup, 1, NewEntry("c"));
    RegisterRuntimeInitializeAndCleanup registration(&LogInit, &LogCleanup, 0, NewEntry("b"));
    RegisterRuntimeInitializeAndCleanup::Register(&LogInit, &LogCleanup, -1, NewEntry("a"));
    RegisterRuntimeInitializeAndCleanup::Register(nullptr, &LogCleanup, 0, NewEntry("n"));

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
    StartRun();
    RegisterRuntimeInitializeAndCleanup::Register(&RegisterLateEntry, nullptr, 0, NewEntry("R"));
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
