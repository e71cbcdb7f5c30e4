// The script calls of wheel colliders.
#include "generated/common/modules/NewDynamicsBindings.h"

#include "Runtime/Dynamics/MonoWheelHit.h"
#include "Runtime/Dynamics/WheelCollider.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Scripting/Scripting.h"

#define ORLIM_WHEEL_OR_RETURN(...) ORLIM_SELF_OR_RETURN(wheel, self, __VA_ARGS__)

void WheelCollider_CUSTOM_INTERNAL_get_center(ReadOnlyScriptingObjectOfType<WheelCollider> self, Vector3f& value) { ORLIM_WHEEL_OR_RETURN() value = wheel->GetCenter(); }
void WheelCollider_CUSTOM_INTERNAL_set_center(ReadOnlyScriptingObjectOfType<WheelCollider> self, const Vector3f& value) { ORLIM_WHEEL_OR_RETURN() wheel->SetCenter(value); }
float WheelCollider_Get_Custom_PropRadius(ReadOnlyScriptingObjectOfType<WheelCollider> self) { ORLIM_WHEEL_OR_RETURN(0.0f) return wheel->GetRadius(); }
void WheelCollider_Set_Custom_PropRadius(ReadOnlyScriptingObjectOfType<WheelCollider> self, float value) { ORLIM_WHEEL_OR_RETURN() wheel->SetRadius(value); }
float WheelCollider_Get_Custom_PropSuspensionDistance(ReadOnlyScriptingObjectOfType<WheelCollider> self) { ORLIM_WHEEL_OR_RETURN(0.0f) return wheel->GetSuspensionDistance(); }
void WheelCollider_Set_Custom_PropSuspensionDistance(ReadOnlyScriptingObjectOfType<WheelCollider> self, float value) { ORLIM_WHEEL_OR_RETURN() wheel->SetSuspensionDistance(value); }
void WheelCollider_CUSTOM_INTERNAL_get_suspensionSpring(ReadOnlyScriptingObjectOfType<WheelCollider> self, JointSpring& value) { ORLIM_WHEEL_OR_RETURN() value = wheel->GetSuspensionSpring(); }
void WheelCollider_CUSTOM_INTERNAL_set_suspensionSpring(ReadOnlyScriptingObjectOfType<WheelCollider> self, const JointSpring& value) { ORLIM_WHEEL_OR_RETURN() wheel->SetSuspensionSpring(value); }
float WheelCollider_Get_Custom_PropForceAppPointDistance(ReadOnlyScriptingObjectOfType<WheelCollider> self) { ORLIM_WHEEL_OR_RETURN(0.0f) return wheel->GetForceAppPointDistance(); }
void WheelCollider_Set_Custom_PropForceAppPointDistance(ReadOnlyScriptingObjectOfType<WheelCollider> self, float value) { ORLIM_WHEEL_OR_RETURN() wheel->SetForceAppPointDistance(value); }
float WheelCollider_Get_Custom_PropMass(ReadOnlyScriptingObjectOfType<WheelCollider> self) { ORLIM_WHEEL_OR_RETURN(0.0f) return wheel->GetMass(); }
void WheelCollider_Set_Custom_PropMass(ReadOnlyScriptingObjectOfType<WheelCollider> self, float value) { ORLIM_WHEEL_OR_RETURN() wheel->SetMass(value); }
float WheelCollider_Get_Custom_PropWheelDampingRate(ReadOnlyScriptingObjectOfType<WheelCollider> self) { ORLIM_WHEEL_OR_RETURN(0.0f) return wheel->GetWheelDampingRate(); }
void WheelCollider_Set_Custom_PropWheelDampingRate(ReadOnlyScriptingObjectOfType<WheelCollider> self, float value) { ORLIM_WHEEL_OR_RETURN() wheel->SetWheelDampingRate(value); }
void WheelCollider_CUSTOM_INTERNAL_get_forwardFriction(ReadOnlyScriptingObjectOfType<WheelCollider> self, WheelFrictionCurve& value) { ORLIM_WHEEL_OR_RETURN() value = wheel->GetForwardFriction(); }
void WheelCollider_CUSTOM_INTERNAL_set_forwardFriction(ReadOnlyScriptingObjectOfType<WheelCollider> self, const WheelFrictionCurve& value) { ORLIM_WHEEL_OR_RETURN() wheel->SetForwardFriction(value); }
void WheelCollider_CUSTOM_INTERNAL_get_sidewaysFriction(ReadOnlyScriptingObjectOfType<WheelCollider> self, WheelFrictionCurve& value) { ORLIM_WHEEL_OR_RETURN() value = wheel->GetSidewaysFriction(); }
void WheelCollider_CUSTOM_INTERNAL_set_sidewaysFriction(ReadOnlyScriptingObjectOfType<WheelCollider> self, const WheelFrictionCurve& value) { ORLIM_WHEEL_OR_RETURN() wheel->SetSidewaysFriction(value); }
float WheelCollider_Get_Custom_PropMotorTorque(ReadOnlyScriptingObjectOfType<WheelCollider> self) { ORLIM_WHEEL_OR_RETURN(0.0f) return wheel->GetMotorTorque(); }
void WheelCollider_Set_Custom_PropMotorTorque(ReadOnlyScriptingObjectOfType<WheelCollider> self, float value) { ORLIM_WHEEL_OR_RETURN() wheel->SetMotorTorque(value); }
float WheelCollider_Get_Custom_PropBrakeTorque(ReadOnlyScriptingObjectOfType<WheelCollider> self) { ORLIM_WHEEL_OR_RETURN(0.0f) return wheel->GetBrakeTorque(); }
void WheelCollider_Set_Custom_PropBrakeTorque(ReadOnlyScriptingObjectOfType<WheelCollider> self, float value) { ORLIM_WHEEL_OR_RETURN() wheel->SetBrakeTorque(value); }
float WheelCollider_Get_Custom_PropSteerAngle(ReadOnlyScriptingObjectOfType<WheelCollider> self) { ORLIM_WHEEL_OR_RETURN(0.0f) return wheel->GetSteerAngle(); }
void WheelCollider_Set_Custom_PropSteerAngle(ReadOnlyScriptingObjectOfType<WheelCollider> self, float value) { ORLIM_WHEEL_OR_RETURN() wheel->SetSteerAngle(value); }
ScriptingBool WheelCollider_Get_Custom_PropIsGrounded(ReadOnlyScriptingObjectOfType<WheelCollider> self) { ORLIM_WHEEL_OR_RETURN(0) return wheel->IsGrounded() ? 1 : 0; }
void WheelCollider_CUSTOM_ConfigureVehicleSubsteps(ReadOnlyScriptingObjectOfType<WheelCollider> self, float speedThreshold, int stepsBelowThreshold, int stepsAboveThreshold)
{
    ORLIM_WHEEL_OR_RETURN()
    wheel->ConfigureVehicleSubsteps(speedThreshold, stepsBelowThreshold, stepsAboveThreshold);
}
float WheelCollider_Get_Custom_PropSprungMass(ReadOnlyScriptingObjectOfType<WheelCollider> self) { ORLIM_WHEEL_OR_RETURN(0.0f) return wheel->GetSprungMass(); }

ScriptingBool WheelCollider_CUSTOM_GetGroundHit(ReadOnlyScriptingObjectOfType<WheelCollider> self, MonoWheelHit& hit)
{
    ORLIM_WHEEL_OR_RETURN(0)
    WheelHit contact;
    if (!wheel->GetGroundHit(contact))
        return 0;
    hit.point = contact.point;
    hit.normal = contact.normal;
    hit.forwardDir = contact.forwardDir;
    hit.sidewaysDir = contact.sidewaysDir;
    hit.force = contact.force;
    hit.forwardSlip = contact.forwardSlip;
    hit.sidewaysSlip = contact.sidewaysSlip;
    hit.collider = Scripting::ScriptingWrapperFor(contact.collider);
    return 1;
}

void WheelCollider_CUSTOM_GetWorldPose(ReadOnlyScriptingObjectOfType<WheelCollider> self, Vector3f& pos, Quaternionf& quat)
{
    ORLIM_WHEEL_OR_RETURN()
    wheel->GetWorldPose(pos, quat);
}
float WheelCollider_Get_Custom_PropRpm(ReadOnlyScriptingObjectOfType<WheelCollider> self) { ORLIM_WHEEL_OR_RETURN(0.0f) return wheel->GetRpm(); }
