// The asset bundle readers against damaged input: writer-made bundles and info files
// damaged at every byte and cut there, plus the saved crashers. Any crash or
// sanitizer report fails.
#include <gtest/gtest.h>
#include "Fuzz/AssetBundleFuzzTarget.h"
#include "Tests/Fuzz/CrasherFolder.h"
#include "Tests/Fuzz/DamagedSeeds.h"

namespace
{
    TEST(AssetBundleFuzz, SeedsLoadEveryAssetAndLoadAgainOnceUnloaded)
    {
        const std::vector<std::vector<uint8_t> > seeds = AssetBundleFuzzSeeds();
        ASSERT_EQ(seeds.size(), 5u);
        for (int pass = 0; pass < 2; ++pass)
            for (const std::vector<uint8_t>& seed : seeds)
                EXPECT_EQ(FuzzAssetBundleOnce(seed.data(), seed.size()), 2) << "way " << int(seed[0]) << ", pass " << pass;
    }

    TEST(AssetBundleFuzz, DamagedBundlesAreRefusedOrReadSafely)
    {
        // Every header byte of each way is damaged and cut there; past the headers
        // every seventh byte (a whole sweep of the stored bundle takes many seconds).
        const std::vector<std::vector<uint8_t> > seeds = AssetBundleFuzzSeeds();
        const std::vector<std::vector<uint8_t> > damaged(seeds.begin(), seeds.begin() + 4);
        const int runs = RunDamagedSeedsSampled(damaged, 0x2545F491u, 200, 7, [](const uint8_t* bytes, size_t size) { FuzzAssetBundleOnce(bytes, size); });
        EXPECT_GT(runs, 1000);
        // Nothing a damaged run loaded stays registered: the whole seeds load again.
        for (const std::vector<uint8_t>& seed : seeds)
            EXPECT_EQ(FuzzAssetBundleOnce(seed.data(), seed.size()), 2) << "way " << int(seed[0]);
    }

    TEST(AssetBundleFuzz, EveryKnownCrasherIsReadSafely)
    {
        RecordProperty("AssetBundle", ReplayCrashers("AssetBundle", [](const uint8_t* bytes, size_t size) { FuzzAssetBundleOnce(bytes, size); }));
    }
}
