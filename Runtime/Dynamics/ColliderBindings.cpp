// The script calls of colliders, mesh colliders and physic materials that need more than
// one engine call.
#include "generated/common/modules/NewDynamicsBindings.h"

#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/QueryBindingHelpers.h"
#include "Runtime/Export/ModuleBindingHelpers.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Scripting/Scripting.h"

// Expects the enclosing function to have a parameter named self and makes a local named collider
// from it. The argument is the value to return early; void functions pass none.
#define ORLIM_COLLIDER_OR_RETURN(...) ORLIM_SELF_OR_RETURN(collider, self, __VA_ARGS__)

// Gives the collider a material of its own: GetInstantiatedMaterial is asked for one that belongs
// to this collider, and only when that differs from the current one is it stored back. The shared
// getter below skips this step and hands out the stored material itself.
MonoObject* Collider_Get_Custom_PropMaterial(ReadOnlyScriptingObjectOfType<Collider> self)
{
    ORLIM_COLLIDER_OR_RETURN(nullptr)
    PhysicMaterial* current = collider->GetMaterial();
    PhysicMaterial* instance = PhysicMaterial::GetInstantiatedMaterial(current, *collider);
    // Making the copy may have run script-visible code: the receiver must still be there.
    if (instance != current && self.GetPtr() != nullptr)
        self.GetPtr()->SetMaterial(PPtr<PhysicMaterial>(instance));
    return Scripting::ScriptingWrapperFor(instance);
}

// The material is handed on by instance ID, not by pointer, so it is not looked up here.
void Collider_Set_Custom_PropMaterial(ReadOnlyScriptingObjectOfType<Collider> self, ReadOnlyScriptingObjectOfType<PhysicMaterial> value)
{
    ORLIM_COLLIDER_OR_RETURN()
    collider->SetMaterial(PPtr<PhysicMaterial>(value.GetInstanceID()));
}

MonoObject* Collider_Get_Custom_PropSharedMaterial(ReadOnlyScriptingObjectOfType<Collider> self)
{
    ORLIM_COLLIDER_OR_RETURN(nullptr)
    return Scripting::ScriptingWrapperFor(static_cast<PhysicMaterial*>(collider->GetMaterial()));
}

// Setting is the same for both properties; just the getters differ, in whether a copy is made.
void Collider_Set_Custom_PropSharedMaterial(ReadOnlyScriptingObjectOfType<Collider> self, ReadOnlyScriptingObjectOfType<PhysicMaterial> value)
{
    Collider_Set_Custom_PropMaterial(self, value);
}

Vector3f Collider_CUSTOM_INTERNAL_CALL_ClosestPointOnBounds(ReadOnlyScriptingObjectOfType<Collider> self, const Vector3f& position)
{
    ORLIM_COLLIDER_OR_RETURN(Vector3f::zero)
    Vector3f point;
    // The engine call requires this output; script callers get the point alone.
    float sqrDistance;
    collider->ClosestPointOnBounds(position, point, sqrDistance);
    return point;
}

ScriptingBool Collider_CUSTOM_INTERNAL_CALL_Internal_Raycast(ReadOnlyScriptingObjectOfType<Collider> self, const Ray& ray, RaycastHit& hitInfo,
                                                               float maxDistance)
{
    // Cleared before the receiver is checked, so that neither an early return nor a miss leaves a
    // collider from an earlier query in the caller's struct. The other fields are written only on
    // a hit, through the local copy.
    SetHitCollider(hitInfo, nullptr);
    ORLIM_COLLIDER_OR_RETURN(0)
    RaycastHit hit;
    if (!collider->Raycast(ray, maxDistance, hit))
        return 0;
    hitInfo = hit;
    // The hit names the very script object the call was made on.
    SetHitCollider(hitInfo, self.GetScriptingObject());
    return 1;
}

MonoObject* MeshCollider_Get_Custom_PropSharedMesh(ReadOnlyScriptingObjectOfType<MeshCollider> self)
{
    ORLIM_SELF_OR_RETURN(collider, self, nullptr)
    return Scripting::ScriptingWrapperFor(static_cast<Mesh*>(collider->GetSharedMesh()));
}

void MeshCollider_Set_Custom_PropSharedMesh(ReadOnlyScriptingObjectOfType<MeshCollider> self, ReadOnlyScriptingObjectOfType<Mesh> value)
{
    ORLIM_SELF_OR_RETURN(collider, self)
    collider->SetSharedMesh(PPtr<Mesh>(value.GetInstanceID()));
}

// Builds the native half for a script object that already exists. Connecting comes last, so the
// wrapper is tied to a material that has been reset and named.
void PhysicMaterial_CUSTOM_Internal_CreateDynamicsMaterial(ScriptingObjectOfType<PhysicMaterial> mat, ICallString name)
{
    PhysicMaterial* material = static_cast<PhysicMaterial*>(Object::Produce(PhysicMaterial::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    SmartResetObject(*material);
    // A null name leaves the material with the name it was produced with.
    if (!name.IsNull())
        material->SetName(name.AsUTF8().c_str());
    Scripting::ConnectScriptingWrapperToObject(mat.GetScriptingObject(), material);
}
