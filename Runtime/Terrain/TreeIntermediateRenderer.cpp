/*
 * Draws single trees for the render loops through three kinds of renderer object: a near mesh
 * tree, one mesh of an LOD tree and the billboard of an LOD tree. The tree renderer creates them
 * inside an AllocatorScope, so their memory comes from its linear allocator. Wind is settled
 * before drawing: UpdateWind picks the property block that Render and RenderMultiple later hand to
 * the device. Each object keeps an index into the database's instance list and not a copy of the
 * tree, so that list must keep its order while the renderers live.
 */
#include "Runtime/Terrain/TreeIntermediateRenderer.h"

#include "Runtime/Allocator/ForwardLinearAllocator.h"
#include "Runtime/Camera/BatchInstanceData.h"
#include "Runtime/Camera/RenderLoops/RenderQueueUtilities.h"
#include "Runtime/GfxDevice/BatchRendering.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Billboard/BillboardBatchManager.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/TreeRenderer.h"
#include "Runtime/Terrain/TreeWindUtility.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/AssertOrReturn.h"

// One static pointer serves the whole family, so scopes must not nest or overlap on two threads: a
// scope that ends sets null and not the former value.
ForwardLinearAllocator* TreeIntermediateRenderer::s_Allocator = nullptr;

namespace
{
    const Techne::FastPropertyName& TreeInstanceDataName()
    {
        static const Techne::FastPropertyName name("_InstanceData");
        return name;
    }

    const size_t kTreeBatchMaxVertices = 65535;
    const size_t kTreeBatchMaxIndices = 32000;
}

// ---- the family ----

TreeIntermediateRenderer::TreeIntermediateRenderer(int type, TreeRenderer& owner, int instance, Mesh* mesh)
    : m_RendererType(type)
    , m_TreeRenderer(&owner)
    , m_InstanceIndex(instance)
    , m_Mesh(mesh)
{
}

void* TreeIntermediateRenderer::operator new(size_t size)
{
    AssertOrReturnValue(s_Allocator != nullptr, ORLIM_MALLOC_ALIGNED(kMemTerrain, size, 16));
    return s_Allocator->allocate(size, 16);
}

// The allocator frees its blocks all at once.
void TreeIntermediateRenderer::operator delete(void* pointer)
{
    // Inside a scope the destructor has run, but the memory stays until the allocator is rewound.
    // The test mirrors operator new, so a renderer must be deleted under the same condition it was
    // made under, or heap and linear memory get mixed up.
    if (s_Allocator == nullptr)
        ORLIM_FREE(kMemTerrain, pointer);
}

void TreeIntermediateRenderer::RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels)
{
    RenderMultipleMeshes(data, channels);
}

int TreeIntermediateRenderer::GetLayer() const
{
    return m_TreeRenderer->GetLayer();
}

// The index is not checked, and the reference points into the instance array, so don't hold it
// across a change of that array's size.
const TreeInstance& TreeIntermediateRenderer::GetTree() const
{
    return m_TreeRenderer->GetDatabase()->GetInstances()[m_InstanceIndex];
}

const AABB& TreeIntermediateRenderer::UpdateTransform(const Matrix4x4f& matrix, const AABB& localBounds)
{
    // Matrix, transform type and both boxes are set together, and the dirty flags are cleared
    // because the cached values now agree with the matrix.
    m_TransformMatrix = matrix;
    m_TransformType = ComputeTransformType(matrix, 1e-5f);
    m_LocalAABB = localBounds;
    TransformAABB(localBounds, matrix, m_TransformedAABB);
    m_TransformDirty = false;
    m_BoundsDirty = false;
    return m_TransformedAABB;
}

// ---- mesh trees ----

LegacyTreeInstanceRenderer::LegacyTreeInstanceRenderer(TreeRenderer& owner, int instance, Mesh* mesh, const dynamic_array<Orlim::Material*>& materials,
                                                       const Matrix4x4f& matrix, const AABB& localBounds)
    : TreeIntermediateRenderer(kLegacy, owner, instance, mesh)
    , m_Materials(&materials)
{
    Initialize(matrix, localBounds, PPtr<Material>(), 0, 1, true);
    // Points at the renderer's own block, which TreeRenderer::UpdateMeshTreeProperties refills in
    // place, so the pointer needs no update.
    m_CustomProperties = &m_Properties;
}

PPtr<Material> LegacyTreeInstanceRenderer::GetMaterial(int index) const
{
    Orlim::Material* material = (*m_Materials)[index];
    return PPtr<Material>(material != nullptr ? material->GetInstanceID() : 0);
}

