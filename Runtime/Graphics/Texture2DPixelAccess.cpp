#include "Runtime/Graphics/Texture2D.h"

#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/DXTCompression.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/ImagePixelAccess.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

bool Texture2D::s_ScreenReadAllowed = true;

namespace
{
    bool IsCrunched(TextureFormat format)
    {
        return format == kTexFormatDXT1Crunched || format == kTexFormatDXT5Crunched;
    }
}

bool Texture2D::CheckHasPixelData() const
{
    if (m_TexData != nullptr)
        return true;
    if (m_IsReadable)
        ErrorStringWithInstanceID(Format("Texture '%s' has no data", GetName()), GetInstanceID());
    else
        ErrorStringWithInstanceID(Format("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can make the "
                                         "texture readable in the Texture Import Settings.",
                                         GetName()),
                                  GetInstanceID());
    return false;
}

void Texture2D::SetPixel(int image, int x, int y, const ColorRGBAf& color)
{
    if (!CheckHasPixelData())
        return;
    if (image < 0 || image >= GetImageCount())
    {
        ErrorStringWithInstanceID(Format("SetPixel called on an undefined image (valid values are 0 - %d", GetImageCount() - 1), GetInstanceID());
        return;
    }
    // Nothing logs under the pixel lock: the log runs the scripts' handler, which may make
    // objects while the loading thread holds the creation lock and waits for this one.
    if (IsBlockTextureFormat(GetTextureFormat()) || !IsImagePixelWritable(GetTextureFormat()))
    {
        ErrorStringWithInstanceID(kUnsupportedSetPixelOpFormatMessage, GetInstanceID());
        return;
    }
    bool written = false;
    {
        Mutex::AutoLock lock(GetPixelWriteMutex());
        ImageReference view;
        written = GetWriteImageReference(&view, image, 0);
        if (written)
            SetImagePixel(view, x, y, m_TextureSettings.m_WrapMode, color);
    }
    if (!written)
        ErrorStringWithInstanceID("Unable to retrieve image reference", GetInstanceID());
}

void Texture2D::SetPixels(int x, int y, int width, int height, int pixelCount, const ColorRGBAf* pixels, int mipLevel, int image)
{
    if (width == 0 || height == 0)
        return;
    if (!CheckHasPixelData())
        return;
    if (mipLevel < 0 || mipLevel >= CountDataMipmaps())
    {
        ErrorStringWithInstanceID("Invalid mip level", GetInstanceID());
        return;
    }
    if (image < 0 || image >= GetImageCount())
    {
        ErrorStringWithInstanceID(Format("SetPixels called on an undefined image (valid values are 0 - %d", GetImageCount() - 1), GetInstanceID());
        return;
    }
    const TextureFormat format = GetTextureFormat();
    const int w = m_TexData->GetWidth(), h = m_TexData->GetHeight();
    if (const char* message = CheckImagePixelBlock(CalculateMipLevelSide(w, mipLevel), CalculateMipLevelSide(h, mipLevel), format, x, y, width, height, pixelCount))
    {
        ErrorString(message);
        return;
    }
    Mutex::AutoLock lock(GetPixelWriteMutex());
    uint8_t* bytes = GetWritableImageData(image);
    SetImagePixelBlock(bytes + CalculateMipMapOffset(w, h, format, mipLevel), CalculateMipLevelSide(w, mipLevel), CalculateMipLevelSide(h, mipLevel), format, x, y,
                       width, height, pixelCount, pixels);
}

ColorRGBAf Texture2D::GetPixel(int image, int x, int y) const
{
    if (!CheckHasPixelData())
        return ColorRGBAf(1, 1, 1, 1);
    if (image < 0 || image >= GetImageCount())
    {
        ErrorStringWithInstanceID(Format("GetPixel called on an undefined image (valid values are 0 - %d", GetImageCount() - 1), GetInstanceID());
        return ColorRGBAf(1, 1, 1, 1);
    }
    const uint8_t* bytes = m_TexData->GetData() + size_t(image) * size_t(m_TexData->GetImageSize());
    return GetImagePixel<ColorRGBAf>(bytes, m_TexData->GetWidth(), m_TexData->GetHeight(), GetTextureFormat(), m_TextureSettings.m_WrapMode,
                                     x, y);
}

