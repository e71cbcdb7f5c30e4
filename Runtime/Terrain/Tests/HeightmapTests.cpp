// The heightmap's grid, sample access, error metric, delayed writes and neighbours.
#include <gtest/gtest.h>
#include <climits>
#include <cmath>
#include <limits>
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"

namespace
{
    // The value the delayed-write test looks for among the precomputed errors: a patch that holds
    // it is still waiting for its recomputation.
    const float kInfinity = std::numeric_limits<float>::infinity();

    // Sums the patches of a quadtree whose top level has one patch and whose every finer level has
    // four times as many: 1 + 4 + ... + 4^levels = (4^(levels + 1) - 1) / 3. For levels 2 that is
    // (64 - 1) / 3 = 21, which is 16 + 4 + 1. The argument is the index of the top level, so it
    // counts one less than the levels there are.
    int PatchCount(int levels) { return int(((1LL << (2 * (levels + 1))) - 1) / 3); }

    // An empty array passes, so the resolution test checks the sizes before it relies on this. A
    // NaN counts as not zero, because it compares unequal to everything.
    bool AllZero(const dynamic_array<float>& values)
    {
        for (float v : values)
            if (v != 0.0f)
                return false;
        return true;
    }

    // Writes a 1 by 1 block through the undelayed path (the last argument is false), so the errors
    // can be read straight afterwards. The value is a fraction of the full height, not a world
    // height: 1 is the top of the range.
    void SetSample(Heightmap& map, int x, int y, float value) { map.SetHeights(x, y, 1, 1, &value, false); }

    // The error metric written out plainly, sample by sample, as the stored errors define it.
    float ReferenceError(const Heightmap& map, int px, int py, int k)
    {
        // A level 0 patch has a vertex on each sample it covers, so there is nothing between its
        // vertices to miss.
        if (k == 0)
            return 0.0f;
        // 289 is 17 x 17: a patch has 17 vertices a side at whatever level, and GetPatchData fills
        // them with world heights.
        float block[289];
        map.GetPatchData(px, py, k, block);
        // Raw samples run up to 32766 for the full height, so this factor turns one raw step into
        // world units, the same units as the block.
        const float scale = map.GetScale().y / 32766.0f;
        float error = 0.0f;
        // Both borders belong to the patch, hence <=. At level 1 a patch covers 33 x 33 samples,
        // of which only 17 x 17 are in the block.
        for (int i = 0; i <= (16 << k); ++i)
            for (int j = 0; j <= (16 << k); ++j)
            {
                // Position of the sample within the block, i / 2^k in effect: at level 1, i = 5
                // gives 5 / 34 * 17 = 2.5, half way between vertices 2 and 3. Keep the order of
                // the multiplications: the results are compared with exact equality, and a shorter
                // form may round differently.
                const float s = float(i) * (1.0f / float(17 << k)) * 17.0f, t = float(j) * (1.0f / float(17 << k)) * 17.0f;
                const int is = int(s), it = int(t);
                const float fs = s - float(is), ft = t - float(it);
                // On the last row or column the next vertex would be 17, outside the block, so the
                // last vertex stands in for it.
                const int nr = std::min(is + 1, 16), nc = std::min(it + 1, 16);
                const float interpolated = (1 - ft) * (block[nr * 17 + it] * fs + block[is * 17 + it] * (1 - fs)) +
                                           ft * (block[nr * 17 + nc] * fs + block[is * 17 + nc] * (1 - fs));
                // First sample of the patch plus the offset within it. Patch 1 of level 1 starts
                // at (16 * 1) << 1 = 32, so i = 5 is sample 37.
                const int X = ((16 * px) << k) + i, Y = ((16 * py) << k) + j;
                // The grid is stored with y running fastest: sample (X, Y) is at X * height + Y.
                const float actual = float(map.GetRawHeights()[size_t(X) * map.GetHeight() + Y]) * scale;
                error = std::max(error, std::fabs(actual - interpolated));
            }
        return error;
    }

