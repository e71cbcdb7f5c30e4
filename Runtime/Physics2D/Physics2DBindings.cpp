// The 2D physics script calls: settings and queries, bodies, colliders, materials.
#include "generated/common/modules/Physics2DBindings.h"

#include <cstring>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Export/ModuleBindingHelpers.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/WheelJoint2D.h"
#include "Runtime/Physics2D/SpringJoint2D.h"
#include "Runtime/Physics2D/SliderJoint2D.h"
#include "Runtime/Physics2D/HingeJoint2D.h"
#include "Runtime/Physics2D/DistanceJoint2D.h"
#include "Runtime/Physics2D/CircleCollider2D.h"
#include "Runtime/Physics2D/ConstantForce2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/ForceEffectors2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/SurfaceEffectors2D.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
Vector2f ToVector(const Vector2fIcall& v)
{
    return Vector2f(v.x, v.y);
}

void Store(Vector2fIcall* out, const Vector2f& v)
{
    out->x = v.x;
    out->y = v.y;
}

Physics2DManager& Manager()
{
    return *GetPhysicsManager2D();
}

// The hit's collider field goes back to scripts as the collider's wrapper.
void WrapCollider(RaycastHit2D& hit)
{
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(hit.collider);
    std::memcpy(&hit.collider, &wrapper, sizeof(wrapper));
}

MonoArray* HitsToScripting(dynamic_array<RaycastHit2D>& hits)
{
    MonoClass* klass = GetScriptingManager().GetCommonClasses().raycastHit2D;
    MonoArray* array = scripting_array_new(klass, sizeof(RaycastHit2D), hits.size());
    for (size_t i = 0; i < hits.size(); ++i)
    {
        WrapCollider(hits[i]);
        std::memcpy(scripting_array_element_ptr(array, static_cast<int>(i), sizeof(RaycastHit2D)), &hits[i], sizeof(RaycastHit2D));
    }
    return array;
}

// Room in the caller's hit array (0 for null) and the hits written there in place.
int HitCapacity(MonoArray* results)
{
    return results != nullptr ? static_cast<int>(scripting_array_length(results)) : 0;
}

RaycastHit2D* HitStorage(MonoArray* results)
{
    return HitCapacity(results) > 0 ? static_cast<RaycastHit2D*>(scripting_array_element_ptr(results, 0, sizeof(RaycastHit2D))) : nullptr;
}

int WrapHitsInPlace(MonoArray* results, int count)
{
    RaycastHit2D* hits = HitStorage(results);
    for (int i = 0; i < count; ++i)
        WrapCollider(hits[i]);
    return count;
}

void WrapSingleHit(int count, RaycastHit2D& hit)
{
    if (count == 1)
        WrapCollider(hit);
}

MonoClass* Collider2DClass()
{
    return GetScriptingManager().ClassIDToScriptingClass(Collider2D::GetClassIDStatic());
}

MonoArray* CollidersToScripting(const dynamic_array<Collider2D*>& colliders)
{
    return CreateScriptingObjectArray(reinterpret_cast<Object* const*>(colliders.data()), static_cast<int>(colliders.size()), Collider2DClass());
}

int CollidersIntoArray(const dynamic_array<Collider2D*>& colliders, MonoArray* results)
{
    const int room = results != nullptr ? static_cast<int>(scripting_array_length(results)) : 0;
    const int count = static_cast<int>(colliders.size()) < room ? static_cast<int>(colliders.size()) : room;
    for (int i = 0; i < count; ++i)
    {
        MonoObject* wrapper = Scripting::ScriptingWrapperFor(colliders[i]);
        std::memcpy(scripting_array_element_ptr(results, i, sizeof(MonoObject*)), &wrapper, sizeof(wrapper));
    }
    return count;
}

MonoArray* PointsToScripting(const Vector2f* points, size_t count)
{
    MonoArray* array = scripting_array_new(GetScriptingManager().GetCommonClasses().vector2, sizeof(Vector2f), count);
    if (count > 0)
        std::memcpy(scripting_array_element_ptr(array, 0, sizeof(Vector2f)), points, count * sizeof(Vector2f));
    return array;
}

// The points of a script array, in one block; none for null.
void PointsFromScripting(MonoArray* array, dynamic_array<Vector2f>& points)
{
    const size_t count = array != nullptr ? scripting_array_length(array) : 0;
    points.resize_uninitialized(count);
    if (count > 0)
        std::memcpy(points.data(), scripting_array_element_ptr(array, 0, sizeof(Vector2f)), count * sizeof(Vector2f));
}
}

// ---------------------------------------------------------------------------
// Physics2D: settings

int Physics2D_Get_Custom_PropVelocityIterations() { return GetPhysics2DSettings().GetVelocityIterations(); }
void Physics2D_Set_Custom_PropVelocityIterations(int value) { GetPhysics2DSettings().SetVelocityIterations(value); }
int Physics2D_Get_Custom_PropPositionIterations() { return GetPhysics2DSettings().GetPositionIterations(); }
void Physics2D_Set_Custom_PropPositionIterations(int value) { GetPhysics2DSettings().SetPositionIterations(value); }
void Physics2D_CUSTOM_INTERNAL_get_gravity(Vector2fIcall* value) { Store(value, GetPhysics2DSettings().GetGravity()); }
void Physics2D_CUSTOM_INTERNAL_set_gravity(Vector2fIcall const& value) { GetPhysics2DSettings().SetGravity(ToVector(value)); }
ScriptingBool Physics2D_Get_Custom_PropRaycastsHitTriggers() { return GetPhysics2DSettings().GetRaycastsHitTriggers(); }
void Physics2D_Set_Custom_PropRaycastsHitTriggers(ScriptingBool value) { GetPhysics2DSettings().SetRaycastsHitTriggers(value != 0); }
ScriptingBool Physics2D_Get_Custom_PropRaycastsStartInColliders() { return GetPhysics2DSettings().GetRaycastsStartInColliders(); }
void Physics2D_Set_Custom_PropRaycastsStartInColliders(ScriptingBool value) { GetPhysics2DSettings().SetRaycastsStartInColliders(value != 0); }
// The older name of the same switch.
ScriptingBool Physics2D_Get_Custom_PropDeleteStopsCallbacks() { return GetPhysics2DSettings().GetChangeStopsCallbacks(); }
void Physics2D_Set_Custom_PropDeleteStopsCallbacks(ScriptingBool value) { GetPhysics2DSettings().SetChangeStopsCallbacks(value != 0); }
ScriptingBool Physics2D_Get_Custom_PropChangeStopsCallbacks() { return GetPhysics2DSettings().GetChangeStopsCallbacks(); }
void Physics2D_Set_Custom_PropChangeStopsCallbacks(ScriptingBool value) { GetPhysics2DSettings().SetChangeStopsCallbacks(value != 0); }

#define ORLIM_PHYSICS2D_FLOAT_SETTING(Name, Getter, Setter) \
    float Physics2D_Get_Custom_Prop##Name() { return GetPhysics2DSettings().Getter(); } \
    void Physics2D_Set_Custom_Prop##Name(float value) { GetPhysics2DSettings().Setter(value); }
ORLIM_PHYSICS2D_FLOAT_SETTING(VelocityThreshold, GetVelocityThreshold, SetVelocityThreshold)
ORLIM_PHYSICS2D_FLOAT_SETTING(MaxLinearCorrection, GetMaxLinearCorrection, SetMaxLinearCorrection)
ORLIM_PHYSICS2D_FLOAT_SETTING(MaxAngularCorrection, GetMaxAngularCorrection, SetMaxAngularCorrection)
ORLIM_PHYSICS2D_FLOAT_SETTING(MaxTranslationSpeed, GetMaxTranslationSpeed, SetMaxTranslationSpeed)
ORLIM_PHYSICS2D_FLOAT_SETTING(MaxRotationSpeed, GetMaxRotationSpeed, SetMaxRotationSpeed)
ORLIM_PHYSICS2D_FLOAT_SETTING(MinPenetrationForPenalty, GetMinPenetrationForPenalty, SetMinPenetrationForPenalty)
ORLIM_PHYSICS2D_FLOAT_SETTING(BaumgarteScale, GetBaumgarteScale, SetBaumgarteScale)
ORLIM_PHYSICS2D_FLOAT_SETTING(BaumgarteTOIScale, GetBaumgarteTOIScale, SetBaumgarteTOIScale)
ORLIM_PHYSICS2D_FLOAT_SETTING(TimeToSleep, GetTimeToSleep, SetTimeToSleep)
ORLIM_PHYSICS2D_FLOAT_SETTING(LinearSleepTolerance, GetLinearSleepTolerance, SetLinearSleepTolerance)
ORLIM_PHYSICS2D_FLOAT_SETTING(AngularSleepTolerance, GetAngularSleepTolerance, SetAngularSleepTolerance)
#undef ORLIM_PHYSICS2D_FLOAT_SETTING

// ---------------------------------------------------------------------------
// Physics2D: pairs (optional colliders: null or destroyed ones reach the manager as null)

void Physics2D_CUSTOM_IgnoreCollision(ReadOnlyScriptingObjectOfType<Collider2D> collider1, ReadOnlyScriptingObjectOfType<Collider2D> collider2, ScriptingBool ignore)
{
    Manager().IgnoreCollision(collider1.GetPtr(), collider2.GetPtr(), ignore != 0);
}

