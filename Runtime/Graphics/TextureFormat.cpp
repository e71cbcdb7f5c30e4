/*
 * Classifies pixel format numbers and computes how many bytes images in those formats take.
 * Single-image sizes start in CalculateImageSize, which picks a formula per format family and
 * falls back on the bytes-per-pixel table. The mip functions shrink the sides first, call it once
 * per level and add up the results. Products and sums that pass the int range are clamped, so
 * INT_MAX coming out of a size function means "too large" and must be refused by the caller. The
 * only shared data is constant tables indexed by format number, so no call order is needed.
 */
#include "Runtime/Graphics/TextureFormat.h"

#include <algorithm>
#include <climits>
#include <cstring>

// Indexed directly by format number, so entries must keep their positions. The extern declaration
// in the included header gives this const array external linkage, which the header's inline
// accessor relies on. The 0 of a crunched format also makes CalculateImageSize return 0 for it.
const int kTextureByteTable[kTexFormatTotalCount] =
{
    0, 1, 2, 3, 4, 4, 16, 2, 3, 2,      // 0-9
    0, 0, 0, 2, 4, 2, 4, 8, 4, 8,       // 10-19
    16, 2, 0, 12, 0, 0, 0, 0, 0, 0,     // 20-29
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,       // 30-39
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,       // 40-49
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,       // 50-59
};

namespace
{
    // Position equals format number, as in the byte table. The runs of "Unsupported" hold places
    // for 21 to 27 and 37 to 40; dropping one would shift every later name.
    const char* const kFormatNames[kTexFormatTotalCount] =
    {
        "Unsupported", "Alpha 8", "ARGB 16 bit", "RGB 24 bit", "RGBA 32 bit", "ARGB 32 bit", "ARGB float", "RGB 16 bit",
        "BGR 24 bit", "Alpha 16 bit", "RGB Compressed DXT1", "RGBA Compressed DXT3", "RGBA Compressed DXT5", "RGBA 16 bit",
        "BGRA 32 bit", "R Half", "RG Half", "RGBA Half", "R FLoat", "RG Float", "RGBA Float",
        "Unsupported", "Unsupported", "Unsupported", "Unsupported", "Unsupported", "Unsupported", "Unsupported",
        "RGB Crunched DXT1", "RGBA Crunched DXT5",
        "RGB Compressed PVRTC 2 bits", "RGBA Compressed PVRTC 2 bits", "RGB Compressed PVRTC 4 bits", "RGBA Compressed PVRTC 4 bits",
        "RGB Compressed ETC 4 bits", "RGB Compressed ATC 4 bits", "RGBA Compressed ATC 8 bits",
        "Unsupported", "Unsupported", "Unsupported", "Unsupported",
        "11-bit R Compressed EAC 4 bit", "11-bit signed R Compressed EAC 4 bit", "11-bit RG Compressed EAC 8 bit",
        "11-bit signed RG Compressed EAC 8 bit", "RGB Compressed ETC2 4 bits", "RGB + 1-bit Alpha Compressed ETC2 4 bits",
        "RGBA Compressed ETC2 8 bits",
        "RGB Compressed ASTC 4x4 block", "RGB Compressed ASTC 5x5 block", "RGB Compressed ASTC 6x6 block",
        "RGB Compressed ASTC 8x8 block", "RGB Compressed ASTC 10x10 block", "RGB Compressed ASTC 12x12 block",
        "RGBA Compressed ASTC 4x4 block", "RGBA Compressed ASTC 5x5 block", "RGBA Compressed ASTC 6x6 block",
        "RGBA Compressed ASTC 8x8 block", "RGBA Compressed ASTC 10x10 block", "RGBA Compressed ASTC 12x12 block",
    };

