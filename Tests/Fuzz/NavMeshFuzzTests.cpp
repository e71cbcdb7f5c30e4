// The navigation readers against damaged input: seeded mutations of a sound tile
// block and of a data asset's stream, each run through the fuzz target, which adds
// what it can and asks every query of it. Any crash or sanitizer report fails.
#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include "Fuzz/NavMeshFuzzTarget.h"
#include "Runtime/AI/Internal/NavMesh/DetourNavMesh.h"
#include "Runtime/Testing/ExpectedLog.h"
#include "Tests/Fuzz/CrasherFolder.h"

namespace
{
    // Byte flips, small-number rewrites of 16- and 32-bit words (counts and indices), cuts and growth.
    std::vector<uint8_t> Mutate(const std::vector<uint8_t>& seed, std::mt19937& random)
    {
        std::vector<uint8_t> bytes = seed;
        const int edits = 1 + int(random() % 4);
        for (int e = 0; e < edits && !bytes.empty(); ++e)
        {
            const size_t at = random() % bytes.size();
            switch (random() % 5)
            {
                case 0: bytes[at] ^= uint8_t(1u << (random() % 8)); break;
                case 1: bytes[at] = uint8_t(random()); break;
                case 2:
                    if (at + 2 <= bytes.size())
                    {
                        const uint16_t v = uint16_t(random() % 70);
                        bytes[at] = uint8_t(v);
                        bytes[at + 1] = uint8_t(v >> 8);
                    }
                    break;
                case 3:
                    if (at + 4 <= bytes.size())
                    {
                        const uint32_t v = (random() % 2) ? uint32_t(random() % 300) : uint32_t(-int(random() % 300));
                        for (int k = 0; k < 4; ++k)
                            bytes[at + size_t(k)] = uint8_t(v >> (8 * k));
                    }
                    break;
                default:
                    bytes.resize(random() % 2 ? at : bytes.size() + random() % 16, uint8_t(random()));
                    break;
            }
        }
        return bytes;
    }

    TEST(NavMeshFuzz, DamagedTileBlocksAreRefusedOrAnsweredSafely)
    {
        const std::vector<uint8_t> seed = NavMeshTileFuzzSeed();
        FuzzNavMeshTileOnce(seed.data(), seed.size());
        std::mt19937 random(1234);
        for (int i = 0; i < 3000; ++i)
        {
            std::vector<uint8_t> bytes = Mutate(seed, random);
            // Keep the header's magic and version most of the time, so the deeper checks are reached.
            if (bytes.size() >= 8 && i % 4 != 0)
            {
                const int magic = DT_NAVMESH_MAGIC, version = DT_NAVMESH_VERSION;
                std::memcpy(bytes.data(), &magic, 4);
                std::memcpy(bytes.data() + 4, &version, 4);
            }
            FuzzNavMeshTileOnce(bytes.data(), bytes.size());
        }
    }

    // The streams in both byte orders read back without a word; damaged, they are refused
    // with the reader's error or read safely.
    TEST(NavMeshFuzz, DamagedDataAssetStreamsAreReadSafely)
    {
        const std::vector<uint8_t> seeds[] = { NavMeshDataFuzzSeed(false), NavMeshDataFuzzSeed(true) };
        for (const std::vector<uint8_t>& seed : seeds)
            FuzzNavMeshDataOnce(seed.data(), seed.size());
        AllowLogged readersErrors(LogType_Error, "");
        std::mt19937 random(99);
        for (int i = 0; i < 1500; ++i)
        {
            const std::vector<uint8_t> bytes = Mutate(seeds[i % 2], random);
            FuzzNavMeshDataOnce(bytes.data(), bytes.size());
        }
    }

    // Every written tile shape under every kind of obstacle: each carved block must go
    // into the mesh (the target stops the program otherwise) and answer every query.
    TEST(NavMeshFuzz, RandomObstaclesOverRandomWrittenTilesCarveIntoTilesTheMeshTakes)
    {
        std::mt19937 random(7);
        std::vector<uint8_t> bytes;
        for (int i = 0; i < 1500; ++i)
        {
            bytes.resize(8 + random() % 48);
            for (uint8_t& b : bytes)
                b = uint8_t(random());
            FuzzNavMeshCarveOnce(bytes.data(), bytes.size());
        }
    }

    TEST(NavMeshFuzz, EveryKnownCarvingCrasherCarvesSafely)
    {
        RecordProperty("NavMeshCarve", ReplayCrashers("NavMeshCarve", &FuzzNavMeshCarveOnce));
    }

    TEST(NavMeshFuzz, EveryKnownCrasherIsReadSafely)
    {
        RecordProperty("NavMesh", ReplayCrashers("NavMesh", [](const uint8_t* bytes, size_t size) {
            if (size == 0)
                return;
            if (bytes[0] & 1)
                FuzzNavMeshDataOnce(bytes + 1, size - 1);
            else
                FuzzNavMeshTileOnce(bytes + 1, size - 1);
        }));
    }
}
