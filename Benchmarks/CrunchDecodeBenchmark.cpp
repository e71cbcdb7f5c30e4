// Expanding a crunched 2048x2048 DXT5 texture with its whole chain (12 levels) into plain
// blocks through the engine's expansion, beside the crunch decoder called directly into
// a buffer of its own (begin, every level, end), in alternating runs of the same process.
// The stream is made once by the crunch writer; an expansion that differs from the
// decoder's own fails the run.
#include <cmath>
#include <cstdio>
#include <vector>
#define CRND_HEADER_FILE_ONLY
#include <crn_decomp.h>
#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Misc/Player.h"
#include "Tools/CrunchWriter/CrunchWriter.h"

namespace
{
    const int kSize = 2048;
    // 2048 is 2 to the 11th, so halving down to 1x1 takes 12 levels; changing the size means
    // changing this too.
    const int kLevels = 12;
    // An odd number of pairs, so there is a single middle value to take as the median.
    const int kPairs = 9;

    // Soft colour waves with an alpha ramp and a little grain: many endpoints and
    // selectors, as a painted texture has.
    std::vector<uint8_t> Picture()
    {
        std::vector<uint8_t> pixels;
        uint32_t grain = 12345;
        // Each level is drawn anew at its own size, not filtered from the one above, and appended
        // tightly packed as RGBA, largest level first.
        for (int level = 0; level < kLevels; ++level)
        {
            const int size = std::max(1, kSize >> level);
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                {
                    // Unsigned arithmetic wraps by definition, so the sequence, and with it the
                    // picture, is the same in each run.
                    grain = grain * 1664525u + 1013904223u;
                    const float u = float(x) / size, v = float(y) / size;
                    // The top four bits give 0 to 15, so the grain runs from -8 to 7. The red wave
                    // reaches down to 7, and 7 - 8 = -1 would turn into 255 in a byte without the
                    // clamp.
                    const int noise = int(grain >> 28) - 8;
                    pixels.push_back(uint8_t(std::clamp(int(127 + 120 * std::sin(u * 9 + v * 3)) + noise, 0, 255)));
                    pixels.push_back(uint8_t(std::clamp(int(127 + 120 * std::cos(v * 7 - u * 2)) + noise, 0, 255)));
                    pixels.push_back(uint8_t(std::clamp(int(255 * u * v) + noise, 0, 255)));
                    pixels.push_back(uint8_t(std::clamp(int(255 * (1 - v)) + noise / 2, 0, 255)));
                }
        }
        return pixels;
    }

    const int kChain = CalculateImageMipMapSize(kSize, kSize, kTexFormatDXT5);

    // Returns the milliseconds of one expansion, or -1 if it failed or produced another format or
    // size than expected. The clock is read before the optional copy and the free, so only the
    // engine's call is timed.
    double EngineMs(const std::vector<uint8_t>& stream, std::vector<uint8_t>* out)
    {
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        int size = int(stream.size());
        TextureFormat format = kTexFormatDXT5Crunched;
        // Size and format go in describing the stream and come back describing the result, which
        // is why they are locals and are tested afterwards. The returned buffer belongs to the
        // caller and is freed under the temp label.
        uint8_t* expanded = DecompressCrunch(stream.data(), size, format, kLevels, kSize, kSize, 1);
        const double ms = NanosecondsPer(start, BenchmarkClock::now(), 1e6);
        if (expanded != nullptr)
        {
            if (out != nullptr)
                out->assign(expanded, expanded + size);
            ORLIM_FREE(kMemTempAlloc, expanded);
        }
        return expanded != nullptr && format == kTexFormatDXT5 && size == kChain ? ms : -1.0;
    }

