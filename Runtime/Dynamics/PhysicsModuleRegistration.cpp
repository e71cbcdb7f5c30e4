// Registration of the Physics module with the engine core.
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Dynamics/Cloth.h"
#include "Runtime/Dynamics/ConvertContactToMono.h"
#include "Runtime/Dynamics/MeshCooking.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsSetup.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Modules/ModuleRegistration.h"

namespace
{
// The module's services to the core.
class PhysicsModule : public IPhysics
{
public:
    // Plain forwarding: the caller passes a live body by reference, so there is no null case here.
    Vector3f GetRigidBodyVelocity(Rigidbody& body) override { return body.GetVelocity(); }

    // Before the physics manager exists, the gravity it starts with.
    Vector3f GetGravity() override
    {
        // Looks the manager up on each call, since it can be absent early on. The fallback is the
        // same -9.81 on y that CreateDynamicsScene gives a new scene, so both agree before any
        // settings are applied.
        PhysicsManager* manager = GetPhysicsManagerPtr();
        return manager != nullptr ? manager->GetGravity() : Vector3f(0.0f, -9.81f, 0.0f);
    }
    // The leading :: is needed. Without it the name would resolve to this member, which takes the
    // same argument, and the call would recurse without end.
    MonoObject* ConvertContactToMono(Collision* collision) override { return ::ConvertContactToMono(collision); }
    void SetUpSkinnedBuffersOnSkinnedCloth(Orlim::Cloth* cloth, void* vertices, void* normals, void* tangents, int stride, bool readBack) override
    {
        cloth->SetUpSkinnedBuffers(vertices, normals, tangents, stride);
        // Read-back comes after the buffers are set up and only when asked for, so a caller that
        // passes false gets no data back from this call.
        if (readBack)
            cloth->ReadBackSkinnedBuffers();
    }
    void GetClothWorldBounds(Orlim::Cloth* cloth, Vector3f& center, Vector3f& extent) override
    {
        center = cloth->GetWorldBounds().GetCenter();
        extent = cloth->GetWorldBounds().GetExtent();
    }
    // The result is untyped. The caller has to remember which value of convex it passed, because
    // that decides which of the two release methods below fits the pointer. A null mesh gives
    // null.
    void* CreateNxMeshFromOrlimMesh(Mesh* mesh, bool convex, const Matrix4x4f& matrix, int transformType) override
    {
        return mesh != nullptr ? CreatePxMeshFromOrlimMesh(*mesh, convex, matrix, transformType) : nullptr;
    }
    // Kit meshes are reference counted: release gives up the caller's reference, and shapes that
    // still use the mesh keep it alive.
    void ReleaseNxTriangleMesh(physx::PxTriangleMesh& mesh) override { mesh.release(); }
    void ReleaseNxConvexMesh(physx::PxConvexMesh& mesh) override { mesh.release(); }
    void SetRigidBodyState(Rigidbody& body, const RigidBodyState& state) override
    {
        body.SetPosition(state.position);
        body.SetRotation(state.rotation);
        body.SetVelocity(state.velocity);
        body.SetAngularVelocity(state.angularVelocity);
    }
    // The counterpart of SetRigidBodyState: it fills the same four fields, so a state read here
    // can be written back unchanged.
    void GetRigidBodyState(Rigidbody& body, RigidBodyState& state) override
    {
        body.GetPositionAndRotation(state.position, state.rotation);
        state.velocity = body.GetVelocity();
        state.angularVelocity = body.GetAngularVelocity();
    }
    void CapsuleColliderSetHeight(CapsuleCollider& capsule, float height) override { capsule.SetHeight(height); }
    int GetColliderMaterialInstanceID(Collider& collider) override { return collider.GetMaterial().GetInstanceID(); }
    int GetColliderSharedMeshInstanceID(MeshCollider& collider) override { return collider.GetSharedMesh().GetInstanceID(); }
    void BakeNxMeshStreamFromOrlimMesh(Mesh& mesh, bool convex, bool platformFlag, dynamic_array<uint8_t>& out) override
    {
        BakePxMeshStreamFromOrlimMesh(mesh, convex, platformFlag, out);
    }
    void* CreateNxMeshFromNxStream(bool convex, const uint8_t* bytes, size_t size) override
    {
        // Every refusal gives null: no SDK, no bytes, an empty buffer or one too long. The length
        // test guards the narrowing cast below, where a size of 0x100000001 would turn into 1.
        physx::PxPhysics* sdk = GetDynamicsSDK();
        if (sdk == nullptr || bytes == nullptr || size == 0 || size > 0xFFFFFFFFu)
            return nullptr;
        // The stream only reads: the bytes stay the caller's.
        MemoryStream stream(const_cast<uint8_t*>(bytes), uint32_t(size));
        // The flag must match how the bytes were cooked, and it also fixes the type behind the
        // returned pointer: a PxConvexMesh when true, a PxTriangleMesh otherwise.
        if (convex)
            return sdk->createConvexMesh(stream);
        return sdk->createTriangleMesh(stream);
    }
    physx::PxHeightField* CreateNxHeightField(const physx::PxHeightFieldDesc& desc) override
    {
        physx::PxPhysics* sdk = GetDynamicsSDK();
        return sdk != nullptr ? sdk->createHeightField(desc) : nullptr;
    }
    void ReleaseHeightField(physx::PxHeightField& field) override { field.release(); }
    void DeleteMemoryStream(void* stream) override
    {
        // Streams the module hands out are made under the physics label.
        MemoryStream* owned = static_cast<MemoryStream*>(stream);
        // Null is accepted and ignored. The label given here has to be the one used for the
        // allocation, and the pointer must really be a MemoryStream, as the cast checks nothing.
        if (owned != nullptr)
            ORLIM_DELETE(owned, kMemPhysics);
    }
};

// A static object, because the core is handed its bare address and nobody deletes it.
PhysicsModule s_PhysicsModule;
}

// Registers classes only. The kit's SDK and scene are made in PhysicsManager::InitializeClass.
void RegisterModuleClasses_Physics(ClassRegistrationContext&)
{
    RegisterClass_Rigidbody();
    RegisterClass_PhysicsManager();
    RegisterClass_Collider();
    RegisterClass_Joint();
    RegisterClass_HingeJoint();
    RegisterClass_MeshCollider();
    RegisterClass_BoxCollider();
    RegisterClass_ConstantForce();
    RegisterClass_PhysicMaterial();
    RegisterClass_SphereCollider();
    RegisterClass_CapsuleCollider();
    RegisterClass_FixedJoint();
    RegisterClass_CharacterController();
    RegisterClass_CharacterJoint();
    RegisterClass_SpringJoint();
    RegisterClass_WheelCollider();
    RegisterClass_ConfigurableJoint();
    RegisterClass_Cloth();
}

void InitializeModule_Physics()
{
    SetIPhysics(&s_PhysicsModule);
}

void CleanupModule_Physics()
{
    // Withdraws the pointer, so the core does not reach the services after cleanup.
    SetIPhysics(nullptr);
}
