// The stored wind asset and wind zone readers over the engine's own objects, each
// damaged at every byte: whatever is read, advancing the wind and computing the zone's
// forces finish and stay in bounds (the sanitizer build turns a stray access into a failure).
#include <gtest/gtest.h>
#include "Fuzz/WindReadFuzzTarget.h"
#include "Tests/Fuzz/CrasherFolder.h"
#include "Tests/Fuzz/DamagedSeeds.h"

TEST(WindReadFuzz, EveryByteOfEverySeedDamagedReadsSafely)
{
    const std::vector<std::vector<uint8_t> > seeds = MakeWindReadSeeds();
    ASSERT_EQ(seeds.size(), 6u);
    for (const std::vector<uint8_t>& seed : seeds)
        FuzzWindReadOnce(seed.data(), seed.size());
    RecordProperty("runs", RunDamagedSeeds(seeds, 0x27D4EB2Fu, &FuzzWindReadOnce));
}

// A zone whose stored mode is no mode the engine names (any int a file holds).
TEST(WindReadFuzz, EveryKnownCrasherIsReadSafely)
{
    RecordProperty("WindRead", ReplayCrashers("WindRead", &FuzzWindReadOnce));
}
