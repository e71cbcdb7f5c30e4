#include "Runtime/Terrain/TerrainRenderer.h"

#include "Runtime/Terrain/TerrainData.h"

TerrainRenderer::TerrainRenderer(int, PPtr<TerrainData> terrainData, const Vector3f& position)
    : m_Neighbors{ nullptr, nullptr, nullptr, nullptr }
    , m_TerrainData(terrainData)
    , m_Position(position)
{
}

void TerrainRenderer::SetNeighbors(TerrainRenderer* left, TerrainRenderer* top, TerrainRenderer* right, TerrainRenderer* bottom)
{
    m_Neighbors[kTop] = top;
    m_Neighbors[kRight] = right;
    m_Neighbors[kBottom] = bottom;
    m_Neighbors[kLeft] = left;
}
