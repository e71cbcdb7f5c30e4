/*
 * Keeps a skinned renderer's state in step with its mesh, its visibility and the graphics device,
 * and draws the result. The serialized mesh reference is resolved into a raw cached pointer, which
 * the bounds, blend shape and drawing code use; a user node on the mesh and the delete message
 * keep that pointer current. Visibility messages and enabled state decide membership of the active
 * queue. Drawing takes index data and layout from the mesh but puts the renderer's own skinned
 * buffer in stream 0, skinning on the spot if that buffer is absent or outdated.
 */
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"

#include <algorithm>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/RendererAnimationBinding.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions/AllowNameConversions.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(SkinnedMeshRenderer, false)

CalculateAnimatorSkinMatricesFunc* gCalculateAnimatorSkinMatricesFunc = nullptr;

namespace
{
    SkinnedMeshRenderer::QualityBlendWeightsFunc* s_BlendWeightsQuery = nullptr;
    // Weights at or below this count as inactive when trailing blend shapes are trimmed.
    const float kActiveBlendShapeWeight = 0.0001f;

    void OnSkinnedBecameVisible(Object* receiver, int, MessageData&) { static_cast<SkinnedMeshRenderer*>(receiver)->BecameVisible(); }
    void OnSkinnedBecameInvisible(Object* receiver, int, MessageData&) { static_cast<SkinnedMeshRenderer*>(receiver)->BecameInvisible(); }
    void OnSkinnedDidDeleteMesh(Object* receiver, int, MessageData&) { static_cast<SkinnedMeshRenderer*>(receiver)->DidDeleteMesh(); }
    void OnSkinnedDidModifyMesh(Object*, int, MessageData&) {}

    bool IsSkinnedRendererActive(const SkinnedMeshRenderer& renderer)
    {
        return renderer.GetGameObjectPtr() != nullptr && renderer.GetGameObject().IsActive();
    }
}

// The bounds start dirty, so the first bounds update derives them from the mesh or bones unless
// loaded data or SetLocalAABB clears the flag. Both list nodes point back to this renderer but
// join no list yet.
SkinnedMeshRenderer::SkinnedMeshRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(kRendererSkinnedMesh, label, mode)
    , m_SkinJobID(0)
    , m_CachedMesh(nullptr)
    , m_Bones(kMemDynamicArray)
    , m_CachedAnimatorBoneIndices(kMemDynamicArray)
    , m_CachedAnimatorRootIndex(0)
    , m_CachedAnimator(nullptr)
    , m_CachedBlendShapeCount(0)
    , m_BlendShapeWeights(label)
    , m_AABB(AABB::zero)
    , m_Quality(0)
    , m_UpdateWhenOffscreen(false)
    , m_DirtyAABB(true)
    , m_VisibleByCamera(false)
    , m_NeedsImmediateSkin(false)
    , m_SkinnedVertexBuffer(nullptr)
    , m_SkinnedBufferMode(-1)
    , m_ClothVertices(kMemDynamicArray)
    , m_SourceChannels(0)
    , m_Cloth(nullptr)
    , m_GPUSkinPoseBuffer(nullptr)
    , m_MeshUserNode(this)
    , m_ActiveNode(this)
{
}

SkinnedMeshRenderer::~SkinnedMeshRenderer()
{
    // A skin-matrix job may still read the bone indices.
    if (m_SkinMatricesFence.HasWork())
        CompleteFenceInternal(m_SkinMatricesFence);
}

template<class TransferFunction>
void SkinnedMeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The order of the transfers and the Align calls defines the stored layout, so a field that is
    // moved or added changes how existing data is read.
    transfer.SetVersion(2);
    transfer.Transfer(m_Quality, "m_Quality", kDontAnimate);
    transfer.Transfer(m_UpdateWhenOffscreen, "m_UpdateWhenOffscreen", kDontAnimate);
    transfer.Align();
    transfer.Transfer(m_Mesh, "m_Mesh");
    transfer.Transfer(m_Bones, "m_Bones", kHideInEditorMask);
    transfer.Align();
    transfer.Transfer(m_BlendShapeWeights, "m_BlendShapeWeights");
    transfer.Transfer(m_RootBone, "m_RootBone");
    transfer.Transfer(m_AABB, "m_AABB");
    transfer.Transfer(m_DirtyAABB, "m_DirtyAABB", kHideInEditorMask);
    transfer.Align();
}
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(SkinnedMeshRenderer)
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(SkinnedMeshRenderer)

