// Light-probe lookups over a baked grid of 9x9x9 probes (3072 inner cells and their
// hull): nanoseconds per lookup for 10^5 points along a moving path with the previous
// cell as hint, for the same points without hints, and, as the anchor in the same run,
// a brute-force search of every inner cell for the one that holds each point.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Misc/Player.h"
#include "Tools/ProbeBaker/LightProbeBaker.h"

namespace
{
    const int kGrid = 8;
    const int kPointCount = 100000;
    const int kRepeats = 5;

    // A grid of cubes, each split into six tetrahedra around the same diagonal, so that
    // neighbouring cubes share their faces' triangles.
    void MakeGrid(std::vector<Vector3f>& positions, std::vector<std::array<int, 4> >& tetrahedra)
    {
        // x runs fastest, then y, then z, so the probe at (x, y, z) has index x + 9 * (y + 9 * z).
        // The corner formula below depends on this order.
        const int n = kGrid + 1;
        for (int z = 0; z < n; ++z)
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x)
                    positions.push_back(Vector3f(float(x), float(y), float(z)));
        // Corner numbers carry x in bit 0, y in bit 1 and z in bit 2, so 5 is (1, 0, 1). Each row
        // holds 0 and 7, the ends of the shared diagonal.
        const std::array<int, 4> kCube[6] = { { 0, 1, 3, 7 }, { 0, 3, 2, 7 }, { 0, 2, 6, 7 }, { 0, 6, 4, 7 }, { 0, 4, 5, 7 }, { 0, 5, 1, 7 } };
        for (int z = 0; z < kGrid; ++z)
            for (int y = 0; y < kGrid; ++y)
                for (int x = 0; x < kGrid; ++x)
                {
                    int corner[8];
                    // Corner 3 of the cube at (1, 0, 0) is the probe at (2, 1, 0), index 2 + 9 * 1
                    // = 11.
                    for (int i = 0; i < 8; ++i)
                        corner[i] = (x + (i & 1)) + n * ((y + ((i >> 1) & 1)) + n * (z + ((i >> 2) & 1)));
                    for (const std::array<int, 4>& tet : kCube)
                        tetrahedra.push_back({ corner[tet[0]], corner[tet[1]], corner[tet[2]], corner[tet[3]] });
                }
    }

    // hint goes in as the cell to start from and comes back as the cell found, so a caller that
    // keeps it can shorten its next lookup.
    float RedAt(const LightProbes& probes, const Vector3f& p, int& hint)
    {
        Vector4f weights;
        float t;
        SphericalHarmonicsL2 probe;
        probes.GetInterpolatedLightProbe(p, 1.0f, hint, weights, t, probe);
        return probe.sh[0];
    }

    // Summing the results keeps the lookups from being optimised away. The sum restarts with each
    // repeat, so checksum ends as that of the last one, comparable with a single pass over the
    // points.
    template<class Lookup>
    double NanosecondsPerLookup(Lookup lookup, float& checksum)
    {
        double best = 1e30;
        for (int r = 0; r < kRepeats; ++r)
        {
            checksum = 0;
            const BenchmarkClock::time_point start = BenchmarkClock::now();
            for (int i = 0; i < kPointCount; ++i)
                checksum += lookup(i);
            best = std::min(best, NanosecondsPer(start, BenchmarkClock::now(), double(kPointCount)));
        }
        return best;
    }
}

