/*
 * Gathers the particles of a system and its renderer-less child systems into quad chunks and draws
 * them, one renderer at a time or several in a batch. The same recursive walk serves counting,
 * bounds and set-up, and the count it returns sizes the vertex memory, so it has to agree with
 * what the geometry code writes. Both draw entry points wait for the particle jobs before
 * counting. The rest keeps the mesh cache in step with the assigned meshes, and passes visibility
 * changes on to the system so it can cull itself or catch up.
 */
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"

#include <cmath>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Camera/BatchInstanceData.h"
#include "Runtime/GfxDevice/GfxBuffers.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/TriStripper.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometry.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(ParticleSystemRenderer, false)
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(ParticleSystemRenderer)

namespace
{
// The cast relies on InitializeClass registering this handler for this class ID alone.
void ParticleRendererDidDeleteMesh(Object* receiver, int, MessageData& data)
{
    static_cast<ParticleSystemRenderer*>(receiver)->OnDidDeleteMesh(data.GetDataPointer<Mesh>());
}

// Whether a walk from another system visits this one: its own renderer draws it otherwise.
bool IsDrawnByWalk(const ParticleSystem& system, bool isRoot)
{
    return isRoot || system.GetGameObject().QueryComponent<ParticleSystemRenderer>() == nullptr;
}

// Visits direct children only; deeper levels are reached because the visitors call themselves
// again. A child object without a particle system ends the walk on its branch, so systems below it
// are not found.
template<class Visit>
void ForEachChildSystem(ParticleSystem& system, Visit visit)
{
    Transform& transform = (*system.QueryComponent<Transform>());
    for (int c = 0; c < transform.GetChildrenCount(); ++c)
        if (ParticleSystem* child = transform.GetChild(c).GetGameObject().QueryComponent<ParticleSystem>())
            visit(*child);
}

// Null when the instance's renderer has no game object or no system beside it. Such instances stay
// in the list, and both loops that use this skip them.
ParticleSystem* SystemOfInstance(const BatchInstanceData& instance)
{
    const ParticleSystemRenderer* renderer = static_cast<const ParticleSystemRenderer*>(static_cast<const Renderer*>(instance.renderer));
    return renderer->GetGameObjectPtr() != nullptr ? renderer->GetGameObject().QueryComponent<ParticleSystem>() : nullptr;
}
}

ParticleSystemRenderer::ParticleSystemRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(kRendererParticleSystem, label, mode)
    , m_MeshNodes{ListNode<Object>(this), ListNode<Object>(this), ListNode<Object>(this), ListNode<Object>(this)}
    , m_CachedIndices{dynamic_array<uint16_t>(kMemParticles), dynamic_array<uint16_t>(kMemParticles), dynamic_array<uint16_t>(kMemParticles),
                      dynamic_array<uint16_t>(kMemParticles)}
{
    // m_Data has no initialisers of its own, so its first values come from Reset. The renderer
    // stays invisible until UpdateRenderer finds a system beside it.
    Reset();
    SetVisible(false);
}

ParticleSystemRenderer::~ParticleSystemRenderer()
{
}

void ParticleSystemRenderer::InitializeClass()
{
    Orlim::GameObject::RegisterMessageHandler(kClassID, kDidDeleteMesh, &ParticleRendererDidDeleteMesh, Mesh::GetClassIDStatic());
}

void ParticleSystemRenderer::Reset()
{
    Super::Reset();
    m_Data.renderMode = kSRMBillboard;
    m_Data.sortMode = kSSMNone;
    m_Data.maxParticleSize = 0.5f;
    m_Data.cameraVelocityScale = 0.0f;
    m_Data.velocityScale = 0.0f;
    m_Data.lengthScale = 2.0f;
    m_Data.sortingFudge = 0.0f;
    m_Data.normalDirection = 1.0f;
    for (int slot = 0; slot < kMaxNumParticleMeshes; ++slot)
    {
        m_Data.cachedMesh[slot] = nullptr;
        m_Mesh[slot] = PPtr<Mesh>();
    }
    m_LocalBounds = AABB(Vector3f::zero, Vector3f::zero);
}

void ParticleSystemRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    // std::max returns its first argument when the comparison fails, so -1 becomes 0 here but NaN
    // passes through; the negated test at the end catches that.
    m_Data.maxParticleSize = std::max(m_Data.maxParticleSize, 0.0f);
    // Written so that a stored NaN becomes a legal value too.
    m_Data.normalDirection = m_Data.normalDirection >= 0.0f ? std::min(m_Data.normalDirection, 1.0f) : 0.0f;
    if (!(m_Data.maxParticleSize >= 0.0f))
        m_Data.maxParticleSize = 0.0f;
}

void ParticleSystemRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Loading fills only the mesh references; the raw pointers and index lists used for drawing
    // are derived from them here.
    UpdateCachedMesh();
}

void ParticleSystemRenderer::MainThreadCleanup()
{
    // The nodes are members of this object but are linked into lists of the meshes, so they have
    // to be taken out before this memory goes away.
    for (ListNode<Object>& node : m_MeshNodes)
        node.RemoveFromList();
    Super::MainThreadCleanup();
}

// Rebuilds the cache from m_Mesh and packs the usable meshes to the front: A, none, B, none
// becomes A, B, none, none. A cache index is therefore not the slot number passed to SetMesh. Must
// run after each change to m_Mesh, or drawing goes on with the old meshes.
void ParticleSystemRenderer::UpdateCachedMesh()
{
    int packed = 0;
    for (int slot = 0; slot < kMaxNumParticleMeshes; ++slot)
    {
        // All slots are emptied and unlinked before any is filled, because packing writes to lower
        // slots than the one being read.
        m_Data.cachedMesh[slot] = nullptr;
        m_CachedIndices[slot].clear();
        m_MeshNodes[slot].RemoveFromList();
    }
    for (int slot = 0; slot < kMaxNumParticleMeshes; ++slot)
    {
        Mesh* mesh = m_Mesh[slot];
        // Only meshes with exactly one submesh are taken, since submesh 0 is the only one read
        // below.
        if (mesh == nullptr || mesh->GetSubMeshCount() != 1)
            continue;
        const int k = packed++;
        m_Data.cachedMesh[k] = mesh;
        const SubMesh& subMesh = mesh->GetSubMesh(0);
        const uint16_t* indices = mesh->GetSubMeshBuffer16(0);
        // Indices past the vertices would be read as vertices by the mesh particles.
        const uint32_t vertexCount = uint32_t(mesh->GetVertexCount());
        dynamic_array<uint16_t>& list = m_CachedIndices[k];
        // A trailing incomplete triangle is cut off: 8 indices give 6. Strips are turned into a
        // triangle list, and for other topologies the list stays empty while the mesh keeps its
        // place.
        if (indices != nullptr && subMesh.topology == kPrimitiveTriangles)
            list.assign(indices, indices + subMesh.indexCount - subMesh.indexCount % 3);
        else if (indices != nullptr && subMesh.topology == kPrimitiveTriangleStrip && subMesh.indexCount >= 3)
        {
            if (CountTrianglesInStrip(indices, int(subMesh.indexCount)) > 0)
                Destripify(indices, int(subMesh.indexCount), list);
        }
        for (uint16_t index : list)
            if (index >= vertexCount)
            {
                // One bad index discards the whole list. With 4 vertices, an index of 4 is enough.
                list.clear();
                break;
            }
        bool listed = false;
        for (int other = 0; other < k; ++other)
            listed = listed || m_Data.cachedMesh[other] == mesh;
        // A mesh assigned to several slots is linked through its first node only. One deletion
        // message is enough, as OnDidDeleteMesh goes over all slots.
        if (!listed)
            mesh->AddObjectUser(m_MeshNodes[k]);
    }
}

void ParticleSystemRenderer::OnDidDeleteMesh(Mesh* mesh)
{
    for (int slot = 0; slot < kMaxNumParticleMeshes; ++slot)
        if (m_Data.cachedMesh[slot] == mesh)
        {
            // The slot becomes a gap and the later ones don't move up; packing happens again at
            // the next UpdateCachedMesh.
            m_Data.cachedMesh[slot] = nullptr;
            m_MeshNodes[slot].RemoveFromList();
        }
}

void ParticleSystemRenderer::UpdateRenderer()
{
    if (GetGameObjectPtr() != nullptr && GetGameObject().QueryComponent<ParticleSystem>() != nullptr)
    {
        SetVisible(true);
        BoundsChanged();
    }
    else
        UpdateManagerState(false);
    Super::UpdateRenderer();
}

// The bounds are kept in m_LocalBounds and reach m_LocalAABB through UpdateLocalAABB. Joining the
// manager here means that a renderer gets listed once its system has reported bounds.
void ParticleSystemRenderer::Update(const AABB& localBounds)
{
    m_LocalBounds = localBounds;
    BoundsChanged();
    UpdateManagerState(true);
}

void ParticleSystemRenderer::UpdateLocalAABB()
{
    m_LocalAABB = m_LocalBounds;
}

