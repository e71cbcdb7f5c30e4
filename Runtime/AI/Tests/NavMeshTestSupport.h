#pragma once

// A navigation mesh built from tiles written by the project's tile writer, with the
// engine's allocation hooks installed (and a switch that makes growth fail), and a
// query on it. The blocks live as long as the fixture.

#include <gtest/gtest.h>
#include <list>
#include <vector>
#include "Runtime/AI/Internal/NavMesh/DetourAlloc.h"
#include "Runtime/AI/Internal/NavMesh/DetourNavMesh.h"
#include "Runtime/AI/Internal/NavMesh/DetourNavMeshQuery.h"
#include "Tools/NavMeshWriter/NavMeshTileWriter.h"

// While set, every reallocation through the hooks fails: pools cannot grow.
bool& NavReallocFails();
void InstallNavTestAllocator();

class NavMeshData;
struct NavMeshParams;
// A navigation data asset holding the blocks as its tiles, registered as a live object.
NavMeshData* MakeNavMeshData(const NavMeshParams& params, const std::vector<std::vector<uint8_t>>& blocks);

dtNavMeshParams MakeNavParams(float tileSize, float walkableRadius = 0.5f, float walkableClimb = 0.5f, float cellSize = 0.1f);

class NavMeshTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    void InitMesh(const dtNavMeshParams& params);
    // Adds the block, kept alive by the fixture; the status of addTile.
    dtStatus AddBlock(std::vector<uint8_t> block, int layer = 1, dtTileRef* ref = nullptr);
    dtTileRef AddTile(const NavTileDescription& description, int layer = 1);
    // Tiles of quadsPerSide² quads at the height over the rectangle of tile cells from (0, 0).
    void AddQuadGrid(int tilesX, int tilesY, float tileSize, int quadsPerSide, float height = 0.0f);
    dtNavMeshQuery& Query();
    // The polygon under the x/z point, found with a small box.
    dtPolyRef PolyAt(float x, float z, float y = 0.0f);

    dtNavMesh* m_Mesh = nullptr;
    dtNavMeshQuery* m_Query = nullptr;
    dtQueryFilter m_Filter;
    std::list<std::vector<uint8_t>> m_Blocks;
};
