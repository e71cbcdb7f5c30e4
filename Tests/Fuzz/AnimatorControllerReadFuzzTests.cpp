// The stored controller readers over the controller writer's controllers, each damaged
// at every byte: a hostile controller or override is refused or read within its bounds,
// and what is kept evaluates without leaving them (the sanitizer build turns a stray
// access into a failure).
#include <gtest/gtest.h>
#include <memory>
#include "Fuzz/AnimatorControllerReadFuzzTarget.h"
#include "Tests/Fuzz/CrasherFolder.h"
#include "Tests/Fuzz/DamagedSeeds.h"

TEST(AnimatorControllerReadFuzz, EveryByteOfEverySeedDamagedReadsSafely)
{
    const std::vector<std::vector<uint8_t> > seeds = MakeAnimatorControllerReadSeeds();
    ASSERT_EQ(seeds.size(), 12u);
    // The ring of selectors (the seventh to ninth) is refused for every reader.
    for (size_t i = 0; i < seeds.size(); ++i)
    {
        std::unique_ptr<ExpectLogged> refused;
        if (i >= 6 && i < 9)
            refused.reset(new ExpectLogged(LogType_Error, "leads back to itself through selectors without conditions; the data is refused"));
        FuzzAnimatorControllerReadOnce(seeds[i].data(), seeds[i].size());
    }
    // The plain controller and the override for every reader; the chained one and the ring of
    // selectors repeat their records.
    const std::vector<std::vector<uint8_t> > damaged = {seeds[0], seeds[1], seeds[2], seeds[9], seeds[10], seeds[11]};
    RecordProperty("runs", RunDamagedSeeds(damaged, 0x27D4EB2Fu, &FuzzAnimatorControllerReadOnce));
}

TEST(AnimatorControllerReadFuzz, EveryKnownCrasherIsReadSafely)
{
    RecordProperty("AnimatorControllerRead", ReplayCrashers("AnimatorControllerRead", &FuzzAnimatorControllerReadOnce));
}
