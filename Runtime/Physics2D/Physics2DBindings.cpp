// The 2D physics script calls: settings and queries, bodies, colliders, materials.
#include "generated/common/modules/Physics2DBindings.h"

#include <cstring>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Export/ModuleBindingForwards.h"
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
#include "Runtime/Utilities/Word.h"

namespace
{
// The pointer is dereferenced without a test, so the manager must exist before a script call gets
// here. Settings do not pass through it; they come from GetPhysics2DSettings.
Physics2DManager& Manager()
{
    return *GetPhysicsManager2D();
}

// The hit's collider field goes back to scripts as the collider's wrapper.
void WrapCollider(RaycastHit2D& hit)
{
    // After the copy the field holds a MonoObject pointer although its declared type is still a
    // native collider. Native code must not follow hit.collider from then on, and a hit must be
    // wrapped only once, since a second pass would take the wrapper for a collider.
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(hit.collider);
    std::memcpy(&hit.collider, &wrapper, sizeof(wrapper));
}

// Rewrites the collider field of each hit in the caller's list before copying it out, so the list
// is of no further use to native code. Elements are copied as raw bytes, which requires
// RaycastHit2D to match the script struct in size and layout. An empty list gives an array of
// length 0, not null.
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

// Gives the address of element 0, or null for a null or empty array, which has no element 0 to
// point at. The casts pass it together with HitCapacity, so a null address goes with a room of 0.
RaycastHit2D* HitStorage(MonoArray* results)
{
    return HitCapacity(results) > 0 ? static_cast<RaycastHit2D*>(scripting_array_element_ptr(results, 0, sizeof(RaycastHit2D))) : nullptr;
}

// Finishes a cast that wrote native hits straight into the script array. The count must not exceed
// HitCapacity(results), because the loop does not check it; for a null array it must be 0. With
// room for 8 and a count of 3, elements 0 to 2 are wrapped, 3 to 7 are not touched here, and 3 is
// returned.
int WrapHitsInPlace(MonoArray* results, int count)
{
    RaycastHit2D* hits = HitStorage(results);
    for (int i = 0; i < count; ++i)
        WrapCollider(hits[i]);
    return count;
}

// Callers offer room for one hit, so a count of 1 means it was filled. On any other count the
// collider field is not read, as it need not hold a valid pointer.
void WrapSingleHit(int count, RaycastHit2D& hit)
{
    if (count == 1)
        WrapCollider(hit);
}

// Looks the script class up by native class ID. It serves as the element type of the returned
// arrays, so scripts get an array of the base collider type even when the entries are boxes,
// circles or a mixture.
MonoClass* Collider2DClass()
{
    return GetScriptingManager().ClassIDToScriptingClass(Collider2D::GetClassIDStatic());
}

MonoArray* CollidersToScripting(const dynamic_array<Collider2D*>& colliders)
{
    // The cast reads an array of Collider2D pointers as an array of Object pointers. That works
    // only while the Object base sits at the very start of a Collider2D, so giving the collider
    // another base class in front would break it.
    return CreateScriptingObjectArray(reinterpret_cast<Object* const*>(colliders.data()), static_cast<int>(colliders.size()), Collider2DClass());
}

// Copies as many wrappers as fit and returns that number, not the number found. Five colliders and
// room for 3 give 3; a null array gives 0. Elements past the count keep their old content, so
// scripts must go by the returned value.
int CollidersIntoArray(const dynamic_array<Collider2D*>& colliders, MonoArray* results)
{
    const int room = results != nullptr ? static_cast<int>(scripting_array_length(results)) : 0;
    const int count = static_cast<int>(colliders.size()) < room ? static_cast<int>(colliders.size()) : room;
    for (int i = 0; i < count; ++i)
    {
        MonoObject* wrapper = Scripting::ScriptingWrapperFor(colliders[i]);
        // The script array holds object references, so each element is the size of one pointer and
        // receives the wrapper's address, not the collider's.
        std::memcpy(scripting_array_element_ptr(results, i, sizeof(MonoObject*)), &wrapper, sizeof(wrapper));
    }
    return count;
}

// Scripts get a copy, so changing an element of the returned array does not alter the collider
// until the array is assigned back. The points pointer may be null when count is 0, because the
// copy is then skipped.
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
    // The new elements hold no defined values until the copy below overwrites them. Both sizes
    // come from the same count, so none is left unset.
    points.resize_uninitialized(count);
    if (count > 0)
        std::memcpy(points.data(), scripting_array_element_ptr(array, 0, sizeof(Vector2f)), count * sizeof(Vector2f));
}
}

