#pragma once

// Draws the particles of the ParticleSystem beside it, and of child systems that have
// no renderer of their own, as camera-facing quads or as copies of up to four meshes.
// The simulation hands it its local bounds each frame. Main thread only; every draw
// first waits for the particle jobs.

#include <cstdint>
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Utilities/dynamic_array.h"

class Mesh;
struct BatchInstanceData;
class ParticleSystem;
class MinMaxAABB;

enum ParticleSystemRenderMode
{
    kSRMBillboard = 0,
    kSRMStretch3D = 1,
    kSRMBillboardFixedHorizontal = 2,
    kSRMBillboardFixedVertical = 3,
    kSRMMesh = 4,
};

enum ParticleSystemSortMode
{
    kSSMNone = 0,
    kSSMByDistance = 1,
    kSSMYoungestFirst = 2,
    kSSMOldestFirst = 3,
};

enum { kMaxNumParticleMeshes = 4 };

// The settings the geometry code is handed as a whole.
struct ParticleSystemRendererData
{
    int renderMode;
    int sortMode;
    float maxParticleSize;
    float cameraVelocityScale;
    float velocityScale;
    float lengthScale;
    float sortingFudge;
    float normalDirection;
    Mesh* cachedMesh[kMaxNumParticleMeshes];
};

class ParticleSystemRenderer : public Renderer
{
    ORLIM_DECLARE_OBJECT_CLASS(ParticleSystemRenderer, Renderer, 199)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    ParticleSystemRenderer(MemLabelId label, ObjectCreationMode mode);
    ~ParticleSystemRenderer() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void MainThreadCleanup() override;
    void RendererBecameVisible() override;
    void RendererBecameInvisible() override;
    void UpdateLocalAABB() override;
    void UpdateTransformInfo() override;
    void UpdateRenderer() override;
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    bool AllowsBatching() const override { return m_Data.renderMode != kSRMMesh; }
    void RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels) override;
    float GetSortingFudge() const override { return m_Data.sortingFudge; }

    // The bounds the simulation combined this frame, in the transform's space without scale.
    void Update(const AABB& localBounds);
    const AABB& GetParticleLocalAABB() const { return m_LocalBounds; }

    void UpdateCachedMesh();
    void OnDidDeleteMesh(Mesh* mesh);

    const ParticleSystemRendererData& GetData() const { return m_Data; }
    int GetRenderMode() const { return m_Data.renderMode; }
    void SetRenderMode(int mode) { m_Data.renderMode = mode; }
    int GetSortMode() const { return m_Data.sortMode; }
    void SetSortMode(int mode) { m_Data.sortMode = mode; }
    float GetMaxParticleSize() const { return m_Data.maxParticleSize; }
    void SetMaxParticleSize(float value) { m_Data.maxParticleSize = value; }
    float GetCameraVelocityScale() const { return m_Data.cameraVelocityScale; }
    void SetCameraVelocityScale(float value) { m_Data.cameraVelocityScale = value; }
    float GetVelocityScale() const { return m_Data.velocityScale; }
    void SetVelocityScale(float value) { m_Data.velocityScale = value; }
    float GetLengthScale() const { return m_Data.lengthScale; }
    void SetLengthScale(float value) { m_Data.lengthScale = value; }
    float GetNormalDirection() const { return m_Data.normalDirection; }
    void SetNormalDirection(float value) { m_Data.normalDirection = value; }
    void SetSortingFudge(float value) { m_Data.sortingFudge = value; }
    PPtr<Mesh> GetMesh(int slot) const { return m_Mesh[slot]; }
    void SetMesh(int slot, PPtr<Mesh> mesh) { m_Mesh[slot] = mesh; UpdateCachedMesh(); }
    Mesh* GetCachedMesh(int slot) const { return m_Data.cachedMesh[slot]; }
    const uint16_t* GetCachedMeshIndices(int slot) const { return m_CachedIndices[slot].data(); }
    int GetCachedMeshIndexCount(int slot) const { return int(m_CachedIndices[slot].size()); }

    // The walks over a system and the child systems this renderer draws for it: a child
    // with a renderer of its own is drawn by that renderer, with its whole subtree.
    static size_t CalculateTotalParticleCount(ParticleSystem& system, bool isRoot);
    static void SetUsesAxisOfRotationRec(ParticleSystem& system, bool isRoot);
    static void CombineBoundsRec(ParticleSystem& system, MinMaxAABB& bounds, bool isRoot);

    // Most particles in one chunk of 4 vertices each: 21332 vertices stay in 16-bit range.
    enum { kMaxParticlesPerBatch = 5333 };

private:
    void RenderBatch(const BatchInstanceData* instances, size_t count, size_t totalParticles, const ChannelAssigns& channels);

    ParticleSystemRendererData m_Data;
    ListNode<Object> m_MeshNodes[kMaxNumParticleMeshes];
    dynamic_array<uint16_t> m_CachedIndices[kMaxNumParticleMeshes];
    PPtr<Mesh> m_Mesh[kMaxNumParticleMeshes];
    AABB m_LocalBounds;
};

template<class TransferFunction>
void ParticleSystemRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Data.renderMode, "m_RenderMode");
    transfer.Transfer(m_Data.maxParticleSize, "m_MaxParticleSize");
    transfer.Transfer(m_Data.cameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(m_Data.velocityScale, "m_VelocityScale");
    transfer.Transfer(m_Data.lengthScale, "m_LengthScale");
    transfer.Transfer(m_Data.sortingFudge, "m_SortingFudge");
    transfer.Transfer(m_Data.normalDirection, "m_NormalDirection");
    transfer.Transfer(m_Data.sortMode, "m_SortMode");
    transfer.Transfer(m_Mesh[0], "m_Mesh");
    transfer.Transfer(m_Mesh[1], "m_Mesh1");
    transfer.Transfer(m_Mesh[2], "m_Mesh2");
    transfer.Transfer(m_Mesh[3], "m_Mesh3");
}
