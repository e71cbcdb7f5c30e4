// Pixel throughput of the image library: two format conversions of a 1024x1024
// image, the mip chain of a 2048x2048 image and the DXT5 decode of a 2048x2048
// image, each in MB/s beside memcpy of the same bytes in the same run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageOperations.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Misc/Player.h"

namespace
{
    // A monotonic clock, so a change of the system time during a run cannot distort an interval.
    typedef std::chrono::steady_clock Clock;
    const int kRepeats = 7;

    // Best of several runs, in MB/s of the given byte count.
    double BestMegabytesPerSecond(size_t bytes, const std::function<void()>& work)
    {
        // Throughput is better when higher, so the best run is the maximum, starting from zero. It
        // is the run least disturbed by other work on the machine.
        double best = 0.0;
        for (int i = 0; i < kRepeats; ++i)
        {
            const Clock::time_point start = Clock::now();
            work();
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            // A megabyte here is 1024 * 1024 bytes: 4194304 bytes in 0.002 s count as 4 MB / 0.002
            // s = 2000 MB/s.
            best = std::max(best, double(bytes) / (1024.0 * 1024.0) / seconds);
        }
        return best;
    }

    double MemcpyMegabytesPerSecond(size_t bytes)
    {
        // The source holds 0x5A and the target zeros, so the comparison after the timing can only
        // hold if the copy ran. Filling both vectors also touches their memory before the clock
        // starts.
        std::vector<uint8_t> from(bytes, 0x5A), to(bytes);
        // The empty asm statement claims to read and write memory, which keeps the compiler from
        // dropping copies whose result no later run reads.
        const double figure = BestMegabytesPerSecond(bytes, [&] { memcpy(to.data(), from.data(), bytes); asm volatile("" ::: "memory"); });
        RequireWork(to == from, "the memcpy of %zu bytes did not copy them", bytes);
        return figure;
    }

    void Report(const char* name, size_t bytes, double figure)
    {
        // The anchor copies exactly the byte count the figure was computed from, so the ratio is a
        // ratio of times: 0.5 means the work took twice as long as copying that many bytes.
        const double anchor = MemcpyMegabytesPerSecond(bytes);
        printf("%-40s %8.0f MB/s   memcpy of the same %zu MB: %8.0f MB/s   ratio %.3f\n", name, figure, bytes >> 20, anchor, figure / anchor);
    }

    void Fill(ImageReference& image)
    {
        // The low byte of i * 31 repeats every 256 bytes. The second term adds one every 4096
        // bytes, which is a tightly packed row of 1024 four-byte pixels, so neighbouring rows
        // differ and a blit that took the wrong row would show: byte 0 is 0, byte 4096 is 1.
        uint8_t* p = image.GetImageData();
        const size_t size = size_t(image.GetHeight()) * image.GetRowBytes();
        for (size_t i = 0; i < size; ++i)
            p[i] = uint8_t(i * 31 + (i >> 12));
    }

    void BenchmarkConversion(const char* name, TextureFormat from, TextureFormat to)
    {
        // The check below steps through the source four bytes a pixel, so a new source format has
        // to be four bytes wide as well.
        Image source(1024, 1024, from), dest(1024, 1024, to);
        Fill(source);
        // Throughput counts source bytes even when the destination is smaller: for RGB565 the blit
        // reads 4 MB and writes 2 MB, and is credited with 4.
        const size_t bytes = size_t(1024) * source.GetRowBytes();
        Report(name, bytes, BestMegabytesPerSecond(bytes, [&] { dest.BlitImage(source, ImageReference::BLIT_COPY); }));
        // Every pixel came over: ARGB32 to RGBA32 moves the bytes, RGBA32 to RGB565 keeps each
        // channel's top bits (within one step of rounding).
        long wrong = 0;
        for (int y = 0; y < 1024; ++y)
            for (int x = 0; x < 1024; ++x)
            {
                // Rows are looked up through GetRowPtr on both sides, so the check doesn't depend
                // on either image's row stride.
                const uint8_t* in = source.GetRowPtr(y) + x * 4;
                const uint8_t* out = dest.GetRowPtr(y) + x * GetBytesFromTextureFormat(to);
                if (to == kTexFormatRGBA32)
                    wrong += out[0] != in[1] || out[1] != in[2] || out[2] != in[3] || out[3] != in[0];
                else
                {
                    // The 16-bit pixel is put together low byte first: red in the top five bits,
                    // green in the middle six, blue in the low five. A red of 200 gives 200 >> 3 =
                    // 25, so 24 to 26 pass.
                    const int packed = out[0] | (out[1] << 8);
                    wrong += std::abs((packed >> 11) - (in[0] >> 3)) > 1 || std::abs(((packed >> 5) & 63) - (in[1] >> 2)) > 1 ||
                             std::abs((packed & 31) - (in[2] >> 3)) > 1;
                }
            }
        RequireWork(wrong == 0, "%s: %ld of %d pixels not converted", name, wrong, 1024 * 1024);
    }

