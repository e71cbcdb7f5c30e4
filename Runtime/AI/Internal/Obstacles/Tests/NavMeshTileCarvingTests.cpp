/*
 * Carves obstacles out of navigation mesh tiles and checks the resulting blocks down to their
 * bytes. Source tiles come from the tile writer, go through CarveTile together with a list of
 * obstacles, and are read back through Carved. The outcome is 0 for a carved tile, 1 for a tile
 * left as it was and 2 for a refused block; a result of 0 without data means that nothing of the
 * tile remained. ExpectValidTile holds the rules a carved block must meet and finally adds it to a
 * real dtNavMesh. The allocation hooks have to be installed before the first carve, because the
 * blocks are released through dtFree.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>
#include "Runtime/AI/Internal/NavMesh/DetourAlloc.h"
#include "Runtime/AI/Internal/NavMesh/DetourNavMesh.h"
#include "Runtime/AI/Internal/Obstacles/NavMeshCarveData.h"
#include "Runtime/AI/Internal/Obstacles/NavMeshTileCarving.h"
#include "Tools/NavMeshWriter/NavMeshTileWriter.h"

namespace
{
    // Carved blocks come from the navigation allocation hooks, as in the player.
    class NavigationAllocatorEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override { dtAllocSetCustom(OrlimDetourAlloc, OrlimDetourFree, OrlimDetourAllocTemp, OrlimDetourFreeTemp, OrlimDetourRealloc); }
    };
    ::testing::Environment* const gAllocators = ::testing::AddGlobalTestEnvironment(new NavigationAllocatorEnvironment);

    const float kHeight = 2.0f, kRadius = 0.5f, kTileSize = 4.0f;

    NavMeshCarveData Box(const Vector3f& position, const Vector3f& extents)
    {
        NavMeshCarveData carve = NavMeshCarveData();
        carve.shape = NavMeshCarveData::kBox;
        carve.position = position;
        carve.extents = extents;
        carve.rotation.SetIdentity();
        // Position plus and minus extents is exact here because the rotation is the identity.
        carve.bounds = MinMaxAABB(position - extents, position + extents);
        return carve;
    }

    // A carved block read back by its sections.
    struct Carved
    {
        explicit Carved(const unsigned char* data) : header(reinterpret_cast<const dtTileHeader*>(data))
        {
            verts = reinterpret_cast<const float*>(header + 1);
            polys = reinterpret_cast<const dtPoly*>(verts + 3 * header->vertCount);
            details = reinterpret_cast<const dtTileDetailMesh*>(polys + header->polyCount);
            detailVerts = reinterpret_cast<const float*>(details + header->detailMeshCount);
            tris = reinterpret_cast<const dtTileDetailTri*>(detailVerts + 3 * header->detailVertCount);
        }
        Vector3f Vert(int i) const { return Vector3f(&verts[i * 3]); }
        const dtTileHeader* header;
        const float* verts;
        const dtPoly* polys;
        const dtTileDetailMesh* details;
        const float* detailVerts;
        const dtTileDetailTri* tris;
    };

    // Owns the carved block and frees it through the same hooks that allocated it. It is handed on
    // by reference, since a copy would free the block a second time. The initial -1 is none of the
    // carver's results, so a run that never took place cannot pass for one.
    struct CarveRun
    {
        int result = -1;
        unsigned char* data = nullptr;
        int size = 0;
        ~CarveRun() { dtFree(data); }
    };

    void CarveTile(CarveRun& run, const std::vector<uint8_t>& source, const std::vector<NavMeshCarveData>& obstacles)
    {
        run.result = CarveNavMeshTile(&run.data, &run.size, source.data(), int(source.size()), obstacles.size(), obstacles.data(), kHeight,
                                      kRadius, kTileSize);
    }

    // A block the navigation mesh takes: convex wound polygons, links that come back,
    // detail meshes within the sections.
    void ExpectValidTile(const unsigned char* data, int size)
    {
        ASSERT_GE(size, int(sizeof(dtTileHeader)));
        const Carved tile(data);
        const dtTileHeader& h = *tile.header;
        // The block must be exactly as long as its sections, with no spare bytes at the end. There
        // is no term for tree nodes because a carved tile has none, which the next check confirms.
        EXPECT_EQ(size_t(size), sizeof(dtTileHeader) + 12 * size_t(h.vertCount) + 32 * size_t(h.polyCount) + 12 * size_t(h.polyCount) +
                                    12 * size_t(h.detailVertCount) + 8 * size_t(h.detailTriCount));
        EXPECT_EQ(h.bvNodeCount, 0);
        for (int p = 0; p < h.polyCount; ++p)
        {
            const dtPoly& poly = tile.polys[p];
            ASSERT_GE(poly.vertCount, 3);
            EXPECT_EQ(poly.flags, 1u << poly.area);
            for (int k = 0; k < poly.vertCount; ++k)
            {
                ASSERT_LT(poly.verts[k], h.vertCount);
                const Vector3f a = tile.Vert(poly.verts[(k + poly.vertCount - 1) % poly.vertCount]);
                const Vector3f b = tile.Vert(poly.verts[k]);
                const Vector3f c = tile.Vert(poly.verts[(k + 1) % poly.vertCount]);
                // The same turn test as for hulls, taken on x and z. It is strict, so three
                // corners in a line or two equal corners fail as well.
                EXPECT_GT((b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z), 0.0f) << "polygon " << p;
                // A neighbour value of 0 is an edge without a link, the bit 0x8000 marks an edge
                // on the tile border, and other values are the index of a polygon in this tile
                // plus one. Hence the nei - 1 below and the search for p + 1 on the other side.
                const unsigned short nei = poly.neis[k];
                if (nei != 0 && (nei & 0x8000) == 0)
                {
                    ASSERT_LE(int(nei), h.polyCount);
                    const dtPoly& other = tile.polys[nei - 1];
                    bool back = false;
                    for (int j = 0; j < other.vertCount; ++j)
                        back = back || other.neis[j] == p + 1;
                    EXPECT_TRUE(back) << "link " << p << " -> " << nei - 1;
                }
            }
            const dtTileDetailMesh& d = tile.details[p];
            EXPECT_LE(size_t(d.vertBase) + d.vertCount, size_t(h.detailVertCount));
            EXPECT_LE(size_t(d.triBase) + d.triCount, size_t(h.detailTriCount));
            // A detail triangle's index counts through the polygon's own corners first and then
            // its extra detail vertices. With 4 corners and 1 extra vertex, the indices 0 to 4 are
            // valid.
            for (int t = 0; t < d.triCount; ++t)
                for (int k = 0; k < 3; ++k)
                    EXPECT_LT(tile.tris[d.triBase + t].verts[k], poly.vertCount + d.vertCount);
        }
        dtNavMesh* mesh = dtAllocNavMesh();
        dtNavMeshParams params = {};
        params.tileSize = kTileSize;
        params.walkableHeight = kHeight;
        params.walkableRadius = kRadius;
        params.walkableClimb = 0.5f;
        params.cellSize = 0.1f;
        ASSERT_TRUE(dtStatusSucceed(mesh->init(&params)));
        // The block stays with the caller: the CarveRun frees it later, after the mesh that refers
        // to it has been destroyed.
        EXPECT_TRUE(dtStatusSucceed(mesh->addTile(const_cast<unsigned char*>(data), size, 0, 1, nullptr)));
        dtFreeNavMesh(mesh);
    }

    std::vector<uint8_t> QuadTile(int quadsPerSide)
    {
        NavTileDescription tile = MakeQuadGridTile(0, 0, kTileSize, quadsPerSide);
        tile.buildTree = false;
        return WriteNavMeshTile(tile);
    }
}

TEST(NavMeshTileCarvingTest, BlocksOfAnotherFormatAreRefusedAndNoObstacleCarvesNothing)
{
    std::vector<uint8_t> block = QuadTile(1);
    CarveRun none;
    CarveTile(none, block, {});
    EXPECT_EQ(none.result, 1);
    EXPECT_EQ(none.data, nullptr);
    const std::vector<NavMeshCarveData> obstacle = { Box(Vector3f(2, 0, 2), Vector3f(1, 1, 1)) };
    // Flipping the lowest bit of the field's first byte is enough to make the value differ from
    // the expected one.
    for (size_t field : { offsetof(dtTileHeader, magic), offsetof(dtTileHeader, version) })
    {
        std::vector<uint8_t> wrong = block;
        wrong[field] ^= 1;
        CarveRun refused;
        CarveTile(refused, wrong, obstacle);
        EXPECT_EQ(refused.result, 2) << field;
        EXPECT_EQ(refused.data, nullptr);
    }
    // Counts the block cannot hold.
    std::vector<uint8_t> cut(block.begin(), block.end() - 8);
    CarveRun shortened;
    CarveTile(shortened, cut, obstacle);
    EXPECT_EQ(shortened.result, 2);
}

TEST(NavMeshTileCarvingTest, AnObstacleOverTheRightHalfLeavesTheLeftAsOneQuad)
{
    CarveRun run;
    // x 3..5 over the whole depth: its hull, grown by the radius and then by the detail
    // hull's 0.011, begins at x = 2.489.
    CarveTile(run, QuadTile(1), { Box(Vector3f(4, 0, 2), Vector3f(1, 1, 5)) });
    ASSERT_EQ(run.result, 0);
    ASSERT_NE(run.data, nullptr);
    ExpectValidTile(run.data, run.size);
    const Carved tile(run.data);
    ASSERT_EQ(tile.header->polyCount, 1);
    ASSERT_EQ(tile.header->vertCount, 4);
    EXPECT_EQ(run.size, 72 + 12 * 4 + 32 + 12 + 0 + 8 * 2);
    const dtPoly& poly = tile.polys[0];
    ASSERT_EQ(poly.vertCount, 4);
    float maxX = 0.0f;
    for (int k = 0; k < 4; ++k)
    {
        const Vector3f v = tile.Vert(poly.verts[k]);
        maxX = std::max(maxX, v.x);
        EXPECT_EQ(v.y, 0.0f);
    }
    EXPECT_NEAR(maxX, 2.489f, 1e-4f);
    // Border markers: +z at x = 0, +x at z = 4, -x at z = 0; the cut edge is no border.
    int markers[4] = {};
    for (int k = 0; k < 4; ++k)
    {
        const Vector3f a = tile.Vert(poly.verts[k]), b = tile.Vert(poly.verts[(k + 1) % 4]);
        // Sorts the edges by direction, so the test does not depend on the corner at which the
        // polygon starts. Slot 2 is the edge running towards -z, which is the cut.
        const int side = b.z > a.z && a.x == 0.0f ? 0 : (b.x > a.x ? 1 : (b.z < a.z ? 2 : 3));
        markers[side] = poly.neis[k];
    }
    EXPECT_EQ(markers[0], 0x8004);
    EXPECT_EQ(markers[1], 0x8002);
    EXPECT_EQ(markers[2], 0);
    EXPECT_EQ(markers[3], 0x8006);
    // A flat fan: (0, 1, 2) with edges 0-1 and 1-2 on the polygon, (0, 2, 3) with 2-3 and 3-0.
    const dtTileDetailMesh& d = tile.details[0];
    EXPECT_EQ(d.vertCount, 0);
    ASSERT_EQ(d.triCount, 2);
    EXPECT_EQ(tile.tris[0].verts[0], 0);
    EXPECT_EQ(tile.tris[0].verts[1], 1);
    EXPECT_EQ(tile.tris[0].verts[2], 2);
    // Two bits for each triangle edge, lowest first, with 1 for an edge on the polygon's outline.
    // 0x5 is 01 01 and marks the first and second edges; 0x14 is 01 01 00 and marks the second and
    // third. The shared diagonal 0-2 stays unmarked in both.
    EXPECT_EQ(tile.tris[0].edgeFlags, 0x5);
    EXPECT_EQ(tile.tris[1].verts[1], 2);
    EXPECT_EQ(tile.tris[1].verts[2], 3);
    EXPECT_EQ(tile.tris[1].edgeFlags, 0x14);
    // The six floats from bmin on are the tile's bounds. They stay those of the source, although
    // the remaining polygon ends at x = 2.489.
    EXPECT_EQ(std::memcmp(tile.header->bmin, reinterpret_cast<const dtTileHeader*>(QuadTile(1).data())->bmin, 6 * sizeof(float)), 0);
}

TEST(NavMeshTileCarvingTest, HeightAboveTheSurfaceDecidesWhetherAnObstacleCuts)
{
    struct Case
    {
        float bottom;
        int result;
    };
    // The obstacle's lowest point 0.5 or 1.5 agent heights above the surface.
    const Case cases[] = { { 0.5f * kHeight, 0 }, { 1.5f * kHeight, 1 } };
    for (const Case& c : cases)
    {
        CarveRun run;
        CarveTile(run, QuadTile(2), { Box(Vector3f(2, c.bottom + 0.5f, 2), Vector3f(0.5f, 0.5f, 0.5f)) });
        EXPECT_EQ(run.result, c.result) << c.bottom;
    }
}

TEST(NavMeshTileCarvingTest, ATileWhollyUnderAnObstacleLeavesNothing)
{
    CarveRun run;
    // The box spans -1 to 5 in x and z and so covers the tile's 0 to 4 even before it is grown.
    // Result 0 tells this apart from an untouched tile, which has no data either but gives 1.
    CarveTile(run, QuadTile(2), { Box(Vector3f(2, 0, 2), Vector3f(3, 1, 3)) });
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.data, nullptr);
    EXPECT_EQ(run.size, 0);
}

TEST(NavMeshTileCarvingTest, CutCornersTakeTheirHeightsFromTheDetailSurface)
{
    // One square over a pyramid: its detail mesh is a fan around a raised centre.
    NavTileDescription description;
    description.bmax[0] = 4;
    description.bmax[1] = 1;
    description.bmax[2] = 4;
    description.buildTree = false;
    NavTilePolygon square;
    square.corners = { 0, 0, 0, 0, 0, 4, 4, 0, 4, 4, 0, 0 };
    square.detailVertices = { 2, 1, 2 };
    // Four numbers for each triangle, the first three being vertex indices. Index 4 is the raised
    // centre, as the four corners come first.
    square.detailTriangles = { 0, 1, 4, 0, 1, 2, 4, 0, 2, 3, 4, 0, 3, 0, 4, 0 };
    description.polygons.push_back(square);
    CarveRun run;
    // The box spans x 2.9 to 3.5; grown by 0.511 it starts near x = 2.389 and runs past the tile's
    // edge at 4. The peak at x = 2 survives, and the rest has to be split around the notch into
    // convex pieces.
    CarveTile(run, WriteNavMeshTile(description), { Box(Vector3f(3.2f, 0.5f, 2), Vector3f(0.3f, 1, 0.3f)) });
    ASSERT_EQ(run.result, 0);
    ASSERT_NE(run.data, nullptr);
    ExpectValidTile(run.data, run.size);
    const Carved tile(run.data);
    // The pyramid's height: 1 at the centre and 0 along the rim. At (3, 2) it is 1 - 1 * 0.5 =
    // 0.5, whereas the flat polygon through the four corners would give 0 there.
    auto surface = [](const Vector3f& p) { return 1.0f - std::max(std::fabs(p.x - 2.0f), std::fabs(p.z - 2.0f)) * 0.5f; };
    for (int v = 0; v < tile.header->vertCount; ++v)
        EXPECT_NEAR(tile.Vert(v).y, surface(tile.Vert(v)), 1e-4f) << v;
    // The pieces differ from the source's 5 vertices: their detail meshes are clipped
    // from the source triangles, their points on the surface too.
    int clipped = 0;
    for (int p = 0; p < tile.header->polyCount; ++p)
        clipped += tile.details[p].vertCount > 0 ? 1 : 0;
    // Without this, the loop below could pass simply because no detail vertices exist.
    EXPECT_GT(clipped, 0);
    for (int v = 0; v < tile.header->detailVertCount; ++v)
    {
        const Vector3f d(&tile.detailVerts[v * 3]);
        EXPECT_NEAR(d.y, surface(d), 1e-4f) << v;
    }
}

TEST(NavMeshTileCarvingTest, RandomObstaclesOverWrittenTilesAlwaysLeaveTilesTheMeshTakes)
{
    // The fixed seed repeats the same rounds on each run of a build, so the round number in a
    // failure can be replayed.
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int carved = 0;
    for (int round = 0; round < 150; ++round)
    {
        const std::vector<uint8_t> block = QuadTile(1 + int(random() % 4));
        std::vector<NavMeshCarveData> obstacles;
        const int count = 1 + int(random() % 4);
        for (int i = 0; i < count; ++i)
        {
            // Centres lie between -1 and 5 in x and z, so obstacles also hang over the borders or
            // miss the tile, and they may overlap one another.
            NavMeshCarveData carve = Box(Vector3f(unit(random) * 6 - 1, unit(random) - 0.5f, unit(random) * 6 - 1),
                                         Vector3f(0.05f + unit(random), 0.1f + unit(random), 0.05f + unit(random)));
            carve.shape = random() % 2;
            const float yaw = unit(random) * 6.2831853f;
            carve.rotation.SetBasis(Vector3f(std::cos(yaw), 0, std::sin(yaw)), Vector3f(0, 1, 0), Vector3f(-std::sin(yaw), 0, std::cos(yaw)));
            obstacles.push_back(carve);
        }
        CarveRun run;
        CarveTile(run, block, obstacles);
        // Result 2 would mean that a well-formed tile was refused.
        ASSERT_TRUE(run.result == 0 || run.result == 1) << round;
        if (run.data == nullptr)
            continue;
        ++carved;
        ExpectValidTile(run.data, run.size);
        // A failed ASSERT inside ExpectValidTile leaves just that function. Asking for failures
        // here stops at the first bad round and reports its number.
        if (::testing::Test::HasFailure())
        {
            ADD_FAILURE() << "round " << round;
            return;
        }
    }
    // Guards against a test that passes because hardly any round produced a block to check.
    EXPECT_GT(carved, 50);
}

TEST(NavMeshTileCarvingTest, TheLeftHalfCarvedAwayIsTheBlockBuiltByHand)
{
    const std::vector<uint8_t> source = QuadTile(1);
    CarveRun run;
    // x -1..1 over the whole depth: grown by the radius and the detail hull's 0.011 the
    // cut ends at x = 1.511. The quad's inside part leaves two triangles that merge
    // back into one quad, whose new corners come first in the renumbering.
    CarveTile(run, source, { Box(Vector3f(0, 0, 2), Vector3f(1, 1, 5)) });
    ASSERT_EQ(run.result, 0);
    ASSERT_NE(run.data, nullptr);
    // The first vertex lies on the cut, so its x is the cut position as the carver rounded it.
    // Using that value below keeps the byte comparison free of rounding differences, while the
    // check against 1.511 makes sure that it is the right place.
    const float cut = reinterpret_cast<const float*>(run.data + sizeof(dtTileHeader))[0];
    EXPECT_NEAR(cut, 1.511f, 1e-5f);

    // Filled with zeros at the full length of 180 bytes. The sections start at 0 for the header,
    // 72 for the vertices, 120 for the polygon, 152 for the detail mesh and 164 for the triangles.
    std::vector<uint8_t> expected(72 + 12 * 4 + 32 + 12 + 8 * 2, 0);
    dtTileHeader header;
    // Starting from the source's header demands that the fields not set below come through carving
    // unchanged.
    std::memcpy(&header, source.data(), sizeof(header));
    header.polyCount = 1;
    header.vertCount = 4;
    header.detailMeshCount = 1;
    header.detailVertCount = 0;
    header.detailTriCount = 2;
    header.bvNodeCount = 0;
    std::memcpy(expected.data(), &header, sizeof(header));
    const float verts[12] = { cut, 0, 0, cut, 0, 4, 4, 0, 4, 4, 0, 0 };
    std::memcpy(expected.data() + 72, verts, sizeof(verts));
    dtPoly poly;
    // Cleared first because the comparison also covers the corner and neighbour slots that a quad
    // leaves empty: the carver has to write zeros there.
    std::memset(&poly, 0, sizeof(poly));
    const unsigned short order[4] = { 0, 1, 2, 3 };
    // The cut edge, then +x along z = 4, -z along x = 4, -x along z = 0.
    const unsigned short neis[4] = { 0, 0x8002, 0x8000, 0x8006 };
    std::copy(order, order + 4, poly.verts);
    std::copy(neis, neis + 4, poly.neis);
    poly.flags = 1;
    poly.vertCount = 4;
    poly.area = 0;
    std::memcpy(expected.data() + 72 + 48, &poly, sizeof(poly));
    // No detail vertices of its own and two triangles from index 0: the flat fan below.
    const dtTileDetailMesh detail = { 0, 0, 0, 2 };
    std::memcpy(expected.data() + 72 + 48 + 32, &detail, sizeof(detail));
    const dtTileDetailTri fan[2] = { { { 0, 1, 2 }, 0x5 }, { { 0, 2, 3 }, 0x14 } };
    std::memcpy(expected.data() + 72 + 48 + 32 + 12, fan, sizeof(fan));
    ASSERT_EQ(run.size, int(expected.size()));
    EXPECT_EQ(std::memcmp(run.data, expected.data(), expected.size()), 0);
    // Finds the first differing byte, which the section offsets then trace to a header, vertex,
    // polygon or detail field.
    for (size_t i = 0; i < expected.size(); ++i)
        if (run.data[i] != expected[i])
        {
            ADD_FAILURE() << "first difference at byte " << i;
            break;
        }
}
