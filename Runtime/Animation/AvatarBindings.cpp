// The native side of the HumanTrait calls that do more than forward: the fixed counts,
// the name lists and the collider query on an avatar argument.
#include "generated/common/modules/AvatarBindings.h"

#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/HumanTrait.h"
#include "Runtime/Export/ModuleBindingHelpers.h"
#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

int HumanTrait_Get_Custom_PropMuscleCount()
{
    return HumanTrait::kMuscleCount;
}

MonoArray* HumanTrait_Get_Custom_PropMuscleName()
{
    return StringsToScripting(HumanTrait::GetMuscleName());
}

int HumanTrait_Get_Custom_PropBoneCount()
{
    return HumanTrait::kBoneCount;
}

MonoArray* HumanTrait_Get_Custom_PropBoneName()
{
    return StringsToScripting(HumanTrait::GetBoneName());
}

int HumanTrait_Get_Custom_PropRequiredBoneCount()
{
    return HumanTrait::RequiredBoneCount();
}

ScriptingBool HumanTrait_CUSTOM_HasCollider(ReadOnlyScriptingObjectOfType<Avatar> avatar, int i)
{
    ORLIM_SELF_OR_RETURN(native, avatar, 0)
    return HumanTrait::HasCollider(*native, i) ? 1 : 0;
}