void SkinnedMeshRenderer::InitializeClass()
{
    Orlim::GameObject::RegisterMessageHandler(kClassID, kBecameVisible, &OnSkinnedBecameVisible, 0);
    Orlim::GameObject::RegisterMessageHandler(kClassID, kBecameInvisible, &OnSkinnedBecameInvisible, 0);
    Orlim::GameObject::RegisterMessageHandler(kClassID, kDidDeleteMesh, &OnSkinnedDidDeleteMesh, Mesh::GetClassIDStatic());
    Orlim::GameObject::RegisterMessageHandler(kClassID, kDidModifyMesh, &OnSkinnedDidModifyMesh, 0);
    RegisterAllowNameConversion("SkinnedMeshRenderer", "m_LodMesh", "m_Mesh");
    RegisterAllowNameConversion("SkinnedMeshRenderer", "m_Animation", "m_DisableAnimationWhenOffscreen");
    InitializeBlendShapeAnimationBindingInterface();
}

void SkinnedMeshRenderer::CleanupClass()
{
    CleanupBlendShapeAnimationBindingInterface();
}

void SkinnedMeshRenderer::SetQualityBlendWeightsQuery(QualityBlendWeightsFunc* query)
{
    s_BlendWeightsQuery = query;
}

void SkinnedMeshRenderer::Reset()
{
    Super::Reset();
    m_Quality = 0;
    m_UpdateWhenOffscreen = false;
    m_AABB = AABB::zero;
}

// ---- mesh and bones ----

void SkinnedMeshRenderer::Setup(Mesh* mesh, const dynamic_array<PPtr<Transform> >& bones)
{
    // GetBones returns m_Bones by reference, so a caller can pass the member itself back;
    // assigning it from its own range is avoided.
    if (&bones != &m_Bones)
        m_Bones.assign(bones.begin(), bones.end());
    m_Mesh = mesh;
    UpdateCachedMesh();
}

void SkinnedMeshRenderer::SetMesh(Mesh* mesh)
{
    m_Mesh = mesh;
    UpdateCachedMesh();
}

Mesh* SkinnedMeshRenderer::GetMesh() const
{
    return ResolveReferenceOfClass(m_Mesh);
}

// Brings everything derived from m_Mesh up to date. Bounds, user node and cloth are touched only
// when the pointer differs, but the blend shape count and the animator binding are refreshed on
// each call, so calling it again with the same mesh is not a no-op.
void SkinnedMeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = GetMesh();
    if (mesh != m_CachedMesh)
    {
        m_CachedMesh = mesh;
        BoundsChanged();
        m_TransformDirty = true;
        // The node can sit in one list at a time, so it leaves the old mesh's user list before it
        // joins the new one.
        m_MeshUserNode.RemoveFromList();
        if (mesh != nullptr)
            mesh->AddObjectUser(m_MeshUserNode);
        if (m_Cloth != nullptr)
            UpdateClothData();
    }
    m_CachedBlendShapeCount = mesh != nullptr ? uint32_t(mesh->GetBlendShapeData().channels.size()) : 0;
    ClearCachedAnimatorBinding();
}

void SkinnedMeshRenderer::DidDeleteMesh()
{
    // Only the raw pointer and the count taken from it are dropped. m_Mesh keeps its reference,
    // and a later UpdateCachedMesh resolves it again.
    m_CachedMesh = nullptr;
    m_CachedBlendShapeCount = 0;
}

void SkinnedMeshRenderer::SetBones(const dynamic_array<PPtr<Transform> >& bones)
{
    if (&bones != &m_Bones)
        m_Bones.assign(bones.begin(), bones.end());
    // Explicit bones replace the animator's skeleton as the source of poses, so the binding is no
    // longer needed. With an empty list it stays, because poses then come from it.
    if (!m_Bones.empty() && m_CachedAnimator != nullptr)
        ClearCachedAnimatorBinding();
}

int SkinnedMeshRenderer::GetBonesPerVertexCount() const
{
    // Zero means "follow the quality level"; another value overrides it, so 2 gives 2 whatever the
    // query would answer.
    if (m_Quality != 0)
        return m_Quality;
    return s_BlendWeightsQuery != nullptr ? s_BlendWeightsQuery() : 1;
}

