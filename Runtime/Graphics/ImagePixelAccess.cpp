#include "Runtime/Graphics/ImagePixelAccess.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Math/Half.h"
#include "Runtime/Utilities/LogAssert.h"

const char* kUnsupportedGetPixelOpFormatMessage =
    "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, RGBAFloat, RGBAHalf or one of supported compressed "
    "formats.";
const char* kUnsupportedSetPixelOpFormatMessage =
    "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats";

namespace
{
    bool IsDecodableBlockFormat(TextureFormat format)
    {
        return (format >= kTexFormatDXT1 && format <= kTexFormatDXT5) || (format >= kTexFormatETC2_RGB && format <= kTexFormatETC2_RGBA8);
    }

    bool IsReadablePlainFormat(TextureFormat format)
    {
        switch (format)
        {
            case kTexFormatAlpha8: case kTexFormatARGB4444: case kTexFormatRGB24: case kTexFormatRGBA32: case kTexFormatARGB32:
            case kTexFormatRGB565: case kTexFormatBGR24: case kTexFormatRGBA4444: case kTexFormatBGRA32: case kTexFormatRGBAHalf:
            case kTexFormatRGBAFloat:
                return true;
            default:
                return false;
        }
    }

    bool IsBlockReadablePlainFormat(TextureFormat format)
    {
        switch (format)
        {
            case kTexFormatAlpha8: case kTexFormatRGB24: case kTexFormatRGBA32: case kTexFormatARGB32: case kTexFormatRGB565:
            case kTexFormatBGRA32: case kTexFormatRGBAHalf: case kTexFormatRGBAFloat:
                return true;
            default:
                return false;
        }
    }

    int AlignDown(int value, int multiple)
    {
        return value / multiple * multiple;
    }

    int AlignUp(int value, int multiple)
    {
        return (value + multiple - 1) / multiple * multiple;
    }

    uint16_t ReadWord(const uint8_t* p)
    {
        uint16_t w;
        std::memcpy(&w, p, 2);
        return w;
    }

    float ReadFloat(const uint8_t* p)
    {
        float f;
        std::memcpy(&f, p, 4);
        return f;
    }

    uint8_t FloatToByte(float x)
    {
        return uint8_t(int(std::min(std::max(x, 0.0f), 1.0f) * 255.0f + 0.5f));
    }

    // Writes clamp below 0 and above 1; NaN stores 0.
    int ScaleChannel(float x, int maximum)
    {
        if (!(x >= 0.0f))
            return 0;
        return int((x > 1.0f ? float(maximum) : float(maximum) * x) + 0.5f);
    }

    // One plain pixel as 8-bit channels, or as floats for the float formats.
    void ReadPlain(const uint8_t* p, TextureFormat format, ColorRGBAf& out)
    {
        const float k = 1.0f / 255.0f;
        switch (format)
        {
            case kTexFormatAlpha8: out = ColorRGBAf(1, 1, 1, p[0] * k); return;
            case kTexFormatARGB4444:
            {
                const uint16_t w = ReadWord(p);
                out = ColorRGBAf(((w >> 8) & 15) * 17 * k, ((w >> 4) & 15) * 17 * k, (w & 15) * 17 * k, ((w >> 12) & 15) * 17 * k);
                return;
            }
            case kTexFormatRGBA4444:
            {
                const uint16_t w = ReadWord(p);
                out = ColorRGBAf(((w >> 12) & 15) * 17 * k, ((w >> 8) & 15) * 17 * k, ((w >> 4) & 15) * 17 * k, (w & 15) * 17 * k);
                return;
            }
            case kTexFormatRGB24: out = ColorRGBAf(p[0] * k, p[1] * k, p[2] * k, 1); return;
            case kTexFormatBGR24: out = ColorRGBAf(p[2] * k, p[1] * k, p[0] * k, 1); return;
            case kTexFormatRGBA32: out = ColorRGBAf(p[0] * k, p[1] * k, p[2] * k, p[3] * k); return;
            case kTexFormatARGB32: out = ColorRGBAf(p[1] * k, p[2] * k, p[3] * k, p[0] * k); return;
            case kTexFormatBGRA32: out = ColorRGBAf(p[2] * k, p[1] * k, p[0] * k, p[3] * k); return;
            case kTexFormatRGB565:
            {
                const uint16_t w = ReadWord(p);
                const int r = (w >> 11) & 31, g = (w >> 5) & 63, b = w & 31;
                out = ColorRGBAf(((r << 3) | (r >> 2)) * k, ((g << 2) | (g >> 4)) * k, ((b << 3) | (b >> 2)) * k, 1);
                return;
            }
            case kTexFormatRGBAHalf:
                out = ColorRGBAf(HalfToFloat(ReadWord(p)), HalfToFloat(ReadWord(p + 2)), HalfToFloat(ReadWord(p + 4)), HalfToFloat(ReadWord(p + 6)));
                return;
            case kTexFormatRGBAFloat: out = ColorRGBAf(ReadFloat(p), ReadFloat(p + 4), ReadFloat(p + 8), ReadFloat(p + 12)); return;
            default: out = ColorRGBAf(1, 1, 1, 1); return;
        }
    }

