// The stored projector readers over the engine's own projectors, each damaged at every
// byte and cut there: any clip planes, field of view, aspect and size read into a
// projector that is repaired, registered at its queue and whose matrices are made.
#include <gtest/gtest.h>
#include "Fuzz/ProjectorReadFuzzTarget.h"
#include "Tests/Fuzz/DamagedSeeds.h"

TEST(ProjectorReadFuzz, EveryByteOfEverySeedDamagedReadsSafely)
{
    const std::vector<std::vector<uint8_t> > seeds = MakeProjectorReadSeeds();
    ASSERT_EQ(seeds.size(), 6u);
    for (const std::vector<uint8_t>& seed : seeds)
        FuzzProjectorReadOnce(seed.data(), seed.size());
    RecordProperty("runs", RunDamagedSeeds(seeds, 0x3C6EF372u, &FuzzProjectorReadOnce));
}
