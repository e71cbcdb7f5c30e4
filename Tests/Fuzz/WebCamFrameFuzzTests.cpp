// Webcam textures over damaged camera frames: a frame that does not fit the buffer is
// dropped, one that does is copied, uploaded and read, and nothing is written out of
// bounds (the sanitizer build turns a stray access into a failure).
#include <gtest/gtest.h>
#include "Fuzz/WebCamFrameFuzzTarget.h"
#include "Tests/Fuzz/CrasherFolder.h"
#include "Tests/Fuzz/DamagedSeeds.h"

TEST(WebCamFrameFuzz, DamagedFramesAreCopiedOrDroppedSafely)
{
    const std::vector<std::vector<uint8_t> > seeds = WebCamFrameFuzzSeeds();
    ASSERT_EQ(seeds.size(), 4u);
    for (const std::vector<uint8_t>& seed : seeds)
        FuzzWebCamFrameOnce(seed.data(), seed.size());
    // The camera and first frame headers are damaged at every byte, the pixels sampled.
    EXPECT_GT(RunDamagedSeedsSampled(seeds, 0x3A91C2E7u, 8, 4093, &FuzzWebCamFrameOnce), 30);
}

TEST(WebCamFrameFuzz, EveryKnownCrasherIsReadSafely)
{
    RecordProperty("WebCamFrame", ReplayCrashers("WebCamFrame", &FuzzWebCamFrameOnce));
}
