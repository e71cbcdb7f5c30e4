/*
 * Checks how the mesh accepts, links, searches and removes tiles, and how tile bytes are converted
 * between byte orders. Tests write a block from a description, sometimes damage its bytes, add it
 * through the fixture and then compare statuses, references or links. Tests that call addTile
 * directly keep the block themselves and remove the tile before the block goes away.
 * CollectCallback records what a polygon query delivers, for the two search tests.
 */
#include <cstring>
#include <random>
#include <set>
#include "Runtime/AI/Internal/NavMesh/DetourCommon.h"
#include "Runtime/AI/Tests/NavMeshTestSupport.h"

namespace
{
    // With no polygons described, the block is just the 72-byte header, which lets size tests work
    // with exact numbers.
    std::vector<uint8_t> EmptyBlock(int x = 0, int y = 0)
    {
        NavTileDescription description;
        description.x = x;
        description.y = y;
        return WriteNavMeshTile(description);
    }

    // The reference points into the vector's storage, so it must not be used after the block is
    // resized.
    dtTileHeader& HeaderOf(std::vector<uint8_t>& block) { return *reinterpret_cast<dtTileHeader*>(block.data()); }

    // Keeps the size of each batch in order of arrival and merges the references into a set, so a
    // polygon delivered twice shows up as a set smaller than the sum of the batches.
    class CollectCallback : public dtQueryCallback
    {
    public:
        void processPolygons(const dtMeshTile*, const dtPoly**, const dtPolyRef* refs, int count) override
        {
            batches.push_back(count);
            refsFound.insert(refs, refs + count);
        }
        std::vector<int> batches;
        std::set<dtPolyRef> refsFound;
    };

    using NavMeshTileTest = NavMeshTest;

    TEST_F(NavMeshTileTest, AddTileChecksMagicVersionAndSizeInOrder)
    {
        // The last case is wrong in all three respects, with version 3 and 72 + 5 = 77 bytes, yet
        // only the magic is reported, so the magic must be tested before the others.
        struct Case { const char* what; int magic; int version; int sizeChange; dtStatus expected; };
        const Case kCases[] = {
            { "empty tile", DT_NAVMESH_MAGIC, 16, 0, DT_SUCCESS },
            { "a byte more", DT_NAVMESH_MAGIC, 16, 1, DT_FAILURE },
            { "a byte less", DT_NAVMESH_MAGIC, 16, -1, DT_FAILURE },
            { "version 15", DT_NAVMESH_MAGIC, 15, 0, DT_FAILURE | DT_WRONG_VERSION },
            { "version 17", DT_NAVMESH_MAGIC, 17, 0, DT_FAILURE | DT_WRONG_VERSION },
            { "wrong magic", 0x12345678, 16, 0, DT_FAILURE | DT_WRONG_MAGIC },
            { "wrong magic and version", 0x12345678, 3, 5, DT_FAILURE | DT_WRONG_MAGIC },
        };
        int x = 0;
        for (const Case& c : kCases)
        {
            // Each case gets its own cell, so a refusal cannot come from the cell being occupied
            // by the tile accepted first.
            std::vector<uint8_t> block = EmptyBlock(x++);
            ASSERT_EQ(block.size(), 72u);
            HeaderOf(block).magic = c.magic;
            HeaderOf(block).version = c.version;
            block.resize(size_t(int(block.size()) + c.sizeChange));
            EXPECT_EQ(AddBlock(block), c.expected) << c.what;
        }
        EXPECT_EQ(m_Mesh->getTileCount(), 1);
    }