// ---------------------------------------------------------------------------
// Physics2D: settings

int Physics2D_Get_Custom_PropVelocityIterations() { return GetPhysics2DSettings().GetVelocityIterations(); }
// The settings calls keep no state and check no range here: the value reaches the setter just as
// the script gave it.
void Physics2D_Set_Custom_PropVelocityIterations(int value) { GetPhysics2DSettings().SetVelocityIterations(value); }
int Physics2D_Get_Custom_PropPositionIterations() { return GetPhysics2DSettings().GetPositionIterations(); }
void Physics2D_Set_Custom_PropPositionIterations(int value) { GetPhysics2DSettings().SetPositionIterations(value); }
// Vectors cross the script boundary as Vector2fIcall, and results go out through a pointer
// argument instead of the return value. StoreVector2 and ToVector2f convert between that type and
// Vector2f.
void Physics2D_CUSTOM_INTERNAL_get_gravity(Vector2fIcall* value) { StoreVector2(value, GetPhysics2DSettings().GetGravity()); }
void Physics2D_CUSTOM_INTERNAL_set_gravity(Vector2fIcall const& value) { GetPhysics2DSettings().SetGravity(ToVector2f(value)); }
ScriptingBool Physics2D_Get_Custom_PropRaycastsHitTriggers() { return GetPhysics2DSettings().GetRaycastsHitTriggers(); }
// A ScriptingBool is a number, so the comparison turns every non-zero value into true before it
// reaches the setter.
void Physics2D_Set_Custom_PropRaycastsHitTriggers(ScriptingBool value) { GetPhysics2DSettings().SetRaycastsHitTriggers(value != 0); }
ScriptingBool Physics2D_Get_Custom_PropRaycastsStartInColliders() { return GetPhysics2DSettings().GetRaycastsStartInColliders(); }
void Physics2D_Set_Custom_PropRaycastsStartInColliders(ScriptingBool value) { GetPhysics2DSettings().SetRaycastsStartInColliders(value != 0); }
// The older name of the same switch.
ScriptingBool Physics2D_Get_Custom_PropDeleteStopsCallbacks() { return GetPhysics2DSettings().GetChangeStopsCallbacks(); }
void Physics2D_Set_Custom_PropDeleteStopsCallbacks(ScriptingBool value) { GetPhysics2DSettings().SetChangeStopsCallbacks(value != 0); }
ScriptingBool Physics2D_Get_Custom_PropChangeStopsCallbacks() { return GetPhysics2DSettings().GetChangeStopsCallbacks(); }
void Physics2D_Set_Custom_PropChangeStopsCallbacks(ScriptingBool value) { GetPhysics2DSettings().SetChangeStopsCallbacks(value != 0); }

// Each use defines one getter and one setter. The Name part is pasted into the function names, so
// VelocityThreshold yields Physics2D_Get_Custom_PropVelocityThreshold and its Set twin. Those
// names have to agree with the ones the script side binds to, while Getter and Setter name the
// methods of the settings object.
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
    // Either argument may be null here, so the manager has to cope with an incomplete pair;
    // nothing is filtered on the way.
    Manager().IgnoreCollision(collider1.GetPtr(), collider2.GetPtr(), ignore != 0);
}

ScriptingBool Physics2D_CUSTOM_GetIgnoreCollision(ReadOnlyScriptingObjectOfType<Collider2D> collider1, ReadOnlyScriptingObjectOfType<Collider2D> collider2)
{
    return Manager().GetIgnoreCollision(collider1.GetPtr(), collider2.GetPtr());
}

// Layer pairs are kept by the settings object, whereas collider pairs go to the manager. The two
// kinds of ignore are therefore stored and queried separately.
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
    // The cast is an argument of WrapSingleHit, so it has finished writing raycastHit before the
    // helper looks at it. The other single casts below depend on the same order: native hit first,
    // wrapper second.
    WrapSingleHit(Manager().Linecast(ToVector2f(start), ToVector2f(end), layerMask, minDepth, maxDepth, &raycastHit, 1), raycastHit);
}

