#pragma once

// The one pixel-format numbering of the engine: stored in texture assets, carried by
// images, handed to the device and seen by scripts. Every function here is pure.

#include <cstddef>
#include <cstdint>

typedef int32_t TextureFormat;

enum
{
    kTexFormatAlpha8 = 1,
    kTexFormatARGB4444 = 2,
    kTexFormatRGB24 = 3,
    kTexFormatRGBA32 = 4,
    kTexFormatARGB32 = 5,
    kTexFormatARGBFloat = 6,
    kTexFormatRGB565 = 7,
    kTexFormatBGR24 = 8,
    kTexFormatAlpha16 = 9,
    kTexFormatDXT1 = 10,
    kTexFormatDXT3 = 11,
    kTexFormatDXT5 = 12,
    kTexFormatRGBA4444 = 13,
    kTexFormatBGRA32 = 14,
    kTexFormatRHalf = 15,
    kTexFormatRGHalf = 16,
    kTexFormatRGBAHalf = 17,
    kTexFormatRFloat = 18,
    kTexFormatRGFloat = 19,
    kTexFormatRGBAFloat = 20,
    kTexFormatRG16 = 21,
    kTexFormatReserved22 = 22,
    kTexFormatRGBFloat = 23,
    kTexFormatDXT1Crunched = 28,
    kTexFormatDXT5Crunched = 29,
    kTexFormatPVRTC_RGB2 = 30,
    kTexFormatPVRTC_RGBA2 = 31,
    kTexFormatPVRTC_RGB4 = 32,
    kTexFormatPVRTC_RGBA4 = 33,
    kTexFormatETC_RGB4 = 34,
    kTexFormatATC_RGB4 = 35,
    kTexFormatATC_RGBA8 = 36,
    kTexFormatEAC_R = 41,
    kTexFormatEAC_R_SIGNED = 42,
    kTexFormatEAC_RG = 43,
    kTexFormatEAC_RG_SIGNED = 44,
    kTexFormatETC2_RGB = 45,
    kTexFormatETC2_RGBA1 = 46,
    kTexFormatETC2_RGBA8 = 47,
    kTexFormatASTC_RGB_4x4 = 48,
    kTexFormatASTC_RGB_5x5 = 49,
    kTexFormatASTC_RGB_6x6 = 50,
    kTexFormatASTC_RGB_8x8 = 51,
    kTexFormatASTC_RGB_10x10 = 52,
    kTexFormatASTC_RGB_12x12 = 53,
    kTexFormatASTC_RGBA_4x4 = 54,
    kTexFormatASTC_RGBA_5x5 = 55,
    kTexFormatASTC_RGBA_6x6 = 56,
    kTexFormatASTC_RGBA_8x8 = 57,
    kTexFormatASTC_RGBA_10x10 = 58,
    kTexFormatASTC_RGBA_12x12 = 59,
    kTexFormatTotalCount = 60,

    // Not a texture format: only images may hold it.
    kTexFormatABGR32 = 1000,
};

enum TextureColorSpace : int
{
    kTexColorSpaceLinear = 0,
    kTexColorSpaceSRGB = 1,
    kTexColorSpaceSRGBXenon = 2,
};

// How shaders decode a texture's values.
enum TextureUsageMode : int
{
    kTexUsageNone = 0,
    kTexUsageLightmapDoubleLDR = 1,
    kTexUsageLightmapRGBM = 2,
    kTexUsageNormalmapDXT5nm = 3,
    kTexUsageNormalmapPlain = 4,
    kTexUsageRGBMEncoded = 5,
    kTexUsageAlwaysPadded = 6,
    kTexUsageDoubleLDR = 7,
};

// Bytes per pixel by format value, 0 for block formats and unused values.
extern const int kTextureByteTable[kTexFormatTotalCount];


// Callers pass 0..59.
inline int GetBytesFromTextureFormat(TextureFormat format) { return kTextureByteTable[format]; }
int GetRowBytesFromWidthAndFormat(int width, TextureFormat format);
inline int GetMaxBytesPerPixel(TextureFormat) { return 16; }

bool IsValidTextureFormat(TextureFormat format);
inline bool IsAlphaOnlyTextureFormat(TextureFormat format) { return format == kTexFormatAlpha8; }
bool HasAlphaTextureFormat(TextureFormat format);
TextureFormat ConvertToAlphaTextureFormat(TextureFormat format);
inline bool IsHalfTextureFormat(TextureFormat format) { return format >= kTexFormatRHalf && format <= kTexFormatRGBAHalf; }
inline bool IsFloatTextureFormat(TextureFormat format) { return format == kTexFormatARGBFloat || (format >= kTexFormatRFloat && format <= kTexFormatRGBAFloat); }
int GetTextureSizeAllowedMultiple(TextureFormat format);
int GetMinimumTextureMipSizeForFormat(TextureFormat format);
const char* GetTextureFormatString(TextureFormat format);
const char* GetCompressionTypeString(TextureFormat format);

// Render-texture formats (RenderTextureFormat values).
bool IsDepthRTFormat(int renderTextureFormat);
bool IsHalfRTFormat(int renderTextureFormat);

const char* GetTextureColorSpaceString(TextureColorSpace colorSpace);
// Colour spaces of the project are 0 gamma and 1 linear; build target platforms are
// passed by number.
TextureColorSpace ColorSpaceToTextureColorSpace(int buildTargetPlatform, int colorSpace);
int TextureColorSpaceToColorSpace(TextureColorSpace colorSpace);

// Sizes, in signed 32-bit arithmetic as stored files expect.
int CalculateImageSize(int width, int height, TextureFormat format);
int CalculateImageSizeForTypicalGPU(int width, int height, TextureFormat format);
// What a GPU upload or a block decoder reads of one image: whole 4x4 blocks, where the stored
// size of the ETC and EAC formats may end inside the last one.
int CalculateImageSizeInWholeBlocks(int width, int height, TextureFormat format);
// One side of a level a software block decoder writes: whole 4x4 blocks, so a 6 x 6 level
// needs 8 x 8 pixels (not merely at least 4).
inline int CalculateDecodedBlockSide(int side) { return ((side > 0 ? side : 1) + 3) & ~3; }
// Copies the `storedSize` bytes of an image into `out` (of `wholeSize` bytes) and zero-fills the
// rest of its last blocks, never reading past the stored bytes.
void CopyImagePaddedToWholeBlocks(const void* data, size_t storedSize, uint8_t* out, size_t wholeSize);
int CalculateMipMapCount3D(int width, int height, int depth);
// One side of a mip level: halved per level, never below 1 (also past the 31st level).
int CalculateMipLevelSide(int side, int level);
int CalculateImageMipLevelSize(int width, int height, TextureFormat format, int level);
int CalculateMipMapOffset(int width, int height, TextureFormat format, int level);
int CalculateImageMipMapSize(int width, int height, TextureFormat format);
