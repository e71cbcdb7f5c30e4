// The native side of the override controller's script calls and of the controllers'
// clip list: object arguments cross as persistent references (0 for null or dead),
// clip lists come back as new arrays of the clip class.
#include "generated/common/modules/AnimatorOverrideControllerBindings.h"
#include "generated/common/modules/RuntimeAnimatorControllerBindings.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Export/ModuleBindingHelpers.h"
#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingManager.h"

namespace
{
typedef ReadOnlyScriptingObjectOfType<AnimatorOverrideController> OverrideControllerArg;
typedef ReadOnlyScriptingObjectOfType<AnimationClip> OverrideClipArg;

// Turns a script argument into the reference type the controller works with. A null clip becomes
// an empty reference and is still passed on, so the controller's own methods decide what it means.
PPtr<AnimationClip> OverrideClipReference(const OverrideClipArg& clip)
{
    return PPtr<AnimationClip>(clip.GetPtr());
}

// Keeps order and length: element i of the array stands for clips[i], duplicates and empty
// references included. An empty list gives an array of length 0, which scripts can tell from the
// null returned when there is no clip class.
MonoArray* ControllerClipsToScripting(const AnimationClipVector& clips)
{
    MonoClass* clipClass = GetScriptingManager().ClassIDToScriptingClass(ClassID(AnimationClip));
    if (clipClass == nullptr)
        return nullptr;
    MonoArray* array = scripting_array_new(clipClass, sizeof(MonoObject*), clips.size());
    // Each clip is passed on by instance ID as a plain Object reference, so the loop itself never
    // dereferences a clip.
    for (size_t i = 0; i < clips.size(); ++i)
        Scripting::SetScriptingArrayObjectElementImpl(array, int(i), PPtrToScriptingWrapper(PPtr<Object>(clips[i].GetInstanceID())));
    return array;
}
}

// Creates the native half of a script object that has none yet. That is why it takes the writable
// argument type and uses the scripting object itself, where the other calls here go through the
// native pointer.
void AnimatorOverrideController_CUSTOM_Internal_CreateAnimationSet(ScriptingObjectOfType<AnimatorOverrideController> self)
{
    Object* controller = Object::Produce(ClassID(AnimatorOverrideController), 0, kMemBaseObject, kObjectCreateRegisterLocked);
    // The order matters: Reset gives the fields their defaults, then the wrapper is connected, and
    // AwakeFromLoad comes last so that it runs on a complete object that already has its script
    // side.
    controller->Reset();
    Scripting::ConnectScriptingWrapperToObject(self.GetScriptingObject(), controller);
    controller->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

MonoObject* AnimatorOverrideController_Get_Custom_PropRuntimeAnimatorController(OverrideControllerArg self)
{
    // The macro supplies the name controller used below; its last argument is the value returned
    // when self cannot be resolved.
    ORLIM_SELF_OR_RETURN(controller, self, nullptr)
    return PPtrToScriptingWrapper(controller->GetAnimatorController());
}

void AnimatorOverrideController_Set_Custom_PropRuntimeAnimatorController(OverrideControllerArg self, ReadOnlyScriptingObjectOfType<RuntimeAnimatorController> value)
{
    // A null value is passed on as an empty reference, so a script can take the underlying
    // controller away.
    ORLIM_SELF_OR_RETURN(controller, self)
    controller->SetAnimatorController(PPtr<RuntimeAnimatorController>(value.GetPtr()));
}

MonoObject* AnimatorOverrideController_CUSTOM_Internal_GetClipByName(OverrideControllerArg self, ICallString name, ScriptingBool returnEffectiveClip)
{
    // ScriptingBool is not a C++ bool, hence the explicit comparison with 0 in this call and in
    // the lookup by clip.
    ORLIM_SELF_OR_RETURN(controller, self, nullptr)
    return PPtrToScriptingWrapper(controller->GetClip(name.AsUTF8(), returnEffectiveClip != 0));
}

void AnimatorOverrideController_CUSTOM_Internal_SetClipByName(OverrideControllerArg self, ICallString name, OverrideClipArg clip)
{
    ORLIM_SELF_OR_RETURN(controller, self)
    controller->SetClip(name.AsUTF8(), OverrideClipReference(clip));
}

MonoObject* AnimatorOverrideController_CUSTOM_Internal_GetClip(OverrideControllerArg self, OverrideClipArg originalClip, ScriptingBool returnEffectiveClip)
{
    ORLIM_SELF_OR_RETURN(controller, self, nullptr)
    return PPtrToScriptingWrapper(controller->GetClip(OverrideClipReference(originalClip), returnEffectiveClip != 0));
}

void AnimatorOverrideController_CUSTOM_Internal_SetClip(OverrideControllerArg self, OverrideClipArg originalClip, OverrideClipArg overrideClip)
{
    // Both clips cross as references, the first choosing the pair and the second giving its
    // replacement.
    ORLIM_SELF_OR_RETURN(controller, self)
    controller->SetClip(OverrideClipReference(originalClip), OverrideClipReference(overrideClip));
}

MonoArray* AnimatorOverrideController_CUSTOM_GetOriginalClips(OverrideControllerArg self)
{
    ORLIM_SELF_OR_RETURN(controller, self, nullptr)
    return ControllerClipsToScripting(controller->GetOriginalClips());
}

MonoArray* AnimatorOverrideController_CUSTOM_GetOverrideClips(OverrideControllerArg self)
{
    ORLIM_SELF_OR_RETURN(controller, self, nullptr)
    return ControllerClipsToScripting(controller->GetOverrideClips());
}

// Takes the base controller type. GetAnimationClips is virtual, so an override controller passed
// here answers with its own list rather than the underlying controller's.
MonoArray* RuntimeAnimatorController_Get_Custom_PropAnimationClips(ReadOnlyScriptingObjectOfType<RuntimeAnimatorController> self)
{
    ORLIM_SELF_OR_RETURN(controller, self, nullptr)
    return ControllerClipsToScripting(controller->GetAnimationClips());
}
