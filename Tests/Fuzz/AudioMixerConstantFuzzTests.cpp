// The mixer constant readers against damaged input: each seed damaged byte by byte
// and cut, and counts and indices rewritten to small and negative numbers, each run
// read, checked and (when the check passes) walked whole. Any crash or sanitizer
// report fails.
#include <gtest/gtest.h>
#include <random>
#include "Fuzz/AudioMixerConstantFuzzTarget.h"
#include "Tests/Fuzz/DamagedSeeds.h"
#include "Tests/Fuzz/CrasherFolder.h"

TEST(AudioMixerConstantFuzz, DamagedConstantsAreRefusedOrReadSafely)
{
    const std::vector<std::vector<uint8_t> > seeds = AudioMixerConstantFuzzSeeds();
    ASSERT_EQ(seeds.size(), 3u);
    for (const std::vector<uint8_t>& seed : seeds)
        FuzzAudioMixerConstantOnce(seed.data(), seed.size());
    EXPECT_GT(RunDamagedSeeds(seeds, 0x2545F491u, FuzzAudioMixerConstantOnce), 1000);

    AllowLogged readersErrors(LogType_Error, "");
    std::mt19937 random(4242);
    for (int i = 0; i < 3000; ++i)
    {
        std::vector<uint8_t> bytes = seeds[size_t(i) % seeds.size()];
        const bool big = bytes[0] == 1;
        const int edits = 1 + int(random() % 3);
        for (int e = 0; e < edits; ++e)
        {
            // Words sit at multiples of 4 after the reader byte.
            const size_t word = 1 + 4 * (random() % ((bytes.size() - 1) / 4));
            const uint32_t value = random() % 2 ? uint32_t(random() % 20) : uint32_t(-int(random() % 4));
            for (int k = 0; k < 4; ++k)
                bytes[word + size_t(k)] = uint8_t(value >> (big ? 8 * (3 - k) : 8 * k));
        }
        FuzzAudioMixerConstantOnce(bytes.data(), bytes.size());
    }
}

TEST(AudioMixerConstantFuzz, EveryKnownCrasherIsReadSafely)
{
    RecordProperty("AudioMixerConstant", ReplayCrashers("AudioMixerConstant", &FuzzAudioMixerConstantOnce));
}
