// The GI data readers over files of our writer, each damaged at every byte and cut short:
// whatever loads is walked whole (the sanitizer build turns a stray access into a failure).
#include <gtest/gtest.h>
#include "Fuzz/GIDataReadFuzzTarget.h"
#include "Tests/Fuzz/CrasherFolder.h"
#include "Tests/Fuzz/DamagedSeeds.h"

TEST(GIDataReadFuzz, EveryByteOfEverySeedDamagedReadsSafely)
{
    const std::vector<std::vector<uint8_t> > seeds = MakeGIDataReadSeeds();
    ASSERT_EQ(seeds.size(), 8u);
    for (const std::vector<uint8_t>& seed : seeds)
        FuzzGIDataReadOnce(seed.data(), seed.size());
    RecordProperty("runs", RunDamagedSeeds(seeds, 0x2F6B1A93u, &FuzzGIDataReadOnce));
}

TEST(GIDataReadFuzz, EveryKnownCrasherIsReadSafely)
{
    RecordProperty("GIDataRead", ReplayCrashers("GIDataRead", &FuzzGIDataReadOnce));
}