    TEST(Heightmap, ResolutionsRoundToPowersOfTwoPlusOne)
    {
        struct Case { int resolution; int side; };
        // The pairs 50 / 51 and 560 / 561 pin both sides of a cut. The cuts are not half way
        // between two sizes: 51 is 3 x 17 and already gives 65, and 561 is 33 x 17 and already
        // gives 1025. Zero and negative requests end at the smallest grid, 33.
        const Case kCases[] = { { 0, 33 }, { 33, 33 }, { 50, 33 }, { 51, 65 }, { 513, 513 }, { 560, 513 }, { 561, 1025 }, { 4097, 4097 }, { -5, 33 } };
        for (const Case& c : kCases)
        {
            // A new map for each case, so no size or error is left over from the case before.
            Heightmap map(nullptr);
            map.SetResolution(c.resolution);
            ASSERT_EQ(map.GetWidth(), c.side) << c.resolution;
            EXPECT_EQ(map.GetHeight(), c.side);
            // The level count and the side must agree: 16 cells in a finest patch, doubled once
            // per level, plus the closing sample. Side 33 therefore has level count 1 and 513 has
            // 5.
            EXPECT_EQ((16 << map.GetLevels()) + 1, c.side);
            EXPECT_EQ(map.GetRawHeights().size(), size_t(c.side) * size_t(c.side));
            // One error for each patch of all levels together, and below two floats for each, the
            // lowest and the highest height.
            EXPECT_EQ(map.GetPrecomputedError().size(), size_t(PatchCount(map.GetLevels()))) << c.resolution;
            EXPECT_EQ(map.GetMinMaxPatchHeights().size(), 2 * size_t(PatchCount(map.GetLevels())));
            EXPECT_TRUE(AllZero(map.GetPrecomputedError()) && AllZero(map.GetMinMaxPatchHeights()));
        }
        // The largest grids, 32769 on a side, take two gigabytes: their level count is enough.
        for (int resolution : { 34816, 40000, INT_MAX })
            EXPECT_EQ(Heightmap::CalculateLevelsForResolution(resolution), 11) << resolution;
    }

    TEST(Heightmap, AdjustedSizes)
    {
        Heightmap map(nullptr);
        struct Case { int size; int adjusted; };
        // The adjusted size is the next power of two plus one, at least 33: 600 goes to 1024 + 1
        // and 40000 to 65536 + 1, beyond the largest grid of 32769 because nothing is allocated
        // here. INT_MAX has no such size above it that an int can hold, and comes back unchanged.
        const Case kCases[] = { { 16, 33 }, { 33, 33 }, { 513, 513 }, { 600, 1025 }, { 40000, 65537 }, { -1, 33 }, { INT_MAX, INT_MAX } };
        for (const Case& c : kCases)
            EXPECT_EQ(map.GetAdjustedSize(c.size), c.adjusted) << c.size;
    }

    TEST(Heightmap, WritesStoreRoundedClampedSamples)
    {
        Heightmap map(nullptr);
        map.SetResolution(33);
        struct Case { float value; int16_t stored; };
        // Full height is stored as 32766, so 0.5 gives 16383. Values outside [0, 1] end at the
        // nearer limit, which must happen before the conversion: 1e30 does not fit in an int16_t.
        // NaN is stored as 0.
        const Case kCases[] = { { 1.0f, 32766 }, { 1.2f, 32766 }, { -0.1f, 0 }, { 0.5f, 16383 }, { std::nanf(""), 0 }, { 1e30f, 32766 } };
        for (const Case& c : kCases)
        {
            SetSample(map, 5, 7, c.value);
            EXPECT_EQ(map.GetRawHeights()[5 * 33 + 7], c.stored) << c.value;
        }
        // The loop leaves the sample at its last case, so it is written again before the trip back
        // through GetHeights is checked.
        SetSample(map, 5, 7, 1.0f);
        float back = 0;
        map.GetHeights(5, 7, 1, 1, &back);
        EXPECT_NEAR(back, 1.0f, 1e-6f);
        // Blocks are laid out row after row of x; element indices past the end meet the last sample.
        const float block[6] = { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f };
        // Three steps in x from 30 and two in y from 31, which ends exactly on the last sample
        // (32, 32). block[2] is sample (31, 31), the start of the second x.
        map.SetHeights(30, 31, 3, 2, block, false);
        float read[6];
        map.GetHeights(30, 31, 3, 2, read);
        // A stored step is 1 / 32766, about 3e-5, so rounding moves a value by at most half of
        // that and stays well inside 1e-4.
        EXPECT_NEAR(read[0], 0.1f, 1e-4f);
        EXPECT_NEAR(read[2], 0.3f, 1e-4f);
        EXPECT_NEAR(read[3], 0.4f, 1e-4f);
        EXPECT_NEAR(map.GetHeight(32, 32), read[5], 1e-6f) << "the last element";
        dynamic_array<int16_t> raw(kMemTempAlloc);
        // The extracted block has the layout of the grid itself: the second entry is the next y,
        // the third is the next x.
        map.ExtractRawHeightData(raw, 30, 31, 2, 2);
        EXPECT_EQ(raw[0], map.GetRawHeights()[30 * 33 + 31]);
        EXPECT_EQ(raw[1], map.GetRawHeights()[30 * 33 + 32]);
        EXPECT_EQ(raw[2], map.GetRawHeights()[31 * 33 + 31]);
    }

