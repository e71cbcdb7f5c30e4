// Cost of the tight mesh of a 256 x 256 sprite (a disc with a hole and a notch): mask,
// growth, tracing, simplification and triangulation, against the anchor of the system
// tessellator alone triangulating the finished outlines, the floor of any such mesh.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/Geometry/SpriteMeshGenerator.h"
#include "Runtime/Geometry/SpriteTess.h"

namespace
{
const int kSize = 256;
const int kRuns = 15;

// Fully transparent everywhere except a white ring of radii 40 to 120 with a notch cut in from the
// right, so the generator has an outer outline and a hole to trace.
std::vector<ColorRGBA32> MakeDisc()
{
    std::vector<ColorRGBA32> pixels(kSize * kSize, ColorRGBA32(0, 0, 0, 0));
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            // Distances run from pixel centres to the corner point (128, 128): x = 127 and x = 128
            // give -0.5 and 0.5, which keeps the disc symmetric.
            const float dx = x + 0.5f - 128.0f, dy = y + 0.5f - 128.0f;
            const float r = std::sqrt(dx * dx + dy * dy);
            // Columns from 181 and rows 108 to 147. At x = 181 dx is already 53.5, beyond the
            // hole's radius of 40, so the notch opens the rim but does not reach the hole.
            const bool notch = x > 180 && std::fabs(dy) < 20.0f;
            if (r < 120.0f && r > 40.0f && !notch)
                pixels[y * kSize + x] = ColorRGBA32(255, 255, 255, 255);
        }
    return pixels;
}

// Takes its own copy, so sorting leaves the caller's run order alone. The vector must not be
// empty; with 15 runs the result is element 7, the true middle.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
}

int main()
{
    StartObjectModel();
    const std::vector<ColorRGBA32> pixels = MakeDisc();
    std::vector<double> ours, anchor;
    size_t triangles = 0;
    double area = 0.0;
    std::vector<SpriteMeshGenerator::vertices> lastOutlines;
    for (int run = 0; run < kRuns; ++run)
    {
        BenchmarkClock::time_point start = BenchmarkClock::now();
        SpriteMeshGenerator generator;
        generator.MakeShape(pixels.data(), kSize, kSize, 0.5f, 0, true, 1, 1.0f, 1);
        dynamic_array<Vector2f> points;
        dynamic_array<int> indices;
        generator.Decompose(points, indices);
        ours.push_back(NanosecondsPer(start, BenchmarkClock::now(), 1e6));
        triangles = indices.size() / 3;
        // Started again in each run, so the check after the loop sees the last run's mesh and not
        // a sum over 15.
        area = 0.0;
        for (size_t t = 0; t + 2 < indices.size(); t += 3)
        {
            const Vector2f a = points[indices[t]], b = points[indices[t + 1]], c = points[indices[t + 2]];
            // Half the cross product of two edges; the absolute value makes the winding
            // irrelevant. (0,0), (4,0), (0,3) gives 6.
            area += 0.5 * std::fabs(double((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)));
        }

        // Copied before the clock restarts, so the anchor pays for tessellation but not for
        // fetching the paths.
        std::vector<SpriteMeshGenerator::vertices> outlines;
        for (int i = 0; i < generator.GetPathCount(); ++i)
            outlines.push_back(generator.GetOptimizedPath(i));
        start = BenchmarkClock::now();
        TESStesselator* tess = tessNewTess(nullptr);
        for (const SpriteMeshGenerator::vertices& v : outlines)
            if (!v.empty())
                tessAddContour(tess, 2, &v[0].p, sizeof(SpriteMeshGenerator::vertex), int(v.size()));
        // Polygons of at most 3 vertices are triangles. The result is not looked at here, to keep
        // the timed part bare; the same call is repeated and checked after the loop.
        tessTesselate(tess, TESS_WINDING_NONZERO, TESS_POLYGONS, 3, 2, nullptr);
        tessDeleteTess(tess);
        anchor.push_back(NanosecondsPer(start, BenchmarkClock::now(), 1e6));
        lastOutlines.swap(outlines);
    }
    // The mesh holds the ring's opaque pixels, grown a little and simplified: about its area.
    int opaque = 0;
    for (const ColorRGBA32& pixel : pixels)
        opaque += pixel.a != 0 ? 1 : 0;
    RequireWork(area >= opaque * 0.95 && area <= opaque * 1.3, "the tight mesh covers %.0f square pixels of the %d opaque ones", area, opaque);
    TESStesselator* tess = tessNewTess(nullptr);
    for (const SpriteMeshGenerator::vertices& v : lastOutlines)
        if (!v.empty())
            tessAddContour(tess, 2, &v[0].p, sizeof(SpriteMeshGenerator::vertex), int(v.size()));
    // The element count has to be read before the tessellator is deleted.
    const bool tessellated = tessTesselate(tess, TESS_WINDING_NONZERO, TESS_POLYGONS, 3, 2, nullptr) != 0 && tessGetElementCount(tess) > 0;
    tessDeleteTess(tess);
    RequireWork(tessellated, "the tessellator made no triangles of the outlines");
    const double o = Median(ours), a = Median(anchor);
    printf("tight mesh of a %dx%d sprite: %.3f ms (%zu triangles)\n", kSize, kSize, o, triangles);
    printf("anchor, tessellating the finished outlines alone: %.3f ms\n", a);
    printf("ratio (anchor / ours): %.3f\n", a / o);
    return BenchmarkExitStatus();
}
