// The stored animation clip readers over the clip writer's clips, each damaged at every
// byte: a hostile clip, its muscle clip included, is refused or read within its
// bounds, never evaluated out of them (the sanitizer build turns a stray access into a failure).
#include <gtest/gtest.h>
#include "Fuzz/AnimationClipReadFuzzTarget.h"
#include "Tests/Fuzz/DamagedSeeds.h"
#include "Tests/Fuzz/CrasherFolder.h"

TEST(AnimationClipReadFuzz, EveryByteOfEverySeedDamagedReadsSafely)
{
    const std::vector<std::vector<uint8_t> > seeds = MakeAnimationClipReadSeeds();
    ASSERT_EQ(seeds.size(), 12u) << "two clips, a component and an Animator, for every reader";
    for (const std::vector<uint8_t>& seed : seeds)
        FuzzAnimationClipReadOnce(seed.data(), seed.size());
    RecordProperty("runs", RunDamagedSeeds(seeds, 0x85EBCA6Bu, &FuzzAnimationClipReadOnce));
}

TEST(AnimationClipReadFuzz, EveryKnownCrasherIsReadSafely)
{
    RecordProperty("AnimationClipRead", ReplayCrashers("AnimationClipRead", &FuzzAnimationClipReadOnce));
}