    TEST(Heightmap, OneRaisedOddSampleRaisesOnlyTheCoarserPatchesAroundIt)
    {
        Heightmap map(nullptr);
        map.SetResolution(65);
        map.SetSize(Vector3f(64, 100, 64));
        // Both coordinates are odd, so levels 1 and 2, which step by 2 and 4 samples, pass over
        // this sample. It is strictly inside one patch at each level.
        SetSample(map, 17, 9, 0.5f);
        // 0.5 is stored as 16383, which at a height of 100 is 50 world units.
        const float raised = 16383.0f * (100.0f / 32766.0f);
        for (int k = 0; k <= map.GetLevels(); ++k)
        {
            // Patches along one axis: the 65 grid has 4 at level 0, 2 at level 1 and 1 at level 2.
            const int side = 1 << (map.GetLevels() - k);
            for (int py = 0; py < side; ++py)
                for (int px = 0; px < side; ++px)
                {
                    const int span = 16 << k;
                    // Neighbouring patches share their border samples, so both ends of the span
                    // count as inside. For sample 17 at level 0 only px = 1 fits, since 16 <= 17
                    // <= 32.
                    const bool contains = px * span <= 17 && 17 <= (px + 1) * span && py * span <= 9 && 9 <= (py + 1) * span;
                    // An odd sample is no coarse sample, so the coarse surface stays at 0 there.
                    const float expected = k > 0 && contains ? raised : 0.0f;
                    EXPECT_FLOAT_EQ(map.GetMaximumHeightError(px, py, k), expected) << px << "," << py << " level " << k;
                }
        }
        // Ranges come from the coarse samples alone.
        EXPECT_FLOAT_EQ(map.GetBounds(1, 0, 0).GetMax().y, raised);
        // The whole map's bounds stay flat although one sample is 50 units high, because the
        // coarsest patch skips it. The extent is a tiny 0.0001, not 0.
        EXPECT_FLOAT_EQ(map.GetBounds().GetExtent().y, 0.0001f);
    }

    TEST(Heightmap, ErrorsMatchThePlainMetricOnRoughGround)
    {
        Heightmap map(nullptr);
        map.SetResolution(129);
        dynamic_array<float> values(kMemTempAlloc);
        // A fixed seed gives the same ground on each run, so a failure can be repeated. The
        // unsigned state wraps around by definition.
        uint32_t state = 12345;
        for (int i = 0; i < 129 * 129; ++i)
        {
            state = state * 1664525u + 1013904223u;
            // The upper 24 bits over 2^24 fit a float exactly and give heights from 0 up to, but
            // not including, 1.
            values.push_back(float(state >> 8) / float(1 << 24));
        }
        map.SetHeights(0, 0, 129, 129, values.data(), false);
        // The size is set after the heights on purpose: the stored errors must follow the new
        // scale to the last bit, with no further write.
        map.SetSize(Vector3f(300, 77, 300));
        for (int k = 0; k <= map.GetLevels(); ++k)
            for (int py = 0; py < (1 << (map.GetLevels() - k)); ++py)
                for (int px = 0; px < (1 << (map.GetLevels() - k)); ++px)
                    ASSERT_EQ(map.GetMaximumHeightError(px, py, k), ReferenceError(map, px, py, k)) << px << "," << py << " level " << k;
    }

    TEST(Heightmap, ErrorsAreInWorldUnits)
    {
        Heightmap map(nullptr);
        map.SetResolution(33);
        // Sample (3, 3) is odd in both directions and so missing from level 1: the level's error
        // there is the sample's whole height.
        SetSample(map, 3, 3, 1.0f);
        map.SetSize(Vector3f(32, 10, 32));
        const float low = map.GetMaximumHeightError(0, 0, 1);
        // Only the size changes here. Twice the height must double the error that was stored for
        // the old size.
        map.SetSize(Vector3f(32, 20, 32));
        EXPECT_FLOAT_EQ(map.GetMaximumHeightError(0, 0, 1), 2 * low);
        EXPECT_FLOAT_EQ(low, 10.0f);
    }