void ParticleSystemRenderer::UpdateTransformInfo()
{
    Super::UpdateTransformInfo();
    // The bounds follow the transform's position and rotation; its scale does not apply.
    const Transform& transform = GetTransform();
    // Set after the base class call, so that this box is the one that remains.
    TransformAABB(m_LocalAABB, transform.GetPosition(), transform.GetRotation(), m_TransformedAABB);
}

void ParticleSystemRenderer::RendererBecameVisible()
{
    // The scripts told may destroy this renderer and its system at once. One being deleted
    // is out of the ID map already and still tells its system.
    const int instanceID = GetInstanceID();
    // Taken before the base call, because afterwards not even a member may be read until the ID is
    // looked up again. If a script destroyed this renderer, the lookup no longer returns this and
    // the condition below stops before touching the object.
    const bool listed = Object::IDToPointer(instanceID) == this;
    Super::RendererBecameVisible();
    if ((!listed || Object::IDToPointer(instanceID) == this) && GetGameObjectPtr() != nullptr)
        if (ParticleSystem* system = GetGameObject().QueryComponent<ParticleSystem>())
            system->RendererBecameVisible();
}

void ParticleSystemRenderer::RendererBecameInvisible()
{
    // The scripts told may destroy this renderer and its system at once. One being deleted
    // is out of the ID map already and still tells its system.
    const int instanceID = GetInstanceID();
    const bool listed = Object::IDToPointer(instanceID) == this;
    Super::RendererBecameInvisible();
    if ((!listed || Object::IDToPointer(instanceID) == this) && GetGameObjectPtr() != nullptr)
        if (ParticleSystem* system = GetGameObject().QueryComponent<ParticleSystem>())
            system->RendererBecameInvisible();
}

// Call only after SyncJobs: the result sizes a vertex chunk, and a job changing the counts before
// the fill would make the two disagree.
size_t ParticleSystemRenderer::CalculateTotalParticleCount(ParticleSystem& system, bool isRoot)
{
    if (!IsDrawnByWalk(system, isRoot))
        return 0;
    size_t total = system.GetParticles().array_size();
    ForEachChildSystem(system, [&total](ParticleSystem& child) { total += CalculateTotalParticleCount(child, false); });
    return total;
}

void ParticleSystemRenderer::SetUsesAxisOfRotationRec(ParticleSystem& system, bool isRoot)
{
    if (!IsDrawnByWalk(system, isRoot))
        return;
    system.SetUsesAxisOfRotation();
    ForEachChildSystem(system, [](ParticleSystem& child) { SetUsesAxisOfRotationRec(child, false); });
}

// Joins the boxes of all systems drawn by this renderer. The root overwrites bounds, so the caller
// need not initialise it, and each child then widens it.
void ParticleSystemRenderer::CombineBoundsRec(ParticleSystem& system, MinMaxAABB& bounds, bool isRoot)
{
    if (!IsDrawnByWalk(system, isRoot))
        return;
    const MinMaxAABB& own = system.GetState().minMaxAABB;
    // Converts corners to centre and half size: 0 to 4 along an axis becomes centre 2, extent 2.
    AABB box((own.m_Min + own.m_Max) * 0.5f, (own.m_Max - own.m_Min) * 0.5f);
    if (!system.GetReadOnlyState().moveWithTransform)
    {
        // A renderer-less child in world space is brought into its own transform's
        // space: the only renderer-relative space it has is that of its parent's renderer.
        const Transform& transform = (*system.QueryComponent<Transform>());
        AABB local;
        // Uses position and rotation without scale, matching UpdateTransformInfo, which applies
        // just those two on the way back.
        InverseTransformAABB(box, transform.GetPosition(), transform.GetRotation(), local);
        box = local;
    }
    const Vector3f boxMin = box.GetCenter() - box.GetExtent(), boxMax = box.GetCenter() + box.GetExtent();
    if (isRoot)
        bounds = MinMaxAABB(boxMin, boxMax);
    else
    {
        bounds.m_Min = Min(bounds.m_Min, boxMin);
        bounds.m_Max = Max(bounds.m_Max, boxMax);
    }
    ForEachChildSystem(system, [&bounds](ParticleSystem& child) { CombineBoundsRec(child, bounds, false); });
}

void ParticleSystemRenderer::Render(int, const ChannelAssigns& channels)
{
    ParticleSystem::SyncJobs();
    ParticleSystem* system = GetGameObject().QueryComponent<ParticleSystem>();
    if (system == nullptr)
        return;
    const size_t total = CalculateTotalParticleCount(*system, true);
    if (total == 0)
        return;
    // Set only once there is something to draw, so an empty system leaves the device's properties
    // alone.
    if (m_CustomProperties != nullptr)
        GetGfxDevice().SetMaterialProperties(*m_CustomProperties);
    RenderParticleSystemInternal(*system, *this, channels, nullptr, total);
}

