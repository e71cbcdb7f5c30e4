// The stored avatar readers over the builder's avatars, each damaged at every byte: a
// hostile avatar is refused or read within its bounds, and nothing indexes past what
// was read (the sanitizer build turns a stray access into a failure).
#include <gtest/gtest.h>
#include <memory>
#include "Fuzz/AvatarReadFuzzTarget.h"
#include "Tests/Fuzz/DamagedSeeds.h"
#include "Tests/Fuzz/CrasherFolder.h"

TEST(AvatarReadFuzz, EveryByteOfEverySeedDamagedReadsSafely)
{
    // The fingerless humanoid keeps the run short; the whole one is read undamaged, and its
    // copy that lost its forearm axes is refused for every reader.
    const std::vector<std::vector<uint8_t> > whole = MakeAvatarReadSeeds(true);
    ASSERT_EQ(whole.size(), 12u);
    for (size_t i = 0; i < whole.size(); ++i)
    {
        std::unique_ptr<ExpectLogged> refused;
        if (i >= 9)
            refused.reset(new ExpectLogged(LogType_Error, "NoForearmAxes: the human bone LeftLowerArm has no axes; the data is refused"));
        FuzzAvatarReadOnce(whole[i].data(), whole[i].size());
    }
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
