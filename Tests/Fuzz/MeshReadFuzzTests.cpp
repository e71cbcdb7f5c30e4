// The stored-mesh readers over the engine's own meshes, each damaged at every byte:
// a hostile mesh is refused, never read or used out of bounds (the sanitizer build
// turns a stray access into a failure).
#include <gtest/gtest.h>
#include "Fuzz/MeshReadFuzzTarget.h"
#include "Tests/Fuzz/DamagedSeeds.h"
#include "Tests/Fuzz/CrasherFolder.h"

TEST(MeshReadFuzz, EveryByteOfEverySeedDamagedReadsSafely)
{
    const std::vector<std::vector<uint8_t> > seeds = MakeMeshReadSeeds();
    ASSERT_EQ(seeds.size(), 12u);
    // The last three carry the quad's cooked collision meshes.
    for (size_t reader = 0; reader < 3; ++reader)
        EXPECT_GT(seeds[9 + reader].size(), seeds[reader].size() + 64) << reader;
    for (const std::vector<uint8_t>& seed : seeds)
        FuzzMeshReadOnce(seed.data(), seed.size());
    RecordProperty("runs", RunDamagedSeeds(seeds, 0x9E3779B9u, &FuzzMeshReadOnce));
}

TEST(MeshReadFuzz, EveryKnownCrasherIsReadSafely)
{
    RecordProperty("MeshRead", ReplayCrashers("MeshRead", &FuzzMeshReadOnce));
}
