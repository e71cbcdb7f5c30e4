// The stored-texture readers over the engine's own textures, each damaged at every
// byte: sizes that disagree with the format are refused, nothing is read or used out
// of bounds (the sanitizer build turns a stray access into a failure).
#include <gtest/gtest.h>
#include "Fuzz/TextureReadFuzzTarget.h"
#include "Tests/Fuzz/CrasherFolder.h"
#include "Tests/Fuzz/DamagedSeeds.h"

TEST(TextureReadFuzz, EveryByteOfEverySeedDamagedReadsSafely)
{
    const std::vector<std::vector<uint8_t> > seeds = MakeTextureReadSeeds();
    ASSERT_EQ(seeds.size(), 18u);
    for (const std::vector<uint8_t>& seed : seeds)
        EXPECT_TRUE(FuzzTextureReadOnce(seed.data(), seed.size())) << "seed " << int(seed[0]) << " of " << seed.size() << " bytes";
    RecordProperty("runs", RunDamagedSeeds(seeds, 0x2545F491u, &FuzzTextureReadOnce));
}

TEST(TextureReadFuzz, EveryKnownCrasherIsReadSafely)
{
    RecordProperty("TextureRead", ReplayCrashers("TextureRead", [](const uint8_t* bytes, size_t size) { FuzzTextureReadOnce(bytes, size); }));
}
