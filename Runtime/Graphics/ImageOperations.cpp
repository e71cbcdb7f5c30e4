#include "Runtime/Graphics/ImageOperations.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "External/prcore/pixelformat.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    int64_t LevelBytes(int w, int h, int d, int bpp)
    {
        return int64_t(w) * h * d * bpp;
    }

    int BlockBytes(TextureFormat format)
    {
        switch (format)
        {
            case kTexFormatDXT1: case kTexFormatETC_RGB4: case kTexFormatATC_RGB4: case kTexFormatEAC_R:
            case kTexFormatEAC_R_SIGNED: case kTexFormatETC2_RGB: case kTexFormatETC2_RGBA1:
                return 8;
            default:
                return 16;
        }
    }

    // Byte shifts of the channels of a 32-bit image format; false for any other format.
    struct WordChannels { int red, green, blue, alpha; };

    bool GetWordChannels(TextureFormat format, WordChannels& out)
    {
        const prcore::PixelFormat& f = GetSurfacePixelFormat(format);
        if (!f.IsInteger() || f.GetBits() != 32 || f.masks[0] == 0 || f.masks[1] == 0 || f.masks[2] == 0 || f.masks[3] == 0)
            return false;
        out.red = prcore::LowestBit(f.masks[0]);
        out.green = prcore::LowestBit(f.masks[1]);
        out.blue = prcore::LowestBit(f.masks[2]);
        out.alpha = prcore::LowestBit(f.masks[3]);
        return true;
    }

    // Calls fn on every 32-bit pixel word of a checked image.
    template<class Fn> void ForEachWord(int width, int height, uint8_t* pixels, int rowBytes, TextureFormat format, Fn fn)
    {
        WordChannels ch;
        if (pixels == nullptr || width <= 0 || height <= 0 || !GetWordChannels(format, ch) || int64_t(rowBytes) < int64_t(width) * 4)
        {
            if (pixels != nullptr && width > 0 && height > 0)
                ErrorString("Unsupported");
            return;
        }
        for (int y = 0; y < height; ++y)
        {
            uint8_t* row = pixels + int64_t(y) * rowBytes;
            for (int x = 0; x < width; ++x)
            {
                uint32_t v;
                memcpy(&v, row + x * 4, 4);
                v = fn(v, ch);
                memcpy(row + x * 4, &v, 4);
            }
        }
    }

    inline uint32_t Field(uint32_t v, int shift) { return (v >> shift) & 0xFF; }
    inline uint32_t WithField(uint32_t v, int shift, uint32_t value) { return (v & ~(0xFFu << shift)) | ((value & 0xFF) << shift); }

    // Float images: four floats per pixel, component 0 alpha.
    bool IsFourFloatImage(const ImageReference& image)
    {
        return image.GetImageData() != nullptr && (image.GetFormat() == kTexFormatARGBFloat || image.GetFormat() == kTexFormatRGBAFloat);
    }

    float* PixelRow(const ImageSliceJobData& job, int y)
    {
        return reinterpret_cast<float*>(job.image->GetRowPtr(y));
    }

    // Converts the colour channels of a slice's pixels (alpha, the first float, stays).
    template<float (*Convert)(float)>
    void ConvertColourChannelsOfSlice(void* userData, unsigned index)
    {
        const ImageSliceJobData& job = static_cast<ImageSliceJobData*>(userData)[index];
        const int width = job.image->GetWidth();
        for (int y = job.startY; y < job.endY; ++y)
        {
            float* p = PixelRow(job, y);
            for (int x = 0; x < width; ++x, p += 4)
                for (int c = 1; c < 4; ++c)
                    p[c] = Convert(p[c]);
        }
    }

    void SRGB_GammaToLinear_Job(void* userData, unsigned index) { ConvertColourChannelsOfSlice<&GammaToLinearSpace>(userData, index); }
    void SRGB_LinearToGamma_Job(void* userData, unsigned index) { ConvertColourChannelsOfSlice<&LinearToGammaSpace>(userData, index); }

    void ConvertImageToRGBM_Job(void* userData, unsigned index)
    {
        const ImageSliceJobData& job = static_cast<ImageSliceJobData*>(userData)[index];
        const int width = job.image->GetWidth();
        for (int y = job.startY; y < job.endY; ++y)
        {
            float* p = PixelRow(job, y);
            for (int x = 0; x < width; ++x, p += 4)
            {
                const float r = p[1] * 0.2f, g = p[2] * 0.2f, b = p[3] * 0.2f;
                const float m = std::ceil(std::max(std::max(0.02f, r), std::max(g, b)) * 255.0f) / 255.0f;
                p[0] = std::min(1.0f, m);
                p[1] = std::min(1.0f, r / m);
                p[2] = std::min(1.0f, g / m);
                p[3] = std::min(1.0f, b / m);
            }
        }
    }

    void ProcessImageWithFunction(ImageReference& image, JobFunc* function)
    {
        if (!IsFourFloatImage(image))
            return;
        ImageSliceJobData jobs[kMaxImageSliceJobs];
        const int count = ConfigureImageSliceJobs(image, jobs);
        if (count == 0)
            return;
        // Without a job system (tools, early start-up) the rows run here.
        if (GetJobQueue() == nullptr)
        {
            for (int i = 0; i < count; ++i)
                function(jobs, unsigned(i));
            return;
        }
        JobFence fence;
        ScheduleJobForEachInternal(fence, function, jobs, unsigned(count), nullptr);
        CompleteFenceInternal(fence);
    }
}

