/*
 * Builds a small white image whose alpha comes from the input, runs the sprite mesh generator over
 * it and checks the results. A short header picks the size and settings, and the remaining bytes
 * are the mask. A broken check ends in a trap, which the fuzzer sees as a crash. The seeds use the
 * same byte layout.
 */
#include "Fuzz/SpriteOutlineFuzzTarget.h"
#include <cmath>
#include "Runtime/Geometry/SpriteMeshGenerator.h"

void FuzzSpriteOutlineOnce(const uint8_t* bytes, size_t size)
{
    // Five header bytes and at least one alpha byte: with none, the modulo by alphaCount below
    // would divide by zero.
    if (size < 6)
        return;
    const int w = 1 + bytes[0] % 64, h = 1 + bytes[1] % 64;
    const uint8_t tolerance = bytes[2];
    const unsigned growth = bytes[3] % 40;
    const bool holes = (bytes[4] & 1) != 0;
    const float details[4] = { -1.0f, 0.0f, 0.5f, 1.0f };
    // Flags 5, for example, is binary 101: holes on, and index 2, a detail of 0.5.
    const float detail = details[(bytes[4] >> 1) & 3];
    const uint8_t* alpha = bytes + 5;
    const size_t alphaCount = size - 5;

    std::vector<ColorRGBA32> pixels(size_t(w) * h);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = ColorRGBA32(255, 255, 255, alpha[i % alphaCount]);

    SpriteMeshGenerator generator;
    generator.MakeShape(pixels.data(), w, h, detail, tolerance, holes, growth, 1.0f, 1);
    // Pushed outlines of holes and clipped outer outlines stay near the region.
    const float slack = 2.0f;
    for (int i = 0; i < generator.GetPathCount(); ++i)
    {
        const SpriteMeshGenerator::vertices path = generator.GetOptimizedPath(i);
        // Finiteness is tested on its own because a NaN makes each range comparison false and
        // would slip through.
        for (size_t k = 0; k < path.size(); ++k)
            if (!std::isfinite(path[k].p.x) || !std::isfinite(path[k].p.y) || path[k].p.x < -slack || path[k].p.y < -slack ||
                path[k].p.x > w + slack || path[k].p.y > h + slack)
                __builtin_trap();
    }
    dynamic_array<Vector2f> points;
    dynamic_array<int> indices;
    generator.Decompose(points, indices);
    if (indices.size() % 3 != 0)
        __builtin_trap();
    // The sign is tested before the cast, which would turn a negative index into a huge one.
    for (size_t i = 0; i < indices.size(); ++i)
        if (indices[i] < 0 || size_t(indices[i]) >= points.size())
            __builtin_trap();
}

std::vector<std::vector<uint8_t> > MakeSpriteOutlineSeeds()
{
    std::vector<std::vector<uint8_t> > seeds;
    // A ring with a hole, two blocks, a single pixel and a checkerboard.
    auto make = [&](int w, int h, uint8_t growth, uint8_t flags, auto opaque) {
        // Sizes are stored less one because the reader adds it back: 24 is written as 23.
        std::vector<uint8_t> seed = { uint8_t(w - 1), uint8_t(h - 1), 0, growth, flags };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                seed.push_back(opaque(x, y) ? 255 : 0);
        seeds.push_back(seed);
    };
    make(24, 24, 1, 5, [](int x, int y) { return !(x >= 7 && x < 17 && y >= 7 && y < 17); });
    make(30, 12, 1, 0, [](int x, int y) { return y >= 3 && y < 9 && ((x >= 4 && x < 10) || (x >= 13 && x < 19)); });
    make(9, 9, 1, 2, [](int x, int y) { return x == 4 && y == 4; });
    make(16, 16, 0, 3, [](int x, int y) { return ((x + y) & 1) != 0; });
    return seeds;
}
