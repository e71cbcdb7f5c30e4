/*
 * Pins size arithmetic, mip chain maths, property lookups and color space conversions of texture
 * formats to literal expected values. Most tests walk a local array of cases and stream the inputs
 * into the failure message, so a bad row is named and the remaining rows still run. The tests
 * share no state. Unknown format numbers, zero sides and out-of-range levels sit beside ordinary
 * input, so the fallback results are held fixed too.
 */
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Graphics/TextureFormat.h"

namespace
{
    TEST(TextureFormat, ImageSizesFollowEachFormatsRule)
    {
        struct Case { int w, h; TextureFormat f; int size; };
        // Block formats round up to whole blocks: 5x5 DXT1 takes 2x2 blocks of 8 bytes, 32 in all.
        // PVRTC needs 32 bytes even for one texel. RGB24 rows are not padded, so 2x2 is 12 bytes.
        // Crunched formats and unknown numbers give 0.
        const Case kCases[] = {
            {1, 1, kTexFormatDXT1, 8}, {1, 1, kTexFormatDXT5, 16}, {5, 5, kTexFormatDXT1, 32},
            {1, 1, kTexFormatPVRTC_RGB2, 32}, {1, 1, kTexFormatPVRTC_RGB4, 32}, {1, 1, kTexFormatETC_RGB4, 8},
            {1, 1, kTexFormatETC2_RGBA8, 16}, {13, 13, kTexFormatASTC_RGBA_12x12, 64}, {6, 6, kTexFormatETC_RGB4, 18},
            {2, 2, kTexFormatRGB24, 12}, {3, 2, kTexFormatRGBAFloat, 96}, {4, 4, kTexFormatRG16, 32},
            {7, 7, kTexFormatASTC_RGB_5x5, 64}, {8, 8, kTexFormatASTC_RGB_4x4, 64}, {4, 4, kTexFormatDXT1Crunched, 0},
            {4, 4, kTexFormatDXT5Crunched, 0}, {4, 4, 0, 0}, {4, 4, 60, 0}, {4, 4, kTexFormatABGR32, 0},
            // ETC and EAC as stored: 4 or 8 bits a texel of at least 4x4, rounded up to a byte.
            {6, 6, kTexFormatETC2_RGB, 18}, {6, 6, kTexFormatEAC_RG, 36}, {5, 9, kTexFormatEAC_R_SIGNED, 23},
            {2, 10, kTexFormatETC2_RGBA1, 20}, {8, 8, kTexFormatETC2_RGBA8, 64}, {0, 0, kTexFormatEAC_R, 8},
        };
        // For ETC and EAC, 5x9 at 4 bits is 180 bits, or 22.5 bytes, so 23; 2x10 counts as 4x10,
        // giving 20.
        for (const Case& c : kCases)
            EXPECT_EQ(CalculateImageSize(c.w, c.h, c.f), c.size) << c.w << "x" << c.h << " format " << c.f;
        // What uploads and decoders read: whole 4x4 blocks of 8 or 16 bytes; other formats as stored.
        const Case kWhole[] = {
            {6, 6, kTexFormatETC_RGB4, 32}, {6, 6, kTexFormatETC2_RGB, 32}, {6, 6, kTexFormatEAC_RG, 64}, {5, 9, kTexFormatEAC_R_SIGNED, 48},
            {2, 10, kTexFormatETC2_RGBA1, 24}, {8, 8, kTexFormatETC2_RGBA8, 64}, {0, 0, kTexFormatEAC_R, 8}, {5, 5, kTexFormatDXT1, 32},
            {2, 2, kTexFormatRGB24, 12},
        };
        // For ETC and EAC both sides now round up to multiples of 4: 5x9 becomes 2x3 blocks of 8
        // bytes, 48 instead of the 23 stored. A 0x0 image still takes one block.
        for (const Case& c : kWhole)
            EXPECT_EQ(CalculateImageSizeInWholeBlocks(c.w, c.h, c.f), c.size) << c.w << "x" << c.h << " format " << c.f;
        const uint8_t stored[3] = {1, 2, 3};
        // Filled with 9 so the tail proves it was written: the three bytes past the source must
        // come out as 0.
        uint8_t padded[6] = {9, 9, 9, 9, 9, 9};
        CopyImagePaddedToWholeBlocks(stored, 3, padded, 6);
        EXPECT_EQ(std::string(padded, padded + 6), std::string("\x01\x02\x03\0\0\0", 6));
        // This size counts 24-bit texels as 4 bytes, so 2x2 is 16 rather than 12; 16-bit texels
        // stay at 2.
        EXPECT_EQ(CalculateImageSizeForTypicalGPU(2, 2, kTexFormatRGB24), 16);
        EXPECT_EQ(CalculateImageSizeForTypicalGPU(2, 2, kTexFormatBGR24), 16);
        EXPECT_EQ(CalculateImageSizeForTypicalGPU(2, 2, kTexFormatRGB565), 8);
    }

