// The reflection probe calls that resolve texture references or schedule renders;
// their declarations and table come from ReflectionProbe.bindings.
#include "generated/common/modules/ReflectionProbeBindings.h"

#include "Runtime/Camera/ReflectionProbe.h"
#include "Runtime/Scripting/Scripting.h"

namespace
{
    typedef ReadOnlyScriptingObjectOfType<ReflectionProbe> ProbeArg;
}

// A reference that no longer resolves gives null, as a missing texture does.
MonoObject* ReflectionProbe_Get_Custom_PropBakedTexture(ProbeArg self)
{
    ORLIM_SELF_OR_RETURN(probe, self, nullptr)
    return Scripting::GetScriptingWrapperForInstanceID(probe->GetBakedTextureReference().GetInstanceID());
}

MonoObject* ReflectionProbe_Get_Custom_PropCustomBakedTexture(ProbeArg self)
{
    ORLIM_SELF_OR_RETURN(probe, self, nullptr)
    return Scripting::GetScriptingWrapperForInstanceID(probe->GetCustomBakedTextureReference().GetInstanceID());
}

// The probe keeps only the target's instance ID and resolves it when the render is
// presented: a target destroyed meanwhile is skipped.
int ReflectionProbe_CUSTOM_RenderProbe(ProbeArg self, ReadOnlyScriptingObjectOfType<RenderTexture> targetTexture)
{
    ORLIM_SELF_OR_RETURN(probe, self, 0)
    return probe->ScheduleRender(probe->GetTimeSlicingMode(), targetTexture.GetInstanceID(), false);
}
