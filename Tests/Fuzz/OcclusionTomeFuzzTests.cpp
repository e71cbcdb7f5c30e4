// The occlusion module's tome loader over tomes of our writer, each damaged at every
// byte: whatever loads answers every query within its own object numbers (the sanitizer
// build turns a stray access into a failure).
#include <gtest/gtest.h>
#include "Fuzz/OcclusionTomeFuzzTarget.h"
#include "Tests/Fuzz/CrasherFolder.h"
#include "Tests/Fuzz/DamagedSeeds.h"

TEST(OcclusionTomeFuzz, EveryByteOfEverySeedDamagedReadsSafely)
{
    const std::vector<std::vector<uint8_t> > seeds = MakeOcclusionTomeSeeds();
    ASSERT_EQ(seeds.size(), 6u);
    for (const std::vector<uint8_t>& seed : seeds)
        FuzzOcclusionTomeOnce(seed.data(), seed.size());
    RecordProperty("runs", RunDamagedSeeds(seeds, 0x165667B1u, &FuzzOcclusionTomeOnce));
}

TEST(OcclusionTomeFuzz, EveryKnownCrasherIsReadSafely)
{
    RecordProperty("OcclusionTome", ReplayCrashers("OcclusionTome", &FuzzOcclusionTomeOnce));
}
