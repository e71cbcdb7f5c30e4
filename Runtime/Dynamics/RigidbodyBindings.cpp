// The script calls of rigid bodies and constant forces.
#include "generated/common/modules/NewDynamicsBindings.h"

#include <cmath>
#include <cstring>
#include "Runtime/Dynamics/ConstantForce.h"
#include "Runtime/Dynamics/QueryBindingHelpers.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingManager.h"

#define ORLIM_BODY_OR_RETURN(...) ORLIM_SELF_OR_RETURN(body, self, __VA_ARGS__)
#define ORLIM_FORCE_OR_RETURN(...) ORLIM_SELF_OR_RETURN(component, self, __VA_ARGS__)

void Rigidbody_CUSTOM_INTERNAL_get_velocity(ReadOnlyScriptingObjectOfType<Rigidbody> self, Vector3f& value) { ORLIM_BODY_OR_RETURN() value = body->GetVelocity(); }
void Rigidbody_CUSTOM_INTERNAL_set_velocity(ReadOnlyScriptingObjectOfType<Rigidbody> self, const Vector3f& value) { ORLIM_BODY_OR_RETURN() body->SetVelocity(value); }
void Rigidbody_CUSTOM_INTERNAL_get_angularVelocity(ReadOnlyScriptingObjectOfType<Rigidbody> self, Vector3f& value) { ORLIM_BODY_OR_RETURN() value = body->GetAngularVelocity(); }
void Rigidbody_CUSTOM_INTERNAL_set_angularVelocity(ReadOnlyScriptingObjectOfType<Rigidbody> self, const Vector3f& value) { ORLIM_BODY_OR_RETURN() body->SetAngularVelocity(value); }
float Rigidbody_Get_Custom_PropDrag(ReadOnlyScriptingObjectOfType<Rigidbody> self) { ORLIM_BODY_OR_RETURN(0.0f) return body->GetDrag(); }
void Rigidbody_Set_Custom_PropDrag(ReadOnlyScriptingObjectOfType<Rigidbody> self, float value) { ORLIM_BODY_OR_RETURN() body->SetDrag(value); }
float Rigidbody_Get_Custom_PropAngularDrag(ReadOnlyScriptingObjectOfType<Rigidbody> self) { ORLIM_BODY_OR_RETURN(0.0f) return body->GetAngularDrag(); }
void Rigidbody_Set_Custom_PropAngularDrag(ReadOnlyScriptingObjectOfType<Rigidbody> self, float value) { ORLIM_BODY_OR_RETURN() body->SetAngularDrag(value); }
float Rigidbody_Get_Custom_PropMass(ReadOnlyScriptingObjectOfType<Rigidbody> self) { ORLIM_BODY_OR_RETURN(0.0f) return body->GetMass(); }
void Rigidbody_Set_Custom_PropMass(ReadOnlyScriptingObjectOfType<Rigidbody> self, float value) { ORLIM_BODY_OR_RETURN() body->SetMass(value); }
void Rigidbody_CUSTOM_SetDensity(ReadOnlyScriptingObjectOfType<Rigidbody> self, float density) { ORLIM_BODY_OR_RETURN() body->SetDensity(density); }
ScriptingBool Rigidbody_Get_Custom_PropUseGravity(ReadOnlyScriptingObjectOfType<Rigidbody> self) { ORLIM_BODY_OR_RETURN(0) return body->GetUseGravity() ? 1 : 0; }
void Rigidbody_Set_Custom_PropUseGravity(ReadOnlyScriptingObjectOfType<Rigidbody> self, ScriptingBool value) { ORLIM_BODY_OR_RETURN() body->SetUseGravity(value != 0); }
float Rigidbody_Get_Custom_PropMaxDepenetrationVelocity(ReadOnlyScriptingObjectOfType<Rigidbody> self) { ORLIM_BODY_OR_RETURN(0.0f) return body->GetMaxDepenetrationVelocity(); }
void Rigidbody_Set_Custom_PropMaxDepenetrationVelocity(ReadOnlyScriptingObjectOfType<Rigidbody> self, float value) { ORLIM_BODY_OR_RETURN() body->SetMaxDepenetrationVelocity(value); }
ScriptingBool Rigidbody_Get_Custom_PropIsKinematic(ReadOnlyScriptingObjectOfType<Rigidbody> self) { ORLIM_BODY_OR_RETURN(0) return body->GetIsKinematic() ? 1 : 0; }
void Rigidbody_Set_Custom_PropIsKinematic(ReadOnlyScriptingObjectOfType<Rigidbody> self, ScriptingBool value) { ORLIM_BODY_OR_RETURN() body->SetIsKinematic(value != 0); }
ScriptingBool Rigidbody_Get_Custom_PropFreezeRotation(ReadOnlyScriptingObjectOfType<Rigidbody> self) { ORLIM_BODY_OR_RETURN(0) return body->GetFreezeRotation() ? 1 : 0; }
void Rigidbody_Set_Custom_PropFreezeRotation(ReadOnlyScriptingObjectOfType<Rigidbody> self, ScriptingBool value) { ORLIM_BODY_OR_RETURN() body->SetFreezeRotation(value != 0); }
int Rigidbody_Get_Custom_PropConstraints(ReadOnlyScriptingObjectOfType<Rigidbody> self) { ORLIM_BODY_OR_RETURN(0) return body->GetConstraints(); }
void Rigidbody_Set_Custom_PropConstraints(ReadOnlyScriptingObjectOfType<Rigidbody> self, int value) { ORLIM_BODY_OR_RETURN() body->SetConstraints(value); }
int Rigidbody_Get_Custom_PropCollisionDetectionMode(ReadOnlyScriptingObjectOfType<Rigidbody> self) { ORLIM_BODY_OR_RETURN(0) return body->GetCollisionDetectionMode(); }
void Rigidbody_Set_Custom_PropCollisionDetectionMode(ReadOnlyScriptingObjectOfType<Rigidbody> self, int value) { ORLIM_BODY_OR_RETURN() body->SetCollisionDetectionMode(value); }
void Rigidbody_CUSTOM_INTERNAL_CALL_AddForce(ReadOnlyScriptingObjectOfType<Rigidbody> self, const Vector3f& force, int mode) { ORLIM_BODY_OR_RETURN() body->AddForce(force, mode); }
void Rigidbody_CUSTOM_INTERNAL_CALL_AddRelativeForce(ReadOnlyScriptingObjectOfType<Rigidbody> self, const Vector3f& force, int mode) { ORLIM_BODY_OR_RETURN() body->AddRelativeForce(force, mode); }
void Rigidbody_CUSTOM_INTERNAL_CALL_AddTorque(ReadOnlyScriptingObjectOfType<Rigidbody> self, const Vector3f& torque, int mode) { ORLIM_BODY_OR_RETURN() body->AddTorque(torque, mode); }
void Rigidbody_CUSTOM_INTERNAL_CALL_AddRelativeTorque(ReadOnlyScriptingObjectOfType<Rigidbody> self, const Vector3f& torque, int mode) { ORLIM_BODY_OR_RETURN() body->AddRelativeTorque(torque, mode); }
void Rigidbody_CUSTOM_INTERNAL_CALL_AddForceAtPosition(ReadOnlyScriptingObjectOfType<Rigidbody> self, const Vector3f& force, const Vector3f& position, int mode)
{
    ORLIM_BODY_OR_RETURN()
    body->AddForceAtPosition(force, position, mode);
}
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
    body->ClosestPointOnBounds(position, point, sqrDistance);
    return point;
}
Vector3f Rigidbody_CUSTOM_INTERNAL_CALL_GetRelativePointVelocity(ReadOnlyScriptingObjectOfType<Rigidbody> self, const Vector3f& relativePoint)
{
    ORLIM_BODY_OR_RETURN(Vector3f::zero)
    return body->GetRelativePointVelocity(relativePoint);
}
Vector3f Rigidbody_CUSTOM_INTERNAL_CALL_GetPointVelocity(ReadOnlyScriptingObjectOfType<Rigidbody> self, const Vector3f& worldPoint)
{
    ORLIM_BODY_OR_RETURN(Vector3f::zero)
    return body->GetPointVelocity(worldPoint);
}
void Rigidbody_CUSTOM_INTERNAL_get_centerOfMass(ReadOnlyScriptingObjectOfType<Rigidbody> self, Vector3f& value) { ORLIM_BODY_OR_RETURN() value = body->GetCenterOfMass(); }
void Rigidbody_CUSTOM_INTERNAL_set_centerOfMass(ReadOnlyScriptingObjectOfType<Rigidbody> self, const Vector3f& value) { ORLIM_BODY_OR_RETURN() body->SetCenterOfMass(value); }
void Rigidbody_CUSTOM_INTERNAL_get_worldCenterOfMass(ReadOnlyScriptingObjectOfType<Rigidbody> self, Vector3f& value) { ORLIM_BODY_OR_RETURN() value = body->GetWorldCenterOfMass(); }
void Rigidbody_CUSTOM_INTERNAL_get_inertiaTensorRotation(ReadOnlyScriptingObjectOfType<Rigidbody> self, Quaternionf& value) { ORLIM_BODY_OR_RETURN() value = body->GetInertiaTensorRotation(); }
void Rigidbody_CUSTOM_INTERNAL_set_inertiaTensorRotation(ReadOnlyScriptingObjectOfType<Rigidbody> self, const Quaternionf& value) { ORLIM_BODY_OR_RETURN() body->SetInertiaTensorRotation(value); }
void Rigidbody_CUSTOM_INTERNAL_get_inertiaTensor(ReadOnlyScriptingObjectOfType<Rigidbody> self, Vector3f& value) { ORLIM_BODY_OR_RETURN() value = body->GetInertiaTensor(); }
void Rigidbody_CUSTOM_INTERNAL_set_inertiaTensor(ReadOnlyScriptingObjectOfType<Rigidbody> self, const Vector3f& value) { ORLIM_BODY_OR_RETURN() body->SetInertiaTensor(value); }
ScriptingBool Rigidbody_Get_Custom_PropDetectCollisions(ReadOnlyScriptingObjectOfType<Rigidbody> self) { ORLIM_BODY_OR_RETURN(0) return body->GetDetectCollisions() ? 1 : 0; }
void Rigidbody_Set_Custom_PropDetectCollisions(ReadOnlyScriptingObjectOfType<Rigidbody> self, ScriptingBool value) { ORLIM_BODY_OR_RETURN() body->SetDetectCollisions(value != 0); }
ScriptingBool Rigidbody_Get_Custom_PropUseConeFriction(ReadOnlyScriptingObjectOfType<Rigidbody> self) { ORLIM_BODY_OR_RETURN(0) return body->GetUseConeFriction() ? 1 : 0; }
void Rigidbody_Set_Custom_PropUseConeFriction(ReadOnlyScriptingObjectOfType<Rigidbody> self, ScriptingBool value) { ORLIM_BODY_OR_RETURN() body->SetUseConeFriction(value != 0); }
void Rigidbody_CUSTOM_INTERNAL_get_position(ReadOnlyScriptingObjectOfType<Rigidbody> self, Vector3f& value) { ORLIM_BODY_OR_RETURN() value = body->GetPosition(); }
void Rigidbody_CUSTOM_INTERNAL_set_position(ReadOnlyScriptingObjectOfType<Rigidbody> self, const Vector3f& value) { ORLIM_BODY_OR_RETURN() body->SetPosition(value); }
void Rigidbody_CUSTOM_INTERNAL_get_rotation(ReadOnlyScriptingObjectOfType<Rigidbody> self, Quaternionf& value) { ORLIM_BODY_OR_RETURN() value = body->GetRotation(); }
void Rigidbody_CUSTOM_INTERNAL_set_rotation(ReadOnlyScriptingObjectOfType<Rigidbody> self, const Quaternionf& value) { ORLIM_BODY_OR_RETURN() body->SetRotation(value); }
void Rigidbody_CUSTOM_INTERNAL_CALL_MovePosition(ReadOnlyScriptingObjectOfType<Rigidbody> self, const Vector3f& position) { ORLIM_BODY_OR_RETURN() body->MovePosition(position); }
void Rigidbody_CUSTOM_INTERNAL_CALL_MoveRotation(ReadOnlyScriptingObjectOfType<Rigidbody> self, const Quaternionf& rot) { ORLIM_BODY_OR_RETURN() body->MoveRotation(rot); }
int Rigidbody_Get_Custom_PropInterpolation(ReadOnlyScriptingObjectOfType<Rigidbody> self) { ORLIM_BODY_OR_RETURN(0) return body->GetInterpolation(); }
void Rigidbody_Set_Custom_PropInterpolation(ReadOnlyScriptingObjectOfType<Rigidbody> self, int value) { ORLIM_BODY_OR_RETURN() body->SetInterpolation(value); }
void Rigidbody_CUSTOM_INTERNAL_CALL_Sleep(ReadOnlyScriptingObjectOfType<Rigidbody> self) { ORLIM_BODY_OR_RETURN() body->Sleep(); }
ScriptingBool Rigidbody_CUSTOM_INTERNAL_CALL_IsSleeping(ReadOnlyScriptingObjectOfType<Rigidbody> self) { ORLIM_BODY_OR_RETURN(0) return body->IsSleeping() ? 1 : 0; }
void Rigidbody_CUSTOM_INTERNAL_CALL_WakeUp(ReadOnlyScriptingObjectOfType<Rigidbody> self) { ORLIM_BODY_OR_RETURN() body->WakeUp(); }
int Rigidbody_Get_Custom_PropSolverIterationCount(ReadOnlyScriptingObjectOfType<Rigidbody> self) { ORLIM_BODY_OR_RETURN(0) return body->GetSolverIterationCount(); }
void Rigidbody_Set_Custom_PropSolverIterationCount(ReadOnlyScriptingObjectOfType<Rigidbody> self, int value) { ORLIM_BODY_OR_RETURN() body->SetSolverIterationCount(value); }
float Rigidbody_Get_Custom_PropSleepVelocity(ReadOnlyScriptingObjectOfType<Rigidbody> self) { ORLIM_BODY_OR_RETURN(0.0f) return body->GetSleepVelocity(); }
void Rigidbody_Set_Custom_PropSleepVelocity(ReadOnlyScriptingObjectOfType<Rigidbody> self, float value) { ORLIM_BODY_OR_RETURN() body->SetSleepVelocity(value); }
float Rigidbody_Get_Custom_PropSleepAngularVelocity(ReadOnlyScriptingObjectOfType<Rigidbody> self) { ORLIM_BODY_OR_RETURN(0.0f) return body->GetSleepAngularVelocity(); }
void Rigidbody_Set_Custom_PropSleepAngularVelocity(ReadOnlyScriptingObjectOfType<Rigidbody> self, float value) { ORLIM_BODY_OR_RETURN() body->SetSleepAngularVelocity(value); }
float Rigidbody_Get_Custom_PropSleepThreshold(ReadOnlyScriptingObjectOfType<Rigidbody> self) { ORLIM_BODY_OR_RETURN(0.0f) return body->GetSleepThreshold(); }
void Rigidbody_Set_Custom_PropSleepThreshold(ReadOnlyScriptingObjectOfType<Rigidbody> self, float value) { ORLIM_BODY_OR_RETURN() body->SetSleepThreshold(value); }
float Rigidbody_Get_Custom_PropMaxAngularVelocity(ReadOnlyScriptingObjectOfType<Rigidbody> self) { ORLIM_BODY_OR_RETURN(0.0f) return body->GetMaxAngularVelocity(); }
void Rigidbody_Set_Custom_PropMaxAngularVelocity(ReadOnlyScriptingObjectOfType<Rigidbody> self, float value) { ORLIM_BODY_OR_RETURN() body->SetMaxAngularVelocity(value); }