MonoArray* Physics2D_CUSTOM_INTERNAL_CALL_LinecastAll(Vector2fIcall const& start, Vector2fIcall const& end, int layerMask, float minDepth, float maxDepth)
{
    // The All forms gather into a temporary list that lives only for this call. HitsToScripting
    // copies the hits out before the list is destroyed, so nothing returned refers to it.
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    Manager().LinecastAll(ToVector2f(start), ToVector2f(end), layerMask, minDepth, maxDepth, hits);
    return HitsToScripting(hits);
}

int Physics2D_CUSTOM_INTERNAL_CALL_LinecastNonAlloc(Vector2fIcall const& start, Vector2fIcall const& end, MonoArray* results, int layerMask, float minDepth, float maxDepth)
{
    // Storage and capacity are taken from the same array, which keeps the cast within its bounds.
    // The hits are written directly into the script's memory without a list in between, and the
    // wrapping then happens in place.
    return WrapHitsInPlace(results, Manager().Linecast(ToVector2f(start), ToVector2f(end), layerMask, minDepth, maxDepth, HitStorage(results), HitCapacity(results)));
}

// The direction is handed on as given, with no normalising here, and distance travels as a
// separate argument.
void Physics2D_CUSTOM_INTERNAL_CALL_Internal_Raycast(Vector2fIcall const& origin, Vector2fIcall const& direction, float distance, int layerMask, float minDepth, float maxDepth, RaycastHit2D& raycastHit)
{
    WrapSingleHit(Manager().Raycast(ToVector2f(origin), ToVector2f(direction), distance, layerMask, minDepth, maxDepth, &raycastHit, 1), raycastHit);
}

MonoArray* Physics2D_CUSTOM_INTERNAL_CALL_RaycastAll(Vector2fIcall const& origin, Vector2fIcall const& direction, float distance, int layerMask, float minDepth, float maxDepth)
{
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    Manager().RaycastAll(ToVector2f(origin), ToVector2f(direction), distance, layerMask, minDepth, maxDepth, hits);
    return HitsToScripting(hits);
}

// The script signature places results between direction and distance, while the manager takes the
// storage and its capacity last. Keep the two orders apart when adding a parameter.
int Physics2D_CUSTOM_INTERNAL_CALL_RaycastNonAlloc(Vector2fIcall const& origin, Vector2fIcall const& direction, MonoArray* results, float distance, int layerMask, float minDepth, float maxDepth)
{
    return WrapHitsInPlace(results, Manager().Raycast(ToVector2f(origin), ToVector2f(direction), distance, layerMask, minDepth, maxDepth, HitStorage(results), HitCapacity(results)));
}

// The radius comes before the direction in both the script call and the manager call, and it is
// not checked for sign or size here.
void Physics2D_CUSTOM_INTERNAL_CALL_Internal_CircleCast(Vector2fIcall const& origin, float radius, Vector2fIcall const& direction, float distance, int layerMask, float minDepth, float maxDepth, RaycastHit2D& raycastHit)
{
    WrapSingleHit(Manager().CircleCast(ToVector2f(origin), radius, ToVector2f(direction), distance, layerMask, minDepth, maxDepth, &raycastHit, 1), raycastHit);
}

MonoArray* Physics2D_CUSTOM_INTERNAL_CALL_CircleCastAll(Vector2fIcall const& origin, float radius, Vector2fIcall const& direction, float distance, int layerMask, float minDepth, float maxDepth)
{
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    Manager().CircleCastAll(ToVector2f(origin), radius, ToVector2f(direction), distance, layerMask, minDepth, maxDepth, hits);
    return HitsToScripting(hits);
}

int Physics2D_CUSTOM_INTERNAL_CALL_CircleCastNonAlloc(Vector2fIcall const& origin, float radius, Vector2fIcall const& direction, MonoArray* results, float distance, int layerMask, float minDepth, float maxDepth)
{
    return WrapHitsInPlace(results, Manager().CircleCast(ToVector2f(origin), radius, ToVector2f(direction), distance, layerMask, minDepth, maxDepth, HitStorage(results), HitCapacity(results)));
}

