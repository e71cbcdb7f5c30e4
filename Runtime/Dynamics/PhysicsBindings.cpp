// The script calls of the 3D physics world: settings, queries, collision switches.
#include "generated/common/modules/NewDynamicsBindings.h"

#include <cmath>
#include <cstring>
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/QueryBindingHelpers.h"
#include "Runtime/Export/ModuleBindingHelpers.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingManager.h"

// Normalises a cast direction and returns false, with out untouched, when the length is 1e-5 or
// less. For example (0, 3, 4) has length 5 and gives (0, 0.6, 0.8).
bool NormalizeCastDirection(const Vector3f& direction, Vector3f& out)
{
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    // Written as a negated "greater than" so that a NaN length, for which every comparison is
    // false, is refused as well.
    if (!(length > 1e-5f))
        return false;
    out = direction / length;
    return true;
}

// The collider field has two meanings: after a query it holds the native collider, and after this
// call the managed wrapper that a script can read. The pointer's bytes are copied in because the
// field's declared type is neither of the two.
void SetHitCollider(RaycastHit& hit, MonoObject* wrapper)
{
    std::memcpy(&hit.collider, &wrapper, sizeof(wrapper));
}

// Gives the "all" casts an array of length zero for a direction they can't use, so the caller gets
// an array to loop over and not null.
MonoArray* EmptyHitArray()
{
    return scripting_array_new(GetScriptingManager().GetCommonClasses().raycastHit, sizeof(RaycastHit), 0);
}

MonoArray* ConvertNativeRaycastHitsToManaged(const std::vector<RaycastHit>& hits)
{
    MonoArray* array = scripting_array_new(GetScriptingManager().GetCommonClasses().raycastHit, sizeof(RaycastHit), hits.size());
    // An empty array has no element 0 whose address could be taken below.
    if (hits.empty())
        return array;
    RaycastHit* elements = static_cast<RaycastHit*>(scripting_array_element_ptr(array, 0, sizeof(RaycastHit)));
    // The block copy needs the native RaycastHit and the script's struct to have the same size and
    // layout. It also copies native collider pointers, which the loop below must replace in all
    // elements before a script sees the array.
    std::memcpy(elements, hits.data(), hits.size() * sizeof(RaycastHit));
    for (size_t i = 0; i < hits.size(); ++i)
        SetHitCollider(elements[i], Scripting::ScriptingWrapperFor(reinterpret_cast<Object*>(hits[i].collider)));
    return array;
}

void Physics_CUSTOM_INTERNAL_get_gravity(Vector3f& value) { value = GetPhysicsManager().GetGravity(); }
void Physics_CUSTOM_INTERNAL_set_gravity(const Vector3f& value) { GetPhysicsManager().SetGravity(value); }
// This property holds no state: it reads as 0 whatever was set before.
float Physics_Get_Custom_PropMinPenetrationForPenalty() { return 0.0f; }
void Physics_Set_Custom_PropMinPenetrationForPenalty(float) {}
float Physics_Get_Custom_PropDefaultContactOffset() { return GetPhysicsManager().GetDefaultContactOffset(); }
// An offset that isn't greater than zero is refused with an error, and the previous one stays.
void Physics_Set_Custom_PropDefaultContactOffset(float value) { GetPhysicsManager().SetDefaultContactOffset(value); }
float Physics_Get_Custom_PropBounceThreshold() { return GetPhysicsManager().GetBounceThreshold(); }
void Physics_Set_Custom_PropBounceThreshold(float value) { GetPhysicsManager().SetBounceThreshold(value); }
float Physics_Get_Custom_PropSleepVelocity() { return GetPhysicsManager().GetSleepVelocity(); }
void Physics_Set_Custom_PropSleepVelocity(float value) { GetPhysicsManager().SetSleepVelocity(value); }
float Physics_Get_Custom_PropSleepAngularVelocity() { return GetPhysicsManager().GetSleepAngularVelocity(); }
void Physics_Set_Custom_PropSleepAngularVelocity(float value) { GetPhysicsManager().SetSleepAngularVelocity(value); }
float Physics_Get_Custom_PropMaxAngularVelocity() { return 0.0f; }
void Physics_Set_Custom_PropMaxAngularVelocity(float) {}
int Physics_Get_Custom_PropSolverIterationCount() { return GetPhysicsManager().GetSolverIterationCount(); }
// The manager clamps the count to 1..100, so a script that sets 0 reads back 1, and one that sets
// 250 reads back 100.
void Physics_Set_Custom_PropSolverIterationCount(int value) { GetPhysicsManager().SetSolverIterationCount(value); }
float Physics_Get_Custom_PropSleepThreshold() { return GetPhysicsManager().GetSleepThreshold(); }
void Physics_Set_Custom_PropSleepThreshold(float value) { GetPhysicsManager().SetSleepThreshold(value); }

// On a hit, the native pointer that the query left in hitInfo is exchanged for its wrapper before
// returning, because the script reads the same struct.
ScriptingBool Physics_CUSTOM_INTERNAL_CALL_Internal_Raycast(const Vector3f& origin, const Vector3f& direction, RaycastHit& hitInfo, float distance, int layermask)
{
    // Cleared before the first early return, so a direction too short to normalise leaves a null
    // collider and not what the caller's struct held.
    SetHitCollider(hitInfo, nullptr);
    Vector3f unit;
    // The query runs only after the normalisation succeeded. The direction then has length one, so
    // its original length doesn't scale the cast: (0, 0, 10) and (0, 0, 1) ask for the same ray.
    if (!NormalizeCastDirection(direction, unit) || !GetPhysicsManager().Raycast(Ray(origin, unit), distance, hitInfo, layermask))
        return 0;
    SetHitCollider(hitInfo, Scripting::ScriptingWrapperFor(reinterpret_cast<Object*>(hitInfo.collider)));
    return 1;
}

