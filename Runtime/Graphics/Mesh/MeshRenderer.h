/*
 * Declares the renderer that holds its mesh twice: m_Mesh is the reference that was set,
 * m_CachedMesh the resolved pointer that drawing, bounds and batching read. UpdateCachedMesh
 * brings the second in line with the first, so code that assigns m_Mesh must call it afterwards.
 */
#pragma once

// Draws the mesh its filter hands over, one sub-mesh per material slot. The mesh tells
// it of changes directly through the mesh-users link.

#include "Runtime/Graphics/Renderer.h"

class Mesh;

class MeshRenderer : public Renderer
{
    ORLIM_DECLARE_OBJECT_CLASS(MeshRenderer, Renderer, 23)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    MeshRenderer(MemLabelId label, ObjectCreationMode mode);
    ~MeshRenderer() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void Deactivate(Orlim::DeactivateOperation operation) override;
    void UpdateLocalAABB() override;

    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    // Static-batch ranges in one draw, small meshes merged into dynamic batches.
    void RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels) override;
    bool AllowsBatching() const override { return !m_BatchingDisabled; }
    int GetStaticBatchIndex() const override { return GetMeshStaticBatchIndex(); }
    int GetMeshStaticBatchIndex() const;
    uint32_t GetMeshIDSmall() const override;

    void SetSharedMesh(PPtr<Mesh> mesh);
    PPtr<Mesh> GetSharedMesh() const { return m_Mesh; }
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    Mesh* GetMeshUsedForRendering() const { return m_CachedMesh; }
    void UpdateCachedMesh();
    Mesh* GetAdditionalVertexStreams() const;
    void SetAdditionalVertexStreams(Mesh* mesh);
    void SetBatchingDisabled(bool disabled) { m_BatchingDisabled = disabled; }

    void DidModifyMeshBounds();
    void DidModifyMesh();
    // Just the pointer is dropped; m_Mesh keeps its reference. Render, the bounds and the ID
    // getters treat the null as having no mesh.
    void DidDeleteMesh() { m_CachedMesh = nullptr; }

private:
    // Links this renderer into the user list of at most one mesh, the one in m_CachedMesh.
    ListNode<Object> m_MeshNode;
    // Not owned, and null without a mesh or after its deletion, so test it before each use.
    Mesh* m_CachedMesh;
    PPtr<Mesh> m_Mesh;
    PPtr<Mesh> m_AdditionalVertexStreams;
    bool m_BatchingDisabled;
};
