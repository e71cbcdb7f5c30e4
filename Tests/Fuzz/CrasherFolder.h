#pragma once

// The saved inputs of one fuzz target, Fuzz/Crashers/<target>, each replayed
// through the target's own run. They are damaged outside input: the readers' errors are
// theirs to log, while an assertion or an exception still fails the test.

#include <gtest/gtest.h>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "Runtime/Testing/ExpectedLog.h"

inline std::filesystem::path CrasherFolder(const char* target)
{
    return std::filesystem::path(ORLIM_SOURCE_DIR) / "Fuzz/Crashers" / target;
}

// Runs every saved input of the target; returns how many there were.
inline int ReplayCrashers(const char* target, void (*run)(const uint8_t* bytes, size_t size))
{
    AllowLogged readersErrors(LogType_Error, "");
    const std::filesystem::path folder = CrasherFolder(target);
    EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
    std::vector<std::filesystem::path> inputs;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string()[0] != '.')
            inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    for (const std::filesystem::path& input : inputs)
    {
        std::ifstream file(input, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(input.string());
        run(bytes.data(), bytes.size());
    }
    return int(inputs.size());
}