    TEST_F(NavMeshTileTest, DamagedTilesGetTheInvalidParameterDetail)
    {
        struct Case { const char* what; void (*damage)(uint8_t* data, const dtTileHeader& h); };
        // These helpers find a section by adding up the sizes of those before it: 72 bytes of
        // header, 12 per vertex, 32 per polygon, 12 per detail mesh, 12 per detail vertex and 8
        // per detail triangle, then the tree nodes. A change to the tile layout must be repeated
        // here.
        auto poly = [](uint8_t* data, const dtTileHeader& h) { return reinterpret_cast<dtPoly*>(data + 72 + 12 * h.vertCount); };
        auto mesh = [](uint8_t* data, const dtTileHeader& h) {
            return reinterpret_cast<dtTileDetailMesh*>(data + 72 + 12 * h.vertCount + 32 * h.polyCount);
        };
        auto tri = [](uint8_t* data, const dtTileHeader& h) {
            return reinterpret_cast<dtTileDetailTri*>(data + 72 + 12 * h.vertCount + 32 * h.polyCount + 12 * h.detailMeshCount +
                                                      12 * h.detailVertCount);
        };
        auto node = [](uint8_t* data, const dtTileHeader& h) {
            return reinterpret_cast<dtTileBVNode*>(data + 72 + 12 * h.vertCount + 32 * h.polyCount + 12 * h.detailMeshCount +
                                                   12 * h.detailVertCount + 8 * h.detailTriCount);
        };
        // The damage functions are stored as plain function pointers, so their lambdas cannot
        // capture. Static copies of the helpers can be named inside them without a capture.
        static decltype(poly) s_Poly = poly;
        static decltype(mesh) s_Mesh = mesh;
        static decltype(tri) s_Tri = tri;
        static decltype(node) s_Node = node;
        // Most cases use the first value out of range. The 2 x 2 grid has four polygons, and
        // neighbours are stored as index + 1, so 4 is the last good neighbour and 5 is refused; a
        // tree leaf holds a plain index, so there 4 is already too large. A negative node value is
        // a skip distance, and INT32_MIN is tried because negating it overflows an int. Float 4
        // after the header is the y of the second vertex.
        const Case kCases[] = {
            { "vertex index", [](uint8_t* d, const dtTileHeader& h) { s_Poly(d, h)[0].verts[1] = (unsigned short)h.vertCount; } },
            { "vertex count", [](uint8_t* d, const dtTileHeader& h) { s_Poly(d, h)[0].vertCount = 7; } },
            { "neighbour index", [](uint8_t* d, const dtTileHeader& h) { s_Poly(d, h)[0].neis[0] = (unsigned short)(h.polyCount + 1); } },
            { "portal side", [](uint8_t* d, const dtTileHeader& h) { s_Poly(d, h)[0].neis[0] = 0x8008; } },
            { "area", [](uint8_t* d, const dtTileHeader& h) { s_Poly(d, h)[0].area = 32; } },
            { "detail triangles", [](uint8_t* d, const dtTileHeader& h) { s_Mesh(d, h)[0].triBase = unsigned(h.detailTriCount); } },
            { "detail vertices", [](uint8_t* d, const dtTileHeader& h) { s_Mesh(d, h)[0].vertCount = 1; } },
            { "detail index", [](uint8_t* d, const dtTileHeader& h) { s_Tri(d, h)[0].verts[2] = 4; } },
            { "tree leaf", [](uint8_t* d, const dtTileHeader& h) { s_Node(d, h)[h.bvNodeCount - 1].i = h.polyCount; } },
            { "tree skip", [](uint8_t* d, const dtTileHeader& h) { s_Node(d, h)[0].i = -(h.bvNodeCount + 1); } },
            { "tree skip overflow", [](uint8_t* d, const dtTileHeader& h) { s_Node(d, h)[0].i = INT32_MIN; } },
            { "vertex not finite", [](uint8_t* d, const dtTileHeader&) { reinterpret_cast<float*>(d + 72)[4] = __builtin_inff(); } },
            { "quantisation", [](uint8_t* d, const dtTileHeader&) { reinterpret_cast<dtTileHeader*>(d)->bvQuantFactor = __builtin_nanf(""); } },
        };
        int x = 0;
        for (const Case& c : kCases)
        {
            std::vector<uint8_t> block = WriteNavMeshTile(MakeQuadGridTile(x, 0, 4.0f, 2));
            HeaderOf(block).x = x++;
            c.damage(block.data(), HeaderOf(block));
            EXPECT_EQ(AddBlock(block), DT_FAILURE | DT_INVALID_PARAM) << c.what;
        }
        // A refused tile must not leave a slot counted as in use.
        EXPECT_EQ(m_Mesh->getTileCount(), 0);
    }

