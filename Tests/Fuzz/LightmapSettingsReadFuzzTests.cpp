// The stored lightmap settings readers over the engine's own settings, each damaged at
// every byte and cut there: scene mapping records whose system, atlas, renderer and chunk
// indices point anywhere read into lookups that stay inside their arrays.
#include <gtest/gtest.h>
#include "Fuzz/LightmapSettingsReadFuzzTarget.h"
#include "Tests/Fuzz/DamagedSeeds.h"

TEST(LightmapSettingsReadFuzz, EveryByteOfEverySeedDamagedReadsSafely)
{
    const std::vector<std::vector<uint8_t> > seeds = MakeLightmapSettingsReadSeeds();
    ASSERT_EQ(seeds.size(), 6u);
    for (const std::vector<uint8_t>& seed : seeds)
        FuzzLightmapSettingsReadOnce(seed.data(), seed.size());
    RecordProperty("runs", RunDamagedSeeds(seeds, 0x2545F491u, &FuzzLightmapSettingsReadOnce));
}
