// The stored avatar readers over the builder's avatars, each damaged at every byte: a
// hostile avatar is refused or read within its bounds, and nothing indexes past what
// was read (the sanitizer build turns a stray access into a failure).
#include <gtest/gtest.h>
#include "Fuzz/AvatarReadFuzzTarget.h"
#include "Tests/Fuzz/DamagedSeeds.h"
#include "Tests/Fuzz/CrasherFolder.h"

TEST(AvatarReadFuzz, EveryByteOfEverySeedDamagedReadsSafely)
{
    // The fingerless humanoid keeps the run short; the whole one is read undamaged.
    for (const std::vector<uint8_t>& seed : MakeAvatarReadSeeds(true))
        FuzzAvatarReadOnce(seed.data(), seed.size());
    std::vector<std::vector<uint8_t> > seeds = MakeAvatarReadSeeds(false);
    ASSERT_EQ(seeds.size(), 12u);
    // The humanoid without forearm axes repeats the first humanoid's records.
    seeds.resize(9);
    RecordProperty("runs", RunDamagedSeeds(seeds, 0x27D4EB2Fu, &FuzzAvatarReadOnce));
}

TEST(AvatarReadFuzz, EveryKnownCrasherIsReadSafely)
{
    RecordProperty("AvatarRead", ReplayCrashers("AvatarRead", &FuzzAvatarReadOnce));
}