void LegacyTreeInstanceRenderer::Update(bool shadows)
{
    m_CastShadows = shadows ? 1 : 0;
    m_ReceiveShadows = shadows;
}

void TreeIntermediateRenderer::RenderMesh(int subsetIndex, const ChannelAssigns& channels)
{
    if (m_Mesh == nullptr)
        return;
    if (m_CustomProperties != nullptr)
        GetGfxDevice().SetMaterialProperties(*m_CustomProperties);
    DrawUtil::DrawMeshRaw(channels, *m_Mesh, subsetIndex, 0);
}

void LegacyTreeInstanceRenderer::Render(int subsetIndex, const ChannelAssigns& channels)
{
    RenderMesh(subsetIndex, channels);
}

// ---- LOD trees ----

LODTreeInstanceRenderer::LODTreeInstanceRenderer(TreeRenderer& owner, int instance, MeshRenderer& source, const Matrix4x4f& matrix, int windDataIndex)
    : TreeIntermediateRenderer(kLOD, owner, instance, source.GetSharedMesh())
    , m_Materials(&source.GetMaterialArray())
    , m_SourceRenderer(source.GetInstanceID())
    , m_LODInstanceDataIndex(windDataIndex)
    , m_WindActive(false)
    , m_WindDisabled(!MaterialAsksForWind(source.GetMaterialCount() > 0 ? source.GetMaterial(0).GetInstanceID() : 0))
{
    // A usage of 0 copied here switches probes off for the tree: TreeRenderer::ApplyLightProbeRule
    // returns early for such renderers.
    m_LightProbeUsage = source.GetLightProbeUsage();
    m_ReflectionProbeUsage = source.GetReflectionProbeUsage();
    const AABB bounds = m_Mesh != nullptr ? m_Mesh->GetBounds() : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    Initialize(matrix, bounds, PPtr<Material>(), 0, source.GetShadowCastingMode(), source.GetReceiveShadows());
    m_CustomProperties = nullptr;
}

// The array belongs to the source mesh renderer and is held by pointer, so that renderer must
// outlive this one.
int LODTreeInstanceRenderer::GetMaterialCount() const
{
    return int(m_Materials->size());
}

PPtr<Material> LODTreeInstanceRenderer::GetMaterial(int index) const
{
    return (*m_Materials)[index];
}

void LODTreeInstanceRenderer::Render(int subsetIndex, const ChannelAssigns& channels)
{
    RenderMesh(subsetIndex, channels);
}

void LODTreeInstanceRenderer::UpdateWind()
{
    bool active = false;
    float clock = 0.0f;
    // Index -1 stands for a material that doesn't ask for wind. The active flag matters beyond the
    // block: AllowsBatching refuses a tree while its wind is active.
    const MaterialPropertyBlock* block = m_TreeRenderer->ComputeWindProperties(m_WindDisabled ? -1 : m_LODInstanceDataIndex, false, active, clock);
    m_CustomProperties = const_cast<MaterialPropertyBlock*>(block);
    m_WindActive = active;
}

// ---- LOD tree billboards ----

MaterialPropertyBlock& BillboardTreeInstanceRenderer::DefaultPropertyBlock()
{
    // Made on first use and kept. Its address doubles as a marker: the draw methods compare
    // against it to tell that a billboard has no wind block.
    static MaterialPropertyBlock* block = nullptr;
    if (block == nullptr)
        block = ORLIM_NEW(MaterialPropertyBlock, kMemTerrain)(kMemTerrain);
    return *block;
}

BillboardTreeInstanceRenderer::BillboardTreeInstanceRenderer(TreeRenderer& owner, int instance, int windDataIndex, int billboardAsset, bool lightProbes)
    : TreeIntermediateRenderer(kBillboard, owner, instance, nullptr)
    , m_BillboardAsset(billboardAsset)
    , m_LODInstanceDataIndex(windDataIndex)
    , m_WindTime(0.0f)
    , m_WindDisabled(true)
{
    m_LightProbeUsage = lightProbes ? 1 : 0;
    m_CustomProperties = &DefaultPropertyBlock();
}

void BillboardTreeInstanceRenderer::UpdateMaterialAndMesh(Orlim::Material* material, Mesh* mesh)
{
    m_Material = PPtr<Material>(material != nullptr ? material->GetInstanceID() : 0);
    m_Mesh = mesh;
    // The constructor starts with wind disabled and the material decides it here, so UpdateWind
    // asks for no wind until this has run.
    m_WindDisabled = !MaterialAsksForWind(m_Material.GetInstanceID());
}

