// The stored input-manager readers over the engine's own managers, each damaged at
// every byte and cut there: a hostile axis list reads into keys of the table and a
// usable manager, never out of bounds (the sanitizer build turns a stray access into
// a failure).
#include <gtest/gtest.h>
#include "Fuzz/InputManagerReadFuzzTarget.h"
#include "Tests/Fuzz/DamagedSeeds.h"

TEST(InputManagerReadFuzz, EveryByteOfEverySeedDamagedReadsSafely)
{
    const std::vector<std::vector<uint8_t> > seeds = MakeInputManagerReadSeeds();
    ASSERT_EQ(seeds.size(), 8u);
    for (const std::vector<uint8_t>& seed : seeds)
        FuzzInputManagerReadOnce(seed.data(), seed.size());
    RecordProperty("runs", RunDamagedSeeds(seeds, 0x2545F491u, &FuzzInputManagerReadOnce));
}
