/*
 * Builds and tears down the mesh, query and crowd that the crowd tests run on, and wraps the calls
 * they repeat. SetUp leaves an empty mesh with 4-unit tiles; a test then adds tiles, makes a crowd
 * and adds agents, in that order, since agents are placed on the polygons of the tiles. Calling
 * InitMesh again drops the crowd and all tiles, so a test that wants another tile size does it
 * first.
 */
#include "Runtime/AI/Internal/Crowd/Tests/CrowdTestWorld.h"
#include "Runtime/AI/Internal/NavMesh/DetourAlloc.h"

void CrowdTestWorld::SetUp()
{
    // The hooks go in before the first allocation, so that what they allocate is also freed
    // through them.
    dtAllocSetCustom(OrlimDetourAlloc, OrlimDetourFree, OrlimDetourAllocTemp, OrlimDetourFreeTemp, OrlimDetourRealloc);
    InitMesh(4.0f);
}

void CrowdTestWorld::TearDown()
{
    dtFreeCrowd(m_Crowd);
    dtFreeNavMeshQuery(m_Query);
    dtFreeNavMesh(m_Mesh);
    m_Crowd = nullptr;
    m_Query = nullptr;
    m_Mesh = nullptr;
}

void CrowdTestWorld::InitMesh(float tileSize, float walkableRadius)
{
    dtFreeCrowd(m_Crowd);
    dtFreeNavMeshQuery(m_Query);
    dtFreeNavMesh(m_Mesh);
    m_Crowd = nullptr;
    // The tile bytes go only after the mesh, which AddTile handed pointers into these blocks.
    m_Blocks.clear();
    m_TileSize = tileSize;
    dtNavMeshParams params;
    params.tileSize = tileSize;
    params.walkableHeight = 2.0f;
    params.walkableRadius = walkableRadius;
    params.walkableClimb = 0.5f;
    params.cellSize = 0.1f;
    m_Mesh = dtAllocNavMesh();
    ASSERT_NE(m_Mesh, nullptr);
    ASSERT_EQ(m_Mesh->init(&params), DT_SUCCESS);
    m_Query = dtAllocNavMeshQuery(m_Mesh, 2048);
    ASSERT_NE(m_Query, nullptr);
}

void CrowdTestWorld::AddTile(const NavTileDescription& description, int layer)
{
    m_Blocks.push_back(WriteNavMeshTile(description));
    std::vector<uint8_t>& block = m_Blocks.back();
    ASSERT_EQ(m_Mesh->addTile(block.data(), int(block.size()), 0, layer, nullptr), DT_SUCCESS);
}

void CrowdTestWorld::AddQuadGrid(int tilesX, int tilesY, int quadsPerSide, float height)
{
    for (int y = 0; y < tilesY; ++y)
        for (int x = 0; x < tilesX; ++x)
            AddTile(MakeQuadGridTile(x, y, m_TileSize, quadsPerSide, height));
}

// Gives 0 when no polygon lies there. The narrow box picks out a single quad only for a point
// inside it, not on a shared edge, and reaches 2 units up and down from height 0.
dtPolyRef CrowdTestWorld::PolyAt(float x, float z) const
{
    const float center[3] = { x, 0, z };
    const float extents[3] = { 0.01f, 2.0f, 0.01f };
    dtPolyRef ref = 0;
    float nearest[3];
    m_Query->findNearestPoly(center, extents, &m_Filter, &ref, nearest);
    return ref;
}

dtCrowd& CrowdTestWorld::MakeCrowd(int capacity, float size)
{
    dtFreeCrowd(m_Crowd);
    m_Crowd = dtAllocCrowd();
    EXPECT_TRUE(m_Crowd->init(capacity));
    EXPECT_TRUE(m_Crowd->setNavMesh(m_Mesh, nullptr, size, 2048));
    return *m_Crowd;
}

dtCrowdAgentParams CrowdTestWorld::AgentParams(float radius, float maxSpeed, unsigned char updateFlags)
{
    dtCrowdAgentParams params;
    params.radius = radius;
    params.height = 2.0f;
    params.maxAcceleration = 8.0f;
    params.maxSpeed = maxSpeed;
    params.stoppingDistance = 0.0f;
    params.includeFlags = 0xffffffff;
    params.priority = 50;
    params.updateFlags = updateFlags;
    params.obstacleAvoidanceType = 0;
    return params;
}

dtCrowdHandle CrowdTestWorld::AddAgent(float x, float z, const dtCrowdAgentParams& params)
{
    const float pos[3] = { x, 0, z };
    dtCrowdHandle handle = -1;
    EXPECT_TRUE(m_Crowd->addAgent(handle, pos, &params)) << x << " " << z;
    return handle;
}

void CrowdTestWorld::RunFrames(int frames, float dt)
{
    for (int i = 0; i < frames; ++i)
        m_Crowd->update(dt);
}