ScriptingBool Physics2D_CUSTOM_GetIgnoreCollision(ReadOnlyScriptingObjectOfType<Collider2D> collider1, ReadOnlyScriptingObjectOfType<Collider2D> collider2)
{
    return Manager().GetIgnoreCollision(collider1.GetPtr(), collider2.GetPtr());
}

void Physics2D_CUSTOM_IgnoreLayerCollision(int layer1, int layer2, ScriptingBool ignore) { GetPhysics2DSettings().IgnoreLayerCollision(layer1, layer2, ignore != 0); }
ScriptingBool Physics2D_CUSTOM_GetIgnoreLayerCollision(int layer1, int layer2) { return GetPhysics2DSettings().GetIgnoreLayerCollision(layer1, layer2); }

ScriptingBool Physics2D_CUSTOM_IsTouching(ReadOnlyScriptingObjectOfType<Collider2D> collider1, ReadOnlyScriptingObjectOfType<Collider2D> collider2)
{
    return Manager().IsTouching(collider1.GetPtr(), collider2.GetPtr());
}

ScriptingBool Physics2D_CUSTOM_IsTouchingLayers(ReadOnlyScriptingObjectOfType<Collider2D> collider, int layerMask)
{
    return Manager().IsTouchingLayers(collider.GetPtr(), layerMask);
}

// ---------------------------------------------------------------------------
// Physics2D: casts

void Physics2D_CUSTOM_INTERNAL_CALL_Internal_Linecast(Vector2fIcall const& start, Vector2fIcall const& end, int layerMask, float minDepth, float maxDepth, RaycastHit2D& raycastHit)
{
    WrapSingleHit(Manager().Linecast(ToVector(start), ToVector(end), layerMask, minDepth, maxDepth, &raycastHit, 1), raycastHit);
}

MonoArray* Physics2D_CUSTOM_INTERNAL_CALL_LinecastAll(Vector2fIcall const& start, Vector2fIcall const& end, int layerMask, float minDepth, float maxDepth)
{
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    Manager().LinecastAll(ToVector(start), ToVector(end), layerMask, minDepth, maxDepth, hits);
    return HitsToScripting(hits);
}

int Physics2D_CUSTOM_INTERNAL_CALL_LinecastNonAlloc(Vector2fIcall const& start, Vector2fIcall const& end, MonoArray* results, int layerMask, float minDepth, float maxDepth)
{
    return WrapHitsInPlace(results, Manager().Linecast(ToVector(start), ToVector(end), layerMask, minDepth, maxDepth, HitStorage(results), HitCapacity(results)));
}

void Physics2D_CUSTOM_INTERNAL_CALL_Internal_Raycast(Vector2fIcall const& origin, Vector2fIcall const& direction, float distance, int layerMask, float minDepth, float maxDepth, RaycastHit2D& raycastHit)
{
    WrapSingleHit(Manager().Raycast(ToVector(origin), ToVector(direction), distance, layerMask, minDepth, maxDepth, &raycastHit, 1), raycastHit);
}

MonoArray* Physics2D_CUSTOM_INTERNAL_CALL_RaycastAll(Vector2fIcall const& origin, Vector2fIcall const& direction, float distance, int layerMask, float minDepth, float maxDepth)
{
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    Manager().RaycastAll(ToVector(origin), ToVector(direction), distance, layerMask, minDepth, maxDepth, hits);
    return HitsToScripting(hits);
}

int Physics2D_CUSTOM_INTERNAL_CALL_RaycastNonAlloc(Vector2fIcall const& origin, Vector2fIcall const& direction, MonoArray* results, float distance, int layerMask, float minDepth, float maxDepth)
{
    return WrapHitsInPlace(results, Manager().Raycast(ToVector(origin), ToVector(direction), distance, layerMask, minDepth, maxDepth, HitStorage(results), HitCapacity(results)));
}

void Physics2D_CUSTOM_INTERNAL_CALL_Internal_CircleCast(Vector2fIcall const& origin, float radius, Vector2fIcall const& direction, float distance, int layerMask, float minDepth, float maxDepth, RaycastHit2D& raycastHit)
{
    WrapSingleHit(Manager().CircleCast(ToVector(origin), radius, ToVector(direction), distance, layerMask, minDepth, maxDepth, &raycastHit, 1), raycastHit);
}

MonoArray* Physics2D_CUSTOM_INTERNAL_CALL_CircleCastAll(Vector2fIcall const& origin, float radius, Vector2fIcall const& direction, float distance, int layerMask, float minDepth, float maxDepth)
{
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    Manager().CircleCastAll(ToVector(origin), radius, ToVector(direction), distance, layerMask, minDepth, maxDepth, hits);
    return HitsToScripting(hits);
}

int Physics2D_CUSTOM_INTERNAL_CALL_CircleCastNonAlloc(Vector2fIcall const& origin, float radius, Vector2fIcall const& direction, MonoArray* results, float distance, int layerMask, float minDepth, float maxDepth)
{
    return WrapHitsInPlace(results, Manager().CircleCast(ToVector(origin), radius, ToVector(direction), distance, layerMask, minDepth, maxDepth, HitStorage(results), HitCapacity(results)));
}

void Physics2D_CUSTOM_INTERNAL_CALL_Internal_BoxCast(Vector2fIcall const& origin, Vector2fIcall const& size, float angle, Vector2fIcall const& direction, float distance, int layerMask, float minDepth, float maxDepth, RaycastHit2D& raycastHit)
{
    WrapSingleHit(Manager().BoxCast(ToVector(origin), ToVector(size), angle, ToVector(direction), distance, layerMask, minDepth, maxDepth, &raycastHit, 1), raycastHit);
}

MonoArray* Physics2D_CUSTOM_INTERNAL_CALL_BoxCastAll(Vector2fIcall const& origin, Vector2fIcall const& size, float angle, Vector2fIcall const& direction, float distance, int layerMask, float minDepth, float maxDepth)
{
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    Manager().BoxCastAll(ToVector(origin), ToVector(size), angle, ToVector(direction), distance, layerMask, minDepth, maxDepth, hits);
    return HitsToScripting(hits);
}

int Physics2D_CUSTOM_INTERNAL_CALL_BoxCastNonAlloc(Vector2fIcall const& origin, Vector2fIcall const& size, float angle, Vector2fIcall const& direction, MonoArray* results, float distance, int layerMask, float minDepth, float maxDepth)
{
    return WrapHitsInPlace(results, Manager().BoxCast(ToVector(origin), ToVector(size), angle, ToVector(direction), distance, layerMask, minDepth, maxDepth, HitStorage(results), HitCapacity(results)));
}

void Physics2D_CUSTOM_INTERNAL_CALL_Internal_GetRayIntersection(const Ray& ray, float distance, int layerMask, RaycastHit2D& raycastHit)
{
    WrapSingleHit(Manager().GetRayIntersection(ray.origin, ray.direction, distance, layerMask, &raycastHit, 1), raycastHit);
}

MonoArray* Physics2D_CUSTOM_INTERNAL_CALL_GetRayIntersectionAll(const Ray& ray, float distance, int layerMask)
{
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    Manager().GetRayIntersectionAll(ray.origin, ray.direction, distance, layerMask, hits);
    return HitsToScripting(hits);
}

int Physics2D_CUSTOM_INTERNAL_CALL_GetRayIntersectionNonAlloc(const Ray& ray, MonoArray* results, float distance, int layerMask)
{
    return WrapHitsInPlace(results, Manager().GetRayIntersection(ray.origin, ray.direction, distance, layerMask, HitStorage(results), HitCapacity(results)));
}

// ---------------------------------------------------------------------------
// Physics2D: overlaps

MonoObject* Physics2D_CUSTOM_INTERNAL_CALL_OverlapPoint(Vector2fIcall const& point, int layerMask, float minDepth, float maxDepth)
{
    return Scripting::ScriptingWrapperFor(Manager().OverlapPoint(ToVector(point), layerMask, minDepth, maxDepth));
}

MonoArray* Physics2D_CUSTOM_INTERNAL_CALL_OverlapPointAll(Vector2fIcall const& point, int layerMask, float minDepth, float maxDepth)
{
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    Manager().OverlapPointAll(ToVector(point), layerMask, minDepth, maxDepth, found);
    return CollidersToScripting(found);
}

int Physics2D_CUSTOM_INTERNAL_CALL_OverlapPointNonAlloc(Vector2fIcall const& point, MonoArray* results, int layerMask, float minDepth, float maxDepth)
{
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    Manager().OverlapPointAll(ToVector(point), layerMask, minDepth, maxDepth, found);
    return CollidersIntoArray(found, results);
}

MonoObject* Physics2D_CUSTOM_INTERNAL_CALL_OverlapCircle(Vector2fIcall const& point, float radius, int layerMask, float minDepth, float maxDepth)
{
    return Scripting::ScriptingWrapperFor(Manager().OverlapCircle(ToVector(point), radius, layerMask, minDepth, maxDepth));
}

MonoArray* Physics2D_CUSTOM_INTERNAL_CALL_OverlapCircleAll(Vector2fIcall const& point, float radius, int layerMask, float minDepth, float maxDepth)
{
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    Manager().OverlapCircleAll(ToVector(point), radius, layerMask, minDepth, maxDepth, found);
    return CollidersToScripting(found);
}

