// The transport's datagram readers against the inputs a fuzzer once crashed them with,
// and the seeds the fuzzer starts from.
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>
#include "Fuzz/QNETPacketFuzzTarget.h"
#include "Tests/Fuzz/CrasherFolder.h"

TEST(QNETPacketCrashers, EveryKnownCrasherIsReadSafely)
{
    RecordProperty("QNETPacket", ReplayCrashers("QNETPacket", &FuzzQNETPacketOnce));
}

TEST(QNETPacketCrashers, SeedsReachTheMessagePathOfAConnectedHost)
{
    char pattern[] = "/tmp/qnet-seeds-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path folder = pattern;
    ASSERT_TRUE(WriteQNETPacketSeeds(folder.string()));
    const size_t before = GetQNETFuzzMessagesDelivered();
    int seeds = 0;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder))
    {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        FuzzQNETPacketOnce(bytes.data(), bytes.size());
        SettleQNETFuzzTransport();
        ++seeds;
    }
    std::filesystem::remove_all(folder);
    EXPECT_EQ(seeds, 15);
    // The nine single messages, the three parts of the combined one and the two
    // messages put together from fragments.
    EXPECT_EQ(GetQNETFuzzMessagesDelivered() - before, 14u);
}