    void ReadPlain(const uint8_t* p, TextureFormat format, ColorRGBA32& out)
    {
        switch (format)
        {
            case kTexFormatAlpha8: out = ColorRGBA32(255, 255, 255, p[0]); return;
            case kTexFormatARGB4444:
            {
                const uint16_t w = ReadWord(p);
                out = ColorRGBA32(uint8_t(((w >> 8) & 15) * 17), uint8_t(((w >> 4) & 15) * 17), uint8_t((w & 15) * 17),
                                  uint8_t(((w >> 12) & 15) * 17));
                return;
            }
            case kTexFormatRGBA4444:
            {
                const uint16_t w = ReadWord(p);
                out = ColorRGBA32(uint8_t(((w >> 12) & 15) * 17), uint8_t(((w >> 8) & 15) * 17), uint8_t(((w >> 4) & 15) * 17),
                                  uint8_t((w & 15) * 17));
                return;
            }
            case kTexFormatRGB24: out = ColorRGBA32(p[0], p[1], p[2], 255); return;
            case kTexFormatBGR24: out = ColorRGBA32(p[2], p[1], p[0], 255); return;
            case kTexFormatRGBA32: out = ColorRGBA32(p[0], p[1], p[2], p[3]); return;
            case kTexFormatARGB32: out = ColorRGBA32(p[1], p[2], p[3], p[0]); return;
            case kTexFormatBGRA32: out = ColorRGBA32(p[2], p[1], p[0], p[3]); return;
            case kTexFormatRGB565:
            {
                const uint16_t w = ReadWord(p);
                const int r = (w >> 11) & 31, g = (w >> 5) & 63, b = w & 31;
                out = ColorRGBA32(uint8_t((r << 3) | (r >> 2)), uint8_t((g << 2) | (g >> 4)), uint8_t((b << 3) | (b >> 2)), 255);
                return;
            }
            case kTexFormatRGBAHalf:
            case kTexFormatRGBAFloat:
            {
                ColorRGBAf f;
                ReadPlain(p, format, f);
                out = ColorRGBA32(FloatToByte(f.r), FloatToByte(f.g), FloatToByte(f.b), FloatToByte(f.a));
                return;
            }
            default: out = ColorRGBA32(255, 255, 255, 255); return;
        }
    }

