#pragma once

// The one terrain manager, made when the terrain module starts: the core, physics and
// navigation reach terrain data through it (ITerrainManager) without knowing the
// terrain module. Its answers read the terrain data asset directly; terrain
// components and their drawing join it later.

#include "Runtime/Interfaces/ITerrainManager.h"

class TerrainData;

class TerrainManager : public ITerrainManager
{
public:
    // The object as terrain data, or null.
    static TerrainData* AsTerrainData(const Object* object);

    bool GetInterpolatedHeight(const Object* terrainData, const Vector3f& terrainPosition, const Vector3f& point, float& height) override;
    physx::PxHeightField* Heightmap_GetPxHeightField(Object* terrainData) override;
    Vector3f Heightmap_GetScale(Object* terrainData) override;
    Vector3f Heightmap_GetSize(Object* terrainData) override;
    void Heightmap_LinkCollider(Object* terrainData, ListNode<TerrainCollider>& node) override;
    int GetTreePrototypeCount(Object* terrainData) override;
    Orlim::GameObject* GetTreePrototypePrefab(Object* terrainData, int prototype) override;
    int GetTreeInstanceCount(Object* terrainData) override;
    bool GetTreeInstance(Object* terrainData, int index, TerrainTreeInstance& tree) override;
};

// Null before the module starts and after it ends.
TerrainManager* GetTerrainManager();
