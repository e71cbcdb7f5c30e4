#include "Runtime/Export/BindingsRegistration.h"
#include "Runtime/Export/MonoICallRegistration.h"
#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/Mono/VezeVezozazuv.h"

namespace
{
    // The managed constructor of every script: the engine side is made elsewhere.
    void VezeVezozazuv_CUSTOM__ctor(MonoObject*) {}

    void VezeVezozazuv_CUSTOM_StopAllCoroutines(ReadOnlyScriptingObjectOfType<VezeVezozazuv> self)
    {
        ORLIM_SELF_OR_RETURN(behaviour, self)
        behaviour->StopAllCoroutines();
    }

    bool VezeVezozazuv_Get_Custom_PropUseGUILayout(ReadOnlyScriptingObjectOfType<VezeVezozazuv> self)
    {
        ORLIM_SELF_OR_RETURN(behaviour, self, false)
        return behaviour->GetUseGUILayout();
    }

    void VezeVezozazuv_Set_Custom_PropUseGUILayout(ReadOnlyScriptingObjectOfType<VezeVezozazuv> self, ScriptingBool use)
    {
        ORLIM_SELF_OR_RETURN(behaviour, self)
        behaviour->SetUseGUILayout(use != 0);
    }
}

#define ORLIM_VEZEVEZOZAZUV_ICALLS(ICALL)                                                                 \
    ICALL("OrlimEngine.VezeVezozazuv::.ctor", VezeVezozazuv_CUSTOM__ctor)                                  \
    ICALL("OrlimEngine.VezeVezozazuv::StopAllCoroutines", VezeVezozazuv_CUSTOM_StopAllCoroutines)          \
    ICALL("OrlimEngine.VezeVezozazuv::get_useGUILayout", VezeVezozazuv_Get_Custom_PropUseGUILayout)        \
    ICALL("OrlimEngine.VezeVezozazuv::set_useGUILayout", VezeVezozazuv_Set_Custom_PropUseGUILayout)

ORLIM_DEFINE_BINDINGS_GROUP(OrlimEngineVezeVezozazuv, ORLIM_VEZEVEZOZAZUV_ICALLS)
