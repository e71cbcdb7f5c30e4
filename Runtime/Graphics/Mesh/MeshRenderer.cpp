/*
 * Ties a renderer to one mesh, keeps its local bounds and issues its draws. SetSharedMesh and
 * AwakeFromLoad both end in UpdateCachedMesh, which turns the mesh reference into the raw pointer
 * that bounds and drawing use and enters this renderer in the mesh's user list. The handlers set
 * up in InitializeClass lead back to the DidModify and DidDelete methods, so a changed mesh marks
 * the bounds stale and a deleted one clears the pointer.
 */
#include "Runtime/Graphics/Mesh/MeshRenderer.h"

#include "Runtime/GfxDevice/BatchRendering.h"
#include "Runtime/Camera/BatchInstanceData.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"

#include <algorithm>
#include <limits>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(MeshRenderer, true)

namespace
{
    // The unchecked cast holds because these handlers are registered under MeshRenderer's own
    // class ID.
    void OnDidModifyBounds(Object* receiver, int, MessageData&) { static_cast<MeshRenderer*>(receiver)->DidModifyMeshBounds(); }
    void OnDidModifyMesh(Object* receiver, int, MessageData&) { static_cast<MeshRenderer*>(receiver)->DidModifyMesh(); }
    void OnDidDeleteMesh(Object* receiver, int, MessageData&) { static_cast<MeshRenderer*>(receiver)->DidDeleteMesh(); }
}

MeshRenderer::MeshRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(kRendererMesh, label, mode)
    , m_MeshNode(this)
    , m_CachedMesh(nullptr)
    , m_BatchingDisabled(false)
{
}

MeshRenderer::~MeshRenderer()
{
}

template<class TransferFunction>
void MeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // m_Mesh is not among the stored fields, so a loaded renderer gets its mesh through
    // SetSharedMesh, not from here.
    transfer.Transfer(m_AdditionalVertexStreams, "m_AdditionalVertexStreams", kHideInEditorMask);
}
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(MeshRenderer)

void MeshRenderer::InitializeClass()
{
    Orlim::GameObject::RegisterMessageHandler(kClassID, kDidModifyBounds, &OnDidModifyBounds, 0);
    Orlim::GameObject::RegisterMessageHandler(kClassID, kDidDeleteMesh, &OnDidDeleteMesh, Mesh::GetClassIDStatic());
    Orlim::GameObject::RegisterMessageHandler(kClassID, kDidModifyMesh, &OnDidModifyMesh, 0);
}

void MeshRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    UpdateCachedMesh();
}

void MeshRenderer::MainThreadCleanup()
{
    // The node leaves the mesh's user list before the base cleanup, so the mesh keeps no link to a
    // renderer being torn down.
    m_MeshNode.RemoveFromList();
    Super::MainThreadCleanup();
}

void MeshRenderer::Deactivate(Orlim::DeactivateOperation operation)
{
    // The mesh link stays in place here: changes to the mesh still reach a deactivated renderer.
    Super::Deactivate(operation);
}

void MeshRenderer::SetSharedMesh(PPtr<Mesh> mesh)
{
    m_Mesh = mesh;
    UpdateCachedMesh();
}

void MeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = m_Mesh;
    // Setting the same mesh again, or null over null, keeps the static-batch mapping, the bounds
    // and the list entry as they are.
    if (mesh == m_CachedMesh)
        return;
    // A static-batch mapping made for the old mesh does not apply to a new one.
    if (m_CachedMesh != nullptr)
        ClearSubsetIndices();
    // The pointer changes before BoundsChanged, because UpdateLocalAABB reads m_CachedMesh.
    m_CachedMesh = mesh;
    m_TransformDirty = true;
    BoundsChanged();
    // One node serves one list, so it leaves the old mesh's list before joining the new one. With
    // a null mesh it stays unlinked.
    m_MeshNode.RemoveFromList();
    if (mesh != nullptr)
        mesh->AddObjectUser(m_MeshNode);
}

Mesh* MeshRenderer::GetAdditionalVertexStreams() const
{
    return m_AdditionalVertexStreams;
}

