// Pixel throughput of the image library: two format conversions of a 1024x1024
// image, the mip chain of a 2048x2048 image and the DXT5 decode of a 2048x2048
// image, each in MB/s beside memcpy of the same bytes in the same run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageOperations.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Misc/Player.h"

namespace
{
    typedef std::chrono::steady_clock Clock;
    const int kRepeats = 7;

    // Best of several runs, in MB/s of the given byte count.
    double BestMegabytesPerSecond(size_t bytes, const std::function<void()>& work)
    {
        double best = 0.0;
        for (int i = 0; i < kRepeats; ++i)
        {
            const Clock::time_point start = Clock::now();
            work();
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            best = std::max(best, double(bytes) / (1024.0 * 1024.0) / seconds);
        }
        return best;
    }

    double MemcpyMegabytesPerSecond(size_t bytes)
    {
        std::vector<uint8_t> from(bytes, 0x5A), to(bytes);
        return BestMegabytesPerSecond(bytes, [&] { memcpy(to.data(), from.data(), bytes); asm volatile("" ::: "memory"); });
    }

    void Report(const char* name, size_t bytes, double figure)
    {
        const double anchor = MemcpyMegabytesPerSecond(bytes);
        printf("%-40s %8.0f MB/s   memcpy of the same %zu MB: %8.0f MB/s   ratio %.3f\n", name, figure, bytes >> 20, anchor, figure / anchor);
    }

    void Fill(ImageReference& image)
    {
        uint8_t* p = image.GetImageData();
        const size_t size = size_t(image.GetHeight()) * image.GetRowBytes();
        for (size_t i = 0; i < size; ++i)
            p[i] = uint8_t(i * 31 + (i >> 12));
    }

    void BenchmarkConversion(const char* name, TextureFormat from, TextureFormat to)
    {
        Image source(1024, 1024, from), dest(1024, 1024, to);
        Fill(source);
        const size_t bytes = size_t(1024) * source.GetRowBytes();
        Report(name, bytes, BestMegabytesPerSecond(bytes, [&] { dest.BlitImage(source, ImageReference::BLIT_COPY); }));
    }

    void BenchmarkMipChain()
    {
        const int size = 2048;
        std::vector<uint8_t> chain(CalculateImageMipMapSize(size, size, kTexFormatRGBA32));
        ImageReference level0(size, size, size * 4, kTexFormatRGBA32, chain.data());
        Fill(level0);
        const size_t bytes = size_t(size) * size * 4;
        Report("mip chain of 2048x2048 RGBA32 (level 0)", bytes, BestMegabytesPerSecond(bytes, [&] { CreateMipMap(chain.data(), size, size, 1, kTexFormatRGBA32); }));
    }

    void BenchmarkDXT5()
    {
        const int size = 2048;
        std::vector<uint8_t> blocks(CalculateImageSize(size, size, kTexFormatDXT5));
        for (size_t i = 0; i < blocks.size(); ++i)
            blocks[i] = uint8_t(i * 131 + (i >> 9));
        std::vector<uint32_t> pixels(size_t(size) * size);
        const size_t bytes = pixels.size() * 4;
        Report("DXT5 decode of 2048x2048 (decoded bytes)", bytes, BestMegabytesPerSecond(bytes, [&]
        {
            DecompressNativeTextureFormat(kTexFormatDXT5, size, size, blocks.data(), blocks.size(), size, size, pixels.data());
        }));
    }
}

int main()
{
    RuntimeInitialize();
    BenchmarkConversion("blit 1024x1024 RGBA32 -> RGB565", kTexFormatRGBA32, kTexFormatRGB565);
    BenchmarkConversion("blit 1024x1024 ARGB32 -> RGBA32", kTexFormatARGB32, kTexFormatRGBA32);
    BenchmarkMipChain();
    BenchmarkDXT5();
    RuntimeCleanup();
    return 0;
}
