// The script calls of wheel colliders.
#include "generated/common/modules/NewDynamicsBindings.h"

#include "Runtime/Dynamics/MonoWheelHit.h"
#include "Runtime/Dynamics/WheelCollider.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Scripting/Scripting.h"

// Hands a wheel's ground contact to scripts by filling a native hit first and copying it field by
// field only once the wheel has reported a contact.
#define ORLIM_WHEEL_OR_RETURN(...) ORLIM_SELF_OR_RETURN(wheel, self, __VA_ARGS__)

ScriptingBool WheelCollider_CUSTOM_GetGroundHit(ReadOnlyScriptingObjectOfType<WheelCollider> self, MonoWheelHit& hit)
{
    ORLIM_WHEEL_OR_RETURN(0)
    WheelHit contact;
    // On a 0 answer the script's struct keeps whatever it held before, so callers must test the
    // result first.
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