int Physics2D_CUSTOM_INTERNAL_CALL_OverlapCircleNonAlloc(Vector2fIcall const& point, float radius, MonoArray* results, int layerMask, float minDepth, float maxDepth)
{
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    Manager().OverlapCircleAll(ToVector(point), radius, layerMask, minDepth, maxDepth, found);
    return CollidersIntoArray(found, results);
}

MonoObject* Physics2D_CUSTOM_INTERNAL_CALL_OverlapArea(Vector2fIcall const& pointA, Vector2fIcall const& pointB, int layerMask, float minDepth, float maxDepth)
{
    return Scripting::ScriptingWrapperFor(Manager().OverlapArea(ToVector(pointA), ToVector(pointB), layerMask, minDepth, maxDepth));
}

MonoArray* Physics2D_CUSTOM_INTERNAL_CALL_OverlapAreaAll(Vector2fIcall const& pointA, Vector2fIcall const& pointB, int layerMask, float minDepth, float maxDepth)
{
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    Manager().OverlapAreaAll(ToVector(pointA), ToVector(pointB), layerMask, minDepth, maxDepth, found);
    return CollidersToScripting(found);
}

int Physics2D_CUSTOM_INTERNAL_CALL_OverlapAreaNonAlloc(Vector2fIcall const& pointA, Vector2fIcall const& pointB, MonoArray* results, int layerMask, float minDepth, float maxDepth)
{
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    Manager().OverlapAreaAll(ToVector(pointA), ToVector(pointB), layerMask, minDepth, maxDepth, found);
    return CollidersIntoArray(found, results);
}

// ---------------------------------------------------------------------------
// Rigidbody2D

typedef ReadOnlyScriptingObjectOfType<Rigidbody2D> Rigidbody2DSelf;

void Rigidbody2D_CUSTOM_INTERNAL_get_position(Rigidbody2DSelf self, Vector2fIcall* value) { ORLIM_SELF_OR_RETURN(body, self) Store(value, body->GetPosition()); }
void Rigidbody2D_CUSTOM_INTERNAL_set_position(Rigidbody2DSelf self, Vector2fIcall const& value) { ORLIM_SELF_OR_RETURN(body, self) body->SetPosition(ToVector(value)); }
float Rigidbody2D_Get_Custom_PropRotation(Rigidbody2DSelf self) { ORLIM_SELF_OR_RETURN(body, self, 0.0f) return body->GetRotation(); }
void Rigidbody2D_Set_Custom_PropRotation(Rigidbody2DSelf self, float value) { ORLIM_SELF_OR_RETURN(body, self) body->SetRotation(value); }
void Rigidbody2D_CUSTOM_INTERNAL_CALL_MovePosition(Rigidbody2DSelf self, Vector2fIcall const& position) { ORLIM_SELF_OR_RETURN(body, self) body->MovePosition(ToVector(position)); }
void Rigidbody2D_CUSTOM_INTERNAL_CALL_MoveRotation(Rigidbody2DSelf self, float angle) { ORLIM_SELF_OR_RETURN(body, self) body->MoveRotation(angle); }
void Rigidbody2D_CUSTOM_INTERNAL_get_velocity(Rigidbody2DSelf self, Vector2fIcall* value) { ORLIM_SELF_OR_RETURN(body, self) Store(value, body->GetVelocity()); }
void Rigidbody2D_CUSTOM_INTERNAL_set_velocity(Rigidbody2DSelf self, Vector2fIcall const& value) { ORLIM_SELF_OR_RETURN(body, self) body->SetVelocity(ToVector(value)); }
float Rigidbody2D_Get_Custom_PropAngularVelocity(Rigidbody2DSelf self) { ORLIM_SELF_OR_RETURN(body, self, 0.0f) return body->GetAngularVelocity(); }
void Rigidbody2D_Set_Custom_PropAngularVelocity(Rigidbody2DSelf self, float value) { ORLIM_SELF_OR_RETURN(body, self) body->SetAngularVelocity(value); }
float Rigidbody2D_Get_Custom_PropMass(Rigidbody2DSelf self) { ORLIM_SELF_OR_RETURN(body, self, 0.0f) return body->GetMass(); }
void Rigidbody2D_Set_Custom_PropMass(Rigidbody2DSelf self, float value) { ORLIM_SELF_OR_RETURN(body, self) body->SetMass(value); }
void Rigidbody2D_CUSTOM_INTERNAL_get_centerOfMass(Rigidbody2DSelf self, Vector2fIcall* value) { ORLIM_SELF_OR_RETURN(body, self) Store(value, body->GetCenterOfMass()); }
void Rigidbody2D_CUSTOM_INTERNAL_set_centerOfMass(Rigidbody2DSelf self, Vector2fIcall const& value) { ORLIM_SELF_OR_RETURN(body, self) body->SetCenterOfMass(ToVector(value)); }
void Rigidbody2D_CUSTOM_INTERNAL_get_worldCenterOfMass(Rigidbody2DSelf self, Vector2fIcall* value) { ORLIM_SELF_OR_RETURN(body, self) Store(value, body->GetWorldCenterOfMass()); }
float Rigidbody2D_Get_Custom_PropInertia(Rigidbody2DSelf self) { ORLIM_SELF_OR_RETURN(body, self, 0.0f) return body->GetInertia(); }
void Rigidbody2D_Set_Custom_PropInertia(Rigidbody2DSelf self, float value) { ORLIM_SELF_OR_RETURN(body, self) body->SetInertia(value); }
float Rigidbody2D_Get_Custom_PropDrag(Rigidbody2DSelf self) { ORLIM_SELF_OR_RETURN(body, self, 0.0f) return body->GetDrag(); }
void Rigidbody2D_Set_Custom_PropDrag(Rigidbody2DSelf self, float value) { ORLIM_SELF_OR_RETURN(body, self) body->SetDrag(value); }
float Rigidbody2D_Get_Custom_PropAngularDrag(Rigidbody2DSelf self) { ORLIM_SELF_OR_RETURN(body, self, 0.0f) return body->GetAngularDrag(); }
void Rigidbody2D_Set_Custom_PropAngularDrag(Rigidbody2DSelf self, float value) { ORLIM_SELF_OR_RETURN(body, self) body->SetAngularDrag(value); }
float Rigidbody2D_Get_Custom_PropGravityScale(Rigidbody2DSelf self) { ORLIM_SELF_OR_RETURN(body, self, 0.0f) return body->GetGravityScale(); }
void Rigidbody2D_Set_Custom_PropGravityScale(Rigidbody2DSelf self, float value) { ORLIM_SELF_OR_RETURN(body, self) body->SetGravityScale(value); }
ScriptingBool Rigidbody2D_Get_Custom_PropIsKinematic(Rigidbody2DSelf self) { ORLIM_SELF_OR_RETURN(body, self, 0) return body->GetIsKinematic(); }
void Rigidbody2D_Set_Custom_PropIsKinematic(Rigidbody2DSelf self, ScriptingBool value) { ORLIM_SELF_OR_RETURN(body, self) body->SetIsKinematic(value != 0); }
// "fixedAngle" is the older name of "freezeRotation": both are constraint bit 4.
ScriptingBool Rigidbody2D_Get_Custom_PropFixedAngle(Rigidbody2DSelf self) { ORLIM_SELF_OR_RETURN(body, self, 0) return body->GetFreezeRotation(); }
void Rigidbody2D_Set_Custom_PropFixedAngle(Rigidbody2DSelf self, ScriptingBool value) { ORLIM_SELF_OR_RETURN(body, self) body->SetFreezeRotation(value != 0); }
ScriptingBool Rigidbody2D_Get_Custom_PropFreezeRotation(Rigidbody2DSelf self) { ORLIM_SELF_OR_RETURN(body, self, 0) return body->GetFreezeRotation(); }
void Rigidbody2D_Set_Custom_PropFreezeRotation(Rigidbody2DSelf self, ScriptingBool value) { ORLIM_SELF_OR_RETURN(body, self) body->SetFreezeRotation(value != 0); }
int Rigidbody2D_Get_Custom_PropConstraints(Rigidbody2DSelf self) { ORLIM_SELF_OR_RETURN(body, self, 0) return body->GetConstraints(); }
void Rigidbody2D_Set_Custom_PropConstraints(Rigidbody2DSelf self, int value) { ORLIM_SELF_OR_RETURN(body, self) body->SetConstraints(value); }
ScriptingBool Rigidbody2D_CUSTOM_IsSleeping(Rigidbody2DSelf self) { ORLIM_SELF_OR_RETURN(body, self, 0) return body->IsSleeping(); }
ScriptingBool Rigidbody2D_CUSTOM_IsAwake(Rigidbody2DSelf self) { ORLIM_SELF_OR_RETURN(body, self, 0) return !body->IsSleeping(); }
void Rigidbody2D_CUSTOM_Sleep(Rigidbody2DSelf self) { ORLIM_SELF_OR_RETURN(body, self) body->SetSleeping(true); }
void Rigidbody2D_CUSTOM_WakeUp(Rigidbody2DSelf self) { ORLIM_SELF_OR_RETURN(body, self) body->SetSleeping(false); }
ScriptingBool Rigidbody2D_Get_Custom_PropSimulated(Rigidbody2DSelf self) { ORLIM_SELF_OR_RETURN(body, self, 0) return body->GetSimulated(); }
void Rigidbody2D_Set_Custom_PropSimulated(Rigidbody2DSelf self, ScriptingBool value) { ORLIM_SELF_OR_RETURN(body, self) body->SetSimulated(value != 0); }
int Rigidbody2D_Get_Custom_PropInterpolation(Rigidbody2DSelf self) { ORLIM_SELF_OR_RETURN(body, self, 0) return body->GetInterpolation(); }
void Rigidbody2D_Set_Custom_PropInterpolation(Rigidbody2DSelf self, int value) { ORLIM_SELF_OR_RETURN(body, self) body->SetInterpolation(static_cast<RigidbodyInterpolation2D>(value)); }
int Rigidbody2D_Get_Custom_PropSleepMode(Rigidbody2DSelf self) { ORLIM_SELF_OR_RETURN(body, self, 0) return body->GetSleepMode(); }
void Rigidbody2D_Set_Custom_PropSleepMode(Rigidbody2DSelf self, int value) { ORLIM_SELF_OR_RETURN(body, self) body->SetSleepMode(static_cast<RigidbodySleepMode2D>(value)); }
int Rigidbody2D_Get_Custom_PropCollisionDetectionMode(Rigidbody2DSelf self) { ORLIM_SELF_OR_RETURN(body, self, 0) return body->GetCollisionDetectionMode(); }
void Rigidbody2D_Set_Custom_PropCollisionDetectionMode(Rigidbody2DSelf self, int value) { ORLIM_SELF_OR_RETURN(body, self) body->SetCollisionDetectionMode(static_cast<CollisionDetectionMode2D>(value)); }