// Origin, size and direction share one type, and so do angle, distance and the two depths.
// Swapping two of them still compiles, so the order has to be checked by eye against the manager's
// BoxCast.
void Physics2D_CUSTOM_INTERNAL_CALL_Internal_BoxCast(Vector2fIcall const& origin, Vector2fIcall const& size, float angle, Vector2fIcall const& direction, float distance, int layerMask, float minDepth, float maxDepth, RaycastHit2D& raycastHit)
{
    WrapSingleHit(Manager().BoxCast(ToVector2f(origin), ToVector2f(size), angle, ToVector2f(direction), distance, layerMask, minDepth, maxDepth, &raycastHit, 1), raycastHit);
}

MonoArray* Physics2D_CUSTOM_INTERNAL_CALL_BoxCastAll(Vector2fIcall const& origin, Vector2fIcall const& size, float angle, Vector2fIcall const& direction, float distance, int layerMask, float minDepth, float maxDepth)
{
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    Manager().BoxCastAll(ToVector2f(origin), ToVector2f(size), angle, ToVector2f(direction), distance, layerMask, minDepth, maxDepth, hits);
    return HitsToScripting(hits);
}

int Physics2D_CUSTOM_INTERNAL_CALL_BoxCastNonAlloc(Vector2fIcall const& origin, Vector2fIcall const& size, float angle, Vector2fIcall const& direction, MonoArray* results, float distance, int layerMask, float minDepth, float maxDepth)
{
    return WrapHitsInPlace(results, Manager().BoxCast(ToVector2f(origin), ToVector2f(size), angle, ToVector2f(direction), distance, layerMask, minDepth, maxDepth, HitStorage(results), HitCapacity(results)));
}

// Unlike the other casts this one takes no depth range. The ray's origin and direction are passed
// on as they are, without the Vector2fIcall conversion.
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
    // The result follows the same rule as the other NonAlloc casts: it is the number of elements
    // written, and only those hold hits from this call.
    return WrapHitsInPlace(results, Manager().GetRayIntersection(ray.origin, ray.direction, distance, layerMask, HitStorage(results), HitCapacity(results)));
}

// ---------------------------------------------------------------------------
// Physics2D: overlaps

MonoObject* Physics2D_CUSTOM_INTERNAL_CALL_OverlapPoint(Vector2fIcall const& point, int layerMask, float minDepth, float maxDepth)
{
    return Scripting::ScriptingWrapperFor(Manager().OverlapPoint(ToVector2f(point), layerMask, minDepth, maxDepth));
}

// The list borrows the collider pointers and owns none of them. They are turned into wrappers
// before the call returns, so no native pointer reaches the script.
MonoArray* Physics2D_CUSTOM_INTERNAL_CALL_OverlapPointAll(Vector2fIcall const& point, int layerMask, float minDepth, float maxDepth)
{
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    Manager().OverlapPointAll(ToVector2f(point), layerMask, minDepth, maxDepth, found);
    return CollidersToScripting(found);
}

int Physics2D_CUSTOM_INTERNAL_CALL_OverlapPointNonAlloc(Vector2fIcall const& point, MonoArray* results, int layerMask, float minDepth, float maxDepth)
{
    // The NonAlloc overlaps cannot write into the script array directly as the casts do, because
    // its elements are references to wrappers. All matches are collected natively first and then
    // cut to the room available, so a short results array limits what is returned but not the work
    // of the search.
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    Manager().OverlapPointAll(ToVector2f(point), layerMask, minDepth, maxDepth, found);
    return CollidersIntoArray(found, results);
}

MonoObject* Physics2D_CUSTOM_INTERNAL_CALL_OverlapCircle(Vector2fIcall const& point, float radius, int layerMask, float minDepth, float maxDepth)
{
    return Scripting::ScriptingWrapperFor(Manager().OverlapCircle(ToVector2f(point), radius, layerMask, minDepth, maxDepth));
}

MonoArray* Physics2D_CUSTOM_INTERNAL_CALL_OverlapCircleAll(Vector2fIcall const& point, float radius, int layerMask, float minDepth, float maxDepth)
{
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    Manager().OverlapCircleAll(ToVector2f(point), radius, layerMask, minDepth, maxDepth, found);
    return CollidersToScripting(found);
}