    TEST_F(NavMeshTileTest, ReferencesCarrySaltSlotAndPolygon)
    {
        dtTileRef refs[4];
        for (int i = 0; i < 4; ++i)
            refs[i] = AddTile(MakeQuadGridTile(i, 0, 4.0f, 3));
        // A tile reference has zero polygon bits, so OR-ing in an index gives a polygon reference.
        // For slot 3 and polygon 5 with salt 1 the result is 0x0001000000300005: salt from bit 48,
        // slot from bit 20, polygon at the bottom.
        EXPECT_EQ(refs[0] | 5, (dtPolyRef(1) << 48) + 5);
        EXPECT_EQ(refs[3] | 5, (dtPolyRef(1) << 48) + 3 * (dtPolyRef(1) << 20) + 5);
        EXPECT_TRUE(m_Mesh->isValidPolyRef(refs[3] | 5));
        EXPECT_FALSE(m_Mesh->isValidPolyRef(refs[3] | 9)); // nine quads: 0..8

        ASSERT_EQ(m_Mesh->removeTile(refs[3], nullptr, nullptr), DT_SUCCESS);
        const dtMeshTile* tile;
        const dtPoly* poly;
        // The reference is well formed but its tile is gone, which gives the invalid parameter
        // detail. The null reference gives a bare failure instead.
        EXPECT_EQ(m_Mesh->getTileAndPolyByRef(refs[3] | 5, &tile, &poly), DT_FAILURE | DT_INVALID_PARAM);
        EXPECT_EQ(m_Mesh->getTileAndPolyByRef(0, &tile, &poly), DT_FAILURE);
        // Removing what is gone, or a slot never used, is refused.
        EXPECT_EQ(m_Mesh->removeTile(refs[3], nullptr, nullptr), DT_FAILURE | DT_INVALID_PARAM);
        const dtTileRef unused = dtNavMesh::encodePolyId(1, 3, 0);
        EXPECT_EQ(m_Mesh->removeTile(unused, nullptr, nullptr), DT_FAILURE | DT_INVALID_PARAM);
        EXPECT_EQ(m_Mesh->getTileCount(), 3);
    }

    TEST_F(NavMeshTileTest, SaltWrapsFrom65535ToOne)
    {
        // One block is reused and passed straight to the mesh; AddBlock would keep another copy in
        // the fixture on each of the 65535 rounds.
        std::vector<uint8_t> block = EmptyBlock();
        unsigned int salt = 0;
        for (int i = 0; i < 65535; ++i)
        {
            dtTileRef ref;
            ASSERT_EQ(m_Mesh->addTile(block.data(), int(block.size()), 0, 1, &ref), DT_SUCCESS);
            // Each removal moves the slot's salt on by one, so round i sees salt i + 1 and the
            // last round, i = 65534, sees 65535.
            salt = dtNavMesh::decodePolyIdSalt(ref);
            ASSERT_EQ(m_Mesh->removeTile(ref, nullptr, nullptr), DT_SUCCESS);
        }
        EXPECT_EQ(salt, 65535u);
        dtTileRef ref;
        ASSERT_EQ(m_Mesh->addTile(block.data(), int(block.size()), 0, 1, &ref), DT_SUCCESS);
        // Zero is skipped on the wrap: salt 0 with slot 0 and polygon 0 would encode to 0, the
        // null reference.
        EXPECT_EQ(dtNavMesh::decodePolyIdSalt(ref), 1u);
        // The block is a local that the mesh does not own, so the tile is removed before the block
        // is destroyed.
        m_Mesh->removeTile(ref, nullptr, nullptr);
    }