    void BenchmarkMipChain()
    {
        const int size = 2048;
        // One allocation holds all levels, largest first. level0 is a view of its start, so Fill
        // writes the top level in place.
        std::vector<uint8_t> chain(CalculateImageMipMapSize(size, size, kTexFormatRGBA32));
        ImageReference level0(size, size, size * 4, kTexFormatRGBA32, chain.data());
        Fill(level0);
        const size_t bytes = size_t(size) * size * 4;
        // The levels below start at zero, so level 1 can match the averages of a patterned level 0
        // only if it was written.
        std::fill(chain.begin() + std::ptrdiff_t(bytes), chain.end(), uint8_t(0));
        Report("mip chain of 2048x2048 RGBA32 (level 0)", bytes, BestMegabytesPerSecond(bytes, [&] { CreateMipMap(chain.data(), size, size, 1, kTexFormatRGBA32); }));
        // Level 1 is the box average of level 0 (within a step of rounding).
        const uint8_t* top = chain.data();
        // Level 1 begins right after level 0, at byte 2048 * 2048 * 4 = 16777216, with rows half
        // as long.
        const uint8_t* next = chain.data() + bytes;
        long wrong = 0;
        for (int y = 0; y < size / 2; ++y)
            for (int x = 0; x < size / 2; ++x)
                for (int c = 0; c < 4; ++c)
                {
                    const int sum = top[(size_t(2 * y) * size + 2 * x) * 4 + c] + top[(size_t(2 * y) * size + 2 * x + 1) * 4 + c] +
                                    top[(size_t(2 * y + 1) * size + 2 * x) * 4 + c] + top[(size_t(2 * y + 1) * size + 2 * x + 1) * 4 + c];
                    // Compared at four times the scale to avoid a division; 4 here is one step of
                    // the stored byte. For 10, 11, 12 and 14 the sum is 47: a stored 11 (44) or 12
                    // (48) passes, a stored 10 (40) does not.
                    wrong += std::abs(next[(size_t(y) * (size / 2) + x) * 4 + c] * 4 - sum) > 4;
                }
        RequireWork(wrong == 0, "the mip chain's level 1 differs from level 0's averages in %ld channels", wrong);
    }

    void BenchmarkDXT5()
    {
        const int size = 2048;
        // DXT5 packs a 4x4 block into 16 bytes, one byte a pixel, so 4 MB of blocks decode to the
        // 16 MB that the throughput counts.
        std::vector<uint8_t> blocks(CalculateImageSize(size, size, kTexFormatDXT5));
        for (size_t i = 0; i < blocks.size(); ++i)
            blocks[i] = uint8_t(i * 131 + (i >> 9));
        // A value the decode never writes: alpha 0x01 with colour 0x234567 would need both.
        std::vector<uint32_t> pixels(size_t(size) * size, 0x01234567u);
        const size_t bytes = pixels.size() * 4;
        Report("DXT5 decode of 2048x2048 (decoded bytes)", bytes, BestMegabytesPerSecond(bytes, [&]
        {
            DecompressNativeTextureFormat(kTexFormatDXT5, size, size, blocks.data(), blocks.size(), size, size, pixels.data());
        }));
        const long untouched = long(std::count(pixels.begin(), pixels.end(), 0x01234567u));
        // The limit is one block's worth of pixels: a single 4x4 block left out would leave 16
        // marker values and fail.
        RequireWork(untouched < 16, "the DXT5 decode left %ld of %zu pixels unwritten", untouched, pixels.size());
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
    return BenchmarkExitStatus();
}