    // The default branch covers the contiguous EAC and ETC2 numbers 41 to 47. ASTC 4x4 and the
    // crunched formats yield false, so the multiple and minimum-size queries give 1 for them.
    bool IsFourByFourBlockFormat(TextureFormat format)
    {
        switch (format)
        {
            case kTexFormatDXT1: case kTexFormatDXT3: case kTexFormatDXT5:
            case kTexFormatETC_RGB4: case kTexFormatATC_RGB4: case kTexFormatATC_RGBA8:
                return true;
            default:
                return format >= kTexFormatEAC_R && format <= kTexFormatETC2_RGBA8;
        }
    }

    // Index of the highest set bit of a 4-bit value, with -1 marking zero.
    const signed char gHighestBitLut[16] = {-1, 0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3};

    // Narrows the value to its top non-zero nibble, counting the bits shifted out, then looks that
    // nibble up. For 300, one shift by 8 leaves 1, so the result is 8 + 0 = 8. Zero gives -1,
    // which CalculateMipMapCount3D turns into zero levels.
    int HighestBit(uint32_t value)
    {
        int base = 0;
        if (value > 0xFFFF) { value >>= 16; base += 16; }
        if (value > 0xFF) { value >>= 8; base += 8; }
        if (value > 0xF) { value >>= 4; base += 4; }
        const int bit = gHighestBitLut[value];
        return bit < 0 ? -1 : base + bit;
    }

    // ASTC blocks of n x n pixels, 16 bytes each.
    // Sizes past the 32-bit range cannot be stored; they read as the largest one, so
    // the callers' range checks refuse them instead of meeting an overflow.
    int SaturatedSize(int64_t a, int64_t b, int64_t c)
    {
        // Two sides near INT_MAX at 16 bytes per pixel come to about 2^66, more than 64 bits hold,
        // hence the 128-bit product.
        const __int128 size = __int128(a) * b * c;
        return size > INT_MAX ? INT_MAX : (size < INT_MIN ? INT_MIN : int(size));
    }

    int ASTCSize(int width, int height, int n)
    {
        // Rounds up to whole blocks: 13 x 13 pixels in 5 x 5 blocks is 3 * 3 * 16 = 144 bytes.
        // Widening before adding n - 1 keeps a side near INT_MAX from overflowing.
        return SaturatedSize((int64_t(width) + n - 1) / n, (int64_t(height) + n - 1) / n, 16);
    }

    // Adds in 64 bits and clamps, so a running total that has reached INT_MAX stays there as
    // further level sizes are added.
    int SaturatedSum(int64_t a, int64_t b)
    {
        const int64_t sum = a + b;
        return sum > INT_MAX ? INT_MAX : (sum < INT_MIN ? INT_MIN : int(sum));
    }
}

// Gives 0 for block formats, whose table entry is 0, so the result is a usable row pitch only for
// formats with a per-pixel size.
int GetRowBytesFromWidthAndFormat(int width, TextureFormat format)
{
    return width * GetBytesFromTextureFormat(format);
}

bool IsValidTextureFormat(TextureFormat format)
{
    // The gaps 23 to 27 and 37 to 40 are refused, as are 0 and anything from 60 up, including
    // kTexFormatABGR32.
    return (format >= 1 && format <= 22) || (format >= 28 && format <= 36) || (format >= 41 && format <= 59);
}

bool HasAlphaTextureFormat(TextureFormat format)
{
    switch (format)
    {
        case 1: case 2: case 4: case 5: case 6: case 9: case 11: case 12: case 13: case 14: case 17: case 20:
        case 29: case 31: case 33: case 36: case 46: case 47:
            return true;
        default:
            return format >= kTexFormatASTC_RGBA_4x4 && format <= kTexFormatASTC_RGBA_12x12;
    }
}

// The result can need more memory: DXT1 to DXT5 doubles the block from 8 to 16 bytes, and ETC goes
// from 4 to 16 bits a pixel. Formats without a listed partner, such as the RGB ASTC ones, come
// back unchanged, so check the result if alpha is required.
TextureFormat ConvertToAlphaTextureFormat(TextureFormat format)
{
    switch (format)
    {
        case kTexFormatRGB24: case kTexFormatBGR24: return kTexFormatARGB32;
        case kTexFormatRGB565: case kTexFormatETC_RGB4: return kTexFormatARGB4444;
        case kTexFormatDXT1: return kTexFormatDXT5;
        case kTexFormatPVRTC_RGB2: return kTexFormatPVRTC_RGBA2;
        case kTexFormatPVRTC_RGB4: return kTexFormatPVRTC_RGBA4;
        case kTexFormatATC_RGB4: return kTexFormatATC_RGBA8;
        case kTexFormatETC2_RGB: return kTexFormatETC2_RGBA8;
        default: return format;
    }
}