void SkinnedMeshRenderer::SetUpdateWhenOffscreen(bool update)
{
    m_UpdateWhenOffscreen = update;
    UpdateManagerState(GetGameObjectPtr() != nullptr && GetGameObject().IsActive());
    // The flag selects between bounds taken from the current pose and the stored box, so the
    // present bounds no longer apply.
    BoundsChanged();
}

int SkinnedMeshRenderer::GetBindposeCount() const
{
    return m_CachedMesh != nullptr ? int(m_CachedMesh->GetBindposes().size()) : 0;
}

uint32_t SkinnedMeshRenderer::GetMeshIDSmall() const
{
    return m_CachedMesh != nullptr ? m_CachedMesh->GetMeshIDSmall() : 0;
}

// ---- blend shapes ----

float SkinnedMeshRenderer::GetBlendShapeWeight(uint32_t index) const
{
    // The weight array is serialized separately from the mesh and can be shorter or longer than
    // its shape list. Only indices inside both are read; the rest yield 0.
    const size_t n = std::min<size_t>(m_CachedBlendShapeCount, m_BlendShapeWeights.size());
    return index < n ? m_BlendShapeWeights[index] : 0.0f;
}

void SkinnedMeshRenderer::SetBlendShapeWeight(uint32_t index, float weight)
{
    if (index >= m_CachedBlendShapeCount)
    {
        ErrorString(Format("Array index (%d) is out of bounds (size=%d)", int(index), int(m_BlendShapeWeights.size())));
        return;
    }
    // Grows to the full shape count at once: setting index 3 on a mesh with five shapes and no
    // weights yet makes five entries, the other four 0.
    if (index >= m_BlendShapeWeights.size())
        m_BlendShapeWeights.resize_initialized(m_CachedBlendShapeCount, 0.0f);
    m_BlendShapeWeights[index] = weight;
}

int SkinnedMeshRenderer::GetValidBlendShapeWeightCount() const
{
    const size_t n = std::min<size_t>(m_CachedBlendShapeCount, m_BlendShapeWeights.size());
    // Scans from the end and returns the position after the last active weight, not the number of
    // active ones: {0, 50, 0, 0} gives 2, so that a consumer of the first two entries still finds
    // shape 1.
    for (size_t i = n; i > 0; --i)
        if (m_BlendShapeWeights[i - 1] > kActiveBlendShapeWeight)
            return int(i);
    return 0;
}

// ---- visibility and lifecycle ----

void SkinnedMeshRenderer::UpdateVisibleSkinnedMeshQueue(bool active)
{
    const bool wanted = m_VisibleByCamera && GetEnabled() && active;
    // Acting only on a change keeps repeated calls harmless: a queued renderer keeps its place and
    // is not inserted twice.
    if (wanted == m_ActiveNode.IsInList())
        return;
    if (wanted)
        GetActiveSkinnedMeshes().push_back(m_ActiveNode);
    else
        m_ActiveNode.RemoveFromList();
}

void SkinnedMeshRenderer::BecameVisible()
{
    m_VisibleByCamera = true;
    // In these cases the bounds depend on transforms other than the renderer's own, which may have
    // moved while it was out of view.
    if (m_UpdateWhenOffscreen || m_RootBone.GetInstanceID() != 0)
        m_TransformDirty = true;
    UpdateVisibleSkinnedMeshQueue(IsSkinnedRendererActive(*this));
    // A draw may come before the queue is skinned this frame; the flag makes Render skin first
    // instead of showing an old pose.
    m_NeedsImmediateSkin = true;
}

void SkinnedMeshRenderer::BecameInvisible()
{
    m_VisibleByCamera = false;
    UpdateVisibleSkinnedMeshQueue(IsSkinnedRendererActive(*this));
}

void SkinnedMeshRenderer::UpdateRenderer()
{
    const bool active = IsSkinnedRendererActive(*this);
    if (GetEnabled() && active && (m_UpdateWhenOffscreen || m_RootBone.GetInstanceID() != 0))
    {
        // Back on the per-frame list: bones move without telling this renderer.
        UpdateManagerState(true);
        TransformChanged(0);
    }
    UpdateVisibleSkinnedMeshQueue(active);
    Super::UpdateRenderer();
}

void SkinnedMeshRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // Awaking can happen more than once for the same object, so an existing pose buffer is kept.
    if (m_GPUSkinPoseBuffer == nullptr && IsGfxDevice())
        m_GPUSkinPoseBuffer = GetGfxDevice().CreateGPUSkinPoseBuffer();
    Super::AwakeFromLoad(mode);
    // Runs after the load has filled m_Mesh and before the queue and transform updates, which then
    // work with the resolved mesh.
    UpdateCachedMesh();
    UpdateVisibleSkinnedMeshQueue(IsSkinnedRendererActive(*this));
    TransformChanged(0);
}

void SkinnedMeshRenderer::Deactivate(Orlim::DeactivateOperation operation)
{
    // The renderer base's step may run a script that destroys this renderer.
    const int instanceID = GetInstanceID();
    Super::Deactivate(operation);
    // Compares the pointer without dereferencing it. If the id now resolves to nothing or to
    // another object, no member may be touched.
    if (Object::IDToPointer(instanceID) != this)
        return;
    m_ActiveNode.RemoveFromList();
    ClearCachedAnimatorBinding();
}

void SkinnedMeshRenderer::MainThreadCleanup()
{
    // Both lists and the animator's event hold pointers to this renderer, so it is unhooked from
    // them before the device objects and the base class are cleaned up.
    m_MeshUserNode.RemoveFromList();
    m_ActiveNode.RemoveFromList();
    ClearCachedAnimatorBinding();
    UnloadFromGfxDevice();
    Super::MainThreadCleanup();
}

void SkinnedMeshRenderer::UnloadFromGfxDevice()
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    // Ends the running skinning instance while the vertex buffer still exists.
    EndCurrentSkinningInstance();
    if (m_SkinnedVertexBuffer != nullptr)
        device.DeleteVertexBuffer(m_SkinnedVertexBuffer);
    m_SkinnedVertexBuffer = nullptr;
    m_SkinnedBufferMode = -1;
    if (m_GPUSkinPoseBuffer != nullptr)
        device.DeleteGPUSkinPoseBuffer(m_GPUSkinPoseBuffer);
    m_GPUSkinPoseBuffer = nullptr;
}

void SkinnedMeshRenderer::ReloadToGfxDevice()
{
    // Only the pose buffer is recreated here. The vertex buffer stays null after an unload, which
    // sends the next Render through SkinMeshImmediate.
    if (m_GPUSkinPoseBuffer == nullptr && IsGfxDevice())
        m_GPUSkinPoseBuffer = GetGfxDevice().CreateGPUSkinPoseBuffer();
}

// ---- drawing ----

void SkinnedMeshRenderer::Render(int subsetIndex, const ChannelAssigns& channels)
{
    if (m_CachedMesh == nullptr)
        return;
    // The buffer is tested again after skinning because the draw needs the buffer itself, not just
    // a successful return.
    if (m_NeedsImmediateSkin || m_SkinnedVertexBuffer == nullptr)
        if (!SkinMeshImmediate() || m_SkinnedVertexBuffer == nullptr)
            return;
    GfxDevice& device = GetGfxDevice();
    if (m_CustomProperties != nullptr)
        device.SetMaterialProperties(*m_CustomProperties);
    EndCurrentSkinningInstance();
    MeshBuffers buffers;
    if (!m_CachedMesh->GetMeshBuffers(buffers, channels.GetSourceMap()) || buffers.indexBuffer == nullptr || buffers.vertexStreamCount < 1)
        return;
    // Replaces only stream 0, in this local copy; the index buffer and the other streams remain
    // the mesh's shared ones.
    buffers.vertexStreams[0].buffer = m_SkinnedVertexBuffer;
    DrawUtil::DrawMeshBuffersRaw(buffers, *m_CachedMesh, channels, subsetIndex, GetInstanceID());
}

List<SkinnedMeshRenderer>& GetActiveSkinnedMeshes()
{
    // Made on first use: renderers may be awoken by other static initialisers.
    static List<SkinnedMeshRenderer> s_ActiveSkinnedMeshes;
    return s_ActiveSkinnedMeshes;
}

void RegisterClass_SkinnedMeshRenderer()
{
    RegisterInitializeClassCallback(SkinnedMeshRenderer::kClassID, &SkinnedMeshRenderer::RegisterClass, &SkinnedMeshRenderer::InitializeClass,
                                    nullptr, &SkinnedMeshRenderer::CleanupClass);
}