void BillboardTreeInstanceRenderer::UpdateWind()
{
    bool active = false;
    float clock = 0.0f;
    const MaterialPropertyBlock* block = m_TreeRenderer->ComputeWindProperties(m_WindDisabled ? -1 : m_LODInstanceDataIndex, true, active, clock);
    // Billboards without a wind block go back to the shared default, which the draw methods skip.
    m_CustomProperties = block != nullptr ? const_cast<MaterialPropertyBlock*>(block) : &DefaultPropertyBlock();
    m_WindTime = clock;
}

void BillboardTreeInstanceRenderer::Render(int, const ChannelAssigns& channels)
{
    GfxDevice& device = GetGfxDevice();
    device.SetMaterialProperties(GetBillboardBatchManager().GetCameraProperties());
    if (m_CustomProperties != nullptr && m_CustomProperties != &DefaultPropertyBlock())
        device.SetMaterialProperties(*m_CustomProperties);
    RenderInstance(channels);
}

void BillboardTreeInstanceRenderer::RenderInstance(const ChannelAssigns& channels)
{
    if (m_Mesh == nullptr)
        return;
    const TreeInstance& tree = GetTree();
    MaterialPropertyBlock block(kMemTempAlloc);
    // The tree's scales, rotation and wind time travel packed in one vector; the time is 0 until
    // UpdateWind stores a clock.
    block.AddPropertyVector(TreeInstanceDataName(), Vector4f(tree.widthScale, tree.heightScale, tree.rotation, m_WindTime));
    block.ComputeHash();
    GetGfxDevice().SetMaterialProperties(block);
    DrawUtil::DrawMeshRaw(channels, *m_Mesh, 0, 0);
}

void BillboardTreeInstanceRenderer::RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels)
{
    if (data.count == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    device.SetMaterialProperties(GetBillboardBatchManager().GetCameraProperties());
    // The block of the first record is set for the whole call, so the records passed in must share
    // it.
    const MaterialPropertyBlock* own = static_cast<const BillboardTreeInstanceRenderer*>(data.instances[0].renderer)->m_CustomProperties;
    if (own != nullptr && own != &DefaultPropertyBlock())
        device.SetMaterialProperties(*own);
    size_t first = 0;
    size_t vertices = 0, indices = 0;
    for (size_t i = 0; i < data.count; ++i)
    {
        const Mesh* mesh = static_cast<const BillboardTreeInstanceRenderer*>(data.instances[i].renderer)->m_Mesh;
        vertices += mesh != nullptr ? mesh->GetVertexCount() : 0;
        indices += mesh != nullptr ? mesh->GetTotalIndexCount() : 0;
        // The record that takes the batch past the limits still belongs to it.
        if (!data.enableDynamicBatching || vertices > kTreeBatchMaxVertices || indices > kTreeBatchMaxIndices)
        {
            // Batches are half-open ranges. Three records of 30000 vertices reach 30000, 60000 and
            // 90000; the third passes 65535, so records 0 to 2 go out together and counting
            // restarts at record 3. Without dynamic batching each record goes out alone.
            SubmitBatch(data, first, i + 1, channels);
            first = i + 1;
            vertices = indices = 0;
        }
    }
    if (first < data.count)
        SubmitBatch(data, first, data.count, channels);
}

void BillboardTreeInstanceRenderer::SubmitBatch(const RenderMultipleMeshData& data, size_t first, size_t end, const ChannelAssigns& channels)
{
    // One record is drawn with its own mesh and matrix; two or more go to the batch manager, which
    // gets the position out of each matrix and no mesh.
    if (end - first == 1)
    {
        const BatchInstanceData& record = data.instances[first];
        SetupObjectMatrix(record.xform, record.xformType);
        static_cast<BillboardTreeInstanceRenderer*>(record.renderer)->RenderInstance(channels);
        return;
    }
    BillboardBatchManager& manager = GetBillboardBatchManager();
    // The first record's material stands for the batch. If the manager can't begin, the whole
    // range is left undrawn.
    const BillboardTreeInstanceRenderer& head = *static_cast<const BillboardTreeInstanceRenderer*>(data.instances[first].renderer);
    if (!manager.BeginBatch(static_cast<Orlim::Material*>(head.m_Material), channels))
        return;
    for (size_t i = first; i < end; ++i)
    {
        const BatchInstanceData& record = data.instances[i];
        const BillboardTreeInstanceRenderer& renderer = *static_cast<const BillboardTreeInstanceRenderer*>(record.renderer);
        const TreeInstance& tree = renderer.GetTree();
        manager.AddBatchInstance(renderer.m_BillboardAsset, record.xform.GetPosition(), tree.widthScale, tree.heightScale, tree.rotation, renderer.m_WindTime);
    }
    manager.EndBatchAndSubmit();
}