    void FromDecoded(uint32_t pixel, ColorRGBAf& out)
    {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&pixel);
        out = ColorRGBAf(b[0] / 255.0f, b[1] / 255.0f, b[2] / 255.0f, b[3] / 255.0f);
    }

    void FromDecoded(uint32_t pixel, ColorRGBA32& out)
    {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&pixel);
        out = ColorRGBA32(b[0], b[1], b[2], b[3]);
    }

    template<class Color> Color White();
    template<> ColorRGBAf White<ColorRGBAf>() { return ColorRGBAf(1, 1, 1, 1); }
    template<> ColorRGBA32 White<ColorRGBA32>() { return ColorRGBA32(255, 255, 255, 255); }

    // Decodes the blocks under (x, y, w, h) into colours row by row; the request lies inside the image.
    template<class Color>
    void HandleDecompression(const uint8_t* pixels, int width, int height, TextureFormat format, int x, int y, int w, int h, Color* output)
    {
        const int m = GetTextureSizeAllowedMultiple(format);
        const int x0 = AlignDown(x, m), y0 = AlignDown(y, m);
        const int spanW = AlignUp(x + w - x0, m);
        const int spanH = AlignUp(y + h - y0, m);
        uint32_t* buffer = static_cast<uint32_t*>(ORLIM_MALLOC_ALIGNED(kMemTempAlloc, size_t(spanW) * spanH * 4, 16));
        std::memset(buffer, 0xFF, size_t(spanW) * spanH * 4);
        const size_t imageSize = size_t(CalculateImageSize(width, height, format));
        const size_t leftBytes = x0 > 0 ? size_t(CalculateImageSize(x0, m, format)) : 0;
        for (int r = 0; r < spanH; r += m)
        {
            const size_t above = y0 + r > 0 ? size_t(CalculateImageSize(std::max(m, width), y0 + r, format)) : 0;
            const size_t offset = above + leftBytes;
            if (offset < imageSize)
                DecompressNativeTextureFormat(format, spanW, m, pixels + offset, imageSize - offset, spanW, m, buffer + size_t(r) * spanW);
        }
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                FromDecoded(buffer[size_t(y - y0 + j) * spanW + size_t(x - x0 + i)], output[size_t(j) * w + i]);
        ORLIM_FREE(kMemTempAlloc, buffer);
    }

    template<class Color>
    Color ReadOne(const uint8_t* pixels, int width, int height, TextureFormat format, int x, int y)
    {
        Color color;
        if (IsDecodableBlockFormat(format))
        {
            HandleDecompression(pixels, width, height, format, x, y, 1, 1, &color);
            return color;
        }
        if (!IsReadablePlainFormat(format))
        {
            ErrorString(kUnsupportedGetPixelOpFormatMessage);
            return White<Color>();
        }
        const int bpp = GetBytesFromTextureFormat(format);
        ReadPlain(pixels + (size_t(y) * width + x) * bpp, format, color);
        return color;
    }

    void WritePlain(uint8_t* p, TextureFormat format, const ColorRGBAf& c)
    {
        switch (format)
        {
            case kTexFormatAlpha8: p[0] = uint8_t(ScaleChannel(c.a, 255)); return;
            case kTexFormatRGB24:
                p[0] = uint8_t(ScaleChannel(c.r, 255)); p[1] = uint8_t(ScaleChannel(c.g, 255)); p[2] = uint8_t(ScaleChannel(c.b, 255));
                return;
            case kTexFormatRGBA32:
                p[0] = uint8_t(ScaleChannel(c.r, 255)); p[1] = uint8_t(ScaleChannel(c.g, 255)); p[2] = uint8_t(ScaleChannel(c.b, 255));
                p[3] = uint8_t(ScaleChannel(c.a, 255));
                return;
            case kTexFormatARGB32:
                p[0] = uint8_t(ScaleChannel(c.a, 255)); p[1] = uint8_t(ScaleChannel(c.r, 255)); p[2] = uint8_t(ScaleChannel(c.g, 255));
                p[3] = uint8_t(ScaleChannel(c.b, 255));
                return;
            case kTexFormatRGB565:
            {
                const uint16_t w = uint16_t((ScaleChannel(c.r, 31) << 11) | (ScaleChannel(c.g, 63) << 5) | ScaleChannel(c.b, 31));
                std::memcpy(p, &w, 2);
                return;
            }
            case kTexFormatARGB4444:
            {
                const uint16_t w = uint16_t((ScaleChannel(c.a, 15) << 12) | (ScaleChannel(c.r, 15) << 8) | (ScaleChannel(c.g, 15) << 4) |
                                            ScaleChannel(c.b, 15));
                std::memcpy(p, &w, 2);
                return;
            }
            case kTexFormatRGBA4444:
            {
                const uint16_t w = uint16_t((ScaleChannel(c.r, 15) << 12) | (ScaleChannel(c.g, 15) << 8) | (ScaleChannel(c.b, 15) << 4) |
                                            ScaleChannel(c.a, 15));
                std::memcpy(p, &w, 2);
                return;
            }
            case kTexFormatRHalf: case kTexFormatRGHalf: case kTexFormatRGBAHalf:
            {
                const float channels[4] = {c.r, c.g, c.b, c.a};
                const int count = format == kTexFormatRHalf ? 1 : format == kTexFormatRGHalf ? 2 : 4;
                for (int i = 0; i < count; ++i)
                {
                    const uint16_t h = FloatToHalf(channels[i]);
                    std::memcpy(p + i * 2, &h, 2);
                }
                return;
            }
            case kTexFormatRFloat: case kTexFormatRGFloat: case kTexFormatRGBAFloat:
            {
                const float channels[4] = {c.r, c.g, c.b, c.a};
                const int count = format == kTexFormatRFloat ? 1 : format == kTexFormatRGFloat ? 2 : 4;
                std::memcpy(p, channels, size_t(count) * 4);
                return;
            }
            default: return;
        }
    }

    bool IsPixelWritableFormat(TextureFormat format)
    {
        switch (format)
        {
            case kTexFormatAlpha8: case kTexFormatARGB4444: case kTexFormatRGB24: case kTexFormatRGBA32: case kTexFormatARGB32:
            case kTexFormatRGB565: case kTexFormatRGBA4444: case kTexFormatRHalf: case kTexFormatRGHalf: case kTexFormatRGBAHalf:
            case kTexFormatRFloat: case kTexFormatRGFloat: case kTexFormatRGBAFloat:
                return true;
            default:
                return false;
        }
    }

    bool IsBlockWritableFormat(TextureFormat format)
    {
        return IsPixelWritableFormat(format) && format != kTexFormatARGB4444 && format != kTexFormatRGBA4444;
    }
}

