#pragma once

// The surface of one terrain as one camera draws it. So far it holds what the
// heightmap reads across terrain borders: its terrain data and its neighbours.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector3.h"

class TerrainData;

class TerrainRenderer
{
public:
    TerrainRenderer(int instanceID, PPtr<TerrainData> terrainData, const Vector3f& position);

    // Arguments in the order left (-x), top (+z), right (+x), bottom (-z); null for none.
    void SetNeighbors(TerrainRenderer* left, TerrainRenderer* top, TerrainRenderer* right, TerrainRenderer* bottom);
    TerrainRenderer* GetLeftNeighbor() const { return m_Neighbors[kLeft]; }
    TerrainRenderer* GetTopNeighbor() const { return m_Neighbors[kTop]; }
    TerrainRenderer* GetRightNeighbor() const { return m_Neighbors[kRight]; }
    TerrainRenderer* GetBottomNeighbor() const { return m_Neighbors[kBottom]; }

    PPtr<TerrainData> GetTerrainData() const { return m_TerrainData; }
    const Vector3f& GetPosition() const { return m_Position; }

private:
    enum { kTop, kRight, kBottom, kLeft };

    TerrainRenderer* m_Neighbors[4];
    PPtr<TerrainData> m_TerrainData;
    Vector3f m_Position;
};
