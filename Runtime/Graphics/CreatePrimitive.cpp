/*
 * Builds a ready-made shape object from one table row: the row gives the default name, the
 * collider class, the built-in mesh and how the collider is adjusted. CreatePrimitive creates the
 * object with its components, then fills in mesh, collider and material in that order. The order
 * matters because some colliders are fitted from the mesh already on the object. A component that
 * can't be found is skipped, so the caller still gets an object.
 */
#include "Runtime/Graphics/CreatePrimitive.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Shaders/Material.h"

namespace
{
    // Class IDs of the 3D physics components, which live above this level.
    const int kColliderClassID = 56;
    const int kCapsuleColliderClassID = 136;

    // Says what a new collider needs once the mesh is set: nothing, a fixed height of 2, or a
    // reset that fits it to the object.
    enum ColliderSetup
    {
        kColliderKeepsDefaults,
        kColliderHeightTwo,
        kColliderSmartReset,
    };

    struct PrimitiveKind
    {
        const char* name;
        const char* collider;
        const char* mesh;
        ColliderSetup setup;
    };

    // Indexed directly by the type argument, so the rows must stay in the order of PrimitiveType:
    // type 2 is the cylinder, which borrows the capsule's collider class.
    const PrimitiveKind kPrimitiveKinds[] = {
        {"Sphere", "SphereCollider", "New-Sphere.fbx", kColliderKeepsDefaults},
        {"Capsule", "CapsuleCollider", "New-Capsule.fbx", kColliderHeightTwo},
        {"Cylinder", "CapsuleCollider", "New-Cylinder.fbx", kColliderHeightTwo},
        {"Cube", "BoxCollider", "Cube.fbx", kColliderSmartReset},
        {"Plane", "MeshCollider", "New-Plane.fbx", kColliderSmartReset},
        {"Quad", "MeshCollider", "Quad.fbx", kColliderSmartReset},
    };
    const int kPrimitiveKindCount = int(sizeof(kPrimitiveKinds) / sizeof(kPrimitiveKinds[0]));

    // Gives null until the built-in resources are initialized; the mesh filter then gets an empty
    // reference.
    Mesh* BuiltinMesh(const char* name)
    {
        if (!AreResourcesInitialized())
            return nullptr;
        return static_cast<Mesh*>(GetBuiltinResourceManager().GetResource(Mesh::GetClassIDStatic(), name));
    }

    void SetUpCollider(Orlim::GameObject& gameObject, ColliderSetup setup)
    {
        if (setup == kColliderHeightTwo)
        {
            Orlim::Component* capsule = gameObject.QueryComponentExactTypeImplementation(kCapsuleColliderClassID);
            IPhysics* physics = GetIPhysics();
            if (capsule != nullptr && physics != nullptr)
                // Single inheritance: the component is the capsule collider at the same address.
                physics->CapsuleColliderSetHeight(*reinterpret_cast<CapsuleCollider*>(capsule), 2.0f);
        }
        else if (setup == kColliderSmartReset)
        {
            // After the mesh is in place, so the collider fits it.
            if (Orlim::Component* collider = gameObject.QueryComponentImplementation(kColliderClassID))
                SmartResetObject(*collider);
        }
    }
}

// The range check must come before the table lookup for the name; the other overload repeats it
// because it can be called directly.
Orlim::GameObject* CreatePrimitive(int type)
{
    if (type < 0 || type >= kPrimitiveKindCount)
        return nullptr;
    return CreatePrimitive(kPrimitiveKinds[type].name, type);
}

Orlim::GameObject* CreatePrimitive(const char* name, int type)
{
    if (type < 0 || type >= kPrimitiveKindCount)
        return nullptr;
    const PrimitiveKind& kind = kPrimitiveKinds[type];
    // A collider class that is not there is logged by CreateGameObject; the rest goes on.
    Orlim::GameObject& gameObject = CreateGameObject(name, "MeshFilter", kind.collider, "MeshRenderer", nullptr);
    if (MeshFilter* filter = gameObject.QueryComponent<MeshFilter>())
        filter->SetSharedMesh(PPtr<Mesh>(BuiltinMesh(kind.mesh)));
    SetUpCollider(gameObject, kind.setup);
    if (Renderer* renderer = gameObject.QueryComponent<Renderer>())
    {
        // Slot 0 has to exist before a material can be put in it.
        if (renderer->GetMaterialCount() < 1)
            renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Material>(Orlim::Material::GetDefaultDiffuseMaterial()), 0);
    }
    return &gameObject;
}