int main()
{
    RuntimeInitialize();
    StartObjectModel();
    std::vector<Vector3f> positions;
    std::vector<std::array<int, 4> > tetrahedra;
    MakeGrid(positions, tetrahedra);
    LightProbes::LightProbeData data;
    if (!RequireWork(BakeLightProbeData(positions, tetrahedra, data), "the probe grid did not bake"))
        return BenchmarkExitStatus();
    LightProbes* probes = static_cast<LightProbes*>(Object::Produce(LightProbes::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    probes->SetLightProbeData(data);
    std::vector<SphericalHarmonicsL2> baked(positions.size());
    for (size_t i = 0; i < baked.size(); ++i)
    {
        baked[i].SetZero();
        // Interpolation is linear within a cell, so storing x makes a lookup return the point's x:
        // equal weights of 0.25 on corners 0, 1, 3 and 7 of the first cube give 0.75, the x of
        // that cell's centre.
        baked[i].sh[0] = positions[i].x;
    }
    probes->SetBakedCoefficients(baked.data(), int(baked.size()));

    // A path that wanders through the grid in small steps, as moving objects do.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> stepOf(-0.15f, 0.15f);
    std::vector<Vector3f> points(kPointCount);
    Vector3f p(4, 4, 4);
    for (Vector3f& point : points)
    {
        // Steps of at most 0.15 per axis in cubes of side 1 mostly stay in a cell or reach one
        // close by, which is what makes the previous hint useful. The clamp to 0.01 and 7.99 keeps
        // each point inside the hull.
        for (int a = 0; a < 3; ++a)
            p[a] = std::min(float(kGrid) - 0.01f, std::max(0.01f, p[a] + stepOf(random)));
        point = p;
    }

    float hinted = 0, unhinted = 0, brute = 0;
    // Starts with no cell and then lives across lookups and repeats; the unhinted case makes a new
    // -1 for each call instead.
    int hint = -1;
    const double withHints = NanosecondsPerLookup([&](int i) { return RedAt(*probes, points[i], hint); }, hinted);
    const double withoutHints = NanosecondsPerLookup([&](int i) {
        int fresh = -1;
        return RedAt(*probes, points[i], fresh);
    }, unhinted);
    const LightProbes::LightProbeData& stored = probes->GetData();
    const int innerCount = int(tetrahedra.size());
    const double anchor = NanosecondsPerLookup([&](int i) {
        for (int k = 0; k < innerCount; ++k)
        {
            const Tetrahedron& cell = stored.m_Tetrahedralization.m_Tetrahedra[k];
            // The matrix turns the offset from the cell's fourth corner into the first three
            // barycentric weights, and the fourth is what is missing to 1. At that corner itself
            // the offset is 0 and the weights are (0, 0, 0, 1).
            const Vector3f d = points[i] - stored.m_Positions[cell.indices[3]];
            const Matrix3x4f& e = cell.matrix;
            const float w0 = e.Get(0, 0) * d.x + e.Get(0, 1) * d.y + e.Get(0, 2) * d.z;
            const float w1 = e.Get(1, 0) * d.x + e.Get(1, 1) * d.y + e.Get(1, 2) * d.z;
            const float w2 = e.Get(2, 0) * d.x + e.Get(2, 1) * d.y + e.Get(2, 2) * d.z;
            const float w3 = 1.0f - w0 - w1 - w2;
            if (w0 >= 0 && w1 >= 0 && w2 >= 0 && w3 >= 0)
            {
                SphericalHarmonicsL2 probe;
                probe.SetZero();
                probes->InterpolateLightProbeCoefficients(k, Vector4f(w0, w1, w2, w3), 1.0f, probe);
                return probe.sh[0];
            }
        }
        // A point found in no cell adds nothing, which leaves the sum short for the check at the
        // end to notice.
        return 0.0f;
    }, brute);

    std::printf("Light-probe lookups of %d points in a %dx%dx%d grid of probe cubes (%d inner cells, %zu cells in all)\n", kPointCount, kGrid,
                kGrid, kGrid, innerCount, stored.m_Tetrahedralization.m_Tetrahedra.size());
    std::printf("  with the previous cell as hint: %9.1f ns per lookup  (sum of x %.1f)\n", withHints, hinted);
    std::printf("  without hints (walk from 0):    %9.1f ns per lookup  (sum of x %.1f)\n", withoutHints, unhinted);
    std::printf("anchor: brute-force search of every inner cell: %9.1f ns per lookup  (sum of x %.1f)\n", anchor, brute);
    std::printf("ratio (hinted / anchor): %.4f  (unhinted / anchor): %.4f\n", withHints / anchor, withoutHints / anchor);
    // The probes hold their x: every lookup that found its cell gives the point's own x back.
    float expected = 0;
    for (const Vector3f& point : points)
        expected += point.x;
    // For a sum of 400000 this allows 40, room for float rounding; a dozen lookups that return 0
    // at x 4 would exceed it.
    const float tolerance = 1e-4f * expected;
    RequireWork(std::fabs(hinted - expected) < tolerance && std::fabs(unhinted - expected) < tolerance && std::fabs(brute - expected) < tolerance,
                "the lookups summed x to %.1f, %.1f and %.1f; the points' x sum to %.1f", hinted, unhinted, brute, expected);
    DestroySingleObject(probes);
    RuntimeCleanup();
    return BenchmarkExitStatus();
}
