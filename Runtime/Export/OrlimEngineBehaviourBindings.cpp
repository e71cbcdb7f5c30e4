#include "Runtime/Export/BindingsRegistration.h"
#include "Runtime/Export/MonoICallRegistration.h"
#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/GameCode/Behaviour.h"

namespace
{
    bool Behaviour_Get_Custom_PropEnabled(ReadOnlyScriptingObjectOfType<Behaviour> self)
    {
        ORLIM_SELF_OR_RETURN(behaviour, self, false)
        return behaviour->GetEnabled();
    }

    void Behaviour_Set_Custom_PropEnabled(ReadOnlyScriptingObjectOfType<Behaviour> self, ScriptingBool enabled)
    {
        ORLIM_SELF_OR_RETURN(behaviour, self)
        behaviour->SetEnabled(enabled != 0);
    }

    bool Behaviour_Get_Custom_PropIsActiveAndEnabled(ReadOnlyScriptingObjectOfType<Behaviour> self)
    {
        ORLIM_SELF_OR_RETURN(behaviour, self, false)
        return behaviour->IsAddedToManager();
    }
}

#define ORLIM_BEHAVIOUR_ICALLS(ICALL)                                                            \
    ICALL("OrlimEngine.Behaviour::get_enabled", Behaviour_Get_Custom_PropEnabled)                 \
    ICALL("OrlimEngine.Behaviour::set_enabled", Behaviour_Set_Custom_PropEnabled)                 \
    ICALL("OrlimEngine.Behaviour::get_isActiveAndEnabled", Behaviour_Get_Custom_PropIsActiveAndEnabled)

ORLIM_DEFINE_BINDINGS_GROUP(OrlimEngineBehaviour, ORLIM_BEHAVIOUR_ICALLS)
