// The script calls of joints that need more than one engine call.
#include "generated/common/modules/NewDynamicsBindings.h"

#include "Runtime/Dynamics/Joint.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Export/ModuleBindingHelpers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Scripting/Scripting.h"

MonoObject* Joint_Get_Custom_PropConnectedBody(ReadOnlyScriptingObjectOfType<Orlim::Joint> self)
{
    ORLIM_SELF_OR_RETURN(joint, self, nullptr)
    return Scripting::ScriptingWrapperFor(static_cast<Rigidbody*>(joint->GetConnectedBody()));
}

void Joint_Set_Custom_PropConnectedBody(ReadOnlyScriptingObjectOfType<Orlim::Joint> self, ReadOnlyScriptingObjectOfType<Rigidbody> value)
{
    ORLIM_SELF_OR_RETURN(joint, self)
    // A destroyed body counts as none.
    Rigidbody* body = value.GetPtr();
    joint->SetConnectedBody(PPtr<Rigidbody>(body != nullptr ? body->GetInstanceID() : 0));
}
