/*
 * Checks the routines reached through GetGfxImageConversion against the image code they stand for.
 * Small images in three formats are decoded from RGBM by hand through a temporary RGBA32 image,
 * and the bytes are compared with those of decodeRGBMCopy. The same table is then asked to
 * describe an image's pixels and to decode a compressed block.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/GfxImageConversion.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageOperations.h"

namespace
{
    // The device's image routines are set by the texture level and give what the direct
    // calls give: the RGBM-decoded copy of an uncompressed level for a 32-bit format, one
    // decoded through RGBA32 and a block format the decoder refuses.
    TEST(GfxImageConversion, TextureLevelSetsRoutinesThatMatchTheDirectCalls)
    {
        const GfxImageConversion& conversion = GetGfxImageConversion();
        // Asserts rather than expectations, because the pointers are called below: a null one ends
        // the test here instead of crashing the run.
        ASSERT_TRUE(conversion.decompressToRGBA32 != nullptr);
        ASSERT_TRUE(conversion.decodeRGBM != nullptr);
        ASSERT_TRUE(conversion.decodeRGBMCopy != nullptr);
        ASSERT_TRUE(conversion.pixelsOf != nullptr);

        const TextureFormat formats[] = { kTexFormatRGBA32, kTexFormatARGB32, kTexFormatRGB24 };
        for (TextureFormat format : formats)
        {
            const int width = 3, height = 2;
            const int rowBytes = GetRowBytesFromWidthAndFormat(width, format);
            std::vector<uint8_t> source(size_t(rowBytes) * height);
            // The bytes wrap at 256, so i = 7 gives 270, stored as 14. As 37 is odd, no value
            // repeats within 256 bytes, so swapped or shifted bytes show up.
            for (size_t i = 0; i < source.size(); ++i)
                source[i] = uint8_t(i * 37 + 11);

            std::vector<uint8_t> expected(source.size());
            ImageReference sourceImage(width, height, rowBytes, format, source.data());
            ImageReference expectedImage(width, height, rowBytes, format, expected.data());
            Image temp(width, height, kTexFormatRGBA32);
            temp.BlitImage(sourceImage);
            DecodeRGBM(width, height, temp.GetImageData(), temp.GetRowBytes(), kTexFormatRGBA32, kRGBMRange);
            // Converts the decoded pixels back to the tested format, so both buffers share one
            // layout.
            expectedImage.BlitImage(temp);

            std::vector<uint8_t> actual(source.size(), 0);
            conversion.decodeRGBMCopy(width, height, format, source.data(), actual.data());
            EXPECT_EQ(expected, actual) << "format " << int(format);

            const GfxImagePixels pixels = conversion.pixelsOf(sourceImage);
            EXPECT_EQ(format, pixels.format);
            EXPECT_EQ(rowBytes, pixels.rowBytes);
            EXPECT_EQ(sourceImage.GetRowPtr(1), pixels.GetRowPtr(1));
        }

        uint32_t dest[16] = {};
        const uint8_t block[8] = {};
        // One 8-byte DXT1 block covers 4 by 4 pixels, matching the 16 entries of dest. An
        // uncompressed format is answered with false.
        EXPECT_FALSE(conversion.decompressToRGBA32(kTexFormatRGBA32, 4, 4, block, sizeof(block), 4, 4, dest));
        EXPECT_TRUE(conversion.decompressToRGBA32(kTexFormatDXT1, 4, 4, block, sizeof(block), 4, 4, dest));
    }
}
