// The heightmap's error metric: a full PrecomputeError of a 513 x 513 and a 4097 x 4097
// heightmap in ms, beside a plain loop of the same (L + 1) * w * h sample comparisons
// in the same run (the ratio is the figure to watch, at most 2); and SetHeights of a
// 64 x 64 block, immediate (errors of every touched patch recomputed) and delayed.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Terrain/Heightmap.h"

namespace
{
    // Rolling ground with some noise, as normalised heights.
    void FillGround(Heightmap& map)
    {
        const int side = map.GetWidth();
        dynamic_array<float> heights(kMemTempAlloc);
        heights.resize_uninitialized(size_t(side) * side);
        uint32_t state = 2463534242u;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
            {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                const float wave = 0.5f + 0.3f * std::sin(float(x) * 0.01f) * std::cos(float(y) * 0.013f);
                heights[size_t(y) * side + x] = wave + float(state & 1023) / 1023.0f * 0.05f;
            }
        map.SetHeights(0, 0, side, side, heights.data(), true);
        map.SetSize(Vector3f(float(side - 1), 600.0f, float(side - 1)));
    }

    double BestPrecomputeMs(Heightmap& map, int repeats)
    {
        double best = 1e30;
        for (int r = 0; r < repeats; ++r)
        {
            const BenchmarkClock::time_point start = BenchmarkClock::now();
            map.PrecomputeError(0, 0, map.GetWidth(), map.GetHeight(), false);
            best = std::min(best, NanosecondsPer(start, BenchmarkClock::now(), 1e6));
        }
        return best;
    }

    // The same number of comparisons, each a stored sample in world units against a
    // float of a second array, with nothing else to do.
    volatile float gSink;
    double BestPlainLoopMs(const Heightmap& map, int repeats)
    {
        const dynamic_array<int16_t>& heights = map.GetRawHeights();
        dynamic_array<float> reference(kMemTempAlloc);
        reference.resize_uninitialized(heights.size());
        for (size_t i = 0; i < heights.size(); ++i)
            reference[i] = float(heights[i]) * 0.0183f + 0.5f;
        const float scale = map.GetScale().y / 32766.0f;
        double best = 1e30;
        for (int r = 0; r < repeats; ++r)
        {
            const BenchmarkClock::time_point start = BenchmarkClock::now();
            float error = 0.0f;
            for (int level = 0; level <= map.GetLevels(); ++level)
                for (size_t i = 0; i < heights.size(); ++i)
                {
                    const float d = std::fabs(float(heights[i]) * scale - reference[i]);
                    error = error > d ? error : d;
                }
            gSink = error;
            best = std::min(best, NanosecondsPer(start, BenchmarkClock::now(), 1e6));
        }
        return best;
    }

    double BestBlockWriteUs(Heightmap& map, bool delayed, int repeats)
    {
        dynamic_array<float> block(kMemTempAlloc);
        block.resize_initialized(64 * 64, 0.75f);
        const int base = map.GetWidth() / 2 - 40;
        double best = 1e30;
        for (int r = 0; r < repeats; ++r)
        {
            block[size_t(r) % block.size()] = 0.25f + 0.01f * float(r);
            const BenchmarkClock::time_point start = BenchmarkClock::now();
            map.SetHeights(base, base, 64, 64, block.data(), delayed);
            best = std::min(best, NanosecondsPer(start, BenchmarkClock::now(), 1e3));
        }
        return best;
    }
}

int main()
{
    RuntimeInitialize();
    struct Size { int side; int repeats; };
    for (const Size& size : { Size{ 513, 15 }, Size{ 4097, 3 } })
    {
        Heightmap map(nullptr);
        map.SetResolution(size.side);
        FillGround(map);
        const double error = BestPrecomputeMs(map, size.repeats);
        // The ground's noise leaves every coarser level an error to show.
        RequireWork(map.GetMaximumHeightError(0, 0, map.GetLevels()) > 0.0f, "the %d x %d heightmap's coarsest level shows no error", size.side, size.side);
        const double plain = BestPlainLoopMs(map, size.repeats);
        const double comparisons = double(map.GetLevels() + 1) * map.GetWidth() * map.GetHeight();
        printf("PrecomputeError %4d x %-4d (L = %d): %9.2f ms  %6.2f ns per comparison\n", size.side, size.side, map.GetLevels(), error,
               error * 1e6 / comparisons);
        printf("anchor: plain loop of the same %.0f comparisons: %9.2f ms  %6.2f ns per comparison\n", comparisons, plain,
               plain * 1e6 / comparisons);
        printf("ratio: %.2f (target at most 2)\n", error / plain);
        const double immediate = BestBlockWriteUs(map, false, size.repeats), delayed = BestBlockWriteUs(map, true, size.repeats);
        printf("SetHeights 64 x 64 on %d x %d: immediate %10.1f us, delayed %8.1f us\n", size.side, size.side, immediate, delayed);
        // The block's last sample stands at three quarters of the height.
        const int last = map.GetWidth() / 2 - 40 + 63;
        RequireWork(std::fabs(map.GetHeight(last, last) - 0.75f * 600.0f) < 0.1f, "the written block stands at %.2f, not %.2f", map.GetHeight(last, last),
                    0.75f * 600.0f);
    }
    return BenchmarkExitStatus();
}
