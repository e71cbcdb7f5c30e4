/*
 * Gives a game object a collision shape built from a mesh asset, either as a convex hull or as a
 * triangle mesh. Setters, loading and transform changes lead to Create, which drops the old shape,
 * obtains a kit mesh through ExtractMeshGeometry and hands it to CreateShape. The kit mesh is
 * either shared with the asset or cooked privately for this collider, and m_UsesSharedMesh records
 * which, so that only a private one is released here. Scale changes on a live shape swap its
 * geometry in place instead of going through Create.
 */
#include "Runtime/Dynamics/MeshCollider.h"

#include <cmath>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Dynamics/MeshCooking.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Math/TransformType.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

using namespace physx;

ORLIM_IMPLEMENT_OBJECT_CLASS(MeshCollider, true)

namespace
{
const char* kConcaveTriggerError = "Triggers on concave MeshColliders are not supported";
const char* kNonKinematicMessage =
    "Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported in Orlim 5.\n"
    "If you want to use a non-convex mesh either make the Rigidbody kinematic or remove the Rigidbody component.";
const char* kTriggerMessage =
    "Non-convex MeshCollider cannot be used as a trigger in Orlim 5.\n"
    "If you want to use this mesh as a trigger you have to make the MeshCollider convex.";

Transform& TransformOf(const Orlim::Component& component)
{
    return *component.GetGameObject().QueryComponent<Transform>();
}

void OnDidDeleteMesh(Object* receiver, int, MessageData&)
{
    static_cast<MeshCollider*>(receiver)->DidDeleteMesh();
}

PxMeshScale MeshScaleOf(const Vector3f& scale)
{
    return PxMeshScale(ToPx(scale), PxQuat());
}

// The void pointer carries no type, so the convex flag must be the one the mesh was made with.
// Null is accepted and does nothing.
void ReleaseKitMesh(void* mesh, bool convex)
{
    if (mesh == nullptr)
        return;
    if (convex)
        static_cast<PxConvexMesh*>(mesh)->release();
    else
        static_cast<PxTriangleMesh*>(mesh)->release();
}
}

MeshCollider::MeshCollider(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode)
    , m_Convex(false)
    , m_UsesSharedMesh(false)
    , m_MeshUserNode(this)
{
}

MeshCollider::~MeshCollider()
{
}

template<class TransferFunction>
void MeshCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // A remap pass only needs the mesh reference, so the flag and its padding are skipped there.
    if constexpr (!TransferFunction::IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_Convex, "m_Convex");
        transfer.Align();
    }
    transfer.Transfer(m_Mesh, "m_Mesh");
}
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(MeshCollider)

void MeshCollider::InitializeClass()
{
    Orlim::GameObject::RegisterMessageHandler(kClassID, kDidDeleteMesh, &OnDidDeleteMesh, 0);
}

void MeshCollider::Reset()
{
    Super::Reset();
    // A collider added beside a mesh filter collides with what it draws.
    if (m_Mesh.IsNull() && GetGameObjectPtr() != nullptr)
        if (MeshFilter* filter = GetGameObject().QueryComponent<MeshFilter>())
        {
            const PPtr<Mesh> mesh = filter->GetSharedMesh();
            if (mesh != m_Mesh)
            {
                m_Mesh = mesh;
                if (IsActive())
                    Create(nullptr);
            }
        }
    m_Convex = false;
}

void MeshCollider::MainThreadCleanup()
{
    // Both nodes are members of this object linked into lists held elsewhere, so they are unlinked
    // before the object goes away.
    m_MeshUserNode.RemoveFromList();
    m_DeferredError.node.RemoveFromList();
    Super::MainThreadCleanup();
}

void MeshCollider::DidDeleteMesh()
{
    Cleanup();
}

void MeshCollider::QueueDeferredError(const char* message)
{
    m_DeferredError.message = message;
    m_DeferredError.object = this;
    // Unlinking first keeps at most one queued entry per collider: a newer message replaces the
    // older one.
    m_DeferredError.node.RemoveFromList();
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->AddDeferredError(m_DeferredError);
}

// Tells whether the scale matrix is more than three non-negative factors along the mesh's own
// axes. With diagonal 2, 1, 1 and zeros elsewhere the answer is false; an off-diagonal 0.5 (skew)
// or a diagonal -1 (mirroring) gives true. Off-diagonal values up to 0.01 are taken as rounding
// noise.
bool MeshCollider::IsScaleBakingRequired() const
{
    Matrix4x4f m;
    const int type = TransformOf(*this).CalculateTransformMatrixScaleDelta(m);
    if ((type & kScaleNonUniform) == 0)
        return false;
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
        {
            const float value = m.Get(row, column);
            if (row == column ? value < 0 : std::fabs(value) > 0.01f)
                return true;
        }
    }
    return false;
}