    TEST(TextureFormat, MipChainsCountLevelsAndOffsets)
    {
        struct Count { int w, h, d, levels; };
        // The longest side sets the count, depth included: 300 halves through 150, 75, 37, 18, 9,
        // 4 and 2 to 1, nine levels. All-zero sides give none.
        const Count kCounts[] = { {1, 1, 1, 1}, {256, 128, 1, 9}, {0, 0, 0, 0}, {1, 1, 300, 9}, {70000, 1, 1, 17}, {3, 5, 1, 3} };
        for (const Count& c : kCounts)
            EXPECT_EQ(CalculateMipMapCount3D(c.w, c.h, c.d), c.levels) << c.w << "x" << c.h << "x" << c.d;

        // Levels of 4, 2 and 1 texels a side each fill one 8-byte block, so the chain is 3 times
        // 8.
        EXPECT_EQ(CalculateImageMipMapSize(4, 4, kTexFormatDXT1), 24);
        EXPECT_EQ(CalculateImageMipMapSize(0, 4, kTexFormatRGBA32), 0);
        EXPECT_EQ(CalculateImageMipMapSize(8, 8, kTexFormatRGBA32), 256 + 64 + 16 + 4);
        // An offset is the sum of the levels before it, here 256 + 64.
        EXPECT_EQ(CalculateMipMapOffset(8, 8, kTexFormatRGBA32, 2), 320);
        EXPECT_EQ(CalculateMipMapOffset(8, 8, kTexFormatRGBA32, 0), 0);
        EXPECT_EQ(CalculateMipMapOffset(8, 0, kTexFormatRGBA32, 2), 0);
        // Small levels of clamped formats keep the clamped size.
        EXPECT_EQ(CalculateImageMipLevelSize(16, 16, kTexFormatPVRTC_RGB4, 4), 32);
        // 8x2 at level 2 is 2x1 texels of 4 bytes, because the height stops at 1. Level 40
        // likewise stays at a single texel.
        EXPECT_EQ(CalculateImageMipLevelSize(8, 2, kTexFormatRGBA32, 2), 8);
        EXPECT_EQ(CalculateImageMipLevelSize(8, 8, kTexFormatRGBA32, 40), 4);
    }

    TEST(TextureFormat, MipLevelSidesHalveDownToOneAtAnyLevel)
    {
        // Halving rounds down, so 5 gives 2 at level 1, and the result is held at 1 or more: 5 at
        // level 3 and a side of 0 both give 1.
        struct Case { int side, level, expected; };
        // Past the 31st level a shift would be undefined; a negative level reads as level 0.
        const Case kCases[] = { {256, 0, 256}, {256, 3, 32}, {5, 1, 2}, {5, 3, 1}, {0, 0, 1}, {0x40000000, 30, 1},
                                {0x7FFFFFFF, 31, 1}, {0x7FFFFFFF, 32, 1}, {1024, 200, 1}, {64, -2, 64} };
        for (const Case& c : kCases)
            EXPECT_EQ(CalculateMipLevelSide(c.side, c.level), c.expected) << c.side << " at level " << c.level;
    }

