// Dynamic fonts over installed faces, damaged in their table directory and throughout,
// and cut short: what FreeType refuses leaves the font to its names, and nothing is read
// out of bounds (the sanitizer build turns a stray access into a failure).
#include <gtest/gtest.h>
#include "Fuzz/FontRasterFuzzTarget.h"
#include "Tests/Fuzz/DamagedSeeds.h"

TEST(FontRasterFuzz, DamagedAndCutFacesRasteriseSafely)
{
    const std::vector<std::vector<uint8_t> > seeds = MakeFontRasterSeeds();
    ASSERT_EQ(seeds.size(), 2u) << "the DejaVu faces are missing: run scripts/install-deps";
    for (const std::vector<uint8_t>& seed : seeds)
        EXPECT_TRUE(FuzzFontRasterOnce(seed.data(), seed.size())) << seed.size() << " bytes";

    uint32_t state = 0x6C8E9CF5u;
    int runs = 0;
    {
        AllowLogged refusedFaces(LogType_Error, "");
        for (const std::vector<uint8_t>& seed : seeds)
        {
            // Every byte of the table directory, then bytes spread over the tables.
            std::vector<size_t> positions;
            for (size_t p = 2; p < 2 + 12 + 16 * 24 && p < seed.size(); ++p)
                positions.push_back(p);
            for (size_t p = 400; p < seed.size(); p += 2999)
                positions.push_back(p);
            for (size_t position : positions)
            {
                std::vector<uint8_t> damaged = seed;
                damaged[position] = NextDamageByte(state);
                FuzzFontRasterOnce(damaged.data(), damaged.size());
                FuzzFontRasterOnce(damaged.data(), position + 1);
                runs += 2;
            }
        }
    }
    const std::vector<uint8_t> garbage(300, 0x5A);
    ExpectLogged refused(LogType_Error, "Failed to load font from memory");
    EXPECT_FALSE(FuzzFontRasterOnce(garbage.data(), garbage.size()));
    RecordProperty("runs", runs);
}
