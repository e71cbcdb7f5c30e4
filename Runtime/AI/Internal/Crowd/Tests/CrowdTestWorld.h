#pragma once

// A navigation mesh of written quad tiles with the engine's allocation hooks, a query
// on it, and a crowd that uses it. Blocks live as long as the world.

#include <gtest/gtest.h>
#include <list>
#include <vector>
#include "Runtime/AI/Internal/Crowd/DetourCrowd.h"
#include "Runtime/AI/Internal/NavMesh/DetourNavMesh.h"
#include "Runtime/AI/Internal/NavMesh/DetourNavMeshQuery.h"
#include "Tools/NavMeshWriter/NavMeshTileWriter.h"

class CrowdTestWorld : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    void InitMesh(float tileSize, float walkableRadius = 0.5f);
    void AddTile(const NavTileDescription& description, int layer = 1);
    // Tiles of quadsPerSide² quads over the tile cells from (0, 0).
    void AddQuadGrid(int tilesX, int tilesY, int quadsPerSide, float height = 0.0f);
    dtPolyRef PolyAt(float x, float z) const;
    dtNavMeshQuery& Query() { return *m_Query; }
    // A crowd on the mesh with placement extents from the size.
    dtCrowd& MakeCrowd(int capacity = 4, float size = 1.0f);
    static dtCrowdAgentParams AgentParams(float radius = 0.5f, float maxSpeed = 3.5f, unsigned char updateFlags = 0xF);
    dtCrowdHandle AddAgent(float x, float z, const dtCrowdAgentParams& params);
    dtCrowdHandle AddAgent(float x, float z) { return AddAgent(x, z, AgentParams()); }
    void RunFrames(int frames, float dt = 0.05f);

    float m_TileSize = 4.0f;
    dtNavMesh* m_Mesh = nullptr;
    dtNavMeshQuery* m_Query = nullptr;
    dtCrowd* m_Crowd = nullptr;
    dtQueryFilter m_Filter;
    std::list<std::vector<uint8_t>> m_Blocks;
};