    TEST(TextureFormat, PropertiesOfTheTable)
    {
        struct Case { TextureFormat f; int bytes; bool valid, alpha; int multiple, minMip; TextureFormat alphaVariant; const char* name; const char* compression; };
        // The columns are independent: kTexFormatRG16 is valid though its name reads Unsupported,
        // and kTexFormatRGBFloat has 12 bytes though it is not valid. alphaVariant is the format
        // itself where no conversion applies, as for kTexFormatRFloat.
        const Case kCases[] = {
            {kTexFormatAlpha8, 1, true, true, 1, 1, kTexFormatAlpha8, "Alpha 8", "Uncompressed"},
            {kTexFormatRGB24, 3, true, false, 1, 1, kTexFormatARGB32, "RGB 24 bit", "Uncompressed"},
            {kTexFormatRGB565, 2, true, false, 1, 1, kTexFormatARGB4444, "RGB 16 bit", "Uncompressed"},
            {kTexFormatDXT1, 0, true, false, 4, 4, kTexFormatDXT5, "RGB Compressed DXT1", "DXT1"},
            {kTexFormatRFloat, 4, true, false, 1, 1, kTexFormatRFloat, "R FLoat", "Uncompressed"},
            {kTexFormatRG16, 2, true, false, 1, 1, kTexFormatRG16, "Unsupported", "Uncompressed"},
            {kTexFormatReserved22, 0, true, false, 1, 1, kTexFormatReserved22, "Unsupported", "Uncompressed"},
            {kTexFormatRGBFloat, 12, false, false, 1, 1, kTexFormatRGBFloat, "Unsupported", "Uncompressed"},
            {25, 0, false, false, 1, 1, 25, "Unsupported", "Uncompressed"},
            {kTexFormatDXT1Crunched, 0, true, false, 1, 1, kTexFormatDXT1Crunched, "RGB Crunched DXT1", "Crunch"},
            {kTexFormatPVRTC_RGB2, 0, true, false, 1, 16, kTexFormatPVRTC_RGBA2, "RGB Compressed PVRTC 2 bits", "PVRTC"},
            {kTexFormatPVRTC_RGBA4, 0, true, true, 1, 8, kTexFormatPVRTC_RGBA4, "RGBA Compressed PVRTC 4 bits", "PVRTC"},
            {kTexFormatETC_RGB4, 0, true, false, 4, 4, kTexFormatARGB4444, "RGB Compressed ETC 4 bits", "ETC1"},
            {38, 0, false, false, 1, 1, 38, "Unsupported", "Uncompressed"},
            {kTexFormatEAC_RG_SIGNED, 0, true, false, 4, 4, kTexFormatEAC_RG_SIGNED, "11-bit signed RG Compressed EAC 8 bit", "EAC"},
            {kTexFormatETC2_RGB, 0, true, false, 4, 4, kTexFormatETC2_RGBA8, "RGB Compressed ETC2 4 bits", "ETC2"},
            {kTexFormatETC2_RGBA1, 0, true, true, 4, 4, kTexFormatETC2_RGBA1, "RGB + 1-bit Alpha Compressed ETC2 4 bits", "ETC2"},
            {kTexFormatASTC_RGB_5x5, 0, true, false, 1, 1, kTexFormatASTC_RGB_5x5, "RGB Compressed ASTC 5x5 block", "ASTC"},
            {kTexFormatASTC_RGBA_10x10, 0, true, true, 1, 1, kTexFormatASTC_RGBA_10x10, "RGBA Compressed ASTC 10x10 block", "ASTC"},
            {0, 0, false, false, 1, 1, 0, "Unsupported", "Uncompressed"},
            {60, 0, false, false, 1, 1, 60, "Unsupported", "Uncompressed"},
        };
        for (const Case& c : kCases)
        {
            // Only the byte lookup is limited to numbers from 0 up to kTexFormatTotalCount; the
            // queries below run for every row.
            if (c.f >= 0 && c.f < kTexFormatTotalCount)
            {
                EXPECT_EQ(GetBytesFromTextureFormat(c.f), c.bytes) << c.f;
            }
            EXPECT_EQ(IsValidTextureFormat(c.f), c.valid) << c.f;
            EXPECT_EQ(HasAlphaTextureFormat(c.f), c.alpha) << c.f;
            EXPECT_EQ(GetTextureSizeAllowedMultiple(c.f), c.multiple) << c.f;
            EXPECT_EQ(GetMinimumTextureMipSizeForFormat(c.f), c.minMip) << c.f;
            EXPECT_EQ(ConvertToAlphaTextureFormat(c.f), c.alphaVariant) << c.f;
            EXPECT_STREQ(GetTextureFormatString(c.f), c.name) << c.f;
            EXPECT_STREQ(GetCompressionTypeString(c.f), c.compression) << c.f;
        }
        EXPECT_STREQ(GetTextureFormatString(kTexFormatABGR32), "Unsupported");
        EXPECT_FALSE(IsValidTextureFormat(kTexFormatABGR32));
    }