    TEST(Heightmap, DelayedWritesMarkPatchesUntilRecomputed)
    {
        TerrainTestObjects objects;
        TerrainData& data = objects.NewTerrainData(65);
        Heightmap& map = data.GetHeightmap();
        map.SetSize(Vector3f(64, 100, 64));
        Orlim::GameObject& user = objects.NewUser("User");
        // The user is added after SetSize, so the write below is the change it is expected to hear
        // of.
        data.AddUser(&user);

        const float block[9] = { 0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 0.3f, 0.5f, 0.7f, 0.9f };
        // The last argument delays the errors: samples and height ranges change now, while the
        // errors wait for RecomputeInvalidPatches.
        map.SetHeights(20, 20, 3, 3, block, true);
        EXPECT_EQ(TerrainChangeLog(), std::vector<std::string>{ "User:4" });
        // Touched: patch (1, 1) of level 0, (0, 0) of level 1 and the root.
        std::vector<int> marked;
        for (int p = 0; p < map.GetTotalPatchCount(); ++p)
            if (map.GetPrecomputedError()[p] == kInfinity)
                marked.push_back(p);
        // Samples 20 to 22 lie strictly inside 16 to 32, so one patch per level is touched. Level
        // 0 has 4 x 4 patches, which makes (1, 1) number 1 * 4 + 1 = 5; level 1 starts at 16 and
        // the root is number 20.
        EXPECT_EQ(marked, (std::vector<int>{ 5, 16, 20 }));
        EXPECT_FLOAT_EQ(map.GetBounds(1, 1, 0).GetMax().y, 100.0f) << "ranges are current at once";

        dynamic_array<int> recomputed(kMemTempAlloc);
        // A leftover entry shows that the call replaces the list and does not append to it.
        recomputed.push_back(99);
        map.RecomputeInvalidPatches(recomputed);
        EXPECT_EQ(std::vector<int>(recomputed.begin(), recomputed.end()), marked);

        // The same block written without delay to a second map is the reference: delayed and
        // direct writes must end in identical errors, and so with no infinity left.
        Heightmap direct(nullptr);
        direct.SetResolution(65);
        direct.SetSize(Vector3f(64, 100, 64));
        direct.SetHeights(20, 20, 3, 3, block, false);
        for (int p = 0; p < map.GetTotalPatchCount(); ++p)
            EXPECT_EQ(map.GetPrecomputedError()[p], direct.GetPrecomputedError()[p]) << p;
        // With nothing left to do, the second call must also empty the list that the first one
        // filled.
        map.RecomputeInvalidPatches(recomputed);
        EXPECT_TRUE(recomputed.empty());
    }

    TEST(Heightmap, InterpolationSplitsCellsAlongTheDiagonal)
    {
        Heightmap map(nullptr);
        map.SetResolution(33);
        // With a height of 32766 one raw step is one world unit, and with 32 cells over 32 units a
        // cell is one unit wide. The expected heights can then be read straight from the samples.
        map.SetSize(Vector3f(32, 32766, 32));
        SetSample(map, 10, 20, 100 / 32766.0f);
        SetSample(map, 11, 20, 300 / 32766.0f);
        SetSample(map, 10, 21, 700 / 32766.0f);
        SetSample(map, 11, 21, 1500 / 32766.0f);
        const float u = 10.5f / 32.0f, v = 20.5f / 32.0f;
        // On the diagonal the second triangle (h00, h01, h11) is used.
        EXPECT_FLOAT_EQ(map.GetInterpolatedHeight(u, v), 100 + 0.5f * (700 - 100) + 0.5f * (1500 - 700));
        // Here x is further into the cell than y (0.75 against 0.25), so the triangle h00, h10,
        // h11 is used: 100 + 150 + 300 = 550. Plain bilinear interpolation would give 512.5, so
        // this line tells the two apart.
        EXPECT_FLOAT_EQ(map.GetInterpolatedHeight(10.75f / 32, 20.25f / 32), 100 + 0.75f * (300 - 100) + 0.25f * (1500 - 300));
        EXPECT_FLOAT_EQ(map.GetInterpolatedHeight(11.0f / 32, 21.0f / 32), 1500);
        // Position 1 falls on the last sample, which has no cell beyond it.
        SetSample(map, 32, 32, 1.0f);
        EXPECT_FLOAT_EQ(map.GetInterpolatedHeight(1, 1), 32766);
        EXPECT_FLOAT_EQ(map.GetSteepness(0.1f, 0.1f), 0.0f);
        const Vector3f n = map.GetInterpolatedNormal(u, v);
        EXPECT_NEAR(Magnitude(n), 1.0f, 1e-5f);
        EXPECT_LT(n.x, 0.0f) << "the ground rises towards +x";
    }

