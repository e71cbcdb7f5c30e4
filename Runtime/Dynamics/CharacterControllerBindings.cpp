// The script calls of character controllers.
#include "generated/common/modules/NewDynamicsBindings.h"

#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/QueryBindingHelpers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Scripting/Scripting.h"

#define ORLIM_CONTROLLER_OR_RETURN(...) ORLIM_SELF_OR_RETURN(controller, self, __VA_ARGS__)

ScriptingBool CharacterController_CUSTOM_INTERNAL_CALL_SimpleMove(ReadOnlyScriptingObjectOfType<CharacterController> self, const Vector3f& speed)
{
    ORLIM_CONTROLLER_OR_RETURN(0)
    return controller->SimpleMove(speed) ? 1 : 0;
}
int CharacterController_CUSTOM_INTERNAL_CALL_Move(ReadOnlyScriptingObjectOfType<CharacterController> self, const Vector3f& motion)
{
    ORLIM_CONTROLLER_OR_RETURN(0)
    return controller->Move(motion);
}
ScriptingBool CharacterController_Get_Custom_PropIsGrounded(ReadOnlyScriptingObjectOfType<CharacterController> self) { ORLIM_CONTROLLER_OR_RETURN(0) return controller->IsGrounded() ? 1 : 0; }
void CharacterController_CUSTOM_INTERNAL_get_velocity(ReadOnlyScriptingObjectOfType<CharacterController> self, Vector3f& value) { ORLIM_CONTROLLER_OR_RETURN() value = controller->GetVelocity(); }
int CharacterController_Get_Custom_PropCollisionFlags(ReadOnlyScriptingObjectOfType<CharacterController> self) { ORLIM_CONTROLLER_OR_RETURN(0) return controller->GetCollisionFlags(); }
float CharacterController_Get_Custom_PropRadius(ReadOnlyScriptingObjectOfType<CharacterController> self) { ORLIM_CONTROLLER_OR_RETURN(0.0f) return controller->GetRadius(); }
void CharacterController_Set_Custom_PropRadius(ReadOnlyScriptingObjectOfType<CharacterController> self, float value) { ORLIM_CONTROLLER_OR_RETURN() controller->SetRadius(value); }
float CharacterController_Get_Custom_PropHeight(ReadOnlyScriptingObjectOfType<CharacterController> self) { ORLIM_CONTROLLER_OR_RETURN(0.0f) return controller->GetHeight(); }
void CharacterController_Set_Custom_PropHeight(ReadOnlyScriptingObjectOfType<CharacterController> self, float value) { ORLIM_CONTROLLER_OR_RETURN() controller->SetHeight(value); }
void CharacterController_CUSTOM_INTERNAL_get_center(ReadOnlyScriptingObjectOfType<CharacterController> self, Vector3f& value) { ORLIM_CONTROLLER_OR_RETURN() value = controller->GetCenter(); }
void CharacterController_CUSTOM_INTERNAL_set_center(ReadOnlyScriptingObjectOfType<CharacterController> self, const Vector3f& value) { ORLIM_CONTROLLER_OR_RETURN() controller->SetCenter(value); }
float CharacterController_Get_Custom_PropSlopeLimit(ReadOnlyScriptingObjectOfType<CharacterController> self) { ORLIM_CONTROLLER_OR_RETURN(0.0f) return controller->GetSlopeLimit(); }
void CharacterController_Set_Custom_PropSlopeLimit(ReadOnlyScriptingObjectOfType<CharacterController> self, float value) { ORLIM_CONTROLLER_OR_RETURN() controller->SetSlopeLimit(value); }
float CharacterController_Get_Custom_PropStepOffset(ReadOnlyScriptingObjectOfType<CharacterController> self) { ORLIM_CONTROLLER_OR_RETURN(0.0f) return controller->GetStepOffset(); }
void CharacterController_Set_Custom_PropStepOffset(ReadOnlyScriptingObjectOfType<CharacterController> self, float value) { ORLIM_CONTROLLER_OR_RETURN() controller->SetStepOffset(value); }
ScriptingBool CharacterController_Get_Custom_PropDetectCollisions(ReadOnlyScriptingObjectOfType<CharacterController> self) { ORLIM_CONTROLLER_OR_RETURN(0) return controller->GetDetectCollisions() ? 1 : 0; }
void CharacterController_Set_Custom_PropDetectCollisions(ReadOnlyScriptingObjectOfType<CharacterController> self, ScriptingBool value) { ORLIM_CONTROLLER_OR_RETURN() controller->SetDetectCollisions(value != 0); }