int GetTextureSizeAllowedMultiple(TextureFormat format)
{
    return IsFourByFourBlockFormat(format) ? 4 : 1;
}

// The PVRTC values match the smallest width CalculateImageSize charges for, 16 pixels at 2 bits
// and 8 at 4 bits.
int GetMinimumTextureMipSizeForFormat(TextureFormat format)
{
    if (format == kTexFormatPVRTC_RGB2 || format == kTexFormatPVRTC_RGBA2)
        return 16;
    if (format == kTexFormatPVRTC_RGB4 || format == kTexFormatPVRTC_RGBA4)
        return 8;
    return IsFourByFourBlockFormat(format) ? 4 : 1;
}

const char* GetTextureFormatString(TextureFormat format)
{
    // Guards the table lookup; kTexFormatABGR32 (1000) is a legal image format that would
    // otherwise index far past the end.
    if (format < 0 || format >= kTexFormatTotalCount)
        return "Unsupported";
    return kFormatNames[format];
}

const char* GetCompressionTypeString(TextureFormat format)
{
    if (format >= kTexFormatASTC_RGB_4x4 && format <= kTexFormatASTC_RGBA_12x12)
        return "ASTC";
    switch (format)
    {
        case kTexFormatDXT1: return "DXT1";
        case kTexFormatDXT3: return "DXT3";
        case kTexFormatDXT5: return "DXT5";
        case kTexFormatDXT1Crunched: case kTexFormatDXT5Crunched: return "Crunch";
        case kTexFormatPVRTC_RGB2: case kTexFormatPVRTC_RGBA2: case kTexFormatPVRTC_RGB4: case kTexFormatPVRTC_RGBA4: return "PVRTC";
        case kTexFormatETC_RGB4: return "ETC1";
        case kTexFormatATC_RGB4: case kTexFormatATC_RGBA8: return "ATC";
        case kTexFormatEAC_R: case kTexFormatEAC_R_SIGNED: case kTexFormatEAC_RG: case kTexFormatEAC_RG_SIGNED: return "EAC";
        case kTexFormatETC2_RGB: case kTexFormatETC2_RGBA1: case kTexFormatETC2_RGBA8: return "ETC2";
        // Unknown and out-of-range numbers land here too, so this answer does not prove that a
        // format is valid.
        default: return "Uncompressed";
    }
}

bool IsDepthRTFormat(int renderTextureFormat)
{
    return renderTextureFormat == 1 || renderTextureFormat == 3;
}

// Both values that IsDepthRTFormat accepts are in this set as well, so a true result does not rule
// out a depth format.
bool IsHalfRTFormat(int renderTextureFormat)
{
    switch (renderTextureFormat)
    {
        case 1: case 2: case 3: case 13: case 15: return true;
        default: return false;
    }
}

const char* GetTextureColorSpaceString(TextureColorSpace colorSpace)
{
    switch (colorSpace)
    {
        case kTexColorSpaceLinear: return "Linear";
        case kTexColorSpaceSRGB: return "sRGB";
        case kTexColorSpaceSRGBXenon: return "sRGB (Xenon)";
        default: return "Unsupported";
    }
}

// The two numberings run opposite ways: linear is 1 for the project but 0 for a texture, so the
// values must be converted, not cast.
TextureColorSpace ColorSpaceToTextureColorSpace(int buildTargetPlatform, int colorSpace)
{
    if (colorSpace != 0)
        return kTexColorSpaceLinear;
    return buildTargetPlatform == 11 ? kTexColorSpaceSRGBXenon : kTexColorSpaceSRGB;
}

