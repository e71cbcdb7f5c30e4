// PNG and JPG loading over the engine's own encodings, each damaged at every byte and
// cut short: bad data loads the placeholder, nothing is read or written out of bounds
// (the sanitizer build turns a stray access into a failure) and the libraries' error
// jumps leave nothing behind.
#include <gtest/gtest.h>
#include "Fuzz/LoadImageFuzzTarget.h"
#include "Tests/Fuzz/DamagedSeeds.h"

TEST(LoadImageFuzz, EveryByteOfEverySeedDamagedLoadsSafely)
{
    const std::vector<std::vector<uint8_t> > seeds = MakeLoadImageSeeds();
    ASSERT_EQ(seeds.size(), 8u);
    for (const std::vector<uint8_t>& seed : seeds)
        EXPECT_TRUE(FuzzLoadImageOnce(seed.data(), seed.size())) << "seed " << int(seed[0]) << " of " << seed.size() << " bytes";
    RecordProperty("runs", RunDamagedSeeds(seeds, 0x9E3779B9u, &FuzzLoadImageOnce));
}

