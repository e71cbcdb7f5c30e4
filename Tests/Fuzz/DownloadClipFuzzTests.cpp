// Clips over downloads of damaged and cut sounds: a clip that cannot be made is
// refused, one that can is played and read, and nothing is read out of bounds (the
// sanitizer build turns a stray access into a failure).
#include <gtest/gtest.h>
#include "Fuzz/DownloadClipFuzzTarget.h"
#include "Tests/Fuzz/CrasherFolder.h"
#include "Tests/Fuzz/DamagedSeeds.h"

TEST(DownloadClipFuzz, DamagedAndPartialDownloadsPlayOrAreRefusedSafely)
{
    const std::vector<std::vector<uint8_t> > seeds = DownloadClipFuzzSeeds();
    ASSERT_EQ(seeds.size(), 8u);
    for (size_t i = 0; i + 1 < seeds.size(); ++i)
        FuzzDownloadClipOnce(seeds[i].data(), seeds[i].size());
    {
        // The last asks to stream a tracker module, which is refused.
        ExpectLogged refused(LogType_Error, "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime");
        FuzzDownloadClipOnce(seeds.back().data(), seeds.back().size());
    }
    // The headers are damaged at every byte, the sound data at every 97th.
    EXPECT_GT(RunDamagedSeedsSampled(seeds, 0x6C8E9CF5u, 96, 97, &FuzzDownloadClipOnce), 1000);
}

TEST(DownloadClipFuzz, EveryKnownCrasherIsReadSafely)
{
    RecordProperty("DownloadClip", ReplayCrashers("DownloadClip", &FuzzDownloadClipOnce));
}