void CreateMipMap(uint8_t* pixels, int width, int height, int depth, TextureFormat format)
{
    if (pixels == nullptr || width <= 0 || height <= 0 || depth <= 0 || !CheckImageFormatValid(width, height, format))
        return;
    const int levels = CalculateMipMapCount3D(width, height, depth);
    const int bpp = GetImageBytesPerPixel(format);
    uint8_t* temp = nullptr;
    int w = width, h = height, d = depth;
    uint8_t* level = pixels;
    for (int i = 0; i + 1 < levels; ++i)
    {
        const int nw = std::max(1, w / 2), nh = std::max(1, h / 2), nd = std::max(1, d / 2);
        uint8_t* next = level + LevelBytes(w, h, d, bpp);
        const int64_t slice = int64_t(w) * h * bpp, nextSlice = int64_t(nw) * nh * bpp;
        if (d < 2)
        {
            ImageReference dest(nw, nh, nw * bpp, format, next);
            dest.BlitImage(ImageReference(w, h, w * bpp, format, level), ImageReference::BLIT_BILINEAR_SCALE);
        }
        else
        {
            if (temp == nullptr)
                temp = static_cast<uint8_t*>(ORLIM_MALLOC_NULL(kMemTempAlloc, size_t(nextSlice + bpp)));
            if (temp == nullptr)
                return;
            for (int z = 0; z < nd; ++z)
            {
                uint8_t* out = next + z * nextSlice;
                ImageReference dest(nw, nh, nw * bpp, format, out);
                dest.BlitImage(ImageReference(w, h, w * bpp, format, level + (2 * z) * slice), ImageReference::BLIT_BILINEAR_SCALE);
                ImageReference second(nw, nh, nw * bpp, format, temp);
                second.BlitImage(ImageReference(w, h, w * bpp, format, level + (2 * z + 1) * slice), ImageReference::BLIT_BILINEAR_SCALE);
                for (int64_t b = 0; b < nextSlice; ++b)
                    out[b] = uint8_t((uint32_t(temp[b]) + out[b]) >> 1);
            }
        }
        level = next;
        w = nw;
        h = nh;
        d = nd;
    }
    ORLIM_FREE(kMemTempAlloc, temp);
}

void PadImageBorder(ImageReference& image, int usedWidth, int usedHeight)
{
    uint8_t* pixels = image.GetImageData();
    const int bpp = GetImageBytesPerPixel(image.GetFormat());
    if (pixels == nullptr || bpp == 0)
        return;
    const int width = image.GetWidth(), height = image.GetHeight();
    if (usedWidth < 1 || usedHeight < 1 || usedWidth > width || usedHeight > height)
    {
        ErrorString("Padding an image border needs a used area inside the image");
        return;
    }
    for (int y = 0; y < usedHeight; ++y)
    {
        uint8_t* row = image.GetRowPtr(y);
        for (int x = usedWidth; x < width; ++x)
            memcpy(row + x * bpp, row + (usedWidth - 1) * bpp, bpp);
    }
    const uint8_t* last = image.GetRowPtr(usedHeight - 1);
    for (int y = usedHeight; y < height; ++y)
        memcpy(image.GetRowPtr(y), last, size_t(width) * bpp);
}

