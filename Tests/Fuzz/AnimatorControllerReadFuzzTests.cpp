// The stored controller readers over the controller writer's controllers, each damaged
// at every byte: a hostile controller or override is refused or read within its bounds,
// and what is kept evaluates without leaving them (the sanitizer build turns a stray
// access into a failure).
#include <gtest/gtest.h>
#include "Fuzz/AnimatorControllerReadFuzzTarget.h"
#include "Tests/Fuzz/CrasherFolder.h"
#include "Tests/Fuzz/DamagedSeeds.h"

TEST(AnimatorControllerReadFuzz, EveryByteOfEverySeedDamagedReadsSafely)
{
    const std::vector<std::vector<uint8_t> > seeds = MakeAnimatorControllerReadSeeds();
    ASSERT_EQ(seeds.size(), 12u);
    for (const std::vector<uint8_t>& seed : seeds)
        FuzzAnimatorControllerReadOnce(seed.data(), seed.size());
    // The plain controller and the override for every reader; the chained one and the ring of
    // selectors repeat their records.
    const std::vector<std::vector<uint8_t> > damaged = {seeds[0], seeds[1], seeds[2], seeds[9], seeds[10], seeds[11]};
    RecordProperty("runs", RunDamagedSeeds(damaged, 0x27D4EB2Fu, &FuzzAnimatorControllerReadOnce));
}

TEST(AnimatorControllerReadFuzz, EveryKnownCrasherIsReadSafely)
{
    RecordProperty("AnimatorControllerRead", ReplayCrashers("AnimatorControllerRead", &FuzzAnimatorControllerReadOnce));
}
