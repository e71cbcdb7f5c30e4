// Hands the device the texture level's decoders and pixel blits it runs around uploads
// and read-backs.

#include <cstddef>
#include "Runtime/GfxDevice/GfxImageConversion.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageOperations.h"
#include "Runtime/Graphics/TextureDecompression.h"

namespace
{
    void DecodeRGBMForDevice(int width, int height, uint8_t* pixels, int rowBytes, TextureFormat format)
    {
        DecodeRGBM(width, height, pixels, rowBytes, format, kRGBMRange);
    }

    void DecodeRGBMCopyForDevice(int width, int height, TextureFormat format, const uint8_t* source, uint8_t* destination)
    {
        const int rowBytes = GetRowBytesFromWidthAndFormat(width, format);
        const ImageReference sourceImage(width, height, rowBytes, format, const_cast<uint8_t*>(source));
        ImageReference dest(width, height, rowBytes, format, destination);
        if (format == kTexFormatRGBA32 || format == kTexFormatARGB32)
        {
            dest.BlitImage(sourceImage);
            DecodeRGBM(dest.GetWidth(), dest.GetHeight(), dest.GetImageData(), dest.GetRowBytes(), format, kRGBMRange);
            return;
        }
        Image temp(width, height, kTexFormatRGBA32);
        temp.BlitImage(sourceImage);
        DecodeRGBM(temp.GetWidth(), temp.GetHeight(), temp.GetImageData(), temp.GetRowBytes(), kTexFormatRGBA32, kRGBMRange);
        dest.BlitImage(temp);
    }

    GfxImagePixels PixelsOfImageForDevice(const ImageReference& image)
    {
        return GfxImagePixels{ image.GetFormat(), image.GetRowBytes(), image.GetImageData() };
    }

    void BlitPixelsForDevice(const GfxImagePixels& source, const GfxImagePixels& dest, int width, int height)
    {
        const ImageReference from(width, height, source.rowBytes, source.format, source.data);
        ImageReference to(width, height, dest.rowBytes, dest.format, dest.data);
        to.BlitImage(from);
    }

    struct GfxImageConversionRegistration
    {
        GfxImageConversionRegistration()
        {
            GfxImageConversion conversion;
            conversion.decompressToRGBA32 = &DecompressNativeTextureFormat;
            conversion.decodeRGBM = &DecodeRGBMForDevice;
            conversion.decodeRGBMCopy = &DecodeRGBMCopyForDevice;
            conversion.pixelsOf = &PixelsOfImageForDevice;
            conversion.blitPixels = &BlitPixelsForDevice;
            SetGfxImageConversion(conversion);
        }
    } s_GfxImageConversionRegistration;
}