ScriptingBool Rigidbody2D_CUSTOM_IsTouching(Rigidbody2DSelf self, ReadOnlyScriptingObjectOfType<Collider2D> collider)
{
    ORLIM_SELF_OR_RETURN(body, self, 0)
    return body->IsTouching(collider.GetPtr());
}

ScriptingBool Rigidbody2D_CUSTOM_IsTouchingLayers(Rigidbody2DSelf self, int layerMask) { ORLIM_SELF_OR_RETURN(body, self, 0) return body->IsTouchingLayers(layerMask); }
void Rigidbody2D_CUSTOM_INTERNAL_CALL_AddForce(Rigidbody2DSelf self, Vector2fIcall const& force, int mode) { ORLIM_SELF_OR_RETURN(body, self) body->AddForce(ToVector(force), mode); }
void Rigidbody2D_CUSTOM_INTERNAL_CALL_AddRelativeForce(Rigidbody2DSelf self, Vector2fIcall const& relativeForce, int mode) { ORLIM_SELF_OR_RETURN(body, self) body->AddRelativeForce(ToVector(relativeForce), mode); }

void Rigidbody2D_CUSTOM_INTERNAL_CALL_AddForceAtPosition(Rigidbody2DSelf self, Vector2fIcall const& force, Vector2fIcall const& position, int mode)
{
    ORLIM_SELF_OR_RETURN(body, self)
    body->AddForceAtPosition(ToVector(force), ToVector(position), mode);
}

void Rigidbody2D_CUSTOM_AddTorque(Rigidbody2DSelf self, float torque, int mode) { ORLIM_SELF_OR_RETURN(body, self) body->AddTorque(torque, mode); }

#define ORLIM_RIGIDBODY2D_CONVERSION(Name, Operation) \
    void Rigidbody2D_CUSTOM_INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_##Name(Rigidbody2DSelf rigidbody, Vector2fIcall const& point, Vector2fIcall* value) \
    { \
        ORLIM_SELF_OR_RETURN(body, rigidbody) \
        Store(value, body->Operation(ToVector(point))); \
    }
ORLIM_RIGIDBODY2D_CONVERSION(GetPoint, GetPoint)
ORLIM_RIGIDBODY2D_CONVERSION(GetRelativePoint, GetRelativePoint)
ORLIM_RIGIDBODY2D_CONVERSION(GetVector, GetVector)
ORLIM_RIGIDBODY2D_CONVERSION(GetRelativeVector, GetRelativeVector)
ORLIM_RIGIDBODY2D_CONVERSION(GetPointVelocity, GetPointVelocity)
ORLIM_RIGIDBODY2D_CONVERSION(GetRelativePointVelocity, GetRelativePointVelocity)
#undef ORLIM_RIGIDBODY2D_CONVERSION

// ---------------------------------------------------------------------------
// Collider2D and its shapes

typedef ReadOnlyScriptingObjectOfType<Collider2D> Collider2DSelf;

ScriptingBool Collider2D_Get_Custom_PropIsTrigger(Collider2DSelf self) { ORLIM_SELF_OR_RETURN(collider, self, 0) return collider->GetIsTrigger(); }
void Collider2D_Set_Custom_PropIsTrigger(Collider2DSelf self, ScriptingBool value) { ORLIM_SELF_OR_RETURN(collider, self) collider->SetIsTrigger(value != 0); }
ScriptingBool Collider2D_Get_Custom_PropUsedByEffector(Collider2DSelf self) { ORLIM_SELF_OR_RETURN(collider, self, 0) return collider->GetUsedByEffector(); }
void Collider2D_Set_Custom_PropUsedByEffector(Collider2DSelf self, ScriptingBool value) { ORLIM_SELF_OR_RETURN(collider, self) collider->SetUsedByEffector(value != 0); }
void Collider2D_CUSTOM_INTERNAL_get_offset(Collider2DSelf self, Vector2fIcall* value) { ORLIM_SELF_OR_RETURN(collider, self) Store(value, collider->GetOffset()); }
void Collider2D_CUSTOM_INTERNAL_set_offset(Collider2DSelf self, Vector2fIcall const& value) { ORLIM_SELF_OR_RETURN(collider, self) collider->SetOffset(ToVector(value)); }
MonoObject* Collider2D_Get_Custom_PropAttachedRigidbody(Collider2DSelf self) { ORLIM_SELF_OR_RETURN(collider, self, nullptr) return Scripting::ScriptingWrapperFor(collider->GetRigidbody()); }
int Collider2D_Get_Custom_PropShapeCount(Collider2DSelf self) { ORLIM_SELF_OR_RETURN(collider, self, 0) return collider->GetFixtureCount(); }
void Collider2D_CUSTOM_INTERNAL_get_bounds(Collider2DSelf self, AABB& value) { ORLIM_SELF_OR_RETURN(collider, self) value = collider->GetBounds(); }
int Collider2D_Get_Custom_PropErrorState(Collider2DSelf self) { ORLIM_SELF_OR_RETURN(collider, self, 0) return collider->GetCreationError(); }
ScriptingBool Collider2D_CUSTOM_INTERNAL_CALL_OverlapPoint(Collider2DSelf self, Vector2fIcall const& point) { ORLIM_SELF_OR_RETURN(collider, self, 0) return collider->OverlapPoint(ToVector(point)); }

MonoObject* Collider2D_Get_Custom_PropSharedMaterial(Collider2DSelf self)
{
    ORLIM_SELF_OR_RETURN(collider, self, nullptr)
    return Scripting::ScriptingWrapperFor(static_cast<PhysicsMaterial2D*>(collider->GetMaterial()));
}

void Collider2D_Set_Custom_PropSharedMaterial(Collider2DSelf self, ReadOnlyScriptingObjectOfType<PhysicsMaterial2D> value)
{
    ORLIM_SELF_OR_RETURN(collider, self)
    collider->SetMaterial(PPtr<PhysicsMaterial2D>(value.GetScriptingObject() != nullptr ? value.GetInstanceID() : 0));
}

ScriptingBool Collider2D_CUSTOM_IsTouching(Collider2DSelf self, ReadOnlyScriptingObjectOfType<Collider2D> other)
{
    ORLIM_SELF_OR_RETURN(collider, self, 0)
    return collider->IsTouching(other.GetPtr());
}

ScriptingBool Collider2D_CUSTOM_IsTouchingLayers(Collider2DSelf self, int layerMask) { ORLIM_SELF_OR_RETURN(collider, self, 0) return collider->IsTouchingLayers(layerMask); }

float CircleCollider2D_Get_Custom_PropRadius(ReadOnlyScriptingObjectOfType<CircleCollider2D> self) { ORLIM_SELF_OR_RETURN(circle, self, 0.0f) return circle->GetRadius(); }
void CircleCollider2D_Set_Custom_PropRadius(ReadOnlyScriptingObjectOfType<CircleCollider2D> self, float value) { ORLIM_SELF_OR_RETURN(circle, self) circle->SetRadius(value); }
void BoxCollider2D_CUSTOM_INTERNAL_get_size(ReadOnlyScriptingObjectOfType<BoxCollider2D> self, Vector2fIcall* value) { ORLIM_SELF_OR_RETURN(box, self) Store(value, box->GetSize()); }
void BoxCollider2D_CUSTOM_INTERNAL_set_size(ReadOnlyScriptingObjectOfType<BoxCollider2D> self, Vector2fIcall const& value) { ORLIM_SELF_OR_RETURN(box, self) box->SetSize(ToVector(value)); }

void EdgeCollider2D_CUSTOM_Reset(ReadOnlyScriptingObjectOfType<EdgeCollider2D> self) { ORLIM_SELF_OR_RETURN(edge, self) edge->Reset(); }
int EdgeCollider2D_Get_Custom_PropEdgeCount(ReadOnlyScriptingObjectOfType<EdgeCollider2D> self) { ORLIM_SELF_OR_RETURN(edge, self, 0) return static_cast<int>(edge->GetPoints().size()) - 1; }
int EdgeCollider2D_Get_Custom_PropPointCount(ReadOnlyScriptingObjectOfType<EdgeCollider2D> self) { ORLIM_SELF_OR_RETURN(edge, self, 0) return static_cast<int>(edge->GetPoints().size()); }