// Returns the kit mesh to use and, through scale, the factors the shape must still apply. A baked
// mesh already contains the whole matrix, so its scale is 1, 1, 1; otherwise the diagonal is
// passed on, for example 2, 1, 1. Null means there is no mesh, an empty one, or no kit mesh for
// it.
void* MeshCollider::ExtractMeshGeometry(Vector3f& scale)
{
    Mesh* mesh = m_Mesh;
    if (mesh == nullptr || mesh->GetVertexCount() == 0 || mesh->GetPrimitiveCount() == 0)
        return nullptr;
    Matrix4x4f m;
    const int type = TransformOf(*this).CalculateTransformMatrixScaleDelta(m);
    if (IsScaleBakingRequired())
    {
        IPhysics* physics = GetIPhysics();
        void* cooked = physics != nullptr ? physics->CreateNxMeshFromOrlimMesh(mesh, m_Convex, m, type) : nullptr;
        if (cooked == nullptr)
            return nullptr;
        scale = Vector3f(1, 1, 1);
        m_UsesSharedMesh = false;
        return cooked;
    }
    scale = Vector3f(m.Get(0, 0), m.Get(1, 1), m.Get(2, 2));
    // The flag is written before the shared mesh is known to exist, so it can change although null
    // is returned. Both callers therefore save it and put it back on failure.
    m_UsesSharedMesh = true;
    if (m_Convex)
        return mesh->GetSharedPxConvexMesh();
    return mesh->GetSharedPxMesh();
}

void MeshCollider::CreateShape(void* mesh, const Rigidbody* ignoreRigidbody, const Vector3f& scale)
{
    if (mesh == nullptr)
        return;
    // An error queued by an earlier attempt no longer applies; this attempt queues its own if it
    // is refused.
    m_DeferredError.node.RemoveFromList();
    if (m_Convex)
    {
        FinalizeCreate(PxConvexMeshGeometry(static_cast<PxConvexMesh*>(mesh), MeshScaleOf(scale)), ignoreRigidbody);
    }
    else
    {
        // A triangle mesh gets a shape only without a body or with a kinematic one, and not as a
        // trigger. The body is tested first, so a collider breaking both rules reports just the
        // body.
        Rigidbody* body = FindNewAttachedRigidbody(ignoreRigidbody);
        if (body != nullptr && !body->GetIsKinematic())
            QueueDeferredError(kNonKinematicMessage);
        else if (GetIsTrigger())
            QueueDeferredError(kTriggerMessage);
        else
            FinalizeCreate(PxTriangleMeshGeometry(static_cast<PxTriangleMesh*>(mesh), MeshScaleOf(scale), 0), ignoreRigidbody);
    }
    // A private mesh that no shape took is not kept.
    if (m_Shape == nullptr && !m_UsesSharedMesh)
        ReleaseKitMesh(mesh, m_Convex);
}

void MeshCollider::Create(const Rigidbody* ignoreRigidbody)
{
    // The old shape must go first: afterwards a non-null m_Shape is read as proof that the new
    // mesh was taken.
    if (m_Shape != nullptr)
        Cleanup();
    // Recorded before extraction, so a mesh that yields no geometry still counts as the one in use
    // for SetSharedMesh.
    m_MeshInUse = m_Mesh;
    Vector3f scale(1, 1, 1);
    const bool wasShared = m_UsesSharedMesh;
    void* mesh = ExtractMeshGeometry(scale);
    if (mesh == nullptr)
    {
        m_UsesSharedMesh = wasShared;
        return;
    }
    // The node may still be linked from an attempt that ended without a shape, when Cleanup was
    // not run above.
    m_MeshUserNode.RemoveFromList();
    if (Mesh* asset = m_Mesh)
        asset->AddObjectUser(m_MeshUserNode);
    // A private mesh is released exactly once: inside CreateShape if no shape resulted, or just
    // below if one did.
    CreateShape(mesh, ignoreRigidbody, scale);
    // A shape holds its own reference of the private mesh it was made with.
    if (m_Shape != nullptr && !m_UsesSharedMesh)
        ReleaseKitMesh(mesh, m_Convex);
}

