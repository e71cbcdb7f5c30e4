// Patch triangles for every edge mask: a tiling of the patch with one winding that
// uses only the even vertices of stitched edges, and its cached strips.
#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <set>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Mesh/TriStripper.h"
#include "Runtime/Terrain/TerrainIndexGenerator.h"

namespace
{
    // Checks the triangles of a 17 x 17 vertex patch, both as plain lists and as strips. A set bit
    // in the mask keeps an edge at full detail, and a clear bit stitches it to a coarser
    // neighbour. PatchTriangleList fetches the list for one mask, and small helpers turn vertex
    // indices into columns and rows so that area, winding and edge use can be measured. The strip
    // tests expand a strip back into triangles and compare them with that list through Canonical,
    // since a strip may start a triangle at another corner.
    typedef std::vector<unsigned int> Triangles;

    Triangles PatchTriangleList(int mask)
    {
        unsigned int count = 0;
        // The caller owns this buffer, so it is copied and then freed under the label
        // kMemVertexData.
        unsigned int* indices = TerrainIndexGenerator::GetIndexBuffer(mask, count);
        Triangles list(indices, indices + count);
        ORLIM_FREE(kMemVertexData, indices);
        return list;
    }

    // Vertices are numbered column by column, 17 to a column: vertex 20 is column 1, row 3.
    int Column(unsigned int v) { return int(v) / 17; }
    int Row(unsigned int v) { return int(v) % 17; }

    // Twice the signed area in the (column, row) plane.
    int SignedArea2(unsigned int a, unsigned int b, unsigned int c)
    {
        // A cross product, left doubled so that it stays an integer. Vertices 0, 1, 17 give 0 * 0
        // - 1 * 1 = -1; the reverse order gives 1, and three vertices on a line give 0.
        return (Column(b) - Column(a)) * (Row(c) - Row(a)) - (Row(b) - Row(a)) * (Column(c) - Column(a));
    }

    bool OnEdge(unsigned int v, int edge)
    {
        // An edge is named by its mask bit; 8, the first row, falls to the default.
        switch (edge)
        {
            case 1: return Column(v) == 0;
            case 2: return Column(v) == 16;
            case 4: return Row(v) == 16;
            default: return Row(v) == 0;
        }
    }

    int PositionAlong(unsigned int v, int edge) { return edge == 1 || edge == 2 ? Row(v) : Column(v); }

    // A triangle as its rotation that starts with the smallest index: the same triangle
    // with the same winding compares equal.
    std::vector<unsigned int> Canonical(unsigned int a, unsigned int b, unsigned int c)
    {
        // (20, 3, 4) becomes (3, 4, 20), while the flipped (20, 4, 3) becomes (3, 20, 4), so a
        // changed winding still compares as different.
        if (b < a && b < c)
            return { b, c, a };
        if (c < a && c < b)
            return { c, a, b };
        return { a, b, c };
    }

    TEST(TerrainIndexGenerator, PlainAndFullyStitchedTriangleCounts)
    {
        EXPECT_EQ(PatchTriangleList(15).size(), 1536u);
        // 480 is 512 - 4 * 8 triangles, all four edges being stitched.
        EXPECT_EQ(PatchTriangleList(0).size(), 480u * 3);
        EXPECT_EQ(PatchTriangleList(31), PatchTriangleList(15)) << "only the low four bits count";
        // Each stitched edge has 8 segments instead of 16 and so saves 8 triangles. Mask 5 has two
        // clear bits: 3 * (512 - 16) = 1488 indices.
        for (int mask = 0; mask < 16; ++mask)
            EXPECT_EQ(PatchTriangleList(mask).size(), size_t(3 * (512 - 8 * (4 - __builtin_popcount(mask))))) << mask;
    }