    // The same contract as EngineMs: milliseconds, or -1 on failure. Allocating the buffer is
    // inside the timed span, as the engine's call also has to provide its own, while freeing is
    // outside in both.
    double DecoderMs(const std::vector<uint8_t>& stream, std::vector<uint8_t>* out)
    {
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        uint8_t* blocks = static_cast<uint8_t*>(malloc(size_t(kChain)));
        crnd::crnd_unpack_context context = crnd::crnd_unpack_begin(stream.data(), uint32_t(stream.size()));
        bool unpacked = context != nullptr && blocks != nullptr;
        size_t offset = 0;
        for (int level = 0; level < kLevels && unpacked; ++level)
        {
            const int size = std::max(1, kSize >> level);
            // Rounds up to whole 4x4 blocks of 16 bytes: 2048 texels give 512 blocks and a pitch
            // of 8192, and the 2x2 and 1x1 levels still take one full block each.
            const uint32_t pitch = uint32_t((size + 3) / 4) * 16;
            const uint32_t levelBytes = pitch * uint32_t((size + 3) / 4);
            void* faces[1] = {blocks + offset};
            unpacked = crnd::crnd_unpack_level(context, faces, levelBytes, pitch, uint32_t(level));
            offset += levelBytes;
        }
        // Ended even when a level failed, since a context from a successful begin must be
        // released.
        if (context != nullptr)
            crnd::crnd_unpack_end(context);
        const double ms = NanosecondsPer(start, BenchmarkClock::now(), 1e6);
        if (out != nullptr && blocks != nullptr)
            out->assign(blocks, blocks + offset);
        free(blocks);
        return unpacked ? ms : -1.0;
    }
}

int main()
{
    RuntimeInitialize();
    PrintLoad("before");
    CrunchDescription description;
    description.width = description.height = kSize;
    description.levels = kLevels;
    description.format = kCrunchDXT5;
    description.quality = 128;
    description.helperThreads = 3;
    description.pixels = Picture();
    const BenchmarkClock::time_point made = BenchmarkClock::now();
    const std::vector<uint8_t> stream = WriteCrunchedStream(description);
    printf("crunched %dx%d DXT5, %d levels: %zu bytes (written in %.1f s)\n", kSize, kSize, kLevels, stream.size(),
           NanosecondsPer(made, BenchmarkClock::now(), 1e9));

    std::vector<uint8_t> engineBlocks, decoderBlocks;
    // The order matters: an empty stream is not handed to either decoder, and the blocks are
    // compared only after both succeeded. These first expansions also serve as an untimed warm-up.
    bool failed = stream.empty() || EngineMs(stream, &engineBlocks) < 0 || DecoderMs(stream, &decoderBlocks) < 0 ||
                  engineBlocks != decoderBlocks;
    std::vector<double> engine, decoder;
    // Engine and decoder take turns, so a slow change in the machine's load falls on both. After a
    // failure the loop ends, and the -1 it pushed is not used, because the run stops before the
    // medians.
    for (int pair = 0; pair < kPairs && !failed; ++pair)
    {
        const double a = EngineMs(stream, nullptr);
        const double b = DecoderMs(stream, nullptr);
        failed = a < 0 || b < 0;
        engine.push_back(a);
        decoder.push_back(b);
    }
    if (!RequireWork(!failed, "the expansion failed or differs from the decoder's own"))
    {
        RuntimeCleanup();
        return BenchmarkExitStatus();
    }
    // A 16-byte block covers 16 texels, so bytes and texels are equal in number; the padding in
    // the smallest levels' blocks is counted along.
    const double texels = double(kChain) * 16 / 16 / 1e6;  // one byte a texel in DXT5
    const double engineMs = MedianOf(engine), decoderMs = MedianOf(decoder);
    printf("engine expansion (DecompressCrunch):  %8.2f ms  %6.1f M texels/s (median of %d)\n", engineMs, texels / engineMs * 1e3, kPairs);
    printf("anchor: crunch decoder called directly: %8.2f ms  %6.1f M texels/s (median of %d)\n", decoderMs, texels / decoderMs * 1e3, kPairs);
    // Times are inverse to speeds, so the decoder's time goes on top: 20 ms against the engine's
    // 25 ms gives 0.80.
    printf("ratio (engine speed / decoder speed): %.2f\n", decoderMs / engineMs);
    PrintLoad("after");
    RuntimeCleanup();
    return BenchmarkExitStatus();
}