    TEST_F(NavMeshTileTest, RemovingHandsBackTheBlockOnlyWhenNotOwned)
    {
        std::vector<uint8_t> block = EmptyBlock();
        dtTileRef ref;
        ASSERT_EQ(m_Mesh->addTile(block.data(), int(block.size()), 0, 1, &ref), DT_SUCCESS);
        unsigned char* data = nullptr;
        int size = 0;
        ASSERT_EQ(m_Mesh->removeTile(ref, &data, &size), DT_SUCCESS);
        EXPECT_EQ(data, block.data());
        EXPECT_EQ(size, 72);

        // With DT_TILE_FREE_DATA the mesh releases the block itself, so it has to come from
        // dtAlloc and not from a vector.
        unsigned char* owned = static_cast<unsigned char*>(dtAlloc(72));
        std::memcpy(owned, block.data(), 72);
        ASSERT_EQ(m_Mesh->addTile(owned, 72, DT_TILE_FREE_DATA, 1, &ref), DT_SUCCESS);
        ASSERT_EQ(m_Mesh->removeTile(ref, &data, &size), DT_SUCCESS);
        // Both variables still held the first block's address and size, so these checks show that
        // removeTile overwrites them with null and 0 when it frees the data.
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(size, 0);
    }

    TEST_F(NavMeshTileTest, LayersShareCellsWithoutLinking)
    {
        AddTile(MakeQuadGridTile(0, 0, 4.0f, 2));
        // The same cell and layer are already taken, so this add fails; the next one differs only
        // in its layer and succeeds.
        EXPECT_EQ(AddBlock(WriteNavMeshTile(MakeQuadGridTile(0, 0, 4.0f, 2)), 1), DT_FAILURE);
        const dtTileRef other = AddTile(MakeQuadGridTile(0, 0, 4.0f, 2), 2);
        const dtTileRef neighbour = AddTile(MakeQuadGridTile(1, 0, 4.0f, 2), 2);
        EXPECT_NE(other, 0u);
        EXPECT_EQ(m_Mesh->getTileRefAt(2, 0, 0), other);
        const dtMeshTile* tiles[4];
        EXPECT_EQ(m_Mesh->getTilesAt(0, 0, tiles, 4), 2);

        // Layer 1 at (0, 0) has no layer-1 neighbour: none of its links leave the tile.
        const dtMeshTile* first = m_Mesh->getTileAt(1, 0, 0);
        const dtPolyRef firstBase = m_Mesh->getPolyRefBase(first);
        for (int i = 0; i < first->header->polyCount; ++i)
            for (const dtLink* link = m_Mesh->getFirstLink(firstBase | dtPolyRef(i)); link; link = m_Mesh->getNextLink(link))
                EXPECT_EQ(link->side, DT_LINK_INTERNAL);
        // Layer 2 links across to its own neighbour.
        bool crosses = false;
        // Four is the polygon count of a 2 x 2 grid. Clearing the low 16 bits of a link's
        // reference leaves the tile's reference to compare, and side 0 is the side facing the tile
        // at x + 1.
        for (int i = 0; i < 4; ++i)
            for (const dtLink* link = m_Mesh->getFirstLink(other | dtPolyRef(i)); link; link = m_Mesh->getNextLink(link))
                crosses |= (link->ref & ~dtPolyRef(0xffff)) == neighbour && link->side == 0;
        EXPECT_TRUE(crosses);
    }

