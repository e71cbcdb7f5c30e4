// The stored light-probe readers over the engine's own assets, each damaged at every
// byte and cut there: hostile cells, neighbours and corners read into lookups that stay
// inside their arrays (the sanitizer build turns a stray access into a failure).
#include <gtest/gtest.h>
#include "Fuzz/LightProbesReadFuzzTarget.h"
#include "Tests/Fuzz/DamagedSeeds.h"

TEST(LightProbesReadFuzz, EveryByteOfEverySeedDamagedReadsSafely)
{
    const std::vector<std::vector<uint8_t> > seeds = MakeLightProbesReadSeeds();
    ASSERT_EQ(seeds.size(), 6u);
    for (const std::vector<uint8_t>& seed : seeds)
        FuzzLightProbesReadOnce(seed.data(), seed.size());
    RecordProperty("runs", RunDamagedSeeds(seeds, 0x2545F491u, &FuzzLightProbesReadOnce));
}
