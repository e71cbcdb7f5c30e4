// The stored rect transform, canvas and canvas group readers over the engine's own
// objects, each damaged at every byte and cut there: any layout values read into an
// object that is repaired, awoken and laid out alone and under a parent.
#include <gtest/gtest.h>
#include "Fuzz/CanvasReadFuzzTarget.h"
#include "Tests/Fuzz/DamagedSeeds.h"

TEST(CanvasReadFuzz, EveryByteOfEverySeedDamagedReadsSafely)
{
    const std::vector<std::vector<uint8_t> > seeds = MakeCanvasReadSeeds();
    ASSERT_EQ(seeds.size(), 18u);
    for (const std::vector<uint8_t>& seed : seeds)
        FuzzCanvasReadOnce(seed.data(), seed.size());
    RecordProperty("runs", RunDamagedSeeds(seeds, 0x2545F491u, &FuzzCanvasReadOnce));
}