void MeshRenderer::SetAdditionalVertexStreams(Mesh* mesh)
{
    // Render picks the new streams up at its next call. The bounds need no refresh, since
    // UpdateLocalAABB looks at m_CachedMesh alone.
    m_AdditionalVertexStreams = mesh;
}

void MeshRenderer::DidModifyMeshBounds()
{
    m_TransformDirty = true;
    BoundsChanged();
}

void MeshRenderer::DidModifyMesh()
{
    m_TransformDirty = true;
    BoundsChanged();
}

void MeshRenderer::UpdateLocalAABB()
{
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
    {
        m_LocalAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        return;
    }
    // Without a static-batch mapping the whole mesh belongs to this renderer. With one, the mesh
    // is shared with others, and just the sub-meshes its slots map to count.
    if (m_SubsetIndices.empty())
    {
        m_LocalAABB = mesh->GetBounds();
        return;
    }
    const size_t subMeshCount = mesh->GetSubMeshCount();
    // Starting from inverted infinities lets the first box replace both corners without a special
    // case.
    const float inf = std::numeric_limits<float>::infinity();
    Vector3f minimum(inf, inf, inf), maximum(-inf, -inf, -inf);
    bool any = false;
    const int slots = GetMaterialCount();
    for (int i = 0; i < slots; ++i)
    {
        // A negative index would become a huge size_t here, so the single comparison below rejects
        // both ends.
        const size_t subMesh = static_cast<size_t>(GetSubsetIndex(i));
        // Static batching never maps past the sub-meshes; such a slot adds nothing.
        if (subMesh >= subMeshCount)
            continue;
        const AABB& box = mesh->GetSubMesh(subMesh).localAABB;
        // Boxes hold centre and extent, so corners are merged instead: on x, centre 1 extent 1 and
        // centre 5 extent 2 give 0 to 7, stored at the end as centre 3.5, extent 3.5.
        minimum = Vector3f(std::min(minimum.x, box.GetCenter().x - box.GetExtent().x), std::min(minimum.y, box.GetCenter().y - box.GetExtent().y),
                           std::min(minimum.z, box.GetCenter().z - box.GetExtent().z));
        maximum = Vector3f(std::max(maximum.x, box.GetCenter().x + box.GetExtent().x), std::max(maximum.y, box.GetCenter().y + box.GetExtent().y),
                           std::max(maximum.z, box.GetCenter().z + box.GetExtent().z));
        any = true;
    }
    // With no box merged, the corners are still infinite and their sum would be NaN.
    if (!any)
    {
        m_LocalAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        return;
    }
    m_LocalAABB = AABB((maximum + minimum) * 0.5f, (maximum - minimum) * 0.5f);
}

void MeshRenderer::Render(int subsetIndex, const ChannelAssigns& channels)
{
    if (m_CachedMesh == nullptr)
        return;
    // The properties must be on the device before the draw that uses them.
    if (m_CustomProperties != nullptr)
        GetGfxDevice().SetMaterialProperties(*m_CustomProperties);
    // subsetIndex is passed on as given; no GetSubsetIndex mapping happens here.
    DrawUtil::DrawMeshRaw(channels, *m_CachedMesh, subsetIndex, GetInstanceID(), GetAdditionalVertexStreams());
}

void MeshRenderer::RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels)
{
    RenderMultipleMeshes(data, channels);
}

// Renderers mapped into the same combined mesh return the same instance ID, which is what groups
// them. 0 means no static batch.
int MeshRenderer::GetMeshStaticBatchIndex() const
{
    return m_CachedMesh != nullptr && !m_SubsetIndices.empty() ? m_CachedMesh->GetInstanceID() : 0;
}

uint32_t MeshRenderer::GetMeshIDSmall() const
{
    return m_CachedMesh != nullptr ? m_CachedMesh->GetMeshIDSmall() : 0;
}

void RegisterClass_MeshRenderer()
{
    RegisterInitializeClassCallback(MeshRenderer::kClassID, &MeshRenderer::RegisterClass, &MeshRenderer::InitializeClass, nullptr, nullptr);
}
