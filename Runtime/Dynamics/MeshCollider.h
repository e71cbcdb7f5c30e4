#pragma once

// The collider whose shape is a mesh asset, as triangles or as their convex hull. It
// shares the mesh's cooked mesh when the transform's scale is a plain axis scale, and
// cooks a private, pre-scaled one when it is skewed or mirrored. A triangle mesh hangs
// only on a kinematic body or a static actor and is never a trigger; such refusals are
// logged by the next fixed step.

#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Utilities/LinkedList.h"

class Mesh;

class MeshCollider : public Collider
{
    ORLIM_DECLARE_OBJECT_CLASS(MeshCollider, Collider, 64)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    MeshCollider(MemLabelId label, ObjectCreationMode mode);
    ~MeshCollider() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;

    static void InitializeClass();

    void SetIsTrigger(bool trigger) override;
    void Create(const Rigidbody* ignoreRigidbody) override;
    void ScaleChanged() override;
    void Cleanup() override;
    void TransformChanged(int mask) override;

    const PPtr<Mesh>& GetSharedMesh() const { return m_Mesh; }
    void SetSharedMesh(const PPtr<Mesh>& mesh);
    bool GetConvex() const { return m_Convex; }
    void SetConvex(bool convex);
    void DidDeleteMesh();
    bool UsesSharedMesh() const { return m_UsesSharedMesh; }

    // The kit mesh to build from (a convex or a triangle mesh) and its mesh scale.
    void* ExtractMeshGeometry(Vector3f& scale);
    bool IsScaleBakingRequired() const;
    void CreateShape(void* mesh, const Rigidbody* ignoreRigidbody, const Vector3f& scale);

private:
    void QueueDeferredError(const char* message);

    bool m_Convex;
    bool m_UsesSharedMesh;
    PPtr<Mesh> m_Mesh;
    PPtr<Mesh> m_MeshInUse;
    ListNode<Object> m_MeshUserNode;
    DeferredError m_DeferredError;
};
