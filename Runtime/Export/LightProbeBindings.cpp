// The light probe group calls: groups keep no positions in the player, so scripts
// read an empty array and what they write goes nowhere, whatever the group.
#include "generated/common/modules/LightProbeBindings.h"

#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ScriptingManager.h"

MonoArray* LightProbeGroup_Get_Custom_PropProbePositions(ReadOnlyScriptingObjectOfType<LightProbeGroup>)
{
    return scripting_array_new(GetScriptingManager().GetCommonClasses().vector3, sizeof(Vector3f), 0);
}

void LightProbeGroup_Set_Custom_PropProbePositions(ReadOnlyScriptingObjectOfType<LightProbeGroup>, MonoArray*)
{
}