int WrapPixelCoordinate(int coordinate, int size, int wrapMode)
{
    if (coordinate >= 0 && coordinate < size)
        return coordinate;
    if (size <= 0)
        return 0;
    if (wrapMode != 0)
        return std::min(std::max(coordinate, 0), size - 1);
    int64_t c = coordinate;
    if (c < 0)
        c += (1 - c / size) * int64_t(size);
    return int(c % size);
}

template<class Color> Color GetImagePixel(const uint8_t* pixels, int width, int height, TextureFormat format, int wrapMode, int x, int y)
{
    x = WrapPixelCoordinate(x, width, wrapMode);
    y = WrapPixelCoordinate(y, height, wrapMode);
    if (width <= 0 || height <= 0)
        return White<Color>();
    if (IsBlockTextureFormat(format) && !IsDecodableBlockFormat(format))
    {
        ErrorString(kUnsupportedGetPixelOpFormatMessage);
        return White<Color>();
    }
    return ReadOne<Color>(pixels, width, height, format, x, y);
}

template<class Color> Color ConvertImagePixelToColor(const ImageReference& image, int x, int y)
{
    const TextureFormat format = image.GetFormat();
    if (!IsReadablePlainFormat(format))
    {
        ErrorString(kUnsupportedGetPixelOpFormatMessage);
        return White<Color>();
    }
    Color color;
    ReadPlain(image.GetRowPtr(y) + size_t(x) * GetBytesFromTextureFormat(format), format, color);
    return color;
}

template<class Color>
bool GetImagePixelBlock(const uint8_t* pixels, int width, int height, TextureFormat format, int x, int y, int blockWidth, int blockHeight,
                        Color* output)
{
    if (blockWidth <= 0 || blockHeight <= 0)
    {
        ErrorString("Width and height must be positive");
        return false;
    }
    if (x < 0 || y < 0 || int64_t(x) + blockWidth > width || int64_t(y) + blockHeight > height)
    {
        char message[256];
        if (x < 0)
            std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d < 0)", x);
        if (y < 0)
            std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d < 0)", y);
        if (int64_t(x) + blockWidth > width)
            std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d + %d > %d)", x, blockWidth, width);
        if (int64_t(y) + blockHeight > height)
            std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d + %d > %d)", y, blockHeight, height);
        ErrorString(message);
        return false;
    }
    if (IsDecodableBlockFormat(format))
    {
        HandleDecompression(pixels, width, height, format, x, y, blockWidth, blockHeight, output);
        return true;
    }
    if (!IsBlockReadablePlainFormat(format))
    {
        ErrorString(kUnsupportedGetPixelOpFormatMessage);
        return false;
    }
    const int bpp = GetBytesFromTextureFormat(format);
    for (int j = 0; j < blockHeight; ++j)
    {
        const uint8_t* row = pixels + (size_t(y + j) * width + x) * bpp;
        for (int i = 0; i < blockWidth; ++i)
            ReadPlain(row + size_t(i) * bpp, format, output[size_t(j) * blockWidth + i]);
    }
    return true;
}

