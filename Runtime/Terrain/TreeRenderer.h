#pragma once

// Draws the trees of one terrain for one camera. Mesh trees live in a spatial binary
// tree that is walked against the camera each frame: far leaves draw one prebuilt
// billboard mesh cut from the imposter texture, far single trees join one combined
// billboard mesh, near trees get their own renderer, squashed flat over a cross-fade
// band. Trees made from LOD groups get one renderer per LOD mesh (and a billboard) and
// an LOD group each in a manager of the renderer's own; the camera's LOD selection
// picks their level and their wind ticks once a frame when they survive culling.

#include <map>
#include "Runtime/Allocator/ForwardLinearAllocator.h"
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Terrain/SpeedTreeWind.h"
#include "Runtime/Terrain/TreeDatabase.h"
#include "Runtime/Utilities/dynamic_array.h"

class BillboardAsset;
class BaseRenderer;
struct IndexList;
class Camera;
class ImposterRenderTexture;
class Light;
class LODGroupManager;
class Plane;
class SpeedTreeWindAsset;
struct SpeedTreeLocalWind;
struct TreeBinaryTree;

class TreeRenderer
{
public:
    struct RendererLODInfo
    {
        Matrix4x4f localMatrix;
        uint32_t lodMask;
    };
    typedef std::map<int, RendererLODInfo, std::less<int>, LabelledAllocator<std::pair<const int, RendererLODInfo>, kMemTerrainId> > RendererLODInfoMap;

    struct PrototypeInfo
    {
        RendererLODInfoMap rendererLODInfos;
        PPtr<SpeedTreeWindAsset> windAsset;
        SpeedTreeWindAsset* windAssetPointer = nullptr;
        bool isLODTree = false;
        Vector3f lodGroupScale{ 1, 1, 1 };
    };

    struct LODTreeInstanceData
    {
        enum { kWindComputed = 1, kWindActive = 2 };
        uint16_t flags = 0;
        uint16_t prototypeIndex = 0;
        AABB bounds;
        SpeedTreeWindAsset* windAsset = nullptr;
        SpeedTreeLocalWind* localWind = nullptr;
        SpeedTreeWindTimes windTimes;
        MaterialPropertyBlock meshWindProperties{ kMemTerrain };
        MaterialPropertyBlock billboardWindProperties{ kMemTerrain };
    };

    struct BillboardAssetRegistration
    {
        PPtr<BillboardAsset> asset;
        int material = 0;
        int mesh = 0;
        dynamic_array<int> nodes{ kMemTerrain };
    };

    TreeRenderer(TreeDatabase& database, const Vector3f& position);
    ~TreeRenderer();
    TreeRenderer(const TreeRenderer&) = delete;
    TreeRenderer& operator=(const TreeRenderer&) = delete;

    // Once per camera, while its culling is prepared.
    void Render(Camera& camera, const dynamic_array<Light*>& lights, float treeDistance, float billboardDistance, float crossFadeLength,
                int maximumFullLODCount, int layer);
    void CollectTreeRenderers(dynamic_array<SceneNode>& nodes, dynamic_array<AABB>& bounds);
    // After culling: the visible tree renderers' wind, once each.
    void WillRenderTrees(const IndexList& visible, const SceneNode* nodes, dynamic_array<bool>& done);

    void UpdateProbeIndex(int offset, int size);
    void InjectTree(const TreeInstance& tree);
    void TreeUpdated(int index);
    // Removal rebuilds: the arguments are not needed.
    void RemoveTrees(const Vector3f& position, float radius, int prototypeIndex);
    void ReloadTrees(int treesPerLeaf = 500);
    void ClearRenderers();
    void PopulateRenderers();
    void CleanupBillboardMeshes();
    // Every draw this renderer queued for a camera draws nothing from now on.
    void DropQueuedDraws();

    void GenerateBillboardMesh(Mesh& mesh, const dynamic_array<size_t>& instances, bool combined);
    void UpdateShaderProps(const Camera& camera, float sqrTreeDistance);

    // The LOD-tree operations.
    void InitializePrototypeInfos();
    void CreateLODRenderersForTree(int instance);
    void RenderLODTrees(Camera& camera, int layer);
    // The block to draw with, whether the wind is active, and the global sway clock.
    const MaterialPropertyBlock* ComputeWindProperties(int index, bool billboard, bool& windActive, float& swayClock);
    void UpdateWindAssetPointers();

