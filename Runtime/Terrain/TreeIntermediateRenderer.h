#pragma once

// The renderer objects of a terrain's trees in the camera's renderer scene, allocated in
// bulk from their tree renderer's linear allocator: one per near mesh tree, one per mesh
// of each LOD of an LOD tree, and one for an LOD tree's billboard.

#include <vector>
#include "Runtime/Camera/IntermediateRenderer.h"

class ForwardLinearAllocator;
class Mesh;
class MeshRenderer;
class TreeRenderer;
struct TreeInstance;

class TreeIntermediateRenderer : public IntermediateRenderer
{
public:
    enum { kLegacy = 0, kLOD = 1, kBillboard = 2 };

    TreeIntermediateRenderer(int type, TreeRenderer& owner, int instance, Mesh* mesh);
    // From the owner's allocator, which s_Allocator names while the owner builds or drops renderers.
    static void* operator new(size_t size);
    static void operator delete(void* pointer);

    bool AllowsBatching() const override { return m_Mesh != nullptr; }
    void RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels) override;
    int GetLayer() const override;
    uint32_t GetLayerMask() const override { return 1u << (GetLayer() & 31); }
    Mesh* GetMesh() const override { return m_Mesh; }
    void OnAssetDeleted() override {}

    const TreeInstance& GetTree() const;
    // Without a mesh the renderer draws nothing and is never batched.
    void DropMesh() { m_Mesh = nullptr; }
    int GetTreeRendererType() const { return m_RendererType; }
    int GetInstanceIndex() const { return m_InstanceIndex; }
    // Sets the matrix and bounds; returns the world bounds.
    const AABB& UpdateTransform(const Matrix4x4f& matrix, const AABB& localBounds);

    static ForwardLinearAllocator* s_Allocator;
    // Names the allocator for the family while it lives.
    class AllocatorScope
    {
    public:
        explicit AllocatorScope(ForwardLinearAllocator& allocator) { s_Allocator = &allocator; }
        ~AllocatorScope() { s_Allocator = nullptr; }
    };

protected:
    // The mesh's sub-mesh with the renderer's own block, if any.
    void RenderMesh(int subsetIndex, const ChannelAssigns& channels);

    int m_RendererType;
    TreeRenderer* m_TreeRenderer;
    int m_InstanceIndex;
    Mesh* m_Mesh;
};

class LegacyTreeInstanceRenderer : public TreeIntermediateRenderer
{
public:
    LegacyTreeInstanceRenderer(TreeRenderer& owner, int instance, Mesh* mesh, const dynamic_array<Orlim::Material*>& materials,
                               const Matrix4x4f& matrix, const AABB& localBounds);

    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    int GetMaterialCount() const override { return int(m_Materials->size()); }
    PPtr<Material> GetMaterial(int index) const override;
    int GetSubsetIndex(int index) const override { return index; }

    // Shadows only outside the cross-fade band.
    void Update(bool shadows);
    MaterialPropertyBlock& GetPropertyBlock() { return m_Properties; }

private:
    const dynamic_array<Orlim::Material*>* m_Materials;
};

class LODTreeInstanceRenderer : public TreeIntermediateRenderer
{
public:
    LODTreeInstanceRenderer(TreeRenderer& owner, int instance, MeshRenderer& source, const Matrix4x4f& matrix, int windDataIndex);

    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    bool AllowsBatching() const override { return !m_WindActive && m_Mesh != nullptr; }
    int GetMaterialCount() const override;
    PPtr<Material> GetMaterial(int index) const override;
    int GetSubsetIndex(int index) const override { return index; }

    void UpdateWind();
    int GetWindDataIndex() const { return m_LODInstanceDataIndex; }
    // The prefab's mesh renderer this one draws for the tree.
    int GetSourceRenderer() const { return m_SourceRenderer; }
    bool IsWindActive() const { return m_WindActive; }
    bool IsWindDisabled() const { return m_WindDisabled; }
    void SetCustomProperties(const MaterialPropertyBlock* block) { m_CustomProperties = const_cast<MaterialPropertyBlock*>(block); }

private:
    const std::vector<PPtr<Material> >* m_Materials;
    int m_SourceRenderer;
    int m_LODInstanceDataIndex;
    bool m_WindActive;
    bool m_WindDisabled;
};

class BillboardTreeInstanceRenderer : public TreeIntermediateRenderer
{
public:
    BillboardTreeInstanceRenderer(TreeRenderer& owner, int instance, int windDataIndex, int billboardAsset, bool lightProbes);

    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    void RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels) override;

    void UpdateWind();
    void UpdateMaterialAndMesh(Orlim::Material* material, Mesh* mesh);
    void RenderInstance(const ChannelAssigns& channels);
    float GetWindTime() const { return m_WindTime; }
    bool IsWindDisabled() const { return m_WindDisabled; }
    int GetBillboardAsset() const { return m_BillboardAsset; }

    // The block of billboards that have no wind block of their own.
    static MaterialPropertyBlock& DefaultPropertyBlock();

private:
    void SubmitBatch(const RenderMultipleMeshData& data, size_t first, size_t end, const ChannelAssigns& channels);

    int m_BillboardAsset;
    int m_LODInstanceDataIndex;
    float m_WindTime;
    bool m_WindDisabled;
};
