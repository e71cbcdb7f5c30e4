// The stored-mesh readers over the engine's own meshes, each damaged at every byte:
// a hostile mesh is refused, never read or used out of bounds (the sanitizer build
// turns a stray access into a failure).
#include <gtest/gtest.h>
#include "Fuzz/MeshReadFuzzTarget.h"

TEST(MeshReadFuzz, EveryByteOfEverySeedDamagedReadsSafely)
{
    const std::vector<std::vector<uint8_t> > seeds = MakeMeshReadSeeds();
    ASSERT_EQ(seeds.size(), 9u);
    uint32_t state = 0x9E3779B9u;
    int runs = 0;
    for (const std::vector<uint8_t>& seed : seeds)
    {
        FuzzMeshReadOnce(seed.data(), seed.size());
        for (size_t position = 1; position < seed.size(); ++position)
        {
            std::vector<uint8_t> damaged = seed;
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            damaged[position] = uint8_t(state);
            FuzzMeshReadOnce(damaged.data(), damaged.size());
            // A cut stream as well: counts then promise bytes that are not there.
            FuzzMeshReadOnce(damaged.data(), position + 1);
            runs += 2;
        }
    }
    RecordProperty("runs", runs);
}
