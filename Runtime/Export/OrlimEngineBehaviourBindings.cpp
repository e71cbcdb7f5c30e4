// The behaviour calls that do more than forward; their declarations and table come
// from OrlimEngineBehaviour.bindings.
#include "generated/common/modules/OrlimEngineBehaviourBindings.h"

#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Scripting/Scripting.h"

// Switching a behaviour adds it to or takes it out of the lists the frame walks.
void Behaviour_Set_Custom_PropEnabled(ReadOnlyScriptingObjectOfType<Behaviour> self, ScriptingBool value)
{
    if (!Scripting::IsOnMainThreadFor("Behaviour.set_enabled"))
        return;
    ORLIM_SELF_OR_RETURN(receiver, self)
    receiver->SetEnabled(value != 0);
}
