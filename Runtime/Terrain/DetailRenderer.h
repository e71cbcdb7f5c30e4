#pragma once

// The grass and detail objects of one terrain as one camera draws them: built patch
// meshes cached per render mode, the patches around the camera chosen and culled
// every frame, and the visible ones queued as one-frame mesh draws with the values
// the waving-grass shaders read.

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include "Runtime/Allocator/PoolNodeAllocator.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class Camera;
class Mesh;
class Plane;
class TerrainData;
namespace Orlim { class Material; }

struct DetailPatchRender
{
    Mesh* mesh = nullptr;
    bool isCulledVisible = false;
    bool isMeshNull = true;
    bool inited = false;
    int lastUsed = 0;
    int x = 0;
    int y = 0;
};

class DetailRenderer
{
public:
    enum { kDetailRenderModeCount = 3 };
    typedef std::map<unsigned, DetailPatchRender, std::less<unsigned>, PoolNodeAllocator<std::pair<const unsigned, DetailPatchRender> > >
        PatchMap;

    DetailRenderer(PPtr<TerrainData> terrainData, const Vector3f& position);
    ~DetailRenderer();

    void Render(Camera* camera, float viewDistance, int layer, float detailDensity, bool collectDetailPatches);
    // The entry of that patch and mode, its mesh built on first use.
    DetailPatchRender& GrabCachedPatch(int x, int y, int renderMode, float density);
    void ReloadAllDetails();
    void ReloadDirtyDetails();
    void Cleanup();

    // -1 means none; the terrain passes its lightmap settings on as they change.
    void SetLightmapIndexInt(int index, LightmapType type);
    void SetLightmapST(const Vector4f& st, LightmapType type);
    int GetLightmapIndexInt(LightmapType type) const;
    const Vector4f& GetLightmapST(LightmapType type) const { return type == kStaticLightmap ? m_LightmapST : m_LightmapSTDynamic; }

    const PatchMap& GetPatchCache(int renderMode) const { return m_PatchCache[renderMode]; }
    Orlim::Material* GetMaterial(int renderMode) const { return m_Materials[renderMode]; }
    int GetRenderCount() const { return m_RenderCount; }
    float GetWindTime() const { return m_WindTime; }

private:
    DetailRenderer(const DetailRenderer&) = delete;
    DetailRenderer& operator=(const DetailRenderer&) = delete;

    void CreateMaterials();
    void RemoveEntry(int renderMode, PatchMap::iterator entry);
    void ClearCaches();
    bool IsEntryVisible(const DetailPatchRender& entry, const Vector3f& cameraInTerrain, float maxDistSqr, const Plane* planes) const;
    void QueueDraws(Camera* camera, float viewDistance, int layer, const Vector3f& cameraInTerrain);

    Orlim::Material* m_Materials[kDetailRenderModeCount];
    PPtr<TerrainData> m_Database;
    Vector3f m_TerrainSize;
    uint16_t m_LightmapIndex;
    uint16_t m_LightmapIndexDynamic;
    Vector4f m_LightmapST;
    Vector4f m_LightmapSTDynamic;
    PatchMap m_PatchCache[kDetailRenderModeCount];
    Vector3f m_Position;
    int m_RenderCount;
    float m_WindTime;
};