int TextureColorSpaceToColorSpace(TextureColorSpace colorSpace)
{
    // Both sRGB variants fold to 0, so the platform distinction does not survive a round trip.
    return colorSpace == kTexColorSpaceLinear ? 1 : 0;
}

int CalculateImageSize(int width, int height, TextureFormat format)
{
    const int64_t w = width, h = height;
    // Sides rounded up to 4 x 4 blocks, so a 6 x 6 DXT1 image is 2 * 2 * 8 = 32 bytes. A zero side
    // gives zero blocks here, unlike the formats below that enforce a minimum side.
    const int64_t bw = (w + 3) / 4, bh = (h + 3) / 4;
    switch (format)
    {
        case kTexFormatDXT1: case kTexFormatATC_RGB4:
            return SaturatedSize(bw, bh, 8);
        case kTexFormatDXT3: case kTexFormatDXT5: case kTexFormatATC_RGBA8: case kTexFormatASTC_RGB_4x4: case kTexFormatASTC_RGBA_4x4:
            return SaturatedSize(bw, bh, 16);
        case kTexFormatPVRTC_RGB2: case kTexFormatPVRTC_RGBA2:
            // Small images are charged as 16 x 8 pixels, so even a 1 x 1 level takes 16 * 8 * 2 /
            // 8 = 32 bytes. The 4-bit case reaches the same 32 bytes from 8 x 8.
            return SaturatedSize((std::max<int64_t>(w, 16) * std::max<int64_t>(h, 8) * 2 + 7) / 8, 1, 1);
        case kTexFormatPVRTC_RGB4: case kTexFormatPVRTC_RGBA4:
            return SaturatedSize((std::max<int64_t>(w, 8) * std::max<int64_t>(h, 8) * 4 + 7) / 8, 1, 1);
        // Stored files count 4 or 8 bits a texel of at least 4x4, not whole blocks: a 6x6 level
        // is 18 bytes. Who needs whole blocks pads (CalculateImageSizeInWholeBlocks).
        case kTexFormatETC_RGB4: case kTexFormatEAC_R: case kTexFormatEAC_R_SIGNED: case kTexFormatETC2_RGB: case kTexFormatETC2_RGBA1:
            return SaturatedSize((std::max<int64_t>(w, 4) * std::max<int64_t>(h, 4) * 4 + 7) / 8, 1, 1);
        case kTexFormatEAC_RG: case kTexFormatEAC_RG_SIGNED: case kTexFormatETC2_RGBA8:
            // At 8 bits a texel the byte count equals the texel count, so a 6 x 6 level is 36
            // bytes.
            return SaturatedSize(std::max<int64_t>(w, 4), std::max<int64_t>(h, 4), 1);
        case kTexFormatASTC_RGB_5x5: case kTexFormatASTC_RGBA_5x5: return ASTCSize(width, height, 5);
        case kTexFormatASTC_RGB_6x6: case kTexFormatASTC_RGBA_6x6: return ASTCSize(width, height, 6);
        case kTexFormatASTC_RGB_8x8: case kTexFormatASTC_RGBA_8x8: return ASTCSize(width, height, 8);
        case kTexFormatASTC_RGB_10x10: case kTexFormatASTC_RGBA_10x10: return ASTCSize(width, height, 10);
        case kTexFormatASTC_RGB_12x12: case kTexFormatASTC_RGBA_12x12: return ASTCSize(width, height, 12);
        case kTexFormatRG16:
            return SaturatedSize(w, h, 2);
        default:
            // The range check must come before the byte table is indexed, since that accessor does
            // no checking.
            if (format < 0 || format >= kTexFormatTotalCount)
                return 0;
            return SaturatedSize(h, w, GetBytesFromTextureFormat(format));
    }
}

