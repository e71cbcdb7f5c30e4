// Movie textures over damaged and cut movies: a movie that cannot be read never plays,
// one that can is decoded, converted and heard, and nothing is read or written out of
// bounds (the sanitizer build turns a stray access into a failure).
#include <gtest/gtest.h>
#include "Fuzz/MovieReadFuzzTarget.h"
#include "Tests/Fuzz/CrasherFolder.h"
#include "Tests/Fuzz/DamagedSeeds.h"

TEST(MovieReadFuzz, DamagedAndPartialMoviesPlayOrAreRefusedSafely)
{
    const std::vector<std::vector<uint8_t> > seeds = MovieReadFuzzSeeds();
    ASSERT_EQ(seeds.size(), 8u);
    for (const std::vector<uint8_t>& seed : seeds)
        FuzzMovieReadOnce(seed.data(), seed.size());
    // The first pages are damaged at every byte, the rest at every 241st.
    EXPECT_GT(RunDamagedSeedsSampled(seeds, 0x2F6B1D07u, 64, 241, &FuzzMovieReadOnce), 500);
}

TEST(MovieReadFuzz, EveryKnownCrasherIsReadSafely)
{
    RecordProperty("MovieRead", ReplayCrashers("MovieRead", &FuzzMovieReadOnce));
}