void MeshCollider::ScaleChanged()
{
    if (m_Shape == nullptr)
        return;
    const bool wasShared = m_UsesSharedMesh;
    Vector3f scale(1, 1, 1);
    void* mesh = ExtractMeshGeometry(scale);
    if (mesh == nullptr)
    {
        m_UsesSharedMesh = wasShared;
        WarningStringWithInstanceID("Setting scale failed, ignoring request. Please check all scaling axes are non-zero.", GetInstanceID());
        return;
    }
    // The shape holds the meshes it uses: the replaced one goes with the shape's reference.
    if (m_Convex)
        m_Shape->setGeometry(PxConvexMeshGeometry(static_cast<PxConvexMesh*>(mesh), MeshScaleOf(scale)));
    else
        m_Shape->setGeometry(PxTriangleMeshGeometry(static_cast<PxTriangleMesh*>(mesh), MeshScaleOf(scale), 0));
    // Drops the reference gained by cooking; the shape keeps the mesh alive from here on.
    if (!m_UsesSharedMesh)
        ReleaseKitMesh(mesh, m_Convex);
}

void MeshCollider::TransformChanged(int mask)
{
    Super::TransformChanged(mask);
    if (m_Shape == nullptr)
    {
        // A collider whose earlier creation failed, for instance because of its mesh or body, gets
        // another try whenever its transform changes.
        if (IsActiveAndEnabled())
            Create(nullptr);
        return;
    }
    if ((mask & kScaleChangedMask) != 0)
        ScaleChanged();
    PxRigidActor& actor = *m_Shape->getActor();
    Rigidbody* body = static_cast<Rigidbody*>(actor.userData);
    if (body == nullptr)
    {
        FetchPoseFromTransform();
        return;
    }
    Matrix4x4f relative;
    if (GetRelativePositionAndRotation(TransformOf(*body), relative))
        SetShapeLocalPoseAndWakeUpActor(*m_Shape, actor, relative);
    // Moving the body's own object leaves the shape where it was relative to the body, so mass is
    // recomputed only for a collider on another object or after a scale change.
    if (&body->GetGameObject() != &GetGameObject() || (mask & kScaleChangedMask) != 0)
        RigidbodyMassDistributionChanged();
}

void MeshCollider::Cleanup()
{
    m_MeshUserNode.RemoveFromList();
    m_DeferredError.node.RemoveFromList();
    // The kit counts the users of a mesh: the shape's reference goes with the shape.
    Super::Cleanup();
}

void MeshCollider::SetSharedMesh(const PPtr<Mesh>& mesh)
{
    // The request is kept even when it names the mesh in use: on an inactive object a
    // mesh set and then set back must build the one set last.
    m_Mesh = mesh;
    if (mesh == m_MeshInUse)
        return;
    if (GetGameObjectPtr() != nullptr && IsActive())
        Create(nullptr);
}

void MeshCollider::SetConvex(bool convex)
{
    // Convex and trigger constrain each other: to make a concave collider a trigger, set convex
    // first; to go back, clear the trigger first.
    if (GetIsTrigger() && !convex)
    {
        ErrorStringWithInstanceID(kConcaveTriggerError, GetInstanceID());
        return;
    }
    m_Convex = convex;
    if (GetGameObjectPtr() != nullptr && IsActive())
        Create(nullptr);
}

void MeshCollider::SetIsTrigger(bool trigger)
{
    if (trigger && !m_Convex)
    {
        ErrorStringWithInstanceID(kConcaveTriggerError, GetInstanceID());
        return;
    }
    Super::SetIsTrigger(trigger);
}

void MeshCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    if (m_Shape != nullptr)
    {
        // Loading writes the fields without the setters, so the live shape's type is compared with
        // the loaded flag to notice a change.
        const bool shapeIsConvex = m_Shape->getGeometryType() == PxGeometryType::eCONVEXMESH;
        if (m_Convex != shapeIsConvex && IsActive())
        {
            if (!m_Convex && GetIsTrigger())
                ErrorStringWithInstanceID(kConcaveTriggerError, GetInstanceID());
            else
                Create(nullptr);
        }
        // Create updates m_MeshInUse, so when the flag and the mesh both changed, the rebuild
        // above already covers this one.
        if (m_Shape != nullptr && m_Mesh != m_MeshInUse && IsActive())
            Create(nullptr);
    }
    Super::AwakeFromLoad(mode);
}

void RegisterClass_MeshCollider()
{
    RegisterInitializeClassCallback(MeshCollider::kClassID, &MeshCollider::RegisterClass, &MeshCollider::InitializeClass, nullptr, []() {});
}