int Physics2D_CUSTOM_INTERNAL_CALL_OverlapCircleNonAlloc(Vector2fIcall const& point, float radius, MonoArray* results, int layerMask, float minDepth, float maxDepth)
{
    // The temporary list grows to the full number of matches, whatever the length of results. What
    // this form spares is the script array, not the native list.
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    Manager().OverlapCircleAll(ToVector2f(point), radius, layerMask, minDepth, maxDepth, found);
    return CollidersIntoArray(found, results);
}

// The area is given by two points that are passed on in the order received; they are not sorted
// into a lower and an upper corner here.
MonoObject* Physics2D_CUSTOM_INTERNAL_CALL_OverlapArea(Vector2fIcall const& pointA, Vector2fIcall const& pointB, int layerMask, float minDepth, float maxDepth)
{
    return Scripting::ScriptingWrapperFor(Manager().OverlapArea(ToVector2f(pointA), ToVector2f(pointB), layerMask, minDepth, maxDepth));
}

MonoArray* Physics2D_CUSTOM_INTERNAL_CALL_OverlapAreaAll(Vector2fIcall const& pointA, Vector2fIcall const& pointB, int layerMask, float minDepth, float maxDepth)
{
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    Manager().OverlapAreaAll(ToVector2f(pointA), ToVector2f(pointB), layerMask, minDepth, maxDepth, found);
    return CollidersToScripting(found);
}

int Physics2D_CUSTOM_INTERNAL_CALL_OverlapAreaNonAlloc(Vector2fIcall const& pointA, Vector2fIcall const& pointB, MonoArray* results, int layerMask, float minDepth, float maxDepth)
{
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    Manager().OverlapAreaAll(ToVector2f(pointA), ToVector2f(pointB), layerMask, minDepth, maxDepth, found);
    return CollidersIntoArray(found, results);
}

// ---------------------------------------------------------------------------
// Rigidbody2D

typedef ReadOnlyScriptingObjectOfType<Rigidbody2D> Rigidbody2DSelf;

// "fixedAngle" is the older name of "freezeRotation": both are constraint bit 4.
ScriptingBool Rigidbody2D_CUSTOM_IsAwake(Rigidbody2DSelf self) { ORLIM_SELF_OR_RETURN(body, self, 0) return !body->IsSleeping(); }
// Sleep and WakeUp set the same flag to opposite values, and IsAwake returns its negation.
void Rigidbody2D_CUSTOM_Sleep(Rigidbody2DSelf self) { ORLIM_SELF_OR_RETURN(body, self) body->SetSleeping(true); }
void Rigidbody2D_CUSTOM_WakeUp(Rigidbody2DSelf self) { ORLIM_SELF_OR_RETURN(body, self) body->SetSleeping(false); }

// Each use defines one script call that passes a point or vector to the named Rigidbody2D method
// and stores the answer through value. The body is resolved first, and if that fails the function
// leaves before value is written.
#define ORLIM_RIGIDBODY2D_CONVERSION(Name, Operation) \
    void Rigidbody2D_CUSTOM_INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_##Name(Rigidbody2DSelf rigidbody, Vector2fIcall const& point, Vector2fIcall* value) \
    { \
        ORLIM_SELF_OR_RETURN(body, rigidbody) \
        StoreVector2(value, body->Operation(ToVector2f(point))); \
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

MonoObject* Collider2D_Get_Custom_PropSharedMaterial(Collider2DSelf self)
{
    ORLIM_SELF_OR_RETURN(collider, self, nullptr)
    return Scripting::ScriptingWrapperFor(static_cast<PhysicsMaterial2D*>(collider->GetMaterial()));
}

// The material is passed on by instance ID and is not resolved to a native pointer here. A null
// script reference has no ID to ask for, so it becomes 0, which clears the material.
void Collider2D_Set_Custom_PropSharedMaterial(Collider2DSelf self, ReadOnlyScriptingObjectOfType<PhysicsMaterial2D> value)
{
    ORLIM_SELF_OR_RETURN(collider, self)
    collider->SetMaterial(PPtr<PhysicsMaterial2D>(value.GetScriptingObject() != nullptr ? value.GetInstanceID() : 0));
}

// The points form an open chain in which each edge joins two neighbours, so 4 points make 3 edges.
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
    // A null script array becomes a list of 0 points, so null and empty arrays are treated alike
    // from here on.
    PointsFromScripting(value, points);
    // The collider itself judges the points. A refusal shows up as a logged error, not as an
    // exception, so the script carries on after the assignment.
    if (!edge->SetPoints(points.data(), static_cast<int>(points.size())))
        ErrorString("Invalid points assigned to 2D edge collider.");
}