    TEST(TextureFormat, ClassesOfFormatsAgreeWithTheirRanges)
    {
        int valid = 0, alpha = 0, half = 0, floats = 0;
        // The range starts at -1 so that a number below the formats is asked about too; each true
        // result adds 1 to its total.
        for (TextureFormat f = -1; f <= 61; ++f)
        {
            valid += IsValidTextureFormat(f);
            alpha += HasAlphaTextureFormat(f);
            half += IsHalfTextureFormat(f);
            floats += IsFloatTextureFormat(f);
            EXPECT_EQ(IsAlphaOnlyTextureFormat(f), f == kTexFormatAlpha8);
            EXPECT_EQ(GetMaxBytesPerPixel(f), 16);
        }
        // Adding a format to one of these classes, or removing one, changes its total, so the two
        // must be updated together. The sums also cover formats that the property table leaves
        // out.
        EXPECT_EQ(valid, 22 + 9 + 19);
        EXPECT_EQ(alpha, 18 + 6);
        EXPECT_EQ(half, 3);
        EXPECT_EQ(floats, 4);
        // 10 texels of 3 bytes, with no row padding. The block-compressed DXT5 gives a row size of
        // 0.
        EXPECT_EQ(GetRowBytesFromWidthAndFormat(10, kTexFormatRGB24), 30);
        EXPECT_EQ(GetRowBytesFromWidthAndFormat(10, kTexFormatDXT5), 0);
    }

    TEST(TextureFormat, ColorSpacesAndRenderTextureFormats)
    {
        EXPECT_STREQ(GetTextureColorSpaceString(kTexColorSpaceLinear), "Linear");
        EXPECT_STREQ(GetTextureColorSpaceString(kTexColorSpaceSRGB), "sRGB");
        EXPECT_STREQ(GetTextureColorSpaceString(kTexColorSpaceSRGBXenon), "sRGB (Xenon)");
        EXPECT_STREQ(GetTextureColorSpaceString(TextureColorSpace(3)), "Unsupported");
        struct Case { int platform, colorSpace; TextureColorSpace expected; };
        // Platform 11 changes the result for color space 0 only; with color space 1 it is linear
        // too. A color space of -1 also reads as linear.
        const Case kCases[] = { {11, 0, kTexColorSpaceSRGBXenon}, {2, 0, kTexColorSpaceSRGB}, {11, 1, kTexColorSpaceLinear}, {2, -1, kTexColorSpaceLinear} };
        for (const Case& c : kCases)
            EXPECT_EQ(ColorSpaceToTextureColorSpace(c.platform, c.colorSpace), c.expected) << c.platform << " " << c.colorSpace;
        EXPECT_EQ(TextureColorSpaceToColorSpace(kTexColorSpaceLinear), 1);
        EXPECT_EQ(TextureColorSpaceToColorSpace(kTexColorSpaceSRGBXenon), 0);

        // Accepted numbers are collected as text, so a failure shows the whole set at once. 1 and
        // 3 land in both lists: the classes overlap.
        std::string depth, half;
        for (int f = 0; f < 20; ++f)
        {
            if (IsDepthRTFormat(f)) depth += std::to_string(f) + " ";
            if (IsHalfRTFormat(f)) half += std::to_string(f) + " ";
        }
        EXPECT_EQ(depth, "1 3 ");
        EXPECT_EQ(half, "1 2 3 13 15 ");
    }
}
