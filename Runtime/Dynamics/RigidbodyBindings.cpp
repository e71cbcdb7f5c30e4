// The script calls of rigid bodies that do more than forward.
#include "generated/common/modules/NewDynamicsBindings.h"

#include <cmath>
#include <cstring>
#include "Runtime/Dynamics/QueryBindingHelpers.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingManager.h"

// Declares body from self for the rest of the function, or leaves with the value given in the
// brackets. Its place in a function matters: whatever stands above it also runs when there is no
// body.
#define ORLIM_BODY_OR_RETURN(...) ORLIM_SELF_OR_RETURN(body, self, __VA_ARGS__)

void Rigidbody_CUSTOM_INTERNAL_CALL_AddExplosionForce(ReadOnlyScriptingObjectOfType<Rigidbody> self, float explosionForce, const Vector3f& explosionPosition, float explosionRadius,
                                                      float upwardsModifier, int mode)
{
    ORLIM_BODY_OR_RETURN()
    body->AddExplosionForce(explosionForce, explosionPosition, explosionRadius, upwardsModifier, mode);
}
Vector3f Rigidbody_CUSTOM_INTERNAL_CALL_ClosestPointOnBounds(ReadOnlyScriptingObjectOfType<Rigidbody> self, const Vector3f& position)
{
    ORLIM_BODY_OR_RETURN(Vector3f::zero)
    Vector3f point;
    float sqrDistance;
    // The squared distance is a required output of the query, but the script call returns only the
    // point.
    body->ClosestPointOnBounds(position, point, sqrDistance);
    return point;
}

ScriptingBool Rigidbody_CUSTOM_INTERNAL_CALL_SweepTest(ReadOnlyScriptingObjectOfType<Rigidbody> self, const Vector3f& direction, RaycastHit& hitInfo, float maxDistance)
{
    // Cleared before the first return, so a miss or a refused direction leaves no old collider in
    // the caller's struct.
    SetHitCollider(hitInfo, nullptr);
    Vector3f unit;
    // The sweep takes a unit vector, so maxDistance is a length however long the script's
    // direction was; a direction that cannot be normalized counts as a miss.
    if (!NormalizeCastDirection(direction, unit))
        return 0;
    ORLIM_BODY_OR_RETURN(0)
    if (!body->SweepTest(unit, maxDistance, hitInfo))
        return 0;
    // The sweep leaves a native collider pointer in the field. It is read here to find the script
    // wrapper, which then takes its place.
    SetHitCollider(hitInfo, Scripting::ScriptingWrapperFor(reinterpret_cast<Object*>(hitInfo.collider)));
    return 1;
}

MonoArray* Rigidbody_CUSTOM_INTERNAL_CALL_SweepTestAll(ReadOnlyScriptingObjectOfType<Rigidbody> self, const Vector3f& direction, float maxDistance)
{
    Vector3f unit;
    // Tested before the body, so a direction that cannot be normalized gives an empty array even
    // where a missing body would give null.
    if (!NormalizeCastDirection(direction, unit))
        return EmptyHitArray();
    ORLIM_BODY_OR_RETURN(nullptr)
    return ConvertNativeRaycastHitsToManaged(body->SweepTestAll(unit, maxDistance));
}
