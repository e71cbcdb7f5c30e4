// Every input a fuzzer once crashed the network peer's receive path with, read again,
// and the fuzzer's own seeds, so that the target itself stays sound.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include "Fuzz/NetworkPacketFuzzTarget.h"
#include "Tests/Fuzz/CrasherFolder.h"

TEST(NetworkPacketCrashers, EveryKnownCrasherIsReadSafely)
{
    RecordProperty("NetworkPacket", ReplayCrashers("NetworkPacket", &FuzzNetworkPacketOnce));
}

TEST(NetworkPacketCrashers, TheSeedsRunAndTheirCutsToo)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("OrlimNetworkPacketSeeds-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(WriteNetworkPacketSeeds(folder.string()));
    int seeds = 0;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder))
    {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().string());
        // Every prefix: each datagram and field cut short somewhere.
        for (size_t length = 0; length < bytes.size(); length += 1 + length / 16)
            FuzzNetworkPacketOnce(bytes.data(), length);
        FuzzNetworkPacketOnce(bytes.data(), bytes.size());
        ++seeds;
    }
    std::filesystem::remove_all(folder);
    EXPECT_EQ(seeds, 7);
}