void BlitCopyCompressedImage(TextureFormat format, const uint8_t* source, int sourceWidth, int sourceHeight,
                             uint8_t* dest, int destWidth, int destHeight, bool zeroPadding)
{
    if (source == nullptr || dest == nullptr || sourceWidth <= 0 || sourceHeight <= 0 || destWidth < sourceWidth || destHeight < sourceHeight)
    {
        ErrorString("Copying a compressed image needs a destination at least as large as the source");
        return;
    }
    const int blockBytes = BlockBytes(format);
    const int64_t sourceRow = int64_t(blockBytes) * ((sourceWidth + 3) / 4);
    const int64_t destRow = int64_t(blockBytes) * ((destWidth + 3) / 4);
    const int rows = (sourceHeight + 3) / 4, destRows = (destHeight + 3) / 4;
    for (int y = 0; y < rows; ++y)
    {
        memcpy(dest + y * destRow, source + y * sourceRow, size_t(sourceRow));
        if (zeroPadding)
            memset(dest + y * destRow + sourceRow, 0, size_t(destRow - sourceRow));
    }
    if (zeroPadding)
        memset(dest + rows * destRow, 0, size_t((destRows - rows) * destRow));
}

void BlitCopyCompressedDXT1ToDXT5(const uint8_t* source, int sourceWidth, int sourceHeight, uint8_t* dest, int destWidth, int destHeight)
{
    if (source == nullptr || dest == nullptr || sourceWidth <= 0 || sourceHeight <= 0 || destWidth < sourceWidth || destHeight < sourceHeight)
    {
        ErrorString("Copying a compressed image needs a destination at least as large as the source");
        return;
    }
    const int blocksAcross = (sourceWidth + 3) / 4, blocksDown = (sourceHeight + 3) / 4;
    const int64_t destRow = int64_t((destWidth + 3) / 4) * 16;
    for (int by = 0; by < blocksDown; ++by)
        for (int bx = 0; bx < blocksAcross; ++bx)
        {
            uint8_t* block = dest + by * destRow + bx * 16;
            // An alpha block that decodes to 255 everywhere.
            memset(block, 0xFF, 8);
            memcpy(block + 8, source + (int64_t(by) * blocksAcross + bx) * 8, 8);
        }
}

void Premultiply(uint8_t* pixels, TextureFormat format, int count)
{
    int alpha, first;
    if (format == kTexFormatARGB32) { alpha = 0; first = 1; }
    else if (format == kTexFormatRGBA32) { alpha = 3; first = 0; }
    else
    {
        ErrorString("Unsupported");
        return;
    }
    if (pixels == nullptr)
        return;
    for (int i = 0; i < count; ++i, pixels += 4)
    {
        const uint32_t a = pixels[alpha];
        for (int c = first; c < first + 3; ++c)
            pixels[c] = uint8_t(pixels[c] * a / 255);
    }
}

void Premultiply(ImageReference& image)
{
    Premultiply(image.GetImageData(), image.GetFormat(), int(int64_t(image.GetHeight()) * image.GetRowBytes() / 4));
}

ColorRGBAf EncodeRGBM(const ColorRGBAf& color, int range)
{
    const float r = color.r / float(range), g = color.g / float(range), b = color.b / float(range);
    const float m = std::ceil(std::max(std::max(r, g), std::max(b, 0.02f)) * 255.0f) / 255.0f;
    return ColorRGBAf(r / m, g / m, b / m, m);
}

ColorRGBAf DecodeRGBM(const ColorRGBA32& color, int range)
{
    const float k = float(range) * float(color.a) / 65025.0f;
    return ColorRGBAf(color.r * k, color.g * k, color.b * k, 1.0f);
}

void DecodeRGBM(int width, int height, uint8_t* pixels, int rowBytes, TextureFormat format, int range)
{
    ForEachWord(width, height, pixels, rowBytes, format, [range](uint32_t v, const WordChannels& ch)
    {
        const uint32_t a = Field(v, ch.alpha);
        const int shifts[3] = {ch.red, ch.green, ch.blue};
        for (int s : shifts)
            v = WithField(v, s, std::min<uint32_t>(255, Field(v, s) * a * uint32_t(range) / 510));
        return WithField(v, ch.alpha, 255);
    });
}

