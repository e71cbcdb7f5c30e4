/*
 * Keeps the images and mip levels of a texture in one byte buffer and copies or resamples them
 * into other buffers. An image starts at its index times the image size, and its levels follow at
 * the offsets CalculateMipMapOffset gives. An extraction picks its source level from the
 * destination's size through SourceLevelFor, then either decodes and blits pixels (ExtractImage)
 * or moves 4x4 blocks as they are (ExtractCompressedImage). ExtractMipLevel checks the indices and
 * chooses between the two; the other extractors take the image index as given.
 */
#include "Runtime/Graphics/SharedTextureData.h"

#include <algorithm>
#include <cstring>
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageOperations.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

bool IsBlockTextureFormat(TextureFormat format)
{
    // The test rests on the numeric order of the enum: a format inserted between the two bounds of
    // a range counts as a block format here.
    return (format >= kTexFormatDXT1 && format <= kTexFormatDXT5) ||
           (format >= kTexFormatDXT1Crunched && format <= kTexFormatATC_RGBA8) ||
           (format >= kTexFormatEAC_R && format <= kTexFormatASTC_RGBA_12x12);
}

int GetBytesForOnePixel(TextureFormat format)
{
    // The range check ensures that GetBytesFromTextureFormat is asked only about formats inside
    // the enum that store single pixels.
    if (IsBlockTextureFormat(format) || format < 0 || format >= kTexFormatTotalCount)
        return 0;
    return GetBytesFromTextureFormat(format);
}

namespace
{
    // The smallest log with 2^log >= n: 5 and 8 both give 3, while 1, 0 or a negative n gives 0.
    // The bound of 31 keeps the shift out of the sign bit and ends the loop for n above 2^30.
    int CeilLog2(int n)
    {
        int log = 0;
        while (log < 31 && (1 << log) < n)
            ++log;
        return log;
    }
}

int SourceMipLevelForBlit(int srcWidth, int srcHeight, int dstWidth, int dstHeight)
{
    const int x = CeilLog2(srcWidth) - CeilLog2(dstWidth);
    const int y = CeilLog2(srcHeight) - CeilLog2(dstHeight);
    // The axis that shrinks more decides: 1024x512 into 256x256 gives 10 - 8 = 2 and 9 - 8 = 1, so
    // level 2, which is 256x128. A destination larger than the source gives negative differences
    // and stays at level 0.
    return std::max(0, std::max(x, y));
}

SharedTextureData::SharedTextureData(MemLabelId label, int width, int height, TextureFormat format, int imageSize,
                                     int imageCount, bool hasMipMap, bool initialize)
    : ThreadSharedObject(label)
    , m_Data(label)
    , m_Width(width)
    , m_Height(height)
    , m_Format(format)
    , m_ImageSize(imageSize)
    , m_ImageCount(imageCount)
    , m_HasMipMap(hasMipMap)
{
    // Sized here and not in the initializer list because m_Data is declared first, before the
    // members GetImagesSize reads are set. Block formats add no slack.
    m_Data.resize_uninitialized(GetImagesSize() + size_t(GetBytesForOnePixel(format)));
    if (initialize && !m_Data.empty())
        memset(m_Data.data(), 0xCD, m_Data.size());
}

// The size comes from the arguments, since m_ImageSize and m_ImageCount are initialized after
// m_Data. A view has no slack pixel.
SharedTextureData::SharedTextureData(MemLabelId label, int width, int height, TextureFormat format, int imageSize,
                                     int imageCount, bool hasMipMap, uint8_t* data)
    : ThreadSharedObject(label)
    , m_Data(data, size_t(imageSize) * size_t(imageCount), label)
    , m_Width(width)
    , m_Height(height)
    , m_Format(format)
    , m_ImageSize(imageSize)
    , m_ImageCount(imageCount)
    , m_HasMipMap(hasMipMap)
{
}

int SharedTextureData::CalculateMipMapCount() const
{
    return m_HasMipMap ? CalculateMipMapCount3D(m_Width, m_Height, 1) : 1;
}

bool SharedTextureData::GetImageReference(ImageReference* image, int imageIndex, int mipLevel) const
{
    *image = ImageReference();
    if (!HasPixels() || IsBlockTextureFormat(m_Format))
        return false;
    const int width = CalculateMipLevelSide(m_Width, mipLevel);
    const int height = CalculateMipLevelSide(m_Height, mipLevel);
    // The view is writable although the method is const; ExtractMipLevel depends on that to blit
    // into its destination.
    uint8_t* pixels = const_cast<uint8_t*>(LevelPointer(imageIndex, mipLevel));
    *image = ImageReference(width, height, GetRowBytesFromWidthAndFormat(width, m_Format), m_Format, pixels);
    return true;
}

ImageReference SharedTextureData::GetImageReference(int imageIndex, int mipLevel) const
{
    ImageReference image;
    GetImageReference(&image, imageIndex, mipLevel);
    return image;
}

const uint8_t* SharedTextureData::LevelPointer(int imageIndex, int level) const
{
    // The size_t casts keep the image offset from overflowing an int when images are large.
    return m_Data.data() + size_t(imageIndex) * size_t(m_ImageSize) + CalculateMipMapOffset(m_Width, m_Height, m_Format, level);
}