MonoArray* EdgeCollider2D_Get_Custom_PropPoints(ReadOnlyScriptingObjectOfType<EdgeCollider2D> self)
{
    ORLIM_SELF_OR_RETURN(edge, self, nullptr)
    return PointsToScripting(edge->GetPoints().data(), edge->GetPoints().size());
}

void EdgeCollider2D_Set_Custom_PropPoints(ReadOnlyScriptingObjectOfType<EdgeCollider2D> self, MonoArray* value)
{
    ORLIM_SELF_OR_RETURN(edge, self)
    dynamic_array<Vector2f> points(kMemTempAlloc);
    PointsFromScripting(value, points);
    if (!edge->SetPoints(points.data(), static_cast<int>(points.size())))
        ErrorString("Invalid points assigned to 2D edge collider.");
}

MonoArray* PolygonCollider2D_Get_Custom_PropPoints(ReadOnlyScriptingObjectOfType<PolygonCollider2D> self)
{
    ORLIM_SELF_OR_RETURN(polygon, self, nullptr)
    const Polygon2D& poly = polygon->GetPoly();
    if (poly.GetPathCount() == 0)
        return PointsToScripting(nullptr, 0);
    return PointsToScripting(poly.GetPath(0).data(), poly.GetPath(0).size());
}

void PolygonCollider2D_Set_Custom_PropPoints(ReadOnlyScriptingObjectOfType<PolygonCollider2D> self, MonoArray* value)
{
    ORLIM_SELF_OR_RETURN(polygon, self)
    dynamic_array<Vector2f> points(kMemTempAlloc);
    PointsFromScripting(value, points);
    polygon->GetPoly().SetPoints(points.data(), static_cast<int>(points.size()));
    polygon->RefreshPoly();
}

MonoArray* PolygonCollider2D_CUSTOM_GetPath(ReadOnlyScriptingObjectOfType<PolygonCollider2D> self, int index)
{
    ORLIM_SELF_OR_RETURN(polygon, self, nullptr)
    if (index < 0)
    {
        Scripting::RaiseArgumentException("Path %d does not exist; negative path index is invalid.", index);
        return nullptr;
    }
    const Polygon2D& poly = polygon->GetPoly();
    if (index >= poly.GetPathCount())
    {
        Scripting::RaiseArgumentException("Path %d does not exist.", index);
        return nullptr;
    }
    return PointsToScripting(poly.GetPath(index).data(), poly.GetPath(index).size());
}

void PolygonCollider2D_CUSTOM_SetPath(ReadOnlyScriptingObjectOfType<PolygonCollider2D> self, int index, MonoArray* points)
{
    if (index < 0)
    {
        Scripting::RaiseArgumentException("Path %d does not exist; negative path index is invalid.", index);
        return;
    }
    dynamic_array<Vector2f> copy(kMemTempAlloc);
    PointsFromScripting(points, copy);
    ORLIM_SELF_OR_RETURN(polygon, self)
    polygon->GetPoly().SetPath(index, copy.data(), static_cast<int>(copy.size()));
    polygon->RefreshPoly();
}

int PolygonCollider2D_Get_Custom_PropPathCount(ReadOnlyScriptingObjectOfType<PolygonCollider2D> self) { ORLIM_SELF_OR_RETURN(polygon, self, 0) return polygon->GetPoly().GetPathCount(); }

void PolygonCollider2D_Set_Custom_PropPathCount(ReadOnlyScriptingObjectOfType<PolygonCollider2D> self, int value)
{
    ORLIM_SELF_OR_RETURN(polygon, self)
    polygon->GetPoly().SetPathCount(value);
    polygon->RefreshPoly();
}

int PolygonCollider2D_CUSTOM_GetTotalPointCount(ReadOnlyScriptingObjectOfType<PolygonCollider2D> self) { ORLIM_SELF_OR_RETURN(polygon, self, 0) return polygon->GetPoly().GetTotalPointCount(); }

void PolygonCollider2D_CUSTOM_INTERNAL_CALL_CreatePrimitive(ReadOnlyScriptingObjectOfType<PolygonCollider2D> self, int sides, Vector2fIcall const& scale, Vector2fIcall const& offset)
{
    // The arguments are checked before the receiver: a bad call on a destroyed collider only logs.
    if (sides <= 2)
    {
        ErrorString("Cannot create a 2D polygon primitive collider with less than two sides.");
        return;
    }
    if (!(scale.x > 0.0f) || !(scale.y > 0.0f))
    {
        ErrorString("Cannot create a 2D polygon primitive collider with an axis scale less than or equal to zero.");
        return;
    }
    ORLIM_SELF_OR_RETURN(polygon, self)
    polygon->CreatePrimitive(sides, ToVector(scale), ToVector(offset), true);
}

// ---------------------------------------------------------------------------
// PhysicsMaterial2D

