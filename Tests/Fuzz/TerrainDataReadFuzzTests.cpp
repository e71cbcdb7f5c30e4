// The stored terrain data, terrain, tree and wind zone readers over the engine's own
// objects, each damaged at every byte: a heightmap whose sizes disagree is refused,
// nothing is read or used out of bounds (the sanitizer build turns a stray access into
// a failure).
#include <gtest/gtest.h>
#include "Fuzz/TerrainDataReadFuzzTarget.h"
#include "Tests/Fuzz/CrasherFolder.h"
#include "Tests/Fuzz/DamagedSeeds.h"

TEST(TerrainDataReadFuzz, EveryByteOfEverySeedDamagedReadsSafely)
{
    // The fuzz process carries no terrain shaders: a live terrain that makes its materials says so.
    AllowLogged noTerrainShaders(LogType_Error, "Unable to find shaders used for the terrain engine.");
    const std::vector<std::vector<uint8_t> > seeds = MakeTerrainDataReadSeeds();
    ASSERT_EQ(seeds.size(), 7u + 4u * 3u);
    for (const std::vector<uint8_t>& seed : seeds)
        FuzzTerrainDataReadOnce(seed.data(), seed.size());
    RecordProperty("runs", RunDamagedSeeds(seeds, 0x85EBCA6Bu, &FuzzTerrainDataReadOnce));
}

// Inputs the fuzzer found: a texture a file named by its instance ID, tiles far larger
// than the terrain, stored detail counts whose products pass an int or wrap, a NaN metallic value.
TEST(TerrainDataReadFuzz, EveryKnownCrasherIsReadSafely)
{
    RecordProperty("TerrainDataRead", ReplayCrashers("TerrainDataRead", &FuzzTerrainDataReadOnce));
}