Vector4f GetTextureDecodeValues(int usageMode, TextureColorSpace colorSpace, float intensity)
{
    const bool linear = colorSpace == kTexColorSpaceLinear;
    switch (usageMode)
    {
        case kTexUsageNone:
            return Vector4f(linear ? intensity : GammaToLinearSpace(intensity), 0.01f, 0.0f, 0.0f);
        case kTexUsageLightmapDoubleLDR: case kTexUsageDoubleLDR:
            return Vector4f(2.0f * intensity, 0.01f, 0.0f, 0.0f);
        case kTexUsageLightmapRGBM: case kTexUsageRGBMEncoded:
            if (linear)
                return Vector4f(5.0f * intensity, 1.0f, 0.0f, 0.0f);
            return Vector4f(std::pow(5.0f, 2.2f) * GammaToLinearSpace(intensity), 2.2f, 0.0f, 0.0f);
        case kTexUsageNormalmapPlain:
            return Vector4f(2.0f, 0.01f, -1.0f, 0.0f);
        default:
            return Vector4f(1.0f, 0.01f, 0.0f, 0.0f);
    }
}

void SetAlphaChannel(int width, int height, uint8_t* pixels, int rowBytes, TextureFormat format, uint8_t alpha)
{
    ForEachWord(width, height, pixels, rowBytes, format, [alpha](uint32_t v, const WordChannels& ch)
    {
        return WithField(v, ch.alpha, alpha);
    });
}

void SetAlphaToRedChannel(int width, int height, uint8_t* pixels, int rowBytes, TextureFormat format)
{
    ForEachWord(width, height, pixels, rowBytes, format, [](uint32_t v, const WordChannels& ch)
    {
        return WithField(v, ch.alpha, Field(v, ch.red));
    });
}

uint8_t XenonToNormalSRGBTexture(uint8_t value)
{
    const float x = float(value) / 255.0f;
    float linear;
    if (x < 0.25f)
        linear = x * 0.25f;
    else if (x < 0.375f)
        linear = (x - 0.25f) * 0.5f + 0.0625f;
    else if (x < 0.75f)
        linear = x - 0.375f + 0.125f;
    else if (x < 1.0f)
        linear = (x - 0.75f) * 2.0f + 0.5f;
    else
        linear = std::pow(x, 2.2f);
    const int result = int(LinearToGammaSpace(linear) * 255.0f);
    return uint8_t(std::min(result, 255));
}

void XenonToNormalSRGBTexture(int width, int height, uint8_t* pixels, int rowBytes, TextureFormat format)
{
    ForEachWord(width, height, pixels, rowBytes, format, [](uint32_t v, const WordChannels& ch)
    {
        const int shifts[3] = {ch.red, ch.green, ch.blue};
        for (int s : shifts)
            v = WithField(v, s, XenonToNormalSRGBTexture(uint8_t(Field(v, s))));
        return v;
    });
}

int ConfigureImageSliceJobs(ImageReference& image, ImageSliceJobData* jobs)
{
    const int height = image.GetHeight();
    if (height <= 0)
        return 0;
    const int count = std::min<int>(height, kMaxImageSliceJobs);
    const int rows = height / count;
    int y = 0;
    for (int i = 0; i < count; ++i)
    {
        const int share = i == 0 ? height - rows * (count - 1) : rows;
        jobs[i] = {&image, y, y + share};
        y += share;
    }
    return count;
}

void SRGB_GammaToLinear(ImageReference& image)
{
    ProcessImageWithFunction(image, &SRGB_GammaToLinear_Job);
}

void SRGB_LinearToGamma(ImageReference& image)
{
    ProcessImageWithFunction(image, &SRGB_LinearToGamma_Job);
}

void ConvertImageToRGBM(ImageReference& image)
{
    ProcessImageWithFunction(image, &ConvertImageToRGBM_Job);
}

void ConvertImageToDoubleLDR(ImageReference& image)
{
    if (!IsFourFloatImage(image))
        return;
    for (int y = 0; y < image.GetHeight(); ++y)
    {
        float* p = reinterpret_cast<float*>(image.GetRowPtr(y));
        for (int x = 0; x < image.GetWidth(); ++x, p += 4)
        {
            p[0] = 0.0f;
            for (int c = 1; c < 4; ++c)
                p[c] = std::min(1.0f, p[c] * 0.5f);
        }
    }
}
