#pragma once

// The one terrain manager, made when the terrain module starts: the core, physics and
// navigation reach terrain data through it (ITerrainManager) without knowing the
// terrain module. It keeps the enabled terrains and drives their drawing per camera.

#include <string>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Interfaces/ITerrainManager.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Utilities/dynamic_array.h"

class AwakeFromLoadQueue;
class Camera;
class LODGroupManager;
class Mesh;
class Terrain;
class TerrainData;
class TreeRenderer;
struct IndexList;
struct RendererCullData;
struct SceneNode;
namespace Orlim { class Component; class Material; }

class TerrainManager : public ITerrainManager
{
public:
    // The manager ticks the wind of the visible trees once culling has found them.
    TerrainManager();
    ~TerrainManager() override;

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
    bool GetTerrainWorldAABB(const Object* terrain, Vector3f& center, Vector3f& extent) override;
    // What realtime GI draws and places of a terrain component.
    Orlim::Material* TryGetTerrainSplatBaseMaterial(Object* terrain) override;
    const Techne::FastPropertyName* GetSplatBaseMaterialTextureName() override;
    Mesh* GetTerrainEnlightenProxyMesh(Object* terrain) override;
    bool GetTerrainLightmapST(const Object* terrain, int lightmapType, Vector4f& st) override;
    bool GetTerrainChunkDynamicUVST(const Object* terrain, Vector4f& st) override;

    void CullAllTerrains(int cullingMask) override;
    void CollectTreeRenderers(dynamic_array<SceneNode, 8>& nodes, dynamic_array<AABB, 4>& bounds) override;
    void CollectLODGroupManagers(const void* camera, LODGroupManager** managers, int length) override;
    // In the culling-output callback list: the visible tree renderers' wind, once each.
    static void AfterCullingOutputReady(const IndexList* visible, const RendererCullData* cullData);
    void UnloadTerrainsFromGfxDevice() override;
    void ReloadTerrainsToGfxDevice() override;

    // A tree renderer whose set goes between a camera's culling and its render: that
    // camera's culling results hold its per-tree renderers, so it stays, drawing nothing,
    // until the camera has rendered.
    void ReleaseTreeRenderer(TreeRenderer* renderer);
    size_t GetRetiredTreeRendererCount() const { return m_RetiredTreeRenderers.size(); }
    static void AfterCameraRender(const Camera& camera);

    // Every terrain that is not an asset loses its lightmaps.
    void ClearLightmapsOnAllTerrains();
    // A terrain is listed at most once, in the order it was added.
    void AddTerrain(Terrain* terrain);
    void RemoveTerrain(Terrain* terrain);
    Terrain* GetActiveTerrain() const { return m_ActiveTerrains.empty() ? nullptr : m_ActiveTerrains[0]; }
    const dynamic_array<Terrain*>& GetActiveTerrains() const { return m_ActiveTerrains; }
    // Valid from one CullAllTerrains to the next.
    const dynamic_array<Terrain*>& GetCulledTerrains() const { return m_CulledTerrains; }
    Orlim::Material* TryGetSplatBaseMaterial(Terrain* terrain);
    AABB GetWorldAABB(const Terrain& terrain) const;
    Mesh* GetEnlightenProxyMesh(Terrain* terrain);
    // Stores a tree renderer's LOD group manager at the index the manager carries; an
    // index outside the caller's array of that length is left out.
    static void StoreLODGroupManager(LODGroupManager& manager, LODGroupManager** managers, int length);
    Orlim::GameObject* CreateTerrainGameObject(TerrainData* terrainData);
    void ReconnectTerrainData();

    // After an additive load: the loaded terrains' static lightmap indices move past the
    // lightmaps already in use. Runs before the lightmap settings append the scene's own.
    static void PostLoadSceneAdditiveStatic(const std::string& scenePath, AwakeFromLoadQueue& queue, int loadingMode);

private:
    dynamic_array<Terrain*> m_ActiveTerrains{kMemTerrain};
    dynamic_array<Terrain*> m_CulledTerrains{kMemTerrain};
    dynamic_array<bool> m_TreeWindUpdated{kMemTerrain};
    dynamic_array<TreeRenderer*> m_RetiredTreeRenderers{kMemTerrain};
    // Cameras whose culling ran and whose render has not ended; a camera's render can
    // come inside another's (the imposter camera's inside the tree pass).
    dynamic_array<int> m_CamerasBetweenCullAndRender{kMemTerrain};

    void FreeRetiredTreeRenderers();
};

// Null before the module starts and after it ends.
TerrainManager* GetTerrainManager();
