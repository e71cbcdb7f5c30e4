// The LOD group calls that convert levels, check them or reach the LOD group manager;
// their declarations and table come from LOD.bindings.
#include "generated/common/modules/LODBindings.h"

#include <algorithm>
#include "Runtime/Graphics/LOD/LODGroup.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Graphics/LOD/LODUtility.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    typedef ReadOnlyScriptingObjectOfType<LODGroup> LODGroupArg;

    // One level as scripts lay it out: 16 bytes.
    struct ScriptingLOD
    {
        float screenRelativeTransitionHeight;
        float fadeTransitionWidth;
        MonoArray* renderers;
    };
    static_assert(sizeof(ScriptingLOD) == 16, "managed LOD levels are 16 bytes");

    const int kMaxScriptLODLevels = 8;
}

void LODGroup_Set_Custom_PropFadeMode(LODGroupArg self, int value)
{
    ORLIM_SELF_OR_RETURN(group, self)
    if (group->GetFadeMode() != value)
        group->SetFadeMode(value);
}

void LODGroup_Set_Custom_PropAnimateCrossFading(LODGroupArg self, ScriptingBool value)
{
    ORLIM_SELF_OR_RETURN(group, self)
    if (group->GetAnimateCrossFading() != (value != 0))
        group->SetAnimateCrossFading(value != 0);
}

void LODGroup_CUSTOM_RecalculateBounds(LODGroupArg self)
{
    ORLIM_SELF_OR_RETURN(group, self)
    CalculateLODGroupBoundingBox(*group);
}

MonoArray* LODGroup_CUSTOM_GetLODs(LODGroupArg self)
{
    ORLIM_SELF_OR_RETURN(group, self, nullptr)
    MonoClass* rendererClass = Scripting::ClassIDToScriptingType(Renderer::GetClassIDStatic());
    const int count = group->GetLODCount();
    MonoArray* levels = scripting_array_new(GetScriptingManager().GetCommonClasses().lod, sizeof(ScriptingLOD), uintptr_t(count));
    for (int i = 0; i < count; ++i)
    {
        const LODGroup::LOD& lod = group->GetLOD(i);
        MonoArray* renderers = scripting_array_new(rendererClass, sizeof(MonoObject*), lod.renderers.size());
        for (size_t r = 0; r < lod.renderers.size(); ++r)
            Scripting::SetScriptingArrayObjectElementImpl(renderers, int(r), Scripting::GetScriptingWrapperForInstanceID(lod.renderers[r].renderer.GetInstanceID()));
        ScriptingLOD* element = static_cast<ScriptingLOD*>(scripting_array_element_ptr(levels, i, sizeof(ScriptingLOD)));
        element->screenRelativeTransitionHeight = lod.screenRelativeHeight;
        element->fadeTransitionWidth = lod.fadeTransitionWidth;
        element->renderers = renderers;
    }
    return levels;
}

void LODGroup_CUSTOM_SetLODs(LODGroupArg self, MonoArray* scriptingLODs)
{
    int count = scriptingLODs != nullptr ? int(scripting_array_length_safe(scriptingLODs)) : 0;
    if (count > kMaxScriptLODLevels)
    {
        WarningString(Format("SetLODs: Attempting to set more then the maximum number of LODS (%i) clamping", kMaxScriptLODLevels));
        count = kMaxScriptLODLevels;
    }
    LODGroup::LODArray levels(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        const ScriptingLOD& source = *static_cast<const ScriptingLOD*>(scripting_array_element_ptr(scriptingLODs, i, sizeof(ScriptingLOD)));
        LODGroup::LOD& level = levels[size_t(i)];
        level.screenRelativeHeight = std::clamp(source.screenRelativeTransitionHeight, 0.0f, 1.0f);
        if (i > 0 && level.screenRelativeHeight >= levels[size_t(i) - 1].screenRelativeHeight)
        {
            ErrorString("SetLODs: Attempting to set LOD where the screen relative size is greater then or equal to a higher detail LOD level.");
            return;
        }
        level.fadeTransitionWidth = std::clamp(source.fadeTransitionWidth, 0.0f, 1.0f);
        const int rendererCount = source.renderers != nullptr ? int(scripting_array_length_safe(source.renderers)) : 0;
        level.renderers.resize(size_t(rendererCount));
        for (int r = 0; r < rendererCount; ++r)
        {
            MonoObject* renderer = Scripting::GetScriptingArrayObjectElementNoRefImpl(source.renderers, r);
            Renderer* native = ReadOnlyScriptingObjectOfType<Renderer>{renderer}.GetPtr();
            level.renderers[size_t(r)].renderer = PPtr<Renderer>(native != nullptr ? native->GetInstanceID() : 0);
        }
    }
    ORLIM_SELF_OR_RETURN(group, self)
    group->SetLODArray(levels);
    CalculateLODGroupBoundingBox(*group);
}

void LODGroup_CUSTOM_ForceLOD(LODGroupArg self, int index)
{
    ORLIM_SELF_OR_RETURN(group, self)
    ForceLODLevel(*group, index);
}

float LODGroup_Get_Custom_PropCrossFadeAnimationDuration()
{
    return GetLODGroupManager().GetCrossFadeAnimationDuration();
}

void LODGroup_Set_Custom_PropCrossFadeAnimationDuration(float value)
{
    // Written so that NaN is refused too.
    if (!(value > 0.0f))
    {
        Scripting::RaiseArgumentException("Duration must be positive.");
        return;
    }
    GetLODGroupManager().SetCrossFadeAnimationDuration(value);
}
