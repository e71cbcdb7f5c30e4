/*
 * Writes a small tile block in memory, turns it into a detail mesh and checks which triangles a
 * box query reports. RowTile makes one polygon with a chosen number of detail triangles,
 * BuildDetailMesh reads that block, and Collect records what QueryDetailBVTree passes to its
 * callback. The number of triangles decides whether the polygon gets a tree, and with it whether
 * the query box filters at all.
 */
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/AI/Internal/Obstacles/CarvingDetailMesh.h"
#include "Tools/NavMeshWriter/NavMeshTileWriter.h"

namespace
{
    // One 4 × 4 square whose detail mesh is count small triangles in a row along x,
    // triangle t over x from 0.5·t to 0.5·t + 0.4 and z from 1 to 1.4.
    std::vector<uint8_t> RowTile(int count)
    {
        // The square stays 4 wide whatever the count. With 70 triangles the row runs on to x =
        // 34.9, and the queries are still expected to find each of them.
        NavTileDescription tile;
        tile.bmax[0] = 4;
        tile.bmax[2] = 4;
        NavTilePolygon square;
        square.corners = { 0, 0, 0, 0, 0, 4, 4, 0, 4, 4, 0, 0 };
        for (int t = 0; t < count; ++t)
        {
            const float x = 0.5f * float(t);
            square.detailVertices.insert(square.detailVertices.end(), { x, 0, 1, x, 0, 1.4f, x + 0.4f, 0, 1.4f });
            // Detail indices count the polygon's four corners first, so triangle t starts at
            // vertex 4 + 3·t. Each triangle takes four entries, the last one being 0 here.
            square.detailTriangles.insert(square.detailTriangles.end(), { uint16_t(4 + 3 * t), uint16_t(5 + 3 * t), uint16_t(6 + 3 * t), 0 });
        }
        tile.polygons.push_back(square);
        return WriteNavMeshTile(tile);
    }

    // Keeps the size of each batch apart from the indices, so a test can check both how matches
    // are grouped and which ones arrive.
    struct Collect : QueryDetailBVTreeCallback
    {
        void process(const DetailMesh&, const DetailMeshPoly&, const int* tris, int count) override
        {
            batches.push_back(count);
            found.insert(found.end(), tris, tris + count);
        }
        std::vector<int> batches;
        std::vector<int> found;
    };
}

TEST(CarvingDetailMeshTest, OnlyPolygonsOfMoreThanSixTrianglesGetATree)
{
    for (int count : { 6, 7 })
    {
        const std::vector<uint8_t> block = RowTile(count);
        DetailMesh mesh;
        BuildDetailMesh(mesh, block.data(), Vector3f(2, 0, 2));
        ASSERT_EQ(mesh.polys.size(), 1u);
        const DetailMeshPoly& poly = mesh.polys[0];
        EXPECT_EQ(poly.vertCount, 4 + 3 * count);
        // Seven triangles give seven leaves and six inner nodes, 13 in all.
        EXPECT_EQ(poly.nodeCount, count == 6 ? 0 : 13) << count;
        EXPECT_EQ(mesh.verts[0].x, -2.0f) << "less the tile centre";
        Collect all;
        // The box lies far from the row, so an index that comes back shows that no filtering took
        // place.
        QueryDetailBVTree(mesh, poly, Vector3f(100, 0, 100), Vector3f(101, 0, 101), all);
        if (count == 6)
            EXPECT_EQ(all.batches, std::vector<int>({ 6 })) << "without a tree every triangle, wherever the box";
        else
            EXPECT_TRUE(all.found.empty());
    }
}

TEST(CarvingDetailMeshTest, QueriesMeetBoxesInclusivelyInXAndZAndIgnoreHeight)
{
    const std::vector<uint8_t> block = RowTile(10);
    DetailMesh mesh;
    BuildDetailMesh(mesh, block.data(), Vector3f(0, 0, 0));
    const DetailMeshPoly& poly = mesh.polys[0];
    // Triangle 2 spans x 1.0 .. 1.4: a box ending at x = 1.0 touches it, and triangle
    // 1 (x 0.5 .. 0.9) is missed; the height of the box is far above both.
    Collect touching;
    QueryDetailBVTree(mesh, poly, Vector3f(0.95f, 50, 1.2f), Vector3f(1.0f, 60, 1.3f), touching);
    EXPECT_EQ(touching.found, std::vector<int>({ 2 }));
    Collect row;
    // The row ends at z = 1.4, exactly where this box begins, and the box lies wholly below the
    // row in y.
    QueryDetailBVTree(mesh, poly, Vector3f(-1, -9, 1.4f), Vector3f(9, -8, 2), row);
    EXPECT_EQ(row.found.size(), 10u) << "the z boundary counts as well";
}

TEST(CarvingDetailMeshTest, ManyMatchesArriveInBatchesOfThirtyTwo)
{
    const std::vector<uint8_t> block = RowTile(70);
    DetailMesh mesh;
    BuildDetailMesh(mesh, block.data(), Vector3f(0, 0, 0));
    Collect all;
    QueryDetailBVTree(mesh, mesh.polys[0], Vector3f(-1, 0, 0), Vector3f(100, 0, 4), all);
    // Full batches are handed over as they fill and the rest at the end: 70 = 32 + 32 + 6.
    EXPECT_EQ(all.batches, std::vector<int>({ 32, 32, 6 }));
    std::vector<int> sorted = all.found;
    // The order of matches is not part of the contract. Sorted, the 70 indices must be 0 to 69,
    // each found once.
    std::sort(sorted.begin(), sorted.end());
    for (int t = 0; t < 70; ++t)
        EXPECT_EQ(sorted[size_t(t)], t);
}
