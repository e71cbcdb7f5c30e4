#pragma once

// The 3D physics module's services to the core.
// Null while the module is absent; the module sets it when it initialises and
// clears it when it cleans up.

#include <cstddef>
#include <cstdint>
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class Rigidbody;
class Mesh;
class Collider;
class CapsuleCollider;
class MeshCollider;
class Matrix4x4f;
struct Collision;
namespace Orlim { class Component; class Cloth; }
typedef struct _MonoObject MonoObject;
namespace physx { class PxTriangleMesh; class PxConvexMesh; class PxHeightField; struct PxHeightFieldDesc; }

class IPhysics
{
public:
    struct RigidBodyState
    {
        Vector3f position;
        Quaternionf rotation;
        Vector3f velocity;
        Vector3f angularVelocity;
    };
    virtual ~IPhysics() {}
    // Position, rotation, velocity and angular velocity, set in this order.
    virtual void SetRigidBodyState(Rigidbody&, const RigidBodyState&) {}
    virtual void GetRigidBodyState(Rigidbody&, RigidBodyState&) {}
    virtual void CapsuleColliderSetHeight(CapsuleCollider&, float) {}
    virtual int GetColliderMaterialInstanceID(Collider&) { return 0; }
    virtual int GetColliderSharedMeshInstanceID(MeshCollider&) { return 0; }
    virtual void BakeNxMeshStreamFromOrlimMesh(Mesh&, bool, bool, dynamic_array<uint8_t>&) {}
    // A mesh from cooked bytes (convex: physx::PxConvexMesh), or null for bytes the
    // kit refuses.
    virtual void* CreateNxMeshFromNxStream(bool, const uint8_t*, size_t) { return nullptr; }
    virtual void DeleteMemoryStream(void*) {}
    // The terrain's height fields; null for a description the kit refuses.
    virtual physx::PxHeightField* CreateNxHeightField(const physx::PxHeightFieldDesc&) { return nullptr; }
    virtual void ReleaseHeightField(physx::PxHeightField&) {}
    // The body's linear velocity, units per second.
    virtual Vector3f GetRigidBodyVelocity(Rigidbody&) { return Vector3f(0.0f, 0.0f, 0.0f); }
    // The physics scene's gravity.
    virtual Vector3f GetGravity() = 0;
    // The script object of a recorded collision, seen from the side it is delivered to.
    virtual MonoObject* ConvertContactToMono(Collision* collision) = 0;
    // A cooked mesh (convex: physx::PxConvexMesh) of the mesh with the matrix baked in,
    // or null; the caller releases it.
    virtual void* CreateNxMeshFromOrlimMesh(Mesh* mesh, bool convex, const Matrix4x4f& matrix, int transformType) = 0;
    virtual void ReleaseNxTriangleMesh(physx::PxTriangleMesh& mesh) = 0;
    virtual void ReleaseNxConvexMesh(physx::PxConvexMesh& mesh) = 0;
    // The cloth hand-off of skinned renderers: the cloth reads the skinned stream 0
    // (and with readBack writes its simulated vertices into it at once).
    virtual void SetUpSkinnedBuffersOnSkinnedCloth(Orlim::Cloth* cloth, void* vertices, void* normals, void* tangents, int stride, bool readBack)
    {
        (void)cloth; (void)vertices; (void)normals; (void)tangents; (void)stride; (void)readBack;
    }
    // The cloth's simulated world bounds, as centre and extent.
    virtual void GetClothWorldBounds(Orlim::Cloth* cloth, Vector3f& center, Vector3f& extent)
    {
        (void)cloth;
        center = Vector3f(0.0f, 0.0f, 0.0f);
        extent = Vector3f(0.0f, 0.0f, 0.0f);
    }
};

IPhysics* GetIPhysics();
void SetIPhysics(IPhysics* value);

// A component of class Rigidbody as its body, for modules that hold only the component:
// the class sets the cast when it initialises, so no module needs the body's headers.
// Null until then.
Rigidbody* ComponentAsRigidbody(Orlim::Component& component);
void SetComponentAsRigidbody(Rigidbody* (*cast)(Orlim::Component&));