    TEST_F(NavMeshTileTest, BorderLinksCoverTheSharedPartOfTheEdge)
    {
        // Tile (1, 0) holds one polygon whose west edge covers only z 0..2 of the 4-long border.
        AddTile(MakeQuadGridTile(0, 0, 4.0f, 1));
        NavTileDescription half = MakeQuadGridTile(1, 0, 4.0f, 1);
        // The corners span x 4..8 and z 0..2, so the probe at (6, 1) below falls inside the
        // polygon.
        half.polygons[0].corners = { 4, 0, 0, 4, 0, 2, 8, 0, 2, 8, 0, 0 };
        AddTile(half);

        const dtPolyRef west = PolyAt(1.0f, 1.0f);
        const dtPolyRef east = PolyAt(6.0f, 1.0f);
        ASSERT_NE(west, 0u);
        ASSERT_NE(east, 0u);
        const dtLink* link = m_Mesh->getFirstLink(west);
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->ref, east);
        EXPECT_EQ(link->side, 0);
        // West's border edge runs from z = 4 down to z = 0; the neighbour covers its second half.
        EXPECT_EQ(link->bmin, 127);
        EXPECT_EQ(link->bmax, 255);

        float left[3], right[3];
        ASSERT_EQ(Query().getPortalPoints(west, east, left, right), DT_SUCCESS);
        // The portal is rebuilt from the rounded limits: 4 - 4 * 127 / 255 is about 2.008, hence
        // the wider tolerance. The limit 255 gives the end point without rounding loss.
        EXPECT_NEAR(left[2], 2.0f, 0.02f);
        EXPECT_NEAR(right[2], 0.0f, 1e-6f);
    }

    TEST_F(NavMeshTileTest, NoBorderLinkAcrossAStepOrAtAMereCorner)
    {
        struct Case { const char* what; std::vector<float> eastCorners; };
        // The first polygon shares the whole border in z but lies 0.5 higher, against a cell size
        // of 0.1. The second is level but starts at z = 3.995, so it overlaps the west edge, which
        // ends at 4, by only 0.005.
        const Case kCases[] = {
            { "a step higher than a cell", { 4, 0.5f, 0, 4, 0.5f, 4, 8, 0.5f, 4, 8, 0.5f, 0 } },
            { "touching within 0.01 at a corner", { 4, 0, 3.995f, 4, 0, 8, 8, 0, 8, 8, 0, 3.995f } },
        };
        for (const Case& c : kCases)
        {
            // A new mesh for each case frees the two cells that the case before it filled.
            InitMesh(MakeNavParams(4.0f));
            NavTileDescription west = MakeQuadGridTile(0, 0, 4.0f, 1);
            west.polygons[0].corners = { 0, 0, 0, 0, 0, 4, 4, 0, 4, 4, 0, 0 };
            NavTileDescription east = MakeQuadGridTile(1, 0, 4.0f, 1);
            // The second case reaches z = 8, beyond the cell's own 4, so the tile's bounds are
            // stretched to contain it.
            east.bmax[2] = 8.0f;
            east.polygons[0].corners = c.eastCorners;
            AddTile(west);
            AddTile(east);
            // The tile reference doubles as the reference of polygon 0. That is the tile's single
            // polygon, so it has no internal links and a null first link means nothing was joined
            // at the border.
            const dtPolyRef westRef = m_Mesh->getTileRefAt(1, 0, 0);
            EXPECT_EQ(m_Mesh->getFirstLink(westRef), nullptr) << c.what;
        }
    }

    TEST_F(NavMeshTileTest, PolygonQueriesComeInBatchesOf32)
    {
        // Both search paths, with the tree and without, must split their results the same way.
        for (bool tree : { true, false })
        {
            InitMesh(MakeNavParams(6.0f));
            NavTileDescription description = MakeQuadGridTile(0, 0, 6.0f, 6);
            description.buildTree = tree;
            AddTile(description);
            CollectCallback callback;
            const float center[3] = { 3, 0, 3 }, extents[3] = { 10, 10, 10 };
            EXPECT_EQ(m_Mesh->queryPolygons(center, extents, &callback), DT_SUCCESS);
            // The box covers -7..13 on each axis and so the whole 6 x 6 grid: 36 polygons arrive
            // as one full batch of 32 and a rest of 4. The set size shows that none came twice.
            EXPECT_EQ(callback.batches, (std::vector<int>{ 32, 4 })) << tree;
            EXPECT_EQ(callback.refsFound.size(), 36u);
        }
    }

    TEST_F(NavMeshTileTest, TreeSearchFindsWhatTheCornerBoundsFind)
    {
        // The same polygons with and without a tree; the tree may find more (its
        // boxes are coarser), never fewer.
        NavTileDescription description = MakeQuadGridTile(0, 0, 8.0f, 8);
        // The fixed seed repeats the same boxes on each run, so the index printed on a failure
        // identifies the box. Centres run one unit past the tile on both sides, which also covers
        // boxes that partly or wholly miss it.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> coordinate(-1.0f, 9.0f), size(0.0f, 2.0f);
        description.buildTree = false;
        AddTile(description);
        description.buildTree = true;
        // A second layer lets both versions occupy the same cell.
        const dtTileRef treeTile = AddTile(description, 2);
        // Without this check a tile written with no tree would be searched the plain way, and the
        // comparison would pass without testing anything.
        ASSERT_NE(m_Mesh->getTileByRef(treeTile)->bvTree, nullptr);
        for (int i = 0; i < 200; ++i)
        {
            const float center[3] = { coordinate(random), 0.0f, coordinate(random) };
            const float extents[3] = { size(random), 0.5f, size(random) };
            CollectCallback plain, treed;
            m_Mesh->queryPolygonsInTile(m_Mesh->getTileAt(1, 0, 0), center, extents, &plain);
            m_Mesh->queryPolygonsInTile(m_Mesh->getTileByRef(treeTile), center, extents, &treed);
            // Both tiles come from the same description, so a polygon has the same index in each.
            // The index is kept and the plain tile's part of the reference is replaced by the tree
            // tile's.
            for (dtPolyRef ref : plain.refsFound)
                EXPECT_TRUE(treed.refsFound.count((ref & 0xffff) | treeTile)) << i;
        }
    }

    TEST_F(NavMeshTileTest, ByteOrderRoutines)
    {
        const std::vector<uint8_t> native = WriteNavMeshTile(MakeQuadGridTile(2, 3, 4.0f, 2));
        std::vector<uint8_t> foreign = SwapNavMeshTileByteOrder(native);
        ASSERT_NE(foreign, native);
        // The magic reads "DNAV" in memory only in the foreign order; on a little-endian machine
        // the native bytes run the other way.
        EXPECT_EQ(std::memcmp(foreign.data(), "DNAV", 4), 0);

        // The body cannot be converted while the header is foreign.
        std::vector<uint8_t> copy = foreign;
        EXPECT_FALSE(dtNavMeshDataSwapEndian(copy.data(), int(copy.size())));
        EXPECT_EQ(copy, foreign);
        // The header goes first because its counts tell the body routine where the sections lie.
        ASSERT_TRUE(dtNavMeshHeaderSwapEndian(copy.data()));
        // A size one byte short is refused before anything is converted, otherwise the full
        // conversion that follows could not end up equal to the native block.
        EXPECT_FALSE(dtNavMeshDataSwapEndian(copy.data(), int(copy.size()) - 1));
        ASSERT_TRUE(dtNavMeshDataSwapEndian(copy.data(), int(copy.size())));
        EXPECT_EQ(copy, native);

        // The header routine is its own inverse and refuses what it does not know.
        ASSERT_TRUE(dtNavMeshHeaderSwapEndian(copy.data()));
        ASSERT_TRUE(dtNavMeshHeaderSwapEndian(copy.data()));
        EXPECT_EQ(copy, native);
        // An unknown version must be refused before the first write, so the block is compared with
        // a copy taken just before the call.
        HeaderOf(copy).version = 15;
        const std::vector<uint8_t> before = copy;
        EXPECT_FALSE(dtNavMeshHeaderSwapEndian(copy.data()));
        EXPECT_EQ(copy, before);
    }
}