// Fills batches in list order until the next system would pass the limit. Counts of 3000, 2000 and
// 1000 give one batch of 5000 and one of 1000, since 6000 is over 5333.
void ParticleSystemRenderer::RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels)
{
    ParticleSystem::SyncJobs();
    size_t batchStart = 0;
    size_t batchTotal = 0;
    for (size_t i = 0; i < data.count; ++i)
    {
        ParticleSystem* system = SystemOfInstance(data.instances[i]);
        if (system == nullptr)
            continue;
        const size_t count = CalculateTotalParticleCount(*system, true);
        if (batchTotal + count <= kMaxParticlesPerBatch)
        {
            batchTotal += count;
            continue;
        }
        if (batchTotal > 0)
        {
            RenderBatch(data.instances + batchStart, i - batchStart, batchTotal, channels);
            // The system that did not fit opens the next batch. Its own count may be over the
            // limit too; then the next system with a renderer and system flushes it, or the end of
            // the loop does, and RenderBatch takes its path without a shared chunk.
            batchStart = i;
            batchTotal = count;
        }
        else
        {
            // One system alone above the limit: drawn by itself, in chunks.
            RenderBatch(data.instances + i, 1, count, channels);
            batchStart = i + 1;
            batchTotal = 0;
        }
    }
    if (batchTotal > 0)
        RenderBatch(data.instances + batchStart, data.count - batchStart, batchTotal, channels);
}

// Up to the limit, all instances write into one shared chunk that is drawn with a single call.
// Above it, vertices stays null and the geometry code gets no memory from here. totalParticles
// must be the sum of the counts of these same instances, or the writes below would not match the
// chunk.
void ParticleSystemRenderer::RenderBatch(const BatchInstanceData* instances, size_t count, size_t totalParticles, const ChannelAssigns& channels)
{
    GfxDevice& device = GetGfxDevice();
    if (count > 0)
    {
        // The first instance's property block is used for the whole batch; blocks on later
        // instances are not looked at here.
        const Renderer* first = static_cast<const Renderer*>(instances[0].renderer);
        if (const MaterialPropertyBlock* block = first->GetCustomProperties())
            device.SetMaterialProperties(*block);
    }
    const Matrix4x4f view = device.GetViewMatrix();
    ParticleSystemVertex* vertices = nullptr;
    DynamicVBO& vbo = device.GetDynamicVBO();
    if (totalParticles <= kMaxParticlesPerBatch)
    {
        void* indices = nullptr;
        void* memory = nullptr;
        if (!vbo.GetChunk(sizeof(ParticleSystemVertex), uint32_t(totalParticles * 4), 0, kPrimitiveQuads, &memory, &indices))
            return;
        vertices = static_cast<ParticleSystemVertex*>(memory);
    }
    size_t offset = 0;
    for (size_t i = 0; i < count; ++i)
    {
        ParticleSystem* system = SystemOfInstance(instances[i]);
        if (system == nullptr)
            continue;
        const size_t particles = CalculateTotalParticleCount(*system, true);
        if (particles == 0)
            continue;
        ParticleSystemRenderer& renderer = *static_cast<ParticleSystemRenderer*>(static_cast<Renderer*>(instances[i].renderer));
        // Each particle takes 4 vertices, so after a system with 100 particles the next one starts
        // at vertex 400.
        RenderParticleSystemInternal(*system, renderer, channels, vertices != nullptr ? vertices + offset * 4 : nullptr, particles);
        offset += particles;
    }
    if (vertices == nullptr)
        return;
    vbo.ReleaseChunk(uint32_t(totalParticles * 4), 0);
    // The shared chunk is drawn with an identity view, so its vertices must already include the
    // view transform. The saved matrix is put back afterwards for whatever is drawn next.
    device.SetViewMatrix(Matrix4x4f::identity);
    vbo.DrawChunk(channels, GetParticleVertexDeclaration(channels));
    // A quad is 2 triangles and 4 vertices, so 10 particles count as 20 and 40. A single instance
    // saves no draw call and is not reported.
    if (count > 1)
        device.AddBatchingStats(int(totalParticles * 2), int(totalParticles * 4), int(count));
    device.SetViewMatrix(view);
}

void RegisterClass_ParticleSystemRenderer()
{
    RegisterInitializeClassCallback(ParticleSystemRenderer::kClassID, &ParticleSystemRenderer::RegisterClass, &ParticleSystemRenderer::InitializeClass,
                                    nullptr, nullptr);
}