ScriptingBool Physics_CUSTOM_INTERNAL_CALL_Internal_CapsuleCast(const Vector3f& point1, const Vector3f& point2, float radius, const Vector3f& direction, RaycastHit& hitInfo,
                                                               float distance, int layermask)
{
    SetHitCollider(hitInfo, nullptr);
    Vector3f unit;
    if (!NormalizeCastDirection(direction, unit) || !GetPhysicsManager().CapsuleCast(point1, point2, radius, unit, distance, hitInfo, layermask))
        return 0;
    SetHitCollider(hitInfo, Scripting::ScriptingWrapperFor(reinterpret_cast<Object*>(hitInfo.collider)));
    return 1;
}

ScriptingBool Physics_CUSTOM_INTERNAL_CALL_Internal_RaycastTest(const Vector3f& origin, const Vector3f& direction, float distance, int layermask)
{
    Vector3f unit;
    // The && binds tighter than the ?:, so the 1 or 0 stands for both conditions together, and a
    // direction too short to use counts as no hit.
    return NormalizeCastDirection(direction, unit) && GetPhysicsManager().RaycastTest(Ray(origin, unit), distance, layermask) ? 1 : 0;
}

MonoArray* Physics_CUSTOM_INTERNAL_CALL_RaycastAll(const Vector3f& origin, const Vector3f& direction, float distance, int layermask)
{
    Vector3f unit;
    if (!NormalizeCastDirection(direction, unit))
        return EmptyHitArray();
    return ConvertNativeRaycastHitsToManaged(GetPhysicsManager().RaycastAll(Ray(origin, unit), distance, layermask));
}

MonoArray* Physics_CUSTOM_INTERNAL_CALL_OverlapSphere(const Vector3f& position, float radius, int layerMask)
{
    const std::vector<Collider*>& found = GetPhysicsManager().OverlapSphere(position, radius, layerMask);
    // Casting the array of Collider pointers to Object pointers relies on the Object base lying at
    // the start of Collider. The class passed last makes this an array of colliders for the
    // script.
    return CreateScriptingObjectArray(reinterpret_cast<Object* const*>(found.data()), int(found.size()),
                                      GetScriptingManager().ClassIDToScriptingClass(Collider::GetClassIDStatic()));
}

MonoArray* Physics_CUSTOM_INTERNAL_CALL_CapsuleCastAll(const Vector3f& point1, const Vector3f& point2, float radius, const Vector3f& direction, float distance, int layermask)
{
    Vector3f unit;
    if (!NormalizeCastDirection(direction, unit))
        return EmptyHitArray();
    return ConvertNativeRaycastHitsToManaged(GetPhysicsManager().CapsuleCastAll(point1, point2, radius, unit, distance, layermask));
}

ScriptingBool Physics_CUSTOM_INTERNAL_CALL_CheckSphere(const Vector3f& position, float radius, int layerMask)
{
    return GetPhysicsManager().SphereTest(position, radius, layerMask) ? 1 : 0;
}

ScriptingBool Physics_CUSTOM_INTERNAL_CALL_CheckCapsule(const Vector3f& start, const Vector3f& end, float radius, int layermask)
{
    return GetPhysicsManager().CapsuleTest(start, end, radius, layermask) ? 1 : 0;
}

float Physics_Get_Custom_PropPenetrationPenaltyForce() { return 0.0f; }
void Physics_Set_Custom_PropPenetrationPenaltyForce(float) {}

// Ends in the manager's collider overload, which needs both colliders to have a shape; otherwise
// it logs an error and changes nothing.
void Physics_CUSTOM_IgnoreCollision(ReadOnlyScriptingObjectOfType<Collider> collider1, ReadOnlyScriptingObjectOfType<Collider> collider2, ScriptingBool ignore)
{
    ORLIM_SELF_OR_RETURN(first, collider1)
    ORLIM_SELF_OR_RETURN(second, collider2)
    GetPhysicsManager().IgnoreCollision(*first, *second, ignore != 0);
}

// The two ints select the layer overload. Layers outside 0..31 log an error and change nothing
// here, and the getter below reports them as not ignored.
void Physics_CUSTOM_IgnoreLayerCollision(int layer1, int layer2, ScriptingBool ignore) { GetPhysicsManager().IgnoreCollision(layer1, layer2, ignore != 0); }
ScriptingBool Physics_CUSTOM_GetIgnoreLayerCollision(int layer1, int layer2) { return GetPhysicsManager().GetIgnoreCollision(layer1, layer2) ? 1 : 0; }

void RaycastHit_CUSTOM_INTERNAL_CALL_CalculateRaycastTexCoord(Vector2fIcall* result, ReadOnlyScriptingObjectOfType<Collider> col, Vector2fIcall const& uv, const Vector3f& point,
                                                              int face, int textcoord)
{
    // The face index becomes unsigned on the way, so a face of -1 arrives as 4294967295.
    const Vector2f coordinate = CalculateRaycastTexcoord(col.GetPtr(), Vector2f(uv.x, uv.y), point, uint32_t(face), textcoord);
    result->x = coordinate.x;
    result->y = coordinate.y;
}

// The contact names its collider by instance ID, which is resolved to an object when the script
// asks.
MonoObject* ContactPoint_CUSTOM_ColliderFromInstanceId(int instanceID)
{
    return Scripting::ScriptingWrapperFor(PPtrDereference(instanceID));
}
