// PNG and JPG loading over the engine's own encodings, each damaged at every byte and
// cut short: bad data loads the placeholder, nothing is read or written out of bounds
// (the sanitizer build turns a stray access into a failure) and the libraries' error
// jumps leave nothing behind.
#include <gtest/gtest.h>
#include "Fuzz/LoadImageFuzzTarget.h"
#include "Tests/Fuzz/DamagedSeeds.h"
#include "Tests/Fuzz/CrasherFolder.h"

TEST(LoadImageFuzz, EveryByteOfEverySeedDamagedLoadsSafely)
{
    const std::vector<std::vector<uint8_t> > seeds = MakeLoadImageSeeds();
    ASSERT_EQ(seeds.size(), 8u);
    for (const std::vector<uint8_t>& seed : seeds)
        EXPECT_TRUE(FuzzLoadImageOnce(seed.data(), seed.size())) << "seed " << int(seed[0]) << " of " << seed.size() << " bytes";
    RecordProperty("runs", RunDamagedSeeds(seeds, 0x9E3779B9u, &FuzzLoadImageOnce));
}


// A JPEG cut short decodes as a whole image of nothing: one that declares more blocks
// than its bytes can code is refused before a texture of that size is made.
TEST(LoadImageFuzz, JpegDeclaringMoreThanItsDataCanHoldIsRefused)
{
    const std::vector<uint8_t> jpeg = MakeLoadImageSeeds()[2];
    ASSERT_EQ(jpeg[1], 0xFF);
    size_t frame = 0;
    for (size_t i = 1; i + 8 < jpeg.size() && frame == 0; ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0)
            frame = i;
    ASSERT_NE(frame, 0u);
    const struct { unsigned width, height; } kSizes[] = { { 2057, 4102 }, { 16000, 300 }, { 300, 16000 } };
    for (const auto& size : kSizes)
    {
        std::vector<uint8_t> declared = jpeg;
        declared[frame + 5] = uint8_t(size.height >> 8);
        declared[frame + 6] = uint8_t(size.height);
        declared[frame + 7] = uint8_t(size.width >> 8);
        declared[frame + 8] = uint8_t(size.width);
        EXPECT_FALSE(FuzzLoadImageOnce(declared.data(), declared.size())) << size.width << "x" << size.height;
        // Without its end marker it passes for a file cut short, which may decode few bytes
        // only for a modest image.
        EXPECT_FALSE(FuzzLoadImageOnce(declared.data(), declared.size() - 2)) << size.width << "x" << size.height << " cut";
    }
}

TEST(LoadImageFuzz, EveryKnownCrasherIsReadSafely)
{
    RecordProperty("LoadImage", ReplayCrashers("LoadImage", [](const uint8_t* bytes, size_t size) { FuzzLoadImageOnce(bytes, size); }));
}