    TEST(Heightmap, PositionsOffTheGridOrNotANumberReadTheEdgeSamples)
    {
        Heightmap map(nullptr);
        map.SetResolution(33);
        map.SetSize(Vector3f(32, 32766, 32));
        // Three corners get different heights, so the height returned tells which edge each
        // coordinate was moved to.
        SetSample(map, 0, 0, 100 / 32766.0f);
        SetSample(map, 32, 0, 300 / 32766.0f);
        SetSample(map, 32, 32, 1500 / 32766.0f);
        const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
        // Each coordinate is clamped by itself: NaN and anything low go to 0, anything high to 32.
        // So { inf, -inf } reads sample (32, 0), which is 300.
        struct Case { float u, v, height; } cases[] = {
            { nan, nan, 100 }, { nan, 0, 100 }, { -1e30f, -5, 100 }, { -inf, 0, 100 },
            { 1e30f, 0, 300 }, { inf, -inf, 300 }, { 2, 2, 1500 }, { 1e20f, 1e20f, 1500 },
        };
        for (const Case& c : cases)
        {
            EXPECT_FLOAT_EQ(map.GetInterpolatedHeight(c.u, c.v), c.height) << c.u << ", " << c.v;
            // The normal must keep unit length for the same inputs; a NaN that slipped through
            // would fail the comparison.
            const Vector3f n = map.GetInterpolatedNormal(c.u, c.v);
            EXPECT_NEAR(Magnitude(n), 1.0f, 1e-5f) << c.u << ", " << c.v;
        }
    }

    TEST(Heightmap, PatchIndicesAndRegions)
    {
        Heightmap map(nullptr);
        map.SetResolution(65);
        // Indices run level by level from the finest. On this grid level 0 takes 0 to 15 and level
        // 1 takes 16 to 19, so (1, 1) of level 1 is 16 + 1 * 2 + 1 = 19, and the root is 20.
        EXPECT_EQ(map.GetPatchIndex(1, 1, 0), 5);
        EXPECT_EQ(map.GetPatchIndex(0, 0, 1), 16);
        EXPECT_EQ(map.GetPatchIndex(1, 1, 1), 19);
        EXPECT_EQ(map.GetPatchIndex(0, 0, 2), 20);
        for (int p = 0; p < map.GetTotalPatchCount(); ++p)
        {
            // Set to impossible values, so an output the call leaves unwritten shows up in the
            // round trip.
            int x = -1, y = -1, side = -1;
            map.GetPatchRegion(p, x, y, side);
            // Side is the number of patches along one axis, which names the level: 4, 2 and 1 for
            // levels 0, 1 and 2.
            const int level = side == 4 ? 0 : (side == 2 ? 1 : 2);
            EXPECT_EQ(map.GetPatchIndex(x, y, level), p);
        }
        int x = 7, y = 7, side = 7;
        // The grid has 21 patches, 0 to 20, so 21 is the first index past the end.
        map.GetPatchRegion(21, x, y, side);
        EXPECT_TRUE(x == 7 && y == 7 && side == 7) << "an index past the last level writes nothing";
    }