int CalculateImageSizeInWholeBlocks(int width, int height, TextureFormat format)
{
    // At least one block per side, even for a zero side. A 6 x 6 ETC level gives 2 * 2 * 8 = 32
    // bytes against the 18 stored.
    const int64_t bw = std::max<int64_t>((int64_t(width) + 3) / 4, 1), bh = std::max<int64_t>((int64_t(height) + 3) / 4, 1);
    switch (format)
    {
        case kTexFormatETC_RGB4: case kTexFormatEAC_R: case kTexFormatEAC_R_SIGNED: case kTexFormatETC2_RGB: case kTexFormatETC2_RGBA1:
            return SaturatedSize(bw, bh, 8);
        case kTexFormatEAC_RG: case kTexFormatEAC_RG_SIGNED: case kTexFormatETC2_RGBA8:
            return SaturatedSize(bw, bh, 16);
        default:
            // The remaining formats have no separate padded size; DXT, ATC and ASTC are already
            // counted in whole blocks.
            return CalculateImageSize(width, height, format);
    }
}

void CopyImagePaddedToWholeBlocks(const void* data, size_t storedSize, uint8_t* out, size_t wholeSize)
{
    // Taking the smaller size keeps the write inside `out` and the subtraction below from
    // wrapping; surplus stored bytes are dropped. For 18 stored bytes and a whole size of 32, 14
    // zeros follow. The buffers must not overlap, as memcpy requires.
    const size_t copied = std::min(storedSize, wholeSize);
    std::memcpy(out, data, copied);
    std::memset(out + copied, 0, wholeSize - copied);
}

int CalculateImageSizeForTypicalGPU(int width, int height, TextureFormat format)
{
    // 24-bit pixels are counted at 4 bytes, so a 4 x 4 RGB24 image gives 64 bytes instead of 48.
    if (format == kTexFormatRGB24 || format == kTexFormatBGR24)
        format = kTexFormatARGB32;
    return CalculateImageSize(width, height, format);
}

// The largest side decides: 256 x 64 x 1 has highest bit 8, so 9 levels from 256 down to 1. Three
// zero sides give 0.
int CalculateMipMapCount3D(int width, int height, int depth)
{
    const int highest = std::max(HighestBit(uint32_t(width)), std::max(HighestBit(uint32_t(height)), HighestBit(uint32_t(depth))));
    return highest + 1;
}

int CalculateMipLevelSide(int side, int level)
{
    // Shifting an int by 32 or more is undefined in C++, so deep levels are answered before the
    // shift. Negative levels count as level 0.
    if (level >= 31)
        return 1;
    return std::max(1, side >> std::max(level, 0));
}

int CalculateImageMipLevelSize(int width, int height, TextureFormat format, int level)
{
    // Format minimums apply anew at each level, so a 1 x 1 DXT1 level still costs a full 8-byte
    // block.
    return CalculateImageSize(CalculateMipLevelSide(width, level), CalculateMipLevelSide(height, level), format);
}

// Sums the levels stored before the requested one: for 8 x 8 DXT1, level 2 starts at 32 + 8 = 40.
// The level is not limited to the chain length; beyond it, further 1 x 1 levels are added.
int CalculateMipMapOffset(int width, int height, TextureFormat format, int level)
{
    if (width == 0 || height == 0 || level <= 0)
        return 0;
    int offset = 0;
    for (int i = 0; i < level; ++i)
        offset = SaturatedSum(offset, CalculateImageMipLevelSize(width, height, format, i));
    return offset;
}

int CalculateImageMipMapSize(int width, int height, TextureFormat format)
{
    // Needed because CalculateMipLevelSide raises a zero side to 1, which would give an empty
    // image a non-zero size.
    if (width == 0 || height == 0)
        return 0;
    // Covers the full chain down to 1 x 1, with depth 1 so that only width and height count. An 8
    // x 8 DXT1 image has 4 levels, 32 + 8 + 8 + 8 = 56 bytes.
    const int levels = CalculateMipMapCount3D(width, height, 1);
    int size = 0;
    for (int i = 0; i < levels; ++i)
        size = SaturatedSum(size, CalculateImageMipLevelSize(width, height, format, i));
    return size;
}