// Returns the points of path 0 only; a polygon with several paths has to be read path by path
// through GetPath.
MonoArray* PolygonCollider2D_Get_Custom_PropPoints(ReadOnlyScriptingObjectOfType<PolygonCollider2D> self)
{
    ORLIM_SELF_OR_RETURN(polygon, self, nullptr)
    const Polygon2D& poly = polygon->GetPoly();
    // Without this test GetPath(0) would be asked for a path that does not exist. The script gets
    // an empty array, not null.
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
    // The points were changed inside the polygon that GetPoly hands out, behind the collider's
    // back. RefreshPoly tells the collider, so it has to follow each such edit and come after it.
    polygon->RefreshPoly();
}

MonoArray* PolygonCollider2D_CUSTOM_GetPath(ReadOnlyScriptingObjectOfType<PolygonCollider2D> self, int index)
{
    ORLIM_SELF_OR_RETURN(polygon, self, nullptr)
    if (index < 0)
    {
        // Negative indices get their own message. The return after each exception matters, because
        // GetPath must not be reached with an index outside the range.
        Scripting::RaiseArgumentException("Path %d does not exist; negative path index is invalid.", index);
        return nullptr;
    }
    const Polygon2D& poly = polygon->GetPoly();
    // Valid indices run from 0 to the path count less one: with 2 paths, 0 and 1 pass and 2 raises
    // the exception.
    if (index >= poly.GetPathCount())
    {
        Scripting::RaiseArgumentException("Path %d does not exist.", index);
        return nullptr;
    }
    return PointsToScripting(poly.GetPath(index).data(), poly.GetPath(index).size());
}

void PolygonCollider2D_CUSTOM_SetPath(ReadOnlyScriptingObjectOfType<PolygonCollider2D> self, int index, MonoArray* points)
{
    // The index is checked before the receiver is resolved, so a negative index raises the
    // argument exception even when the collider is gone. GetPath does it the other way round.
    if (index < 0)
    {
        Scripting::RaiseArgumentException("Path %d does not exist; negative path index is invalid.", index);
        return;
    }
    // The copy gives SetPath a plain block of Vector2f that does not depend on the script array. A
    // null array arrives as a path with 0 points.
    dynamic_array<Vector2f> copy(kMemTempAlloc);
    PointsFromScripting(points, copy);
    ORLIM_SELF_OR_RETURN(polygon, self)
    polygon->GetPoly().SetPath(index, copy.data(), static_cast<int>(copy.size()));
    polygon->RefreshPoly();
}

int PolygonCollider2D_Get_Custom_PropPathCount(ReadOnlyScriptingObjectOfType<PolygonCollider2D> self) { ORLIM_SELF_OR_RETURN(polygon, self, 0) return polygon->GetPoly().GetPathCount(); }

// Far above what a collider could build shapes for, and small enough that the list of empty
// paths cannot exhaust memory: a script's count out of range would otherwise abort the player.
static const int kMaxScriptPathCount = 1 << 20;

// Accepts 0 up to and including 1048576 (1 << 20). Any other count is logged and the polygon is
// left as it was, with no refresh.
void PolygonCollider2D_Set_Custom_PropPathCount(ReadOnlyScriptingObjectOfType<PolygonCollider2D> self, int value)
{
    ORLIM_SELF_OR_RETURN(polygon, self)
    if (value < 0 || value > kMaxScriptPathCount)
    {
        // The instance ID ties the message to this collider, which is why the receiver is resolved
        // before the range is tested.
        ErrorStringWithInstanceID(Format("Invalid path count for a 2D polygon collider: %d (from 0 to %d).", value, kMaxScriptPathCount), polygon->GetInstanceID());
        return;
    }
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
    // Written as a negated comparison so that NaN is refused too: NaN > 0 is false, whereas a test
    // for <= 0 would let it through.
    if (!(scale.x > 0.0f) || !(scale.y > 0.0f))
    {
        ErrorString("Cannot create a 2D polygon primitive collider with an axis scale less than or equal to zero.");
        return;
    }
    // CreatePrimitive is called on the collider itself and not on its polygon, so no RefreshPoly
    // follows here as it does after the direct edits above.
    ORLIM_SELF_OR_RETURN(polygon, self)
    polygon->CreatePrimitive(sides, ToVector2f(scale), ToVector2f(offset), true);
}