void PhysicsMaterial2D_CUSTOM_Internal_Create(ScriptingObjectOfType<PhysicsMaterial2D> mat, ICallString name)
{
    PhysicsMaterial2D* material = static_cast<PhysicsMaterial2D*>(Object::Produce(PhysicsMaterial2D::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    SmartResetObject(*material);
    if (!name.IsNull())
        material->SetName(name.AsUTF8().c_str());
    Scripting::ConnectScriptingWrapperToObject(mat.GetScriptingObject(), material);
}

float PhysicsMaterial2D_Get_Custom_PropBounciness(ReadOnlyScriptingObjectOfType<PhysicsMaterial2D> self) { ORLIM_SELF_OR_RETURN(material, self, 0.0f) return material->GetBounciness(); }
void PhysicsMaterial2D_Set_Custom_PropBounciness(ReadOnlyScriptingObjectOfType<PhysicsMaterial2D> self, float value) { ORLIM_SELF_OR_RETURN(material, self) material->SetBounciness(value); }
float PhysicsMaterial2D_Get_Custom_PropFriction(ReadOnlyScriptingObjectOfType<PhysicsMaterial2D> self) { ORLIM_SELF_OR_RETURN(material, self, 0.0f) return material->GetFriction(); }
void PhysicsMaterial2D_Set_Custom_PropFriction(ReadOnlyScriptingObjectOfType<PhysicsMaterial2D> self, float value) { ORLIM_SELF_OR_RETURN(material, self) material->SetFriction(value); }


// ---------------------------------------------------------------------------
// Joints

typedef ReadOnlyScriptingObjectOfType<Joint2D> Joint2DSelf;
typedef ReadOnlyScriptingObjectOfType<AnchoredJoint2D> AnchoredJoint2DSelf;
typedef ReadOnlyScriptingObjectOfType<SpringJoint2D> SpringJoint2DSelf;
typedef ReadOnlyScriptingObjectOfType<DistanceJoint2D> DistanceJoint2DSelf;
typedef ReadOnlyScriptingObjectOfType<HingeJoint2D> HingeJoint2DSelf;
typedef ReadOnlyScriptingObjectOfType<SliderJoint2D> SliderJoint2DSelf;
typedef ReadOnlyScriptingObjectOfType<WheelJoint2D> WheelJoint2DSelf;

MonoObject* Joint2D_Get_Custom_PropConnectedBody(Joint2DSelf self) { ORLIM_SELF_OR_RETURN(joint, self, nullptr) return Scripting::ScriptingWrapperFor(static_cast<Rigidbody2D*>(joint->GetConnectedBody())); }
void Joint2D_Set_Custom_PropConnectedBody(Joint2DSelf self, ReadOnlyScriptingObjectOfType<Rigidbody2D> value) { ORLIM_SELF_OR_RETURN(joint, self) joint->SetConnectedBody(PPtr<Rigidbody2D>(value.GetScriptingObject() != nullptr ? value.GetInstanceID() : 0)); }
ScriptingBool Joint2D_Get_Custom_PropEnableCollision(Joint2DSelf self) { ORLIM_SELF_OR_RETURN(joint, self, 0) return joint->GetEnableCollision(); }
void Joint2D_Set_Custom_PropEnableCollision(Joint2DSelf self, ScriptingBool value) { ORLIM_SELF_OR_RETURN(joint, self) joint->SetEnableCollision(value != 0); }
void AnchoredJoint2D_CUSTOM_INTERNAL_get_anchor(AnchoredJoint2DSelf self, Vector2fIcall* value) { ORLIM_SELF_OR_RETURN(joint, self) Store(value, joint->GetAnchor()); }
void AnchoredJoint2D_CUSTOM_INTERNAL_set_anchor(AnchoredJoint2DSelf self, Vector2fIcall const& value) { ORLIM_SELF_OR_RETURN(joint, self) joint->SetAnchor(ToVector(value)); }
void AnchoredJoint2D_CUSTOM_INTERNAL_get_connectedAnchor(AnchoredJoint2DSelf self, Vector2fIcall* value) { ORLIM_SELF_OR_RETURN(joint, self) Store(value, joint->GetConnectedAnchor()); }
void AnchoredJoint2D_CUSTOM_INTERNAL_set_connectedAnchor(AnchoredJoint2DSelf self, Vector2fIcall const& value) { ORLIM_SELF_OR_RETURN(joint, self) joint->SetConnectedAnchor(ToVector(value)); }

float SpringJoint2D_Get_Custom_PropDistance(SpringJoint2DSelf self) { ORLIM_SELF_OR_RETURN(joint, self, 0.0f) return joint->GetDistance(); }
void SpringJoint2D_Set_Custom_PropDistance(SpringJoint2DSelf self, float value) { ORLIM_SELF_OR_RETURN(joint, self) joint->SetDistance(value); }
float SpringJoint2D_Get_Custom_PropDampingRatio(SpringJoint2DSelf self) { ORLIM_SELF_OR_RETURN(joint, self, 0.0f) return joint->GetDampingRatio(); }
void SpringJoint2D_Set_Custom_PropDampingRatio(SpringJoint2DSelf self, float value) { ORLIM_SELF_OR_RETURN(joint, self) joint->SetDampingRatio(value); }
float SpringJoint2D_Get_Custom_PropFrequency(SpringJoint2DSelf self) { ORLIM_SELF_OR_RETURN(joint, self, 0.0f) return joint->GetFrequency(); }
void SpringJoint2D_Set_Custom_PropFrequency(SpringJoint2DSelf self, float value) { ORLIM_SELF_OR_RETURN(joint, self) joint->SetFrequency(value); }
void SpringJoint2D_CUSTOM_SpringJoint2D_CUSTOM_INTERNAL_GetReactionForce(SpringJoint2DSelf self, float timeStep, Vector2fIcall* value) { ORLIM_SELF_OR_RETURN(joint, self) Store(value, joint->GetReactionForce(timeStep)); }
float SpringJoint2D_CUSTOM_INTERNAL_CALL_GetReactionTorque(SpringJoint2DSelf self, float timeStep) { ORLIM_SELF_OR_RETURN(joint, self, 0.0f) return joint->GetReactionTorque(timeStep); }

float DistanceJoint2D_Get_Custom_PropDistance(DistanceJoint2DSelf self) { ORLIM_SELF_OR_RETURN(joint, self, 0.0f) return joint->GetDistance(); }
void DistanceJoint2D_Set_Custom_PropDistance(DistanceJoint2DSelf self, float value) { ORLIM_SELF_OR_RETURN(joint, self) joint->SetDistance(value); }
ScriptingBool DistanceJoint2D_Get_Custom_PropMaxDistanceOnly(DistanceJoint2DSelf self) { ORLIM_SELF_OR_RETURN(joint, self, 0) return joint->GetMaxDistanceOnly(); }
void DistanceJoint2D_Set_Custom_PropMaxDistanceOnly(DistanceJoint2DSelf self, ScriptingBool value) { ORLIM_SELF_OR_RETURN(joint, self) joint->SetMaxDistanceOnly(value != 0); }
void DistanceJoint2D_CUSTOM_DistanceJoint2D_CUSTOM_INTERNAL_GetReactionForce(DistanceJoint2DSelf self, float timeStep, Vector2fIcall* value) { ORLIM_SELF_OR_RETURN(joint, self) Store(value, joint->GetReactionForce(timeStep)); }
float DistanceJoint2D_CUSTOM_INTERNAL_CALL_GetReactionTorque(DistanceJoint2DSelf self, float timeStep) { ORLIM_SELF_OR_RETURN(joint, self, 0.0f) return joint->GetReactionTorque(timeStep); }

ScriptingBool HingeJoint2D_Get_Custom_PropUseMotor(HingeJoint2DSelf self) { ORLIM_SELF_OR_RETURN(joint, self, 0) return joint->GetUseMotor(); }
void HingeJoint2D_Set_Custom_PropUseMotor(HingeJoint2DSelf self, ScriptingBool value) { ORLIM_SELF_OR_RETURN(joint, self) joint->SetUseMotor(value != 0); }
ScriptingBool HingeJoint2D_Get_Custom_PropUseLimits(HingeJoint2DSelf self) { ORLIM_SELF_OR_RETURN(joint, self, 0) return joint->GetUseLimits(); }
void HingeJoint2D_Set_Custom_PropUseLimits(HingeJoint2DSelf self, ScriptingBool value) { ORLIM_SELF_OR_RETURN(joint, self) joint->SetUseLimits(value != 0); }
void HingeJoint2D_CUSTOM_INTERNAL_get_motor(HingeJoint2DSelf self, JointMotor2D& value) { ORLIM_SELF_OR_RETURN(joint, self) value = joint->GetMotor(); }
void HingeJoint2D_CUSTOM_INTERNAL_set_motor(HingeJoint2DSelf self, const JointMotor2D& value) { ORLIM_SELF_OR_RETURN(joint, self) joint->SetMotor(value); }
void HingeJoint2D_CUSTOM_INTERNAL_get_limits(HingeJoint2DSelf self, JointAngleLimits2D& value) { ORLIM_SELF_OR_RETURN(joint, self) value = joint->GetLimits(); }
void HingeJoint2D_CUSTOM_INTERNAL_set_limits(HingeJoint2DSelf self, const JointAngleLimits2D& value) { ORLIM_SELF_OR_RETURN(joint, self) joint->SetLimits(value); }
int HingeJoint2D_Get_Custom_PropLimitState(HingeJoint2DSelf self) { ORLIM_SELF_OR_RETURN(joint, self, 0) return joint->GetLimitState(); }
float HingeJoint2D_Get_Custom_PropReferenceAngle(HingeJoint2DSelf self) { ORLIM_SELF_OR_RETURN(joint, self, 0.0f) return joint->GetReferenceAngle(); }
float HingeJoint2D_Get_Custom_PropJointAngle(HingeJoint2DSelf self) { ORLIM_SELF_OR_RETURN(joint, self, 0.0f) return joint->GetJointAngle(); }
float HingeJoint2D_Get_Custom_PropJointSpeed(HingeJoint2DSelf self) { ORLIM_SELF_OR_RETURN(joint, self, 0.0f) return joint->GetJointSpeed(); }
void HingeJoint2D_CUSTOM_HingeJoint2D_CUSTOM_INTERNAL_GetReactionForce(HingeJoint2DSelf self, float timeStep, Vector2fIcall* value) { ORLIM_SELF_OR_RETURN(joint, self) Store(value, joint->GetReactionForce(timeStep)); }
float HingeJoint2D_CUSTOM_INTERNAL_CALL_GetReactionTorque(HingeJoint2DSelf self, float timeStep) { ORLIM_SELF_OR_RETURN(joint, self, 0.0f) return joint->GetReactionTorque(timeStep); }
float HingeJoint2D_CUSTOM_INTERNAL_CALL_GetMotorTorque(HingeJoint2DSelf self, float timeStep) { ORLIM_SELF_OR_RETURN(joint, self, 0.0f) return joint->GetMotorTorque(timeStep); }

float SliderJoint2D_Get_Custom_PropAngle(SliderJoint2DSelf self) { ORLIM_SELF_OR_RETURN(joint, self, 0.0f) return joint->GetAngle(); }
void SliderJoint2D_Set_Custom_PropAngle(SliderJoint2DSelf self, float value) { ORLIM_SELF_OR_RETURN(joint, self) joint->SetAngle(value); }
ScriptingBool SliderJoint2D_Get_Custom_PropUseMotor(SliderJoint2DSelf self) { ORLIM_SELF_OR_RETURN(joint, self, 0) return joint->GetUseMotor(); }
void SliderJoint2D_Set_Custom_PropUseMotor(SliderJoint2DSelf self, ScriptingBool value) { ORLIM_SELF_OR_RETURN(joint, self) joint->SetUseMotor(value != 0); }
ScriptingBool SliderJoint2D_Get_Custom_PropUseLimits(SliderJoint2DSelf self) { ORLIM_SELF_OR_RETURN(joint, self, 0) return joint->GetUseLimits(); }
void SliderJoint2D_Set_Custom_PropUseLimits(SliderJoint2DSelf self, ScriptingBool value) { ORLIM_SELF_OR_RETURN(joint, self) joint->SetUseLimits(value != 0); }
void SliderJoint2D_CUSTOM_INTERNAL_get_motor(SliderJoint2DSelf self, JointMotor2D& value) { ORLIM_SELF_OR_RETURN(joint, self) value = joint->GetMotor(); }
void SliderJoint2D_CUSTOM_INTERNAL_set_motor(SliderJoint2DSelf self, const JointMotor2D& value) { ORLIM_SELF_OR_RETURN(joint, self) joint->SetMotor(value); }
void SliderJoint2D_CUSTOM_INTERNAL_get_limits(SliderJoint2DSelf self, JointTranslationLimits2D& value) { ORLIM_SELF_OR_RETURN(joint, self) value = joint->GetLimits(); }
void SliderJoint2D_CUSTOM_INTERNAL_set_limits(SliderJoint2DSelf self, const JointTranslationLimits2D& value) { ORLIM_SELF_OR_RETURN(joint, self) joint->SetLimits(value); }
int SliderJoint2D_Get_Custom_PropLimitState(SliderJoint2DSelf self) { ORLIM_SELF_OR_RETURN(joint, self, 0) return joint->GetLimitState(); }
float SliderJoint2D_Get_Custom_PropReferenceAngle(SliderJoint2DSelf self) { ORLIM_SELF_OR_RETURN(joint, self, 0.0f) return joint->GetReferenceAngle(); }
float SliderJoint2D_Get_Custom_PropJointTranslation(SliderJoint2DSelf self) { ORLIM_SELF_OR_RETURN(joint, self, 0.0f) return joint->GetJointTranslation(); }
float SliderJoint2D_Get_Custom_PropJointSpeed(SliderJoint2DSelf self) { ORLIM_SELF_OR_RETURN(joint, self, 0.0f) return joint->GetJointSpeed(); }
float SliderJoint2D_CUSTOM_INTERNAL_CALL_GetMotorForce(SliderJoint2DSelf self, float timeStep) { ORLIM_SELF_OR_RETURN(joint, self, 0.0f) return joint->GetMotorForce(timeStep); }

void WheelJoint2D_CUSTOM_INTERNAL_get_suspension(WheelJoint2DSelf self, JointSuspension2D& value) { ORLIM_SELF_OR_RETURN(joint, self) value = joint->GetSuspension(); }
void WheelJoint2D_CUSTOM_INTERNAL_set_suspension(WheelJoint2DSelf self, const JointSuspension2D& value) { ORLIM_SELF_OR_RETURN(joint, self) joint->SetSuspension(value); }
ScriptingBool WheelJoint2D_Get_Custom_PropUseMotor(WheelJoint2DSelf self) { ORLIM_SELF_OR_RETURN(joint, self, 0) return joint->GetUseMotor(); }
void WheelJoint2D_Set_Custom_PropUseMotor(WheelJoint2DSelf self, ScriptingBool value) { ORLIM_SELF_OR_RETURN(joint, self) joint->SetUseMotor(value != 0); }
void WheelJoint2D_CUSTOM_INTERNAL_get_motor(WheelJoint2DSelf self, JointMotor2D& value) { ORLIM_SELF_OR_RETURN(joint, self) value = joint->GetMotor(); }
void WheelJoint2D_CUSTOM_INTERNAL_set_motor(WheelJoint2DSelf self, const JointMotor2D& value) { ORLIM_SELF_OR_RETURN(joint, self) joint->SetMotor(value); }
float WheelJoint2D_Get_Custom_PropJointTranslation(WheelJoint2DSelf self) { ORLIM_SELF_OR_RETURN(joint, self, 0.0f) return joint->GetJointTranslation(); }
float WheelJoint2D_Get_Custom_PropJointSpeed(WheelJoint2DSelf self) { ORLIM_SELF_OR_RETURN(joint, self, 0.0f) return joint->GetJointSpeed(); }
float WheelJoint2D_CUSTOM_INTERNAL_CALL_GetMotorTorque(WheelJoint2DSelf self, float timeStep) { ORLIM_SELF_OR_RETURN(joint, self, 0.0f) return joint->GetMotorTorque(timeStep); }

// ---------------------------------------------------------------------------
// Effectors and constant forces

ScriptingBool Effector2D_Get_Custom_PropUseColliderMask(ReadOnlyScriptingObjectOfType<Effector2D> self) { ORLIM_SELF_OR_RETURN(component, self, 0) return component->GetUseColliderMask(); }
void Effector2D_Set_Custom_PropUseColliderMask(ReadOnlyScriptingObjectOfType<Effector2D> self, ScriptingBool value) { ORLIM_SELF_OR_RETURN(component, self) component->SetUseColliderMask(value != 0); }
int Effector2D_Get_Custom_PropColliderMask(ReadOnlyScriptingObjectOfType<Effector2D> self) { ORLIM_SELF_OR_RETURN(component, self, 0) return component->GetColliderMask(); }
void Effector2D_Set_Custom_PropColliderMask(ReadOnlyScriptingObjectOfType<Effector2D> self, int value) { ORLIM_SELF_OR_RETURN(component, self) component->SetColliderMask(value); }
ScriptingBool Effector2D_Get_Custom_PropRequiresCollider(ReadOnlyScriptingObjectOfType<Effector2D> self) { ORLIM_SELF_OR_RETURN(component, self, 0) return component->RequiresCollider(); }
ScriptingBool Effector2D_Get_Custom_PropDesignedForTrigger(ReadOnlyScriptingObjectOfType<Effector2D> self) { ORLIM_SELF_OR_RETURN(component, self, 0) return component->DesignedForTrigger(); }
ScriptingBool Effector2D_Get_Custom_PropDesignedForNonTrigger(ReadOnlyScriptingObjectOfType<Effector2D> self) { ORLIM_SELF_OR_RETURN(component, self, 0) return component->DesignedForNonTrigger(); }
float AreaEffector2D_Get_Custom_PropForceDirection(ReadOnlyScriptingObjectOfType<AreaEffector2D> self) { ORLIM_SELF_OR_RETURN(component, self, 0.0f) return component->GetForceAngle(); }
void AreaEffector2D_Set_Custom_PropForceDirection(ReadOnlyScriptingObjectOfType<AreaEffector2D> self, float value) { ORLIM_SELF_OR_RETURN(component, self) component->SetForceAngle(value); }
float AreaEffector2D_Get_Custom_PropForceAngle(ReadOnlyScriptingObjectOfType<AreaEffector2D> self) { ORLIM_SELF_OR_RETURN(component, self, 0.0f) return component->GetForceAngle(); }
void AreaEffector2D_Set_Custom_PropForceAngle(ReadOnlyScriptingObjectOfType<AreaEffector2D> self, float value) { ORLIM_SELF_OR_RETURN(component, self) component->SetForceAngle(value); }
ScriptingBool AreaEffector2D_Get_Custom_PropUseGlobalAngle(ReadOnlyScriptingObjectOfType<AreaEffector2D> self) { ORLIM_SELF_OR_RETURN(component, self, 0) return component->GetUseGlobalAngle(); }
void AreaEffector2D_Set_Custom_PropUseGlobalAngle(ReadOnlyScriptingObjectOfType<AreaEffector2D> self, ScriptingBool value) { ORLIM_SELF_OR_RETURN(component, self) component->SetUseGlobalAngle(value != 0); }
float AreaEffector2D_Get_Custom_PropForceMagnitude(ReadOnlyScriptingObjectOfType<AreaEffector2D> self) { ORLIM_SELF_OR_RETURN(component, self, 0.0f) return component->GetForceMagnitude(); }
void AreaEffector2D_Set_Custom_PropForceMagnitude(ReadOnlyScriptingObjectOfType<AreaEffector2D> self, float value) { ORLIM_SELF_OR_RETURN(component, self) component->SetForceMagnitude(value); }
float AreaEffector2D_Get_Custom_PropForceVariation(ReadOnlyScriptingObjectOfType<AreaEffector2D> self) { ORLIM_SELF_OR_RETURN(component, self, 0.0f) return component->GetForceVariation(); }
void AreaEffector2D_Set_Custom_PropForceVariation(ReadOnlyScriptingObjectOfType<AreaEffector2D> self, float value) { ORLIM_SELF_OR_RETURN(component, self) component->SetForceVariation(value); }
float AreaEffector2D_Get_Custom_PropDrag(ReadOnlyScriptingObjectOfType<AreaEffector2D> self) { ORLIM_SELF_OR_RETURN(component, self, 0.0f) return component->GetDrag(); }
void AreaEffector2D_Set_Custom_PropDrag(ReadOnlyScriptingObjectOfType<AreaEffector2D> self, float value) { ORLIM_SELF_OR_RETURN(component, self) component->SetDrag(value); }
float AreaEffector2D_Get_Custom_PropAngularDrag(ReadOnlyScriptingObjectOfType<AreaEffector2D> self) { ORLIM_SELF_OR_RETURN(component, self, 0.0f) return component->GetAngularDrag(); }
void AreaEffector2D_Set_Custom_PropAngularDrag(ReadOnlyScriptingObjectOfType<AreaEffector2D> self, float value) { ORLIM_SELF_OR_RETURN(component, self) component->SetAngularDrag(value); }
int AreaEffector2D_Get_Custom_PropForceTarget(ReadOnlyScriptingObjectOfType<AreaEffector2D> self) { ORLIM_SELF_OR_RETURN(component, self, 0) return component->GetForceTarget(); }
void AreaEffector2D_Set_Custom_PropForceTarget(ReadOnlyScriptingObjectOfType<AreaEffector2D> self, int value) { ORLIM_SELF_OR_RETURN(component, self) component->SetForceTarget(value); }
float PointEffector2D_Get_Custom_PropForceMagnitude(ReadOnlyScriptingObjectOfType<PointEffector2D> self) { ORLIM_SELF_OR_RETURN(component, self, 0.0f) return component->GetForceMagnitude(); }
void PointEffector2D_Set_Custom_PropForceMagnitude(ReadOnlyScriptingObjectOfType<PointEffector2D> self, float value) { ORLIM_SELF_OR_RETURN(component, self) component->SetForceMagnitude(value); }
float PointEffector2D_Get_Custom_PropForceVariation(ReadOnlyScriptingObjectOfType<PointEffector2D> self) { ORLIM_SELF_OR_RETURN(component, self, 0.0f) return component->GetForceVariation(); }
void PointEffector2D_Set_Custom_PropForceVariation(ReadOnlyScriptingObjectOfType<PointEffector2D> self, float value) { ORLIM_SELF_OR_RETURN(component, self) component->SetForceVariation(value); }
float PointEffector2D_Get_Custom_PropDistanceScale(ReadOnlyScriptingObjectOfType<PointEffector2D> self) { ORLIM_SELF_OR_RETURN(component, self, 0.0f) return component->GetDistanceScale(); }
void PointEffector2D_Set_Custom_PropDistanceScale(ReadOnlyScriptingObjectOfType<PointEffector2D> self, float value) { ORLIM_SELF_OR_RETURN(component, self) component->SetDistanceScale(value); }
float PointEffector2D_Get_Custom_PropDrag(ReadOnlyScriptingObjectOfType<PointEffector2D> self) { ORLIM_SELF_OR_RETURN(component, self, 0.0f) return component->GetDrag(); }
void PointEffector2D_Set_Custom_PropDrag(ReadOnlyScriptingObjectOfType<PointEffector2D> self, float value) { ORLIM_SELF_OR_RETURN(component, self) component->SetDrag(value); }
float PointEffector2D_Get_Custom_PropAngularDrag(ReadOnlyScriptingObjectOfType<PointEffector2D> self) { ORLIM_SELF_OR_RETURN(component, self, 0.0f) return component->GetAngularDrag(); }
void PointEffector2D_Set_Custom_PropAngularDrag(ReadOnlyScriptingObjectOfType<PointEffector2D> self, float value) { ORLIM_SELF_OR_RETURN(component, self) component->SetAngularDrag(value); }
int PointEffector2D_Get_Custom_PropForceSource(ReadOnlyScriptingObjectOfType<PointEffector2D> self) { ORLIM_SELF_OR_RETURN(component, self, 0) return component->GetForceSource(); }
void PointEffector2D_Set_Custom_PropForceSource(ReadOnlyScriptingObjectOfType<PointEffector2D> self, int value) { ORLIM_SELF_OR_RETURN(component, self) component->SetForceSource(value); }
int PointEffector2D_Get_Custom_PropForceTarget(ReadOnlyScriptingObjectOfType<PointEffector2D> self) { ORLIM_SELF_OR_RETURN(component, self, 0) return component->GetForceTarget(); }
void PointEffector2D_Set_Custom_PropForceTarget(ReadOnlyScriptingObjectOfType<PointEffector2D> self, int value) { ORLIM_SELF_OR_RETURN(component, self) component->SetForceTarget(value); }
int PointEffector2D_Get_Custom_PropForceMode(ReadOnlyScriptingObjectOfType<PointEffector2D> self) { ORLIM_SELF_OR_RETURN(component, self, 0) return component->GetForceMode(); }
void PointEffector2D_Set_Custom_PropForceMode(ReadOnlyScriptingObjectOfType<PointEffector2D> self, int value) { ORLIM_SELF_OR_RETURN(component, self) component->SetForceMode(value); }
ScriptingBool PlatformEffector2D_Get_Custom_PropUseOneWay(ReadOnlyScriptingObjectOfType<PlatformEffector2D> self) { ORLIM_SELF_OR_RETURN(component, self, 0) return component->GetUseOneWay(); }
void PlatformEffector2D_Set_Custom_PropUseOneWay(ReadOnlyScriptingObjectOfType<PlatformEffector2D> self, ScriptingBool value) { ORLIM_SELF_OR_RETURN(component, self) component->SetUseOneWay(value != 0); }
ScriptingBool PlatformEffector2D_Get_Custom_PropUseSideFriction(ReadOnlyScriptingObjectOfType<PlatformEffector2D> self) { ORLIM_SELF_OR_RETURN(component, self, 0) return component->GetUseSideFriction(); }
void PlatformEffector2D_Set_Custom_PropUseSideFriction(ReadOnlyScriptingObjectOfType<PlatformEffector2D> self, ScriptingBool value) { ORLIM_SELF_OR_RETURN(component, self) component->SetUseSideFriction(value != 0); }
ScriptingBool PlatformEffector2D_Get_Custom_PropUseSideBounce(ReadOnlyScriptingObjectOfType<PlatformEffector2D> self) { ORLIM_SELF_OR_RETURN(component, self, 0) return component->GetUseSideBounce(); }
void PlatformEffector2D_Set_Custom_PropUseSideBounce(ReadOnlyScriptingObjectOfType<PlatformEffector2D> self, ScriptingBool value) { ORLIM_SELF_OR_RETURN(component, self) component->SetUseSideBounce(value != 0); }
float PlatformEffector2D_Get_Custom_PropSideAngleVariance(ReadOnlyScriptingObjectOfType<PlatformEffector2D> self) { ORLIM_SELF_OR_RETURN(component, self, 0.0f) return component->GetSideAngleVariance(); }
void PlatformEffector2D_Set_Custom_PropSideAngleVariance(ReadOnlyScriptingObjectOfType<PlatformEffector2D> self, float value) { ORLIM_SELF_OR_RETURN(component, self) component->SetSideAngleVariance(value); }
float SurfaceEffector2D_Get_Custom_PropSpeed(ReadOnlyScriptingObjectOfType<SurfaceEffector2D> self) { ORLIM_SELF_OR_RETURN(component, self, 0.0f) return component->GetSpeed(); }
void SurfaceEffector2D_Set_Custom_PropSpeed(ReadOnlyScriptingObjectOfType<SurfaceEffector2D> self, float value) { ORLIM_SELF_OR_RETURN(component, self) component->SetSpeed(value); }
float SurfaceEffector2D_Get_Custom_PropSpeedVariation(ReadOnlyScriptingObjectOfType<SurfaceEffector2D> self) { ORLIM_SELF_OR_RETURN(component, self, 0.0f) return component->GetSpeedVariation(); }
void SurfaceEffector2D_Set_Custom_PropSpeedVariation(ReadOnlyScriptingObjectOfType<SurfaceEffector2D> self, float value) { ORLIM_SELF_OR_RETURN(component, self) component->SetSpeedVariation(value); }
float SurfaceEffector2D_Get_Custom_PropForceScale(ReadOnlyScriptingObjectOfType<SurfaceEffector2D> self) { ORLIM_SELF_OR_RETURN(component, self, 0.0f) return component->GetForceScale(); }
void SurfaceEffector2D_Set_Custom_PropForceScale(ReadOnlyScriptingObjectOfType<SurfaceEffector2D> self, float value) { ORLIM_SELF_OR_RETURN(component, self) component->SetForceScale(value); }
ScriptingBool SurfaceEffector2D_Get_Custom_PropUseContactForce(ReadOnlyScriptingObjectOfType<SurfaceEffector2D> self) { ORLIM_SELF_OR_RETURN(component, self, 0) return component->GetUseContactForce(); }
void SurfaceEffector2D_Set_Custom_PropUseContactForce(ReadOnlyScriptingObjectOfType<SurfaceEffector2D> self, ScriptingBool value) { ORLIM_SELF_OR_RETURN(component, self) component->SetUseContactForce(value != 0); }
ScriptingBool SurfaceEffector2D_Get_Custom_PropUseFriction(ReadOnlyScriptingObjectOfType<SurfaceEffector2D> self) { ORLIM_SELF_OR_RETURN(component, self, 0) return component->GetUseFriction(); }
void SurfaceEffector2D_Set_Custom_PropUseFriction(ReadOnlyScriptingObjectOfType<SurfaceEffector2D> self, ScriptingBool value) { ORLIM_SELF_OR_RETURN(component, self) component->SetUseFriction(value != 0); }
ScriptingBool SurfaceEffector2D_Get_Custom_PropUseBounce(ReadOnlyScriptingObjectOfType<SurfaceEffector2D> self) { ORLIM_SELF_OR_RETURN(component, self, 0) return component->GetUseBounce(); }
void SurfaceEffector2D_Set_Custom_PropUseBounce(ReadOnlyScriptingObjectOfType<SurfaceEffector2D> self, ScriptingBool value) { ORLIM_SELF_OR_RETURN(component, self) component->SetUseBounce(value != 0); }
void ConstantForce2D_CUSTOM_INTERNAL_get_force(ReadOnlyScriptingObjectOfType<ConstantForce2D> self, Vector2fIcall* value) { ORLIM_SELF_OR_RETURN(force, self) Store(value, force->GetForce()); }
void ConstantForce2D_CUSTOM_INTERNAL_set_force(ReadOnlyScriptingObjectOfType<ConstantForce2D> self, Vector2fIcall const& value) { ORLIM_SELF_OR_RETURN(force, self) force->SetForce(ToVector(value)); }
void ConstantForce2D_CUSTOM_INTERNAL_get_relativeForce(ReadOnlyScriptingObjectOfType<ConstantForce2D> self, Vector2fIcall* value) { ORLIM_SELF_OR_RETURN(force, self) Store(value, force->GetRelativeForce()); }
void ConstantForce2D_CUSTOM_INTERNAL_set_relativeForce(ReadOnlyScriptingObjectOfType<ConstantForce2D> self, Vector2fIcall const& value) { ORLIM_SELF_OR_RETURN(force, self) force->SetRelativeForce(ToVector(value)); }
float ConstantForce2D_Get_Custom_PropTorque(ReadOnlyScriptingObjectOfType<ConstantForce2D> self) { ORLIM_SELF_OR_RETURN(component, self, 0.0f) return component->GetTorque(); }
void ConstantForce2D_Set_Custom_PropTorque(ReadOnlyScriptingObjectOfType<ConstantForce2D> self, float value) { ORLIM_SELF_OR_RETURN(component, self) component->SetTorque(value); }
