// Every input a fuzzer once crashed the master server host-list reader with, read again,
// and the fuzzer's own seeds, so that the target itself stays sound.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <unistd.h>
#include "Fuzz/MasterServerHostListFuzzTarget.h"
#include "Runtime/Testing/ExpectedLog.h"
#include "Tests/Fuzz/CrasherFolder.h"

TEST(MasterServerHostListCrashers, EveryKnownCrasherIsReadSafely)
{
    RecordProperty("MasterServerHostList", ReplayCrashers("MasterServerHostList", &FuzzMasterServerHostListOnce));
}

TEST(MasterServerHostListCrashers, TheSeedsRunAndTheirCutsToo)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("OrlimMasterServerHostListSeeds-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(WriteMasterServerHostListSeeds(folder.string()));
    int seeds = 0;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder))
    {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().string());
        {
            // The third seed's list is malformed on purpose and refused whole.
            std::unique_ptr<ExpectLogged> badAddress, refused;
            if (entry.path().filename() == "seed-2")
            {
                badAddress.reset(new ExpectLogged(LogType_Error, "Malformed data inside IP information packet. Size was 20"));
                refused.reset(new ExpectLogged(LogType_Error, "Received malformed data in the host list from the master server"));
            }
            FuzzMasterServerHostListOnce(bytes.data(), bytes.size());
        }
        // Every prefix: some count, length or cell cut short, refused as malformed.
        AllowLogged malformed(LogType_Error, "");
        for (size_t length = 0; length < bytes.size(); length += 1 + length / 16)
            FuzzMasterServerHostListOnce(bytes.data(), length);
        ++seeds;
    }
    std::filesystem::remove_all(folder);
    EXPECT_EQ(seeds, 3);
}
