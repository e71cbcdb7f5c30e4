// The particle fuzz target over its own seeds and over damaged copies of them.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>
#include <unistd.h>
#include "Fuzz/ParticleSystemFuzzTarget.h"
#include "Runtime/Testing/ExpectedLog.h"
#include "Tests/Fuzz/CrasherFolder.h"

TEST(ParticleSystemFuzzSeeds, SeedsAndTheirDamagedCopiesAreReadAndSimulatedSafely)
{
    // The process id in the name keeps runs going on at the same time out of each other's seeds,
    // which the count at the end relies on.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("OrlimParticleSeeds-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(WriteParticleSystemSeeds(folder.string()));
    int seeds = 0;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder))
    {
        std::ifstream file(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        ASSERT_GT(bytes.size(), 100u);
        // The whole seed runs before the error allowance below comes into scope, so that allowance
        // covers only the damaged runs.
        FuzzParticleSystemOnce(bytes.data(), bytes.size());
        // Cut short, and with every 13th byte turned over: refused by the readers' errors or read.
        AllowLogged readersErrors(LogType_Error, "");
        // The step grows with the file, so a seed gets at most 17 cuts: 1700 bytes give a step of
        // 101 and lengths 1, 102, up to 1617.
        for (size_t cut = 1; cut < bytes.size(); cut += bytes.size() / 17 + 1)
            FuzzParticleSystemOnce(bytes.data(), cut);
        std::vector<uint8_t> damaged = bytes;
        // Inverting, unlike writing a random value, changes every byte it touches, the first
        // included.
        for (size_t i = 0; i < damaged.size(); i += 13)
            damaged[i] = uint8_t(~damaged[i]);
        FuzzParticleSystemOnce(damaged.data(), damaged.size());
        ++seeds;
    }
    // 24 files, one term per group named in the message; a seed added to the writer must be added
    // here.
    EXPECT_EQ(seeds, 5 + 4 + 5 + 6 + 4) << "systems, collision modules, renderer modes, legacy renderer modes, the legacy emitters, animator and collider";
    std::filesystem::remove_all(folder);
}

TEST(ParticleSystemFuzzSeeds, EveryKnownCrasherIsReadSafely)
{
    RecordProperty("ParticleSystem", ReplayCrashers("ParticleSystem", &FuzzParticleSystemOnce));
}