ColorRGBAf Texture2D::GetPixelBilinear(int image, float u, float v) const
{
    if (!CheckHasPixelData())
        return ColorRGBAf(1, 1, 1, 1);
    if (image < 0 || image >= GetImageCount())
    {
        ErrorStringWithInstanceID(Format("GetPixelBilinear called on an undefined image (valid values are 0 - %d", GetImageCount() - 1),
                                  GetInstanceID());
        return ColorRGBAf(1, 1, 1, 1);
    }
    const uint8_t* bytes = m_TexData->GetData() + size_t(image) * size_t(m_TexData->GetImageSize());
    return GetImagePixelBilinear(bytes, m_TexData->GetWidth(), m_TexData->GetHeight(), GetTextureFormat(), m_TextureSettings.m_WrapMode, u,
                                 v);
}

namespace
{
    template<class Color>
    bool GetTexturePixels(const Texture2D& texture, const SharedTextureData* data, int x, int y, int width, int height, int mipLevel,
                          Color* output, int image)
    {
        if (width == 0 || height == 0)
            return true;
        if (!texture.CheckHasPixelData())
            return false;
        if (mipLevel < 0 || mipLevel >= texture.CountDataMipmaps())
        {
            ErrorStringWithInstanceID("Invalid mip level", texture.GetInstanceID());
            return false;
        }
        if (image < 0 || image >= texture.GetImageCount())
        {
            ErrorStringWithInstanceID(Format("GetPixels called on an undefined image (valid values are 0 - %d", texture.GetImageCount() - 1),
                                      texture.GetInstanceID());
            return false;
        }
        const TextureFormat format = data->GetFormat();
        const int w = data->GetWidth(), h = data->GetHeight();
        const uint8_t* bytes = data->GetData() + size_t(image) * size_t(data->GetImageSize()) + CalculateMipMapOffset(w, h, format, mipLevel);
        return GetImagePixelBlock(bytes, CalculateMipLevelSide(w, mipLevel), CalculateMipLevelSide(h, mipLevel), format, x, y, width, height, output);
    }
}

bool Texture2D::GetPixels(int x, int y, int width, int height, int mipLevel, ColorRGBAf* output, int image) const
{
    return GetTexturePixels(*this, m_TexData, x, y, width, height, mipLevel, output, image);
}

bool Texture2D::GetPixels(int x, int y, int width, int height, int mipLevel, ColorRGBA32* output, int image) const
{
    return GetTexturePixels(*this, m_TexData, x, y, width, height, mipLevel, output, image);
}

bool Texture2D::GetPixels32(int mipLevel, ColorRGBA32* output, int outputLength) const
{
    if (m_TexData == nullptr || mipLevel < 0 || mipLevel >= CountDataMipmaps())
        return false;
    const TextureFormat format = GetTextureFormat();
    const int width = CalculateMipLevelSide(m_TexData->GetWidth(), mipLevel);
    const int height = CalculateMipLevelSide(m_TexData->GetHeight(), mipLevel);
    const char* kSizeMessage = "GetPixels32 failed: insufficent pixel buffer size (%d), must be at least %d x %d";
    if (!IsBlockTextureFormat(format))
    {
        ImageReference level;
        if (!m_TexData->GetImageReference(&level, 0, mipLevel))
            return false;
        if (int64_t(outputLength) < int64_t(width) * height)
        {
            ErrorString(Format(kSizeMessage, outputLength, width, height));
            return false;
        }
        ImageReference dest(width, height, width * 4, kTexFormatRGBA32, output);
        dest.BlitImage(level);
        return true;
    }
    const int m = GetMinimumTextureMipSizeForFormat(format);
    const int w1 = std::max(width, m), h1 = std::max(height, m);
    const int fullWidth = m_TexData->GetWidth(), fullHeight = m_TexData->GetHeight();
    const uint8_t* source = m_TexData->GetData() + CalculateMipMapOffset(fullWidth, fullHeight, format, mipLevel);
    const size_t sourceSize = size_t(CalculateImageSize(width, height, format));
    if (w1 % m == 0 && h1 % m == 0)
    {
        if (int64_t(outputLength) < int64_t(w1) * h1)
        {
            ErrorString(Format(kSizeMessage, outputLength, w1, h1));
            return false;
        }
        return DecompressNativeTextureFormatWithMipLevel(format, width, height, mipLevel, source, sourceSize, w1, h1,
                                                         reinterpret_cast<uint32_t*>(output));
    }
    const int w2 = (w1 + m - 1) / m * m, h2 = (h1 + m - 1) / m * m;
    if (int64_t(outputLength) < int64_t(w2) * h2)
    {
        ErrorString(Format(kSizeMessage, outputLength, w2, h2));
        return false;
    }
    Image decoded(w2, h2, kTexFormatRGBA32);
    if (!DecompressNativeTextureFormatWithMipLevel(format, width, height, mipLevel, source, sourceSize, w2, h2,
                                                   reinterpret_cast<uint32_t*>(decoded.GetImageData())))
        return false;
    ImageReference dest(w1, h1, w1 * 4, kTexFormatRGBA32, output);
    dest.BlitImage(decoded.ClipImage(0, 0, w1, h1));
    return true;
}

