// The procedural kit's package reader over packages of our writer, each damaged at every
// byte: whatever reads links and computes within its own buffers (the sanitizer build
// turns a stray access into a failure).
#include <gtest/gtest.h>
#include "Fuzz/SubstancePackageFuzzTarget.h"
#include "Tests/Fuzz/CrasherFolder.h"
#include "Tests/Fuzz/DamagedSeeds.h"

TEST(SubstancePackageFuzz, EveryByteOfEverySeedDamagedReadsSafely)
{
    const std::vector<std::vector<uint8_t> > seeds = MakeSubstancePackageFuzzSeeds();
    ASSERT_EQ(seeds.size(), 3u);
    for (const std::vector<uint8_t>& seed : seeds)
        FuzzSubstancePackageOnce(seed.data(), seed.size());
    RecordProperty("runs", RunDamagedSeeds(seeds, 0x5B57A9C1u, &FuzzSubstancePackageOnce));
}

TEST(SubstancePackageFuzz, EveryKnownCrasherIsReadSafely)
{
    RecordProperty("SubstancePackage", ReplayCrashers("SubstancePackage", &FuzzSubstancePackageOnce));
}