ScriptingBool Rigidbody_CUSTOM_INTERNAL_CALL_SweepTest(ReadOnlyScriptingObjectOfType<Rigidbody> self, const Vector3f& direction, RaycastHit& hitInfo, float maxDistance)
{
    SetHitCollider(hitInfo, nullptr);
    Vector3f unit;
    if (!NormalizeCastDirection(direction, unit))
        return 0;
    ORLIM_BODY_OR_RETURN(0)
    if (!body->SweepTest(unit, maxDistance, hitInfo))
        return 0;
    SetHitCollider(hitInfo, Scripting::ScriptingWrapperFor(reinterpret_cast<Object*>(hitInfo.collider)));
    return 1;
}

MonoArray* Rigidbody_CUSTOM_INTERNAL_CALL_SweepTestAll(ReadOnlyScriptingObjectOfType<Rigidbody> self, const Vector3f& direction, float maxDistance)
{
    Vector3f unit;
    if (!NormalizeCastDirection(direction, unit))
        return EmptyHitArray();
    ORLIM_BODY_OR_RETURN(nullptr)
    return ConvertNativeRaycastHitsToManaged(body->SweepTestAll(unit, maxDistance));
}

void ConstantForce_CUSTOM_INTERNAL_get_force(ReadOnlyScriptingObjectOfType<ConstantForce> self, Vector3f& value) { ORLIM_FORCE_OR_RETURN() value = component->m_Force; }
void ConstantForce_CUSTOM_INTERNAL_set_force(ReadOnlyScriptingObjectOfType<ConstantForce> self, const Vector3f& value) { ORLIM_FORCE_OR_RETURN() component->m_Force = value; }
void ConstantForce_CUSTOM_INTERNAL_get_relativeForce(ReadOnlyScriptingObjectOfType<ConstantForce> self, Vector3f& value) { ORLIM_FORCE_OR_RETURN() value = component->m_RelativeForce; }
void ConstantForce_CUSTOM_INTERNAL_set_relativeForce(ReadOnlyScriptingObjectOfType<ConstantForce> self, const Vector3f& value) { ORLIM_FORCE_OR_RETURN() component->m_RelativeForce = value; }
void ConstantForce_CUSTOM_INTERNAL_get_torque(ReadOnlyScriptingObjectOfType<ConstantForce> self, Vector3f& value) { ORLIM_FORCE_OR_RETURN() value = component->m_Torque; }
void ConstantForce_CUSTOM_INTERNAL_set_torque(ReadOnlyScriptingObjectOfType<ConstantForce> self, const Vector3f& value) { ORLIM_FORCE_OR_RETURN() component->m_Torque = value; }
void ConstantForce_CUSTOM_INTERNAL_get_relativeTorque(ReadOnlyScriptingObjectOfType<ConstantForce> self, Vector3f& value) { ORLIM_FORCE_OR_RETURN() value = component->m_RelativeTorque; }
void ConstantForce_CUSTOM_INTERNAL_set_relativeTorque(ReadOnlyScriptingObjectOfType<ConstantForce> self, const Vector3f& value) { ORLIM_FORCE_OR_RETURN() component->m_RelativeTorque = value; }
