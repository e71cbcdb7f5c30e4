/*
 * Backs the navigation tests with a fixture that owns a mesh, a query on it and the tile bytes the
 * mesh reads. SetUp installs the allocation hooks before the first mesh is allocated. AddTile
 * writes a description to bytes and passes them to AddBlock, which stores them before the mesh
 * sees them; PolyAt goes through Query, which creates the query on first use.
 */
#include "Runtime/AI/Tests/NavMeshTestSupport.h"
#include "Runtime/AI/Internal/NavMeshData.h"

NavMeshData* MakeNavMeshData(const NavMeshParams& params, const std::vector<std::vector<uint8_t>>& blocks)
{
    NavMeshData* data = static_cast<NavMeshData*>(Object::Produce(NavMeshData::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    data->SetNavMeshParams(params);
    for (const std::vector<uint8_t>& block : blocks)
    {
        NavMeshTileData tile;
        tile.m_MeshData.assign(block.begin(), block.end());
        data->GetNavMeshTiles().push_back(tile);
    }
    return data;
}

bool& NavReallocFails()
{
    static bool fails = false;
    return fails;
}

namespace
{
    void* FailingRealloc(void* ptr, int size)
    {
        // On a forced failure ptr is left untouched, so the caller still holds its old block.
        return NavReallocFails() ? nullptr : OrlimDetourRealloc(ptr, size);
    }
}

void InstallNavTestAllocator()
{
    dtAllocSetCustom(OrlimDetourAlloc, OrlimDetourFree, OrlimDetourAllocTemp, OrlimDetourFreeTemp, FailingRealloc);
}

dtNavMeshParams MakeNavParams(float tileSize, float walkableRadius, float walkableClimb, float cellSize)
{
    dtNavMeshParams params;
    params.tileSize = tileSize;
    params.walkableHeight = 2.0f;
    params.walkableRadius = walkableRadius;
    params.walkableClimb = walkableClimb;
    params.cellSize = cellSize;
    return params;
}

void NavMeshTest::SetUp()
{
    InstallNavTestAllocator();
    NavReallocFails() = false;
    InitMesh(MakeNavParams(4.0f));
}

void NavMeshTest::TearDown()
{
    NavReallocFails() = false;
    dtFreeNavMeshQuery(m_Query);
    dtFreeNavMesh(m_Mesh);
    m_Query = nullptr;
    m_Mesh = nullptr;
}

void NavMeshTest::InitMesh(const dtNavMeshParams& params)
{
    // The query goes before the mesh it was built on, and the blocks go last because the mesh's
    // tiles point into them. The null query makes the next Query() call build one for the new
    // mesh.
    dtFreeNavMeshQuery(m_Query);
    m_Query = nullptr;
    dtFreeNavMesh(m_Mesh);
    m_Blocks.clear();
    m_Mesh = dtAllocNavMesh();
    ASSERT_NE(m_Mesh, nullptr);
    ASSERT_EQ(m_Mesh->init(&params), DT_SUCCESS);
}

dtStatus NavMeshTest::AddBlock(std::vector<uint8_t> block, int layer, dtTileRef* ref)
{
    // A list keeps its elements in place as it grows, so the pointers given to the mesh for
    // earlier tiles stay valid.
    m_Blocks.push_back(std::move(block));
    std::vector<uint8_t>& stored = m_Blocks.back();
    return m_Mesh->addTile(stored.data(), int(stored.size()), 0, layer, ref);
}

dtTileRef NavMeshTest::AddTile(const NavTileDescription& description, int layer)
{
    dtTileRef ref = 0;
    const dtStatus status = AddBlock(WriteNavMeshTile(description), layer, &ref);
    EXPECT_EQ(status, DT_SUCCESS);
    return ref;
}

dtNavMeshQuery& NavMeshTest::Query()
{
    if (m_Query == nullptr)
        m_Query = dtAllocNavMeshQuery(m_Mesh, 4096);
    return *m_Query;
}

dtPolyRef NavMeshTest::PolyAt(float x, float z, float y)
{
    const float center[3] = { x, y, z };
    const float extents[3] = { 0.01f, 1.0f, 0.01f };
    dtPolyRef ref = 0;
    float nearest[3];
    // The status is not looked at: a ref of 0 tells the caller that no polygon was found.
    Query().findNearestPoly(center, extents, &m_Filter, &ref, nearest);
    return ref;
}

void NavMeshTest::AddQuadGrid(int tilesX, int tilesY, float tileSize, int quadsPerSide, float height)
{
    for (int y = 0; y < tilesY; ++y)
        for (int x = 0; x < tilesX; ++x)
            AddTile(MakeQuadGridTile(x, y, tileSize, quadsPerSide, height));
}