void Texture2D::SetPixels32(int mipLevel, const ColorRGBA32* pixels, int pixelCount)
{
    if (m_TexData == nullptr || mipLevel < 0 || mipLevel >= CountDataMipmaps())
        return;
    ImageReference level;
    if (!m_TexData->GetImageReference(&level, 0, mipLevel) || int64_t(pixelCount) != int64_t(level.GetWidth()) * level.GetHeight())
        return;
    Mutex::AutoLock lock(GetPixelWriteMutex());
    GetWriteImageReference(&level, 0, mipLevel);
    const ImageReference source(level.GetWidth(), level.GetHeight(), level.GetWidth() * 4, kTexFormatRGBA32, const_cast<ColorRGBA32*>(pixels));
    level.BlitImage(source);
}

void Texture2D::SetPixels32(int x, int y, int width, int height, const ColorRGBA32* pixels, int mipLevel)
{
    if (width <= 0 || height <= 0 || m_TexData == nullptr || mipLevel < 0 || mipLevel >= CountDataMipmaps())
        return;
    ImageReference level;
    if (!m_TexData->GetImageReference(&level, 0, mipLevel))
        return;
    if (x < 0 || y < 0 || int64_t(x) + width > level.GetWidth() || int64_t(y) + height > level.GetHeight())
        return;
    Mutex::AutoLock lock(GetPixelWriteMutex());
    GetWriteImageReference(&level, 0, mipLevel);
    const ImageReference source(width, height, width * 4, kTexFormatRGBA32, const_cast<ColorRGBA32*>(pixels));
    level.BlitImage(x, y, source);
}

namespace
{
    Texture2D::WindowOriginFunc s_WindowOriginFunc = nullptr;
}

void Texture2D::SetReadPixelsWindowOriginFunc(WindowOriginFunc func)
{
    s_WindowOriginFunc = func;
}