ColorRGBAf GetImagePixelBilinear(const uint8_t* pixels, int width, int height, TextureFormat format, int wrapMode, float u, float v)
{
    const float x = u * float(width);
    const float y = v * float(height);
    const int xi = x >= 0.0f ? int(x) : int(x - 0.99999994f);
    const int yi = y >= 0.0f ? int(y) : int(y - 0.99999994f);
    const float fx = x - float(xi), fy = y - float(yi);
    const bool block = IsBlockTextureFormat(format);
    if (block && !IsDecodableBlockFormat(format))
    {
        ErrorString(kUnsupportedGetPixelOpFormatMessage);
        return ColorRGBAf(1, 1, 1, 1);
    }
    if (!block && !IsReadablePlainFormat(format))
    {
        ErrorString(kUnsupportedGetPixelOpFormatMessage);
        return ColorRGBAf(1, 1, 1, 1);
    }
    ColorRGBAf c[4];
    if (block && xi >= 0 && yi >= 0 && xi + 1 < width && yi + 1 < height)
        GetImagePixelBlock(pixels, width, height, format, xi, yi, 2, 2, c);
    else
    {
        const ImageReference image(width, height, width * GetBytesFromTextureFormat(format), format, const_cast<uint8_t*>(pixels));
        for (int k = 0; k < 4; ++k)
        {
            const int sx = WrapPixelCoordinate(xi + (k & 1), width, wrapMode);
            const int sy = WrapPixelCoordinate(yi + (k >> 1), height, wrapMode);
            c[k] = block ? GetImagePixel<ColorRGBAf>(pixels, width, height, format, wrapMode, sx, sy)
                         : ConvertImagePixelToColor<ColorRGBAf>(image, sx, sy);
        }
    }
    auto mix = [&](float c00, float c10, float c01, float c11) {
        return ((1.0f - fx) * c00 + fx * c10) * (1.0f - fy) + ((1.0f - fx) * c01 + fx * c11) * fy;
    };
    return ColorRGBAf(mix(c[0].r, c[1].r, c[2].r, c[3].r), mix(c[0].g, c[1].g, c[2].g, c[3].g), mix(c[0].b, c[1].b, c[2].b, c[3].b),
                      mix(c[0].a, c[1].a, c[2].a, c[3].a));
}

bool IsImagePixelWritable(TextureFormat format)
{
    return IsPixelWritableFormat(format);
}

void SetImagePixel(const ImageReference& image, int x, int y, int wrapMode, const ColorRGBAf& color)
{
    const TextureFormat format = image.GetFormat();
    if (!IsPixelWritableFormat(format))
    {
        ErrorString(kUnsupportedSetPixelOpFormatMessage);
        return;
    }
    if (image.GetWidth() <= 0 || image.GetHeight() <= 0)
        return;
    x = WrapPixelCoordinate(x, image.GetWidth(), wrapMode);
    y = WrapPixelCoordinate(y, image.GetHeight(), wrapMode);
    WritePlain(image.GetRowPtr(y) + size_t(x) * GetBytesFromTextureFormat(format), format, color);
}

const char* CheckImagePixelBlock(int width, int height, TextureFormat format, int x, int y, int blockWidth, int blockHeight, int arraySize)
{
    if (IsBlockTextureFormat(format))
        return kUnsupportedSetPixelOpFormatMessage;
    if (blockWidth < 1 || blockHeight < 1)
        return "Width and height must be positive";
    if (int64_t(arraySize) < int64_t(blockWidth) * blockHeight)
        return "Array size must be at least width*height";
    if (x < 0 || y < 0 || int64_t(x) + blockWidth > width || int64_t(y) + blockHeight > height)
        return "Texture rectangle is out of bounds";
    if (!IsBlockWritableFormat(format))
        return kUnsupportedSetPixelOpFormatMessage;
    return nullptr;
}

bool SetImagePixelBlock(uint8_t* pixels, int width, int height, TextureFormat format, int x, int y, int blockWidth, int blockHeight,
                        int arraySize, const ColorRGBAf* colors)
{
    if (const char* message = CheckImagePixelBlock(width, height, format, x, y, blockWidth, blockHeight, arraySize))
    {
        ErrorString(message);
        return false;
    }
    const int bpp = GetBytesFromTextureFormat(format);
    for (int j = 0; j < blockHeight; ++j)
    {
        uint8_t* row = pixels + (size_t(y + j) * width + x) * bpp;
        for (int i = 0; i < blockWidth; ++i)
            WritePlain(row + size_t(i) * bpp, format, colors[size_t(j) * blockWidth + i]);
    }
    return true;
}

template ColorRGBAf GetImagePixel<ColorRGBAf>(const uint8_t*, int, int, TextureFormat, int, int, int);
template ColorRGBA32 GetImagePixel<ColorRGBA32>(const uint8_t*, int, int, TextureFormat, int, int, int);
template ColorRGBAf ConvertImagePixelToColor<ColorRGBAf>(const ImageReference&, int, int);
template ColorRGBA32 ConvertImagePixelToColor<ColorRGBA32>(const ImageReference&, int, int);
template bool GetImagePixelBlock<ColorRGBAf>(const uint8_t*, int, int, TextureFormat, int, int, int, int, ColorRGBAf*);
template bool GetImagePixelBlock<ColorRGBA32>(const uint8_t*, int, int, TextureFormat, int, int, int, int, ColorRGBA32*);
