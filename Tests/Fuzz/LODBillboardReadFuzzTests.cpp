// The stored billboard asset and LOD group readers over the engine's own objects, each
// damaged at every byte and cut there: polygons whose indices point anywhere are dropped
// on load, and level lists of any length and any heights are evaluated for cameras near,
// far and orthographic.
#include <gtest/gtest.h>
#include "Fuzz/LODBillboardReadFuzzTarget.h"
#include "Tests/Fuzz/DamagedSeeds.h"

TEST(LODBillboardReadFuzz, EveryByteOfEverySeedDamagedReadsSafely)
{
    const std::vector<std::vector<uint8_t> > seeds = MakeLODBillboardReadSeeds();
    ASSERT_EQ(seeds.size(), 12u);
    for (const std::vector<uint8_t>& seed : seeds)
        FuzzLODBillboardReadOnce(seed.data(), seed.size());
    RecordProperty("runs", RunDamagedSeeds(seeds, 0x1B873593u, &FuzzLODBillboardReadOnce));
}
