#pragma once

// The pixels of a 2D texture or cubemap: every image with its mip chain in one byte
// buffer, with the size, format and layout that describe it. Reference counted: the
// owning texture, upload copies and the device each hold a reference, and the bytes
// never change while more than one exists (writers copy first).

#include <cstdint>
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Threads/ThreadSharedObject.h"
#include "Runtime/Utilities/dynamic_array.h"

class ImageReference;

// 0 for the block formats, else the bytes of one pixel.
int GetBytesForOnePixel(TextureFormat format);
// The block formats of the texture assets: DXT, crunched, PVRTC, ETC, ATC, EAC, ETC2, ASTC.
bool IsBlockTextureFormat(TextureFormat format);
// The source level whose size is first no larger (in powers of two) than the destination.
int SourceMipLevelForBlit(int srcWidth, int srcHeight, int dstWidth, int dstHeight);

class SharedTextureData : public ThreadSharedObject
{
public:
    // Owned bytes: imageSize x imageCount plus one pixel of slack, 0xCD-filled when asked.
    SharedTextureData(MemLabelId label, int width, int height, TextureFormat format, int imageSize, int imageCount,
                      bool hasMipMap, bool initialize);
    // A view of imageSize x imageCount bytes the creator keeps alive and frees.
    SharedTextureData(MemLabelId label, int width, int height, TextureFormat format, int imageSize, int imageCount,
                      bool hasMipMap, uint8_t* data);

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    TextureFormat GetFormat() const { return m_Format; }
    int GetImageSize() const { return m_ImageSize; }
    int GetImageCount() const { return m_ImageCount; }
    bool HasMipMap() const { return m_HasMipMap; }
    uint8_t* GetData() { return m_Data.data(); }
    const uint8_t* GetData() const { return m_Data.data(); }
    size_t GetDataSize() const { return m_Data.size(); }
    // All images, without the slack.
    size_t GetImagesSize() const { return size_t(m_ImageSize) * size_t(m_ImageCount); }
    // A side of 0 holds no pixels, whatever the other side and the slack byte say.
    bool HasPixels() const { return m_Width > 0 && m_Height > 0 && GetImagesSize() != 0; }

    int CalculateMipMapCount() const;
    // Fails (empty view) for block formats and for an empty buffer; indices unchecked.
    bool GetImageReference(ImageReference* image, int imageIndex, int mipLevel) const;
    ImageReference GetImageReference(int imageIndex, int mipLevel) const;

    bool ExtractImage(ImageReference* dest, bool bilinear, int imageIndex) const;
    void ExtractCompressedImage(uint8_t* dest, int destWidth, int destHeight, int imageIndex) const;
    void ExtractMipLevel(SharedTextureData* dest, int imageIndex, int mipLevel, bool copyBlocks, bool bilinear) const;

private:
    int SourceLevelFor(int dstWidth, int dstHeight) const;
    const uint8_t* LevelPointer(int imageIndex, int level) const;

    dynamic_array<uint8_t> m_Data;
    int m_Width;
    int m_Height;
    TextureFormat m_Format;
    int m_ImageSize;
    int m_ImageCount;
    bool m_HasMipMap;
};