    Vector3f GetTreePosition(int instance) const;
    AABB GetScaledTreeAABB(const TreeInstance& tree) const;

    TreeDatabase* GetDatabase() const { return m_Database; }
    int GetLayer() const { return m_Layer; }
    LODGroupManager* GetLODGroupManager() const { return m_LODGroupManager; }
    const TreeBinaryTree* GetBinaryTree() const { return m_TreeBinaryTree; }
    ImposterRenderTexture* GetImposterRenderTexture() const { return m_ImposterRenderTexture; }
    Orlim::Material* GetBillboardMaterial() const { return m_BillboardMaterial; }
    const MaterialPropertyBlock& GetBillboardPropertyBlock() const { return m_BillboardPropertyBlock; }
    const dynamic_array<size_t>& GetFullTrees() const { return m_FullTrees; }
    const dynamic_array<TreeBinaryTree*>& GetRenderedBatches() const { return m_RenderedBatches; }
    Mesh* GetCombinedBillboardMesh() const { return m_CombinedBillboardMesh; }
    const dynamic_array<int>& GetInstanceRenderers() const { return m_InstanceRenderer; }
    const dynamic_array<SceneNode>& GetLegacyTreeSceneNodes() const { return m_LegacyTreeSceneNodes; }
    const dynamic_array<SceneNode>& GetLODTreeSceneNodes() const { return m_LODTreeSceneNodes; }
    const dynamic_array<AABB>& GetLODTreeBounds() const { return m_LODTreeBounds; }
    const dynamic_array<PrototypeInfo>& GetPrototypeInfos() const { return m_PrototypeInfos; }
    const dynamic_array<LODTreeInstanceData*>& GetLODTreeInstanceData() const { return m_LODTreeInstanceData; }
    const dynamic_array<BillboardAssetRegistration*>& GetBillboardAssets() const { return m_BillboardAssets; }
    ForwardLinearAllocator& GetRendererAllocator() { return m_RendererAllocator; }

private:
    void RenderRecurse(TreeBinaryTree* node, const Plane* planes, dynamic_array<size_t>& singleBillboards, const Vector3f& cameraPosition,
                       float sqrMeshDistance, float sqrTreeDistance);
    void RenderBatch(TreeBinaryTree& leaf);
    void SortBatchIndices(TreeBinaryTree& leaf);
    void SetLightProperties(const dynamic_array<Light*>& lights);
    void UpdateMeshTreeProperties(size_t instance, const Vector3f& cameraForward, float meshDistance, float crossFade, float squashWidth);
    void CreateMeshTreeRendererForTree(int instance);
    void CreateImposterTexture();
    void RegisterBillboardAssets();
    void AddBillboardIntermediateRenderer(Camera& camera, Mesh& mesh);
    float LODGroupSize(const TreeInstance& tree, const PrototypeInfo& info, float groupSize) const;
    void ApplyLightProbeRule(BaseRenderer& renderer, int instance) const;
    bool HasValidPrototype() const;

    TreeDatabase* m_Database;
    Orlim::Material* m_BillboardMaterial;
    MaterialPropertyBlock m_BillboardPropertyBlock;
    Vector3f m_TerrainSize;
    Vector3f m_TerrainPosition;
    int m_Layer;
    TreeBinaryTree* m_TreeBinaryTree;
    dynamic_array<size_t> m_FullTrees;
    dynamic_array<TreeBinaryTree*> m_RenderedBatches;
    ImposterRenderTexture* m_ImposterRenderTexture;
    int m_LastColorSpace;
    ForwardLinearAllocator m_RendererAllocator;
    bool m_RenderersDirty;
    dynamic_array<int> m_InstanceRenderer;
    dynamic_array<SceneNode> m_LegacyTreeSceneNodes;
    dynamic_array<AABB> m_LegacyTreeBounds;
    int m_LightProbeSetOffset;
    int m_LightProbeSetSize;
    LODGroupManager* m_LODGroupManager;
    dynamic_array<PrototypeInfo> m_PrototypeInfos;
    dynamic_array<LODTreeInstanceData*> m_LODTreeInstanceData;
    dynamic_array<SceneNode> m_LODTreeSceneNodes;
    dynamic_array<AABB> m_LODTreeBounds;
    dynamic_array<BillboardAssetRegistration*> m_BillboardAssets;
    Mesh* m_CombinedBillboardMesh;
};