// ---------------------------------------------------------------------------
// PhysicsMaterial2D

void PhysicsMaterial2D_CUSTOM_Internal_Create(ScriptingObjectOfType<PhysicsMaterial2D> mat, ICallString name)
{
    // The cast relies on Produce being asked for exactly this class ID; the two have to change
    // together.
    PhysicsMaterial2D* material = static_cast<PhysicsMaterial2D*>(Object::Produce(PhysicsMaterial2D::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    // The reset comes before the name is set, so the script's name is applied on top of the
    // default state and cannot be undone by it.
    SmartResetObject(*material);
    // A null name leaves the material with whatever name it has after the reset. An empty string
    // is not null and is set like any other.
    if (!name.IsNull())
        material->SetName(name.AsUTF8().c_str());
    // The script object exists already and arrives without a native counterpart. Linking comes
    // last, so the wrapper is joined to a material that has been reset and named.
    Scripting::ConnectScriptingWrapperToObject(mat.GetScriptingObject(), material);
}


// ---------------------------------------------------------------------------
// Joints

typedef ReadOnlyScriptingObjectOfType<Joint2D> Joint2DSelf;
// Each joint class has its own self type, so that the receiver resolves to the concrete class and
// its own GetReactionForce can be called without a cast.
typedef ReadOnlyScriptingObjectOfType<AnchoredJoint2D> AnchoredJoint2DSelf;
typedef ReadOnlyScriptingObjectOfType<SpringJoint2D> SpringJoint2DSelf;
typedef ReadOnlyScriptingObjectOfType<DistanceJoint2D> DistanceJoint2DSelf;
typedef ReadOnlyScriptingObjectOfType<HingeJoint2D> HingeJoint2DSelf;
typedef ReadOnlyScriptingObjectOfType<SliderJoint2D> SliderJoint2DSelf;
typedef ReadOnlyScriptingObjectOfType<WheelJoint2D> WheelJoint2DSelf;

MonoObject* Joint2D_Get_Custom_PropConnectedBody(Joint2DSelf self) { ORLIM_SELF_OR_RETURN(joint, self, nullptr) return Scripting::ScriptingWrapperFor(static_cast<Rigidbody2D*>(joint->GetConnectedBody())); }
// Null becomes instance ID 0, an empty pointer, and the joint then attaches to the world's ground
// body instead of another Rigidbody2D. As with the shared material, the ID is asked for only when
// there is a script object.
void Joint2D_Set_Custom_PropConnectedBody(Joint2DSelf self, ReadOnlyScriptingObjectOfType<Rigidbody2D> value) { ORLIM_SELF_OR_RETURN(joint, self) joint->SetConnectedBody(PPtr<Rigidbody2D>(value.GetScriptingObject() != nullptr ? value.GetInstanceID() : 0)); }

// The time step is passed through unchecked, and the force goes out through value, which stays
// unwritten if the joint cannot be resolved. The distance and hinge versions below work the same
// way on their own types.
void SpringJoint2D_CUSTOM_SpringJoint2D_CUSTOM_INTERNAL_GetReactionForce(SpringJoint2DSelf self, float timeStep, Vector2fIcall* value) { ORLIM_SELF_OR_RETURN(joint, self) StoreVector2(value, joint->GetReactionForce(timeStep)); }

void DistanceJoint2D_CUSTOM_DistanceJoint2D_CUSTOM_INTERNAL_GetReactionForce(DistanceJoint2DSelf self, float timeStep, Vector2fIcall* value) { ORLIM_SELF_OR_RETURN(joint, self) StoreVector2(value, joint->GetReactionForce(timeStep)); }

void HingeJoint2D_CUSTOM_HingeJoint2D_CUSTOM_INTERNAL_GetReactionForce(HingeJoint2DSelf self, float timeStep, Vector2fIcall* value) { ORLIM_SELF_OR_RETURN(joint, self) StoreVector2(value, joint->GetReactionForce(timeStep)); }

// ---------------------------------------------------------------------------
// Effectors and constant forces
