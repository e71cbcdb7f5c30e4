// Polygon colliders from damaged paths: seeded mutations of sound outlines, each built
// through the fuzz target, which traps when a piece the solver would refuse gets through.
#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include "Fuzz/PolygonColliderFuzzTarget.h"
#include "Tests/Fuzz/CrasherFolder.h"

namespace
{
    // Byte flips, floats swapped for special values, cuts and growth.
    std::vector<uint8_t> MutatePolygon(const std::vector<uint8_t>& seed, std::mt19937& random)
    {
        const float specials[] = { __builtin_nanf(""), __builtin_inff(), -__builtin_inff(), 3e38f, 1e-38f, 0.0f, 1e6f, 0.05f };
        std::vector<uint8_t> bytes = seed;
        const int edits = 1 + int(random() % 4);
        for (int e = 0; e < edits && !bytes.empty(); ++e)
        {
            const size_t at = random() % bytes.size();
            switch (random() % 4)
            {
                case 0: bytes[at] ^= uint8_t(1u << (random() % 8)); break;
                case 1:
                    if (at + 4 <= bytes.size())
                        std::memcpy(bytes.data() + at, &specials[random() % 8], 4);
                    break;
                case 2: bytes[at] = uint8_t(random()); break;
                default: bytes.resize(random() % 2 ? at : bytes.size() + random() % 32, uint8_t(random())); break;
            }
        }
        return bytes;
    }

    TEST(PolygonColliderFuzz, DamagedPathsOnlyEverMakePiecesTheSolverAccepts)
    {
        std::mt19937 random(4321);
        for (const std::vector<uint8_t>& seed : PolygonColliderFuzzSeeds())
        {
            FuzzPolygonColliderOnce(seed.data(), seed.size());
            for (int i = 0; i < 500; ++i)
            {
                const std::vector<uint8_t> bytes = MutatePolygon(seed, random);
                FuzzPolygonColliderOnce(bytes.data(), bytes.size());
            }
        }
    }

    TEST(PolygonColliderFuzz, EveryKnownCrasherIsBuiltSafely)
    {
        RecordProperty("PolygonCollider", ReplayCrashers("PolygonCollider", &FuzzPolygonColliderOnce));
    }
}
