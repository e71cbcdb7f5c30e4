// Script text laid out whatever its bytes: the seeds lay out every slot, and seeds
// damaged byte by byte and cut short are laid out or cut, never read past their end
// (the sanitizer build turns a stray access into a failure).
#include <gtest/gtest.h>
#include "Fuzz/TextLayoutFuzzTarget.h"
#include "Tests/Fuzz/DamagedSeeds.h"

TEST(TextLayoutFuzz, DamagedAndCutTextsLayOutSafely)
{
    const std::vector<std::vector<uint8_t> > seeds = MakeTextLayoutSeeds();
    ASSERT_GE(seeds.size(), 6u);
    // A seed whose lines outgrow its room stops there; the others lay out every slot.
    for (const std::vector<uint8_t>& seed : seeds)
    {
        const int written = FuzzTextLayoutOnce(seed.data(), seed.size());
        EXPECT_GE(written, 4);
        EXPECT_LE(written, int((seed.size() - 5) / 2 + 1) * 4) << seed.size() << " bytes";
    }
    EXPECT_EQ(FuzzTextLayoutOnce(seeds[0].data(), seeds[0].size()), int((seeds[0].size() - 5) / 2 + 1) * 4);

    AllowLogged layoutErrors(LogType_Error, "");
    uint32_t state = 0x2F6B1D93u;
    int runs = 0;
    for (const std::vector<uint8_t>& seed : seeds)
        for (size_t position = 0; position < seed.size(); ++position)
        {
            std::vector<uint8_t> damaged = seed;
            damaged[position] = NextDamageByte(state);
            FuzzTextLayoutOnce(damaged.data(), damaged.size());
            FuzzTextLayoutOnce(damaged.data(), position + 1);
            runs += 2;
        }
    RecordProperty("runs", runs);
}
