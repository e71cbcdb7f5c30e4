// The crunch expansion over the crunch writer's streams, each damaged at every byte:
// a stream is expanded only into a texture it fits, and nothing is read or written out
// of bounds (the sanitizer build turns a stray access into a failure).
#include <gtest/gtest.h>
#include "Fuzz/CrunchDecodeFuzzTarget.h"
#include "Tests/Fuzz/CrasherFolder.h"
#include "Tests/Fuzz/DamagedSeeds.h"

TEST(CrunchDecodeFuzz, EveryByteOfEverySeedDamagedExpandsSafely)
{
    const std::vector<std::vector<uint8_t> > seeds = MakeCrunchDecodeSeeds();
    ASSERT_EQ(seeds.size(), 12u);
    // As its own texture every stream but the alpha blocks expands; as another's only
    // where it fits: its chain, no larger than the texture.
    const bool kExpands[12] = {true, true, true, true, true, false, true, true, false, false, false, false};
    for (size_t i = 0; i < seeds.size(); ++i)
        EXPECT_EQ(FuzzCrunchDecodeOnce(seeds[i].data(), seeds[i].size()), kExpands[i]) << "seed " << i;
    RecordProperty("runs", RunDamagedSeeds(seeds, 0x6C8E9CF5u, &FuzzCrunchDecodeOnce));
}

TEST(CrunchDecodeFuzz, EveryKnownCrasherExpandsSafely)
{
    RecordProperty("CrunchDecode", ReplayCrashers("CrunchDecode", [](const uint8_t* bytes, size_t size) { FuzzCrunchDecodeOnce(bytes, size); }));
}
