#pragma once

// The scene component that shows a terrain data asset at its game object's position.
// It holds the draw settings, lightmap fields and neighbour links of that terrain, owns
// its splat materials while enabled, and one renderer set per camera that drew it.
// Changes of the terrain data arrive as change flags and are applied at the next cull.

#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"

class DetailRenderer;
class Mesh;
class SplatMaterials;
class TerrainData;
class TerrainRenderer;
class TreeRenderer;
struct TreeInstance;
namespace Orlim { class Material; }

class Terrain : public Behaviour
{
    ORLIM_DECLARE_OBJECT_CLASS(Terrain, Behaviour, 218)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    enum RenderFlags { kRenderHeightmap = 1, kRenderTrees = 2, kRenderDetails = 4, kRenderAll = 7 };
    enum MaterialType { kBuiltInStandard = 0, kBuiltInLegacyDiffuse = 1, kBuiltInLegacySpecular = 2, kCustom = 3 };
    enum { kNoLightmap = 65535, kRendererSetLifetimeFrames = 100 };

    // What one camera draws of this terrain. The camera is known by its instance ID: it is
    // only compared, never used through the entry.
    struct PerCameraRenderers
    {
        int camera = 0;
        TerrainRenderer* terrainRenderer = nullptr;
        TreeRenderer* treeRenderer = nullptr;
        DetailRenderer* detailRenderer = nullptr;
        uint32_t lastUsedFrame = 0;
    };

    Terrain(MemLabelId label, ObjectCreationMode mode);
    ~Terrain() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void Reset() override;
    void SmartReset() override;
    void MainThreadCleanup() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    bool IsAddedToManager() const { return m_IsAddedToManager; }

    // First-pass, add-pass and base-map shader names of a material type.
    static const char* const* GetDefaultShaderNames(int materialType);

    // Terrain data
    void SetTerrainData(PPtr<TerrainData> terrainData);
    PPtr<TerrainData> GetTerrainDataReference() const { return m_TerrainData; }
    // Null when the reference names nothing loaded.
    TerrainData* GetTerrainData() const;
    Vector3f GetPosition() const;
    AABB GetWorldAABB() const;
    float SampleHeight(const Vector3f& worldPosition) const;
    void SetNeighbors(Terrain* left, Terrain* top, Terrain* right, Terrain* bottom);
    // The neighbours on the -x, +z, +x and -z sides, when they are loaded terrains.
    Terrain* GetLeftNeighbor() const;
    Terrain* GetTopNeighbor() const;
    Terrain* GetRightNeighbor() const;
    Terrain* GetBottomNeighbor() const;

    // Renderer sets
    PerCameraRenderers* GetRenderer();
    TerrainRenderer* GetTerrainRendererDontCreate();
    const dynamic_array<PerCameraRenderers>& GetRenderers() const { return m_Renderers; }
    void Flush();
    void GarbageCollectRenderers();
    void FlushDirty();
    // The position the manager saw at the last cull.
    Vector3f& GetLastPosition() { return m_LastPosition; }

    // Change notifications from the terrain data
    void OnTerrainChanged(int flags);
    void OnTreeUpdated(int index);
    int GetDirtyFlags() const { return m_DirtyFlags; }

    // Editing
    void ApplyDelayedHeightmapModification();
    void AddTreeInstance(const TreeInstance& instance);
    void RemoveTrees(const Vector2f& position, float radius, int prototypeIndex);
    void SetDetailObjectDensity(float density);

    // Materials
    void SetMaterialType(int type);
    int GetMaterialType() const { return m_MaterialType; }
    void SetMaterialTemplate(PPtr<Orlim::Material> material);
    PPtr<Orlim::Material> GetMaterialTemplate() const { return m_MaterialTemplate; }
    void SetLegacySpecular(const ColorRGBA32& color);
    const ColorRGBA32& GetLegacySpecular() const { return m_LegacySpecular; }
    void SetLegacyShininess(float shininess);
    float GetLegacyShininess() const { return m_LegacyShininess; }
    void GetMaterials(dynamic_array<Orlim::Material*>& materials) const;
    Orlim::Material* TryGetSplatBaseMaterial() const;
    SplatMaterials* GetSplatMaterials() const { return m_SplatMaterials; }

    // Lightmaps and GI
    void SetLightmapIndex(int index, LightmapType type);
    int GetLightmapIndex(LightmapType type) const { return type == kStaticLightmap ? m_LightmapIndex : m_LightmapIndexDynamic; }
    void ShiftLightmapIndex(int offset);
    void SetLightmapST(const Vector4f& st, LightmapType type);
    const Vector4f& GetLightmapST(LightmapType type) const;
    void SetDynamicUVST(const Vector4f& dynamicUVST, const Vector4f& chunkDynamicUVST);
    const Vector4f& GetDynamicUVST() const { return m_DynamicUVST; }
    const Vector4f& GetChunkDynamicUVST() const { return m_ChunkDynamicUVST; }
    void UpdateTerrainRendererLightmapST(LightmapType type);
    Vector4f GetLightmapSTConsideringDynamicUVRect(LightmapType type) const;
    Mesh* GetEnlightenProxyMesh();

    // Draw settings: plain fields that the manager reads and the script calls write.
    int m_EditorRenderFlags;
    bool m_CollectDetailPatches;
    bool m_CastShadows;
    bool m_DrawHeightmap;
    bool m_DrawTreesAndFoliage;
    bool m_BakeLightProbesForTrees;
    int m_ReflectionProbeUsage;
    int m_HeightmapMaximumLOD;
    float m_HeightmapPixelError;
    float m_SplatMapDistance;
    float m_TreeDistance;
    float m_TreeBillboardDistance;
    float m_TreeCrossFadeLength;
    int m_TreeMaximumFullLODCount;
    float m_DetailObjectDistance;
    float m_DetailObjectDensity;

    bool IsHeightmapEnabled() const { return (m_EditorRenderFlags & kRenderHeightmap) != 0 && m_DrawHeightmap; }
    bool AreDetailsEnabled() const
    {
        return (m_EditorRenderFlags & kRenderDetails) != 0 && m_DrawTreesAndFoliage && double(m_DetailObjectDistance) > 0.001;
    }
    bool AreTreesEnabled() const { return (m_EditorRenderFlags & kRenderTrees) != 0 && m_DrawTreesAndFoliage && double(m_TreeDistance) > 0.001; }

private:
    void SetDefaultValues();
    void DestroyRendererSet(PerCameraRenderers& set);
    void PushLightmapIndices();
    void PushLightmapST(LightmapType type);
    void CreateSplatMaterials();
    PPtr<Orlim::Material> TemplateForMaterialType() const;
    void DestroyEnlightenProxyMesh();

    PPtr<TerrainData> m_TerrainData;
    int m_MaterialType;
    ColorRGBA32 m_LegacySpecular;
    float m_LegacyShininess;
    PPtr<Orlim::Material> m_MaterialTemplate;
    uint16_t m_LightmapIndex;
    uint16_t m_LightmapIndexDynamic;
    Vector4f m_LightmapTilingOffset;
    Vector4f m_LightmapTilingOffsetDynamic;
    Vector4f m_DynamicUVST;
    Vector4f m_ChunkDynamicUVST;

    int m_LeftNeighbor;
    int m_TopNeighbor;
    int m_RightNeighbor;
    int m_BottomNeighbor;
    Vector3f m_LastPosition;
    bool m_IsAddedToManager;
    SplatMaterials* m_SplatMaterials;
    int m_DirtyFlags;
    dynamic_array<PerCameraRenderers> m_Renderers;
    Mesh* m_EnlightenProxyMesh;
};