    TEST(Heightmap, PatchVerticesSpanTheirLevel)
    {
        Heightmap map(nullptr);
        map.SetResolution(65);
        // 64 cells over 128 by 64 units: a sample step is 2 units in x and 1 in z. The unequal
        // steps would show up swapped axes.
        map.SetSize(Vector3f(128, 10, 64));
        SetSample(map, 34, 2, 1.0f);
        Vector3f positions[289], normals[289];
        Vector2f uvs[289];
        // Patch (1, 0) of level 1, with no renderer and so no neighbours to ask for samples beyond
        // the edge.
        map.FillPatchVertices(StrideIterator<Vector3f>(positions, sizeof(Vector3f)), StrideIterator<Vector3f>(normals, sizeof(Vector3f)),
                              StrideIterator<Vector2f>(uvs, sizeof(Vector2f)), 1, 0, 1, nullptr);
        // Vertex (i, j) = column 16 + i, row j of level 1: sample (32 + 2i, 2j).
        EXPECT_EQ(positions[1 * 17 + 1], Vector3f(17 * 2.0f * 2, 10, 1 * 1.0f * 2));
        // Texture coordinates run over the whole map, not over the patch: sample 34 of 64 cells,
        // not vertex 1 of 16.
        EXPECT_EQ(uvs[1 * 17 + 1], Vector2f(34.0f / 64, 2.0f / 64));
        // The last vertex is sample (32 + 2 * 16, 2 * 16) = (64, 32), on the far x edge, where the
        // ground is flat and the normal points straight up.
        EXPECT_EQ(positions[16 * 17 + 16], Vector3f(128, 0, 32));
        EXPECT_EQ(normals[16 * 17 + 16], Vector3f(0, 1, 0));
        float heights[289];
        map.GetPatchData(1, 0, 1, heights);
        EXPECT_EQ(heights[1 * 17 + 1], 10.0f);
        // The position is given in seventeenths of the block, so 1 / 17 lands on vertex 1, the
        // raised one.
        EXPECT_FLOAT_EQ(Heightmap::InterpolatePatchHeight(heights, 1.0f / 17, 1.0f / 17), 10.0f);
    }

    TEST(Heightmap, NeighboursLendTheirSamplesAcrossEdges)
    {
        TerrainTestObjects objects;
        TerrainData& left = objects.NewTerrainData(33);
        TerrainData& middle = objects.NewTerrainData(33);
        TerrainData& below = objects.NewTerrainData(33);
        for (int i = 0; i < 33; ++i)
        {
            // Column 31 and the border column 32 get different heights, so reading the shared
            // border in place of the sample behind it would give 0.125 and fail.
            SetSample(left.GetHeightmap(), 31, i, 0.25f);
            SetSample(left.GetHeightmap(), 32, i, 0.125f);
            SetSample(below.GetHeightmap(), i, 31, 0.75f);
        }
        SetSample(middle.GetHeightmap(), 0, 5, 0.5f);
        TerrainRenderer leftRenderer(0, PPtr<TerrainData>(&left), Vector3f(-32, 0, 0));
        TerrainRenderer middleRenderer(0, PPtr<TerrainData>(&middle), Vector3f(0, 0, 0));
        TerrainRenderer belowRenderer(0, PPtr<TerrainData>(&below), Vector3f(0, 0, -32));
        const Heightmap& map = middle.GetHeightmap();
        // 0.25 * 32766 is 8191.5 and is stored as 8192. In the same way 0.75 becomes 24575 further
        // down.
        const float quarter = 8192 / 32766.0f, half = 16383 / 32766.0f;

        EXPECT_FLOAT_EQ(map.GetHeightRespectingNeighbors(-1, 5, &middleRenderer), half) << "without neighbours the edge sample";
        EXPECT_FLOAT_EQ(map.GetHeightRespectingNeighbors(-1, 5, nullptr), half);
        // Only the left and the lower neighbour are set; the other two sides stay without one.
        middleRenderer.SetNeighbors(&leftRenderer, nullptr, nullptr, &belowRenderer);
        EXPECT_FLOAT_EQ(map.GetHeightRespectingNeighbors(-1, 5, &middleRenderer), quarter) << "the neighbour's width - 2 sample";
        EXPECT_FLOAT_EQ(map.GetHeightRespectingNeighbors(5, -1, &middleRenderer), 24575 / 32766.0f);
        // There is no neighbour on that side, so the map's own edge sample (5, 32) is read, which
        // was not written and is 0.
        EXPECT_EQ(map.GetHeightRespectingNeighbors(5, 33, &middleRenderer), 0.0f);
        // A corner goes through the neighbour's own neighbour: the left one has none below.
        EXPECT_FLOAT_EQ(map.GetHeightRespectingNeighbors(-1, -1, &middleRenderer), quarter);
        // At the left edge the slope is taken between the neighbour's column 31, at 0.25, and this
        // map's column 1, at 0. The ground falls towards +x and the normal leans that way.
        const Vector3f n = map.CalculateNormalSobelRespectingNeighbors(0, 10, &middleRenderer);
        EXPECT_GT(n.x, 0.0f) << "the ground falls towards the left neighbour's higher column";
        EXPECT_NEAR(Magnitude(n), 1.0f, 1e-5f);
    }
}