int SharedTextureData::SourceLevelFor(int dstWidth, int dstHeight) const
{
    const int level = SourceMipLevelForBlit(m_Width, m_Height, dstWidth, dstHeight);
    // The wanted level may not be stored: without mip maps the count is 1, so level 0 serves every
    // destination size.
    return std::min(level, CalculateMipMapCount() - 1);
}

bool SharedTextureData::ExtractImage(ImageReference* dest, bool bilinear, int imageIndex) const
{
    if (!HasPixels())
        return false;
    const int level = SourceLevelFor(dest->GetWidth(), dest->GetHeight());
    const int width = CalculateMipLevelSide(m_Width, level);
    const int height = CalculateMipLevelSide(m_Height, level);
    const uint8_t* source = LevelPointer(imageIndex, level);

    Image decoded;
    ImageReference sourceImage;
    if (IsBlockTextureFormat(m_Format))
    {
        // Blocks decode whole; the temporary covers them and is clipped back afterwards.
        const int roundedWidth = (width + 3) & ~3;
        // A side of 6 becomes (6 + 3) & ~3 = 8 and a side of 8 stays 8; a 2x1 tail level still
        // decodes as one 4x4 block.
        const int roundedHeight = (height + 3) & ~3;
        decoded.SetImage(roundedWidth, roundedHeight, kTexFormatRGBA32, true);
        // Bytes from the start of this level to the end of the last image, slack excluded, as the
        // limit handed to the decoder.
        const size_t available = GetImagesSize() - size_t(source - m_Data.data());
        if (!DecompressNativeTextureFormatWithMipLevel(m_Format, width, height, level, source, available, roundedWidth,
                                                       roundedHeight, reinterpret_cast<uint32_t*>(decoded.GetImageData())))
            return false;
        sourceImage = decoded.ClipImage(0, 0, width, height);
    }
    else
        sourceImage = ImageReference(width, height, GetRowBytesFromWidthAndFormat(width, m_Format), m_Format, const_cast<uint8_t*>(source));

    if (bilinear)
        dest->BlitImage(sourceImage, ImageReference::BLIT_BILINEAR_SCALE);
    else
    {
        // Nothing is scaled here, so a level smaller than the destination covers only part of it.
        // The smaller of the two sizes on each axis tells PadImageBorder which part holds copied
        // pixels.
        dest->BlitImage(sourceImage, ImageReference::BLIT_COPY);
        PadImageBorder(*dest, std::min(width, dest->GetWidth()), std::min(height, dest->GetHeight()));
    }
    return true;
}

namespace
{
    // The block copy moves whole 4x4 blocks; a level whose stored size is not made of
    // them (ETC and EAC sizes off the block grid, PVRTC, the larger ASTC blocks) would
    // be read or written past its end.
    bool LevelHoldsWholeBlocks(TextureFormat format, int width, int height)
    {
        // A 6x6 DXT1 level has 2 x 2 = 4 blocks of 8 bytes, and its stored size of 32 bytes
        // matches. The product is taken in 64 bits so that it cannot overflow.
        const int64_t blocks = int64_t((width + 3) / 4) * int64_t((height + 3) / 4);
        return int64_t(CalculateImageSize(width, height, format)) == blocks * CalculateImageSize(4, 4, format);
    }
}

void SharedTextureData::ExtractCompressedImage(uint8_t* dest, int destWidth, int destHeight, int imageIndex) const
{
    if (!HasPixels())
        return;
    const int level = SourceLevelFor(destWidth, destHeight);
    const int width = CalculateMipLevelSide(m_Width, level);
    const int height = CalculateMipLevelSide(m_Height, level);
    // Both ends are tested because the copy steps through source and destination in blocks.
    if (!LevelHoldsWholeBlocks(m_Format, width, height) || !LevelHoldsWholeBlocks(m_Format, destWidth, destHeight))
    {
        ErrorString(Format("A %dx%d level in texture format %d is not made of whole 4x4 blocks and cannot be copied into %dx%d.", width,
                           height, int(m_Format), destWidth, destHeight));
        return;
    }
    BlitCopyCompressedImage(m_Format, LevelPointer(imageIndex, level), width, height, dest, destWidth, destHeight, true);
}

void SharedTextureData::ExtractMipLevel(SharedTextureData* dest, int imageIndex, int mipLevel, bool copyBlocks, bool bilinear) const
{
    if (m_Width == 0 || m_Height == 0)
        return;
    // A level or image the destination does not hold lies past its bytes.
    if (imageIndex < 0 || imageIndex >= m_ImageCount || imageIndex >= dest->m_ImageCount || mipLevel < 0 ||
        mipLevel >= dest->CalculateMipMapCount())
        return;
    // The level index belongs to the destination. The extractors choose the source level again
    // from this size, so a source of another size or with fewer levels still works.
    const int width = CalculateMipLevelSide(dest->m_Width, mipLevel);
    const int height = CalculateMipLevelSide(dest->m_Height, mipLevel);
    if (copyBlocks && IsBlockTextureFormat(dest->m_Format))
    {
        uint8_t* level = dest->m_Data.data() + size_t(imageIndex) * size_t(dest->m_ImageSize) +
                         CalculateMipMapOffset(dest->m_Width, dest->m_Height, dest->m_Format, mipLevel);
        ExtractCompressedImage(level, width, height, imageIndex);
        return;
    }
    ImageReference view;
    dest->GetImageReference(&view, imageIndex, mipLevel);
    ExtractImage(&view, bilinear, imageIndex);
}
