// The check of a game's script assemblies against damaged assemblies: what it lets
// through is read by the managed runtime as script components are, so a damage the
// check misses aborts this program. The runtime starts once per process.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include "Fuzz/AssemblyMetadataFuzzTarget.h"
#include "Tests/Fuzz/CrasherFolder.h"
#include "Tests/Fuzz/DamagedSeeds.h"

namespace
{
    std::vector<std::vector<uint8_t> > Seeds()
    {
        const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("OrlimAssemblySeeds-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        std::vector<std::vector<uint8_t> > seeds;
        if (WriteAssemblyMetadataSeeds(folder.string()))
            for (int i = 0;; ++i)
            {
                std::ifstream file(folder / ("seed-" + std::to_string(i)), std::ios::binary);
                if (!file)
                    break;
                seeds.emplace_back((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            }
        std::filesystem::remove_all(folder);
        return seeds;
    }

    TEST(AssemblyMetadataFuzz, TheBuildsAssembliesPassTheCheckAndAreReadWhole)
    {
        const std::vector<std::vector<uint8_t> > seeds = Seeds();
        ASSERT_EQ(seeds.size(), 2u);
        for (const std::vector<uint8_t>& seed : seeds)
        {
            FuzzAssemblyMetadataOnce(seed.data(), seed.size());
            EXPECT_TRUE(LastAssemblyWasLoaded()) << seed.size() << " bytes";
        }
    }

    TEST(AssemblyMetadataFuzz, DamagedAssembliesAreRefusedOrReadSafely)
    {
        // A run the check lets through loads a domain of its own: every 61st byte is damaged.
        std::vector<std::vector<uint8_t> > seeds = { Seeds().at(0) };
        int loaded = 0;
        const int runs = RunDamagedSeedsSampled(seeds, 0x2545F491u, 0, 61, [&](const uint8_t* bytes, size_t size) {
            FuzzAssemblyMetadataOnce(bytes, size);
            loaded += LastAssemblyWasLoaded() ? 1 : 0;
        });
        EXPECT_GT(runs, 200);
        EXPECT_GT(loaded, 0) << "some damage leaves an assembly the runtime can read";
    }

    TEST(AssemblyMetadataFuzz, EveryKnownCrasherIsReadSafely)
    {
        RecordProperty("AssemblyMetadata", ReplayCrashers("AssemblyMetadata", [](const uint8_t* bytes, size_t size) {
            FuzzAssemblyMetadataOnce(bytes, size);
        }));
    }
}