void Texture2D::ReadPixels(int image, int left, int bottom, int width, int height, int destX, int destY, bool flipped, bool computeMipMap)
{
    const int id = GetInstanceID();
    if (destX < 0 || destY < 0 || destX >= m_DataWidth || destY >= m_DataHeight)
    {
        ErrorStringWithInstanceID("Trying to read pixels out of bounds", id);
        return;
    }
    if (width < 0 || height < 0)
    {
        ErrorStringWithInstanceID("Negative read pixels rectangle width|height", id);
        return;
    }
    GfxDevice& device = GetGfxDevice();
    const bool renderTextureActive = device.GetActiveRenderTexture() != nullptr;
    if (!device.IsInsideFrame() && !renderTextureActive)
        ErrorStringWithInstanceID("ReadPixels was called to read pixels from system frame buffer, while not inside drawing frame.", id);
    if (image < 0 || image >= GetImageCount())
    {
        ErrorStringWithInstanceID(Format("ReadPixels called on undefined image %d (valid values are 0 - %d", image, GetImageCount() - 1), id);
        return;
    }
    if (m_TexData == nullptr)
    {
        ErrorStringWithInstanceID("Unable to retrieve image reference", id);
        return;
    }
    const TextureFormat format = GetTextureFormat();
    const GfxDeviceRenderer renderer = device.GetRenderer();
    const bool alphaAllowed = renderer == 8 || renderer == 11 || renderer == 16;
    if (format != kTexFormatRGB24 && format != kTexFormatARGB32 && format != kTexFormatARGBFloat && format != kTexFormatRGBAHalf &&
        format != kTexFormatRGBAFloat && !(format == kTexFormatAlpha8 && alphaAllowed))
    {
        ErrorStringWithInstanceID("Unsupported texture format for ReadPixels - needs to be ARGB32, RGB24, RGBAFloat or RGBAHalf", id);
        return;
    }
    if (!ReadPixelsLocked(device, image, left, bottom, width, height, destX, destY, flipped, renderTextureActive))
    {
        ErrorStringWithInstanceID("Unable to retrieve image reference", id);
        return;
    }
    if (computeMipMap && HasMipMap())
        RebuildMipMap();
}

bool Texture2D::ReadPixelsLocked(GfxDevice& device, int image, int left, int bottom, int width, int height, int destX, int destY, bool flipped,
                                 bool renderTextureActive)
{
    Mutex::AutoLock lock(GetPixelWriteMutex());
    ImageReference view;
    if (!GetWriteImageReference(&view, image, 0))
        return false;
    // The back buffer is read in window coordinates: from the window rectangle's origin.
    if (!renderTextureActive && s_WindowOriginFunc != nullptr)
    {
        float x = 0.0f, y = 0.0f;
        s_WindowOriginFunc(x, y);
        left += int(x);
        bottom += int(y);
    }
    if (left < 0)
    {
        width += left;
        left = 0;
    }
    if (bottom < 0)
    {
        height += bottom;
        bottom = 0;
    }
    width = std::min(width, m_DataWidth - destX);
    height = std::min(height, m_DataHeight - destY);
    if (width <= 0 || height <= 0)
        return true;
    device.ReadbackImage(view, left, bottom, width, height, destX, destY);
    if (flipped)
    {
        ImageReference written = view.ClipImage(destX, destY, width, height);
        written.FlipImageY();
    }
    return true;
}

bool Texture2D::ResizeWithFormat(int width, int height, TextureFormat format, bool hasMipMap)
{
    if (!m_IsReadable)
    {
        ErrorStringWithInstanceID("Texture is not readable.", GetInstanceID());
        return false;
    }
    if (IsBlockTextureFormat(format))
    {
        ErrorStringWithInstanceID("Can't resize to a compressed texture format", GetInstanceID());
        return false;
    }
    return InitTexture(width, height, format, hasMipMap ? kTextureInitMipMap : 0, 1);
}

