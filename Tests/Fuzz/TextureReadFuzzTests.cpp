// The stored-texture readers over the engine's own textures, each damaged at every
// byte: sizes that disagree with the format are refused, nothing is read or used out
// of bounds (the sanitizer build turns a stray access into a failure).
#include <gtest/gtest.h>
#include "Fuzz/TextureReadFuzzTarget.h"

TEST(TextureReadFuzz, EveryByteOfEverySeedDamagedReadsSafely)
{
    const std::vector<std::vector<uint8_t> > seeds = MakeTextureReadSeeds();
    ASSERT_EQ(seeds.size(), 18u);
    uint32_t state = 0x2545F491u;
    int runs = 0;
    for (const std::vector<uint8_t>& seed : seeds)
    {
        EXPECT_TRUE(FuzzTextureReadOnce(seed.data(), seed.size())) << "seed " << int(seed[0]) << " of " << seed.size() << " bytes";
        for (size_t position = 1; position < seed.size(); ++position)
        {
            std::vector<uint8_t> damaged = seed;
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            damaged[position] = uint8_t(state);
            FuzzTextureReadOnce(damaged.data(), damaged.size());
            // A cut stream as well: counts then promise bytes that are not there.
            FuzzTextureReadOnce(damaged.data(), position + 1);
            runs += 2;
        }
    }
    RecordProperty("runs", runs);
}
