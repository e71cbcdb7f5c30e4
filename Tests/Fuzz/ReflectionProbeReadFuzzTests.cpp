// The stored reflection probe readers over the engine's own probes, each damaged at every
// byte and cut there: any box size, importance, mode and clip planes read into a probe
// that is repaired and looked up without stepping outside the manager's arrays.
#include <gtest/gtest.h>
#include "Fuzz/ReflectionProbeReadFuzzTarget.h"
#include "Tests/Fuzz/DamagedSeeds.h"

TEST(ReflectionProbeReadFuzz, EveryByteOfEverySeedDamagedReadsSafely)
{
    const std::vector<std::vector<uint8_t> > seeds = MakeReflectionProbeReadSeeds();
    ASSERT_EQ(seeds.size(), 6u);
    for (const std::vector<uint8_t>& seed : seeds)
        FuzzReflectionProbeReadOnce(seed.data(), seed.size());
    RecordProperty("runs", RunDamagedSeeds(seeds, 0x2545F491u, &FuzzReflectionProbeReadOnce));
}
