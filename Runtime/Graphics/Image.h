#pragma once

// Pixels in main memory: ImageReference views a rectangle of pixels in one texture
// format, Image owns its buffer. Copies, conversions, scaling, flips and clears go
// through the pixel-surface blitter; high-quality scaling through the image resizer.

#include <cstdint>
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Math/Color.h"

namespace prcore { struct PixelFormat; }

class ImageReference
{
public:
    enum BlitMode
    {
        BLIT_COPY = 0,
        BLIT_SCALE = 1,
        BLIT_BILINEAR_SCALE = 2,
        BLIT_HIGH_QUALITY_SCALE = 3,   // only through the colour-space blit
    };
    enum ColorSpace { kLinear = 0, kSRGB = 1 };
    enum ClearMode { CLEAR_COLOR = 1, CLEAR_ALPHA = 2, CLEAR_COLOR_ALPHA = 3 };

    ImageReference() : m_Format(0), m_Width(0), m_Height(0), m_RowBytes(0), m_Image(nullptr) {}
    ImageReference(int width, int height, TextureFormat format);
    // The pixels are kept only for an image format of positive size with rows at
    // least one pixel row long; otherwise the view has none and every operation on it
    // does nothing.
    ImageReference(int width, int height, int rowBytes, TextureFormat format, void* image);

    TextureFormat GetFormat() const { return m_Format; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetRowBytes() const { return m_RowBytes; }
    uint8_t* GetImageData() const { return m_Image; }
    uint8_t* GetRowPtr(int y) const { return m_Image + int64_t(y) * m_RowBytes; }

    bool IsValidImage() const;
    bool NeedsReformat(int width, int height, TextureFormat format) const;
    bool operator==(const ImageReference& other) const;

    ImageReference ClipImage(int x, int y, int width, int height) const;
    void FlipImageY();
    void ClearImage(const ColorRGBA32& color, ClearMode mode = CLEAR_COLOR_ALPHA);
    void BlitImage(const ImageReference& source, BlitMode mode = BLIT_COPY);
    void BlitImage(int x, int y, const ImageReference& source);
    void BlitImage(const ImageReference& source, ColorSpace colorSpace, BlitMode mode);

protected:
    TextureFormat m_Format;
    int m_Width;
    int m_Height;
    int m_RowBytes;
    uint8_t* m_Image;
};

class Image : public ImageReference
{
public:
    Image() {}
    Image(int width, int height, TextureFormat format);
    Image(int width, int height, int rowBytes, TextureFormat format, const void* image);
    ~Image();

    void SetImage(int width, int height, TextureFormat format, bool exact);
    void SetImage(const ImageReference& source, bool exact = false);
    void ReformatImage(const ImageReference& source, int width, int height, TextureFormat format, BlitMode mode = BLIT_COPY);
    void ReformatImage(int width, int height, TextureFormat format, BlitMode mode = BLIT_COPY);

private:
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
};

const prcore::PixelFormat& GetSurfacePixelFormat(TextureFormat format);
bool CheckImageFormatValid(int width, int height, TextureFormat format);
// Bytes per pixel of an image format (ABGR32 included), 0 for any other.
int GetImageBytesPerPixel(TextureFormat format);
void ConvertPixels(const void* source, TextureFormat sourceFormat, void* dest, TextureFormat destFormat, int count);