void Texture2D::Compress(bool highQuality)
{
    if (!m_IsReadable)
    {
        ErrorStringWithInstanceID(Format("Texture '%s' is not readable, Compress will not work. You can make the texture readable in the Texture "
                                         "Import Settings.",
                                         GetName()),
                                  GetInstanceID());
        return;
    }
    const TextureFormat oldFormat = GetTextureFormat();
    if (!gGraphicsCaps.supportsTextureFormat[kTexFormatDXT5] || IsBlockTextureFormat(oldFormat) || m_TexData == nullptr)
        return;
    const int width = m_DataWidth, height = m_DataHeight;
    const bool mipMap = HasMipMap();
    const int levels = mipMap ? CalculateMipMapCount3D(width, height, 1) : 1;
    const int chainSize = mipMap ? CalculateImageMipMapSize(width, height, kTexFormatRGBA32) : CalculateImageSize(width, height, kTexFormatRGBA32);
    uint8_t* chain = static_cast<uint8_t*>(ORLIM_MALLOC(kMemTempAlloc, size_t(chainSize)));
    for (int level = 0; level < levels; ++level)
    {
        ImageReference source;
        ImageReference dest(CalculateMipLevelSide(width, level), CalculateMipLevelSide(height, level), CalculateMipLevelSide(width, level) * 4, kTexFormatRGBA32,
                            chain + CalculateMipMapOffset(width, height, kTexFormatRGBA32, level));
        if (m_TexData->GetImageReference(&source, 0, level))
            dest.BlitImage(source);
    }
    const bool alpha = HasAlphaTextureFormat(oldFormat);
    const TextureFormat newFormat = alpha ? kTexFormatDXT5 : kTexFormatDXT1;
    // Compressed before the lock, which covers only the swap and the copy in.
    const int compressedSize = mipMap ? CalculateImageMipMapSize(width, height, newFormat) : CalculateImageSize(width, height, newFormat);
    uint8_t* compressed = static_cast<uint8_t*>(ORLIM_MALLOC(kMemTempAlloc, size_t(compressedSize)));
    for (int level = 0; level < levels; ++level)
        FastCompressImage(CalculateMipLevelSide(width, level), CalculateMipLevelSide(height, level), chain + CalculateMipMapOffset(width, height, kTexFormatRGBA32, level),
                          compressed + CalculateMipMapOffset(width, height, newFormat, level), alpha, highQuality);
    ORLIM_FREE(kMemTempAlloc, chain);
    // InitTexture logs its refusals: they come before the lock.
    const int flags = mipMap ? kTextureInitMipMap : 0;
    if (!CheckInitTexture(width, height, newFormat, flags, 1))
    {
        ErrorString("Unable to create destination texture");
        ORLIM_FREE(kMemTempAlloc, compressed);
        return;
    }
    {
        Mutex::AutoLock lock(GetPixelWriteMutex());
        InitTexture(width, height, newFormat, flags, 1);
        std::memcpy(GetWritableImageData(0), compressed, size_t(compressedSize));
    }
    ORLIM_FREE(kMemTempAlloc, compressed);
    UpdateImageDataDontTouchMipmap();
}

namespace
{
    // Level 0 of image 0 for the encoders, or false with the message.
    bool GetEncodableView(const Texture2D& texture, const SharedTextureData* data, ImageReference& view)
    {
        if (IsBlockTextureFormat(texture.GetTextureFormat()))
        {
            ErrorStringWithInstanceID(kUnsupportedSetPixelOpFormatMessage, texture.GetInstanceID());
            return false;
        }
        if (data == nullptr || !data->GetImageReference(&view, 0, 0))
        {
            ErrorStringWithInstanceID("Unable to retrieve image reference", texture.GetInstanceID());
            return false;
        }
        return true;
    }
}

bool Texture2D::EncodeToPNG(dynamic_array<uint8_t>& output)
{
    ImageReference view;
    if (!GetEncodableView(*this, m_TexData, view))
        return false;
    if (!ConvertImageToPNGBuffer(view, output))
    {
        ErrorString(Format("Failed to encode to %s", "PNG"));
        return false;
    }
    return true;
}

bool Texture2D::EncodeToJPG(dynamic_array<uint8_t>& output, int quality)
{
    ImageReference view;
    if (!GetEncodableView(*this, m_TexData, view))
        return false;
    if (!ConvertImageToJPGBuffer(view, output, quality))
    {
        ErrorString(Format("Failed to encode to %s", "JPG"));
        return false;
    }
    return true;
}

bool Texture2D::LoadRawTextureData(const void* data, size_t size)
{
    Mutex::AutoLock lock(GetPixelWriteMutex());
    if (m_TexData == nullptr || data == nullptr)
        return false;
    const TextureFormat format = GetTextureFormat();
    if (IsCrunched(format))
    {
        if (size > size_t(INT32_MAX))
            return false;
        InitTextureInternal(m_DataWidth, m_DataHeight, format, int(size), 0, 1);
    }
    const size_t imageSize = size_t(m_TexData->GetImageSize());
    if (size < imageSize)
        return false;
    std::memcpy(GetWritableImageData(0), data, imageSize);
    return true;
}
