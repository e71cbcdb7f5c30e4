// Sprite outlines from random alpha masks through the fuzz target, which traps on a
// mesh index past its points or an outline far outside the region.
#include <gtest/gtest.h>
#include <random>
#include "Fuzz/SpriteOutlineFuzzTarget.h"
#include "Tests/Fuzz/CrasherFolder.h"

namespace
{
TEST(SpriteOutlineFuzz, RandomAlphaMasksGiveSoundMeshes)
{
    for (const std::vector<uint8_t>& seed : MakeSpriteOutlineSeeds())
        FuzzSpriteOutlineOnce(seed.data(), seed.size());
    std::mt19937 random(98);
    for (int i = 0; i < 300; ++i)
    {
        std::vector<uint8_t> bytes(5 + random() % 600);
        for (uint8_t& b : bytes)
            b = uint8_t(random());
        // Mostly all-or-nothing alpha, so shapes with holes and islands come out.
        for (size_t k = 5; k < bytes.size(); ++k)
            bytes[k] = (bytes[k] & 3) == 0 ? 0 : (bytes[k] & 4 ? 255 : bytes[k]);
        bytes[0] %= 40;
        bytes[1] %= 40;
        FuzzSpriteOutlineOnce(bytes.data(), bytes.size());
    }
}

TEST(SpriteOutlineFuzz, EveryKnownCrasherIsBuiltSafely)
{
    RecordProperty("SpriteOutline", ReplayCrashers("SpriteOutline", &FuzzSpriteOutlineOnce));
}
}