    TEST(TerrainIndexGenerator, EveryMaskTilesThePatchWithOneWinding)
    {
        for (int mask = 0; mask < 16; ++mask)
        {
            const Triangles list = PatchTriangleList(mask);
            int area = 0;
            std::map<std::pair<unsigned, unsigned>, int> directedEdges;
            for (size_t t = 0; t < list.size(); t += 3)
            {
                const unsigned int v[3] = { list[t], list[t + 1], list[t + 2] };
                const int a = SignedArea2(v[0], v[1], v[2]);
                // The wanted winding has a negative area; zero, a degenerate triangle, fails too.
                ASSERT_LT(a, 0) << "mask " << mask << " triangle " << t / 3 << " has the other winding or none";
                area -= a;
                // Two neighbouring triangles with the same winding walk their shared edge in
                // opposite directions. A count of 2 for one direction therefore means an overlap
                // or a flipped triangle.
                for (int e = 0; e < 3; ++e)
                    ++directedEdges[{ v[e], v[(e + 1) % 3] }];
                for (int edge : { 1, 2, 4, 8 })
                    if ((mask & edge) == 0)
                        for (unsigned int corner : v)
                            if (OnEdge(corner, edge))
                            {
                                EXPECT_EQ(PositionAlong(corner, edge) % 2, 0) << "mask " << mask << " uses an odd vertex of edge " << edge;
                            }
            }
            // 16 x 16 cells, doubled like SignedArea2. Together with the edge pairing below, this
            // rules out holes and overlaps.
            EXPECT_EQ(area, 2 * 256) << mask;
            // Inside the square every edge is walked once each way; on its border once.
            for (const auto& entry : directedEdges)
            {
                EXPECT_EQ(entry.second, 1) << "mask " << mask;
                const unsigned int a = entry.first.first, b = entry.first.second;
                // A border edge has both ends on the same outer line, which also covers the
                // two-step edges of a stitched side.
                const bool border = (Column(a) == Column(b) && (Column(a) == 0 || Column(a) == 16)) ||
                                    (Row(a) == Row(b) && (Row(a) == 0 || Row(a) == 16));
                EXPECT_EQ(directedEdges.count({ b, a }), border ? 0u : 1u) << "mask " << mask << " edge " << a << "-" << b;
            }
        }
    }

    TEST(TerrainIndexGenerator, StripsAreCachedAndHoldTheSameTriangles)
    {
        for (int mask : { 0, 5, 15 })
        {
            unsigned int count = 0;
            const uint16_t* strip = TerrainIndexGenerator::GetOptimizedIndexStrip(mask, count);
            ASSERT_NE(strip, nullptr);
            unsigned int again = 0;
            // Adding 16 sets a bit above the low four, so the same pointer must come back. The
            // strip stays with the generator and isn't freed here, unlike the list from
            // GetIndexBuffer.
            EXPECT_EQ(TerrainIndexGenerator::GetOptimizedIndexStrip(mask + 16, again), strip) << "cached, masked";
            EXPECT_EQ(again, count);

            dynamic_array<uint16_t> expanded(kMemTempAlloc);
            Destripify(strip, int(count), expanded);
            // Stripping may reorder triangles, so they are compared as multisets, which still
            // notice a missing or doubled one.
            std::multiset<std::vector<unsigned int> > fromStrip, fromList;
            for (size_t t = 0; t < expanded.size(); t += 3)
                fromStrip.insert(Canonical(expanded[t], expanded[t + 1], expanded[t + 2]));
            const Triangles list = PatchTriangleList(mask);
            for (size_t t = 0; t < list.size(); t += 3)
                fromList.insert(Canonical(list[t], list[t + 1], list[t + 2]));
            EXPECT_EQ(fromStrip, fromList) << mask;
        }
    }

    // The fallback when a patch cannot be made one strip: every mask's triangles joined
    // into one strip come back whole, each with its winding.
    TEST(TerrainIndexGenerator, TrianglesJoinedIntoOneStripComeBackWithTheirWinding)
    {
        for (int mask : { 0, 5, 15 })
        {
            const Triangles list = PatchTriangleList(mask);
            std::vector<uint32_t> list32(list.begin(), list.end());
            dynamic_array<uint32_t> strip(kMemTempAlloc);
            TrianglesToJoinedStrip(list32.data(), int(list32.size()), strip);
            dynamic_array<uint32_t> expanded(kMemTempAlloc);
            Destripify(strip.data(), int(strip.size()), expanded);
            // Equal sizes show that the triangles that only join the strip are gone, and they keep
            // the loop below within bounds.
            ASSERT_EQ(expanded.size(), list.size()) << mask;
            // Compared position by position: joining, unlike optimizing, must also keep the order
            // of the list.
            for (size_t t = 0; t < list.size(); t += 3)
                EXPECT_EQ(Canonical(expanded[t], expanded[t + 1], expanded[t + 2]), Canonical(list[t], list[t + 1], list[t + 2])) << mask << " " << t;
        }
    }
}
