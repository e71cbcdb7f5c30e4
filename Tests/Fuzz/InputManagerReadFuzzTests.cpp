// The stored input-manager readers over the engine's own managers, each damaged at
// every byte and cut there: a hostile axis list reads into keys of the table and a
// usable manager, never out of bounds (the sanitizer build turns a stray access into
// a failure).
#include <gtest/gtest.h>
#include "Fuzz/InputManagerReadFuzzTarget.h"

TEST(InputManagerReadFuzz, EveryByteOfEverySeedDamagedReadsSafely)
{
    const std::vector<std::vector<uint8_t> > seeds = MakeInputManagerReadSeeds();
    ASSERT_EQ(seeds.size(), 8u);
    uint32_t state = 0x2545F491u;
    int runs = 0;
    for (const std::vector<uint8_t>& seed : seeds)
    {
        FuzzInputManagerReadOnce(seed.data(), seed.size());
        for (size_t position = 1; position < seed.size(); ++position)
        {
            std::vector<uint8_t> damaged = seed;
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            damaged[position] = uint8_t(state);
            FuzzInputManagerReadOnce(damaged.data(), damaged.size());
            FuzzInputManagerReadOnce(damaged.data(), position + 1);
            runs += 2;
        }
    }
    RecordProperty("runs", runs);
}
