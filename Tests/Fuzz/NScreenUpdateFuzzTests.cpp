// The bridge's frame over the remote's own headers, each damaged at every byte and cut
// there: whatever the peer wrote, keys stay in the table, the frame stays in the block
// (the capture device stops the run otherwise) and the key count reads 0 afterwards.
#include <gtest/gtest.h>
#include "Fuzz/NScreenUpdateFuzzTarget.h"
#include "Tests/Fuzz/DamagedSeeds.h"

TEST(NScreenUpdateFuzz, EveryByteOfEveryHeaderDamagedUpdatesSafely)
{
    const std::vector<std::vector<uint8_t> > seeds = MakeNScreenUpdateSeeds();
    ASSERT_EQ(seeds.size(), 3u);
    for (const std::vector<uint8_t>& seed : seeds)
        FuzzNScreenUpdateOnce(seed.data(), seed.size());
    const int runs = RunDamagedSeeds(seeds, 0x9E3779B9u, [](const uint8_t* data, size_t size) { FuzzNScreenUpdateOnce(data, size); });
    RecordProperty("runs", runs);
}
