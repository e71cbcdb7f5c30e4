// The native side of the Animator's script calls that do more than forward: parameters
// by name, the state, transition and clip records, behaviours by class, the parameter
// list and the state requests.
#include "generated/common/modules/AnimatorBindings.h"

#include <cstring>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorControllerParameter.h"
#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/kinetra/generic/crc32.h"

namespace
{
// Bindings below turn this argument into an Animator pointer with ORLIM_SELF_OR_RETURN; the
// macro's third argument, where there is one, is what the binding returns when it leaves early.
typedef ReadOnlyScriptingObjectOfType<Animator> AnimatorArg;

// Plain ASCII is hashed over the string's own units; other text through its UTF-8 bytes.
uint32_t ScriptingStringToCRC32(ICallString name)
{
    // A null name hashes to 0 and must be caught here, since the string calls below read through
    // the pointer.
    if (name.IsNull())
        return 0;
    const mono_unichar2* units = mono_string_chars(name.str);
    const int length = mono_string_length(name.str);
    bool ascii = true;
    // Below 0x80 a UTF-16 unit and its UTF-8 byte have the same value, so narrowing each unit to
    // uint8_t loses nothing: "Run" feeds 0x52, 0x75, 0x6E. The scan stops at the first larger
    // unit.
    for (int i = 0; i < length && ascii; ++i)
        ascii = units[i] < 0x80;
    kinetra::crc32 checksum;
    if (ascii)
    {
        for (int i = 0; i < length; ++i)
            checksum.process_byte(uint8_t(units[i]));
        return checksum.checksum();
    }
    // One unit of 0x80 or more sends the whole name this way, its ASCII letters included: U+00E9
    // is hashed as the two bytes 0xC3 0xA9. The checksum is still fresh, because the loop above
    // did not run.
    checksum.process_text(name.AsUTF8().c_str());
    return checksum.checksum();
}

// The records go into the managed array as raw bytes. The native AnimatorClipInfo must therefore
// keep the size and field order of the managed struct, and must hold no managed reference, because
// memcpy runs no GC write barrier.
MonoArray* ClipInfoArray(Animator& animator, int layer, bool current)
{
    dynamic_array<AnimatorClipInfo> clips(kMemTempAlloc);
    animator.GetAnimatorClipInfo(layer, current, clips);
    MonoArray* array = scripting_array_new(GetScriptingManager().GetCommonClasses().animatorClipInfo, sizeof(AnimatorClipInfo), clips.size());
    // With no clips the script gets an array of length 0, not null, and the address of element 0,
    // which does not exist then, is not asked for.
    if (!clips.empty())
        std::memcpy(scripting_array_element_ptr(array, 0, sizeof(AnimatorClipInfo)), clips.data(), clips.size() * sizeof(AnimatorClipInfo));
    return array;
}

// Callers test the type again rather than this result, so that a null type, for which the
// exception is already raised, is told apart from a class lookup that gave null.
MonoClass* BehaviourClassOrRaise(MonoObject* type)
{
    if (type == nullptr)
    {
        Scripting::RaiseNullException("(null)");
        return nullptr;
    }
    return scripting_class_from_systemtypeinstance(type);
}
}

// Gives null for ID 0, for an ID that finds no object and for an object of another class, so a
// clip record that outlived its clip does not produce a wrapper of the wrong type.
MonoObject* AnimatorClipInfo_CUSTOM_ClipInstanceToScriptingObject(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = PPtrDereference(instanceID);
    return object != nullptr && object->Is<AnimationClip>() ? Scripting::ScriptingWrapperFor(object) : nullptr;
}

// The overall weight is multiplied into the body, head and eyes weights, but not into the clamp
// weight. With weight 0.5, bodyWeight 0.4 and clampWeight 0.6, the Animator receives 0.2 for the
// body and 0.6 for the clamp.
void Animator_CUSTOM_SetLookAtWeightInternal(AnimatorArg self, float weight, float bodyWeight, float headWeight, float eyesWeight, float clampWeight)
{
    {
        // Self is resolved anew before each setter; the blocks keep the repeated declarations of
        // animator from clashing.
        ORLIM_SELF_OR_RETURN(animator, self)
        animator->SetLookAtBodyWeight(bodyWeight * weight);
    }
    {
        ORLIM_SELF_OR_RETURN(animator, self)
        animator->SetLookAtHeadWeight(headWeight * weight);
    }
    {
        ORLIM_SELF_OR_RETURN(animator, self)
        animator->SetLookAtEyesWeight(eyesWeight * weight);
    }
    ORLIM_SELF_OR_RETURN(animator, self)
    animator->SetLookAtClampWeight(clampWeight);
}

// The type asked for may be a base class: the Animator's list is searched in order and the first
// behaviour whose class derives from it is returned. No match gives null without an exception.
MonoObject* Animator_CUSTOM_GetBehaviour(AnimatorArg self, MonoObject* type)
{
    MonoClass* klass = BehaviourClassOrRaise(type);
    if (type == nullptr)
        return nullptr;
    ORLIM_SELF_OR_RETURN(animator, self, nullptr)
    VezeVezozazuv* behaviour = animator->GetBehaviour(klass);
    return behaviour != nullptr ? Scripting::ScriptingWrapperFor(behaviour) : nullptr;
}

// Collects the wrappers first and creates the managed array only when all of them are there, so a
// failure leaves no half-filled array behind.
MonoArray* Animator_CUSTOM_GetBehaviours(AnimatorArg self, MonoObject* type)
{
    MonoClass* klass = BehaviourClassOrRaise(type);
    if (type == nullptr)
        return nullptr;
    ORLIM_SELF_OR_RETURN(animator, self, nullptr)
    const StateMachineBehaviourVector found = animator->GetBehaviours(klass);
    // The wrappers wait on the stack for a few behaviours, else in temporary memory.
    const size_t kStackBytes = 1999;
    // With 8-byte pointers this holds (1999 - 15) / 8 = 248 wrappers. The test below agrees with
    // it: 248 * 8 + 15 = 1999 still fits the stack, while 249 gives 2007 and goes to the heap
    // list. Change both together.
    MonoObject* stackWrappers[(kStackBytes - 15) / sizeof(MonoObject*)];
    dynamic_array<MonoObject*> heapWrappers(kMemTempAlloc);
    MonoObject** wrappers = stackWrappers;
    if (found.size() * sizeof(MonoObject*) + 15 > kStackBytes)
    {
        heapWrappers.resize_uninitialized(found.size());
        wrappers = heapWrappers.data();
    }
    for (size_t i = 0; i < found.size(); ++i)
    {
        wrappers[i] = Scripting::GetScriptingWrapperForInstanceID(found[i].GetInstanceID());
        // One behaviour without a wrapper abandons the whole call with an exception; the script
        // does not get an array with a null element in it.
        if (wrappers[i] == nullptr)
        {
            Scripting::RaiseNullException("(null)");
            return nullptr;
        }
    }
    // The array is typed by the class asked for, and the wrappers fit it because
    // Animator::GetBehaviours returned only behaviours of classes deriving from it. The elements
    // are references, so they are stored through mono_array_setref and not copied as bytes.
    MonoArray* array = scripting_array_new(klass, sizeof(MonoObject*), found.size());
    for (size_t i = 0; i < found.size(); ++i)
        mono_array_setref(array, i, wrappers[i]);
    return array;
}

AnimatorStateInfo Animator_CUSTOM_GetCurrentAnimatorStateInfo(AnimatorArg self, int layerIndex)
{
    // Made before self is resolved, because the same record is also the early return value. The
    // next-state binding does the same and differs only in passing 1 instead of 0 to the Animator.
    AnimatorStateInfo info;
    ORLIM_SELF_OR_RETURN(animator, self, info)
    animator->GetAnimatorStateInfo(layerIndex, 0, info);
    return info;
}

AnimatorStateInfo Animator_CUSTOM_GetNextAnimatorStateInfo(AnimatorArg self, int layerIndex)
{
    AnimatorStateInfo info;
    ORLIM_SELF_OR_RETURN(animator, self, info)
    animator->GetAnimatorStateInfo(layerIndex, 1, info);
    return info;
}

AnimatorTransitionInfo Animator_CUSTOM_GetAnimatorTransitionInfo(AnimatorArg self, int layerIndex)
{
    AnimatorTransitionInfo info;
    ORLIM_SELF_OR_RETURN(animator, self, info)
    animator->GetAnimatorTransitionInfo(layerIndex, info);
    return info;
}

// Null means there was no Animator to ask; an Animator without clips on the layer gives an empty
// array instead.
MonoArray* Animator_CUSTOM_GetCurrentAnimatorClipInfo(AnimatorArg self, int layerIndex)
{
    ORLIM_SELF_OR_RETURN(animator, self, nullptr)
    return ClipInfoArray(*animator, layerIndex, true);
}

MonoArray* Animator_CUSTOM_GetNextAnimatorClipInfo(AnimatorArg self, int layerIndex)
{
    ORLIM_SELF_OR_RETURN(animator, self, nullptr)
    return ClipInfoArray(*animator, layerIndex, false);
}

MonoArray* Animator_Get_Custom_PropParameters(AnimatorArg self)
{
    ORLIM_SELF_OR_RETURN(animator, self, nullptr)
    const std::vector<AnimatorControllerParameter> parameters = animator->GetParameters();
    MonoClass* klass = scripting_class_from_fullname("OrlimEngine.dll", "OrlimEngine", "AnimatorControllerParameter");
    MonoArray* array = scripting_array_new(klass, sizeof(MonoObject*), parameters.size());
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        // No constructor is called on the new object here; the fields below are filled by hand
        // from the converted record.
        MonoObject* object = scripting_object_new(klass);
        MonoAnimatorControllerParameter record;
        AnimatorControllerParameterToMono(parameters[i], record);
        // The instance fields start right after the MonoObject header, so
        // MonoAnimatorControllerParameter must match the managed class field for field. Reordering
        // either side would write values into the wrong fields.
        auto* fields = reinterpret_cast<MonoAnimatorControllerParameter*>(reinterpret_cast<char*>(object) + sizeof(MonoObject));
        // The name is a managed reference and needs the write barrier so that the garbage
        // collector learns of the store. The plain values after it need none.
        mono_gc_wbarrier_generic_store(&fields->m_Name, reinterpret_cast<MonoObject*>(record.m_Name));
        fields->m_Type = record.m_Type;
        fields->m_DefaultFloat = record.m_DefaultFloat;
        fields->m_DefaultInt = record.m_DefaultInt;
        fields->m_DefaultBool = record.m_DefaultBool;
        mono_array_setref(array, i, object);
    }
    return array;
}

// The script order puts the duration before the layer, while the Animator takes layer, hash, time
// and then duration. Both times are floats, so swapping them would compile without complaint.
void Animator_CUSTOM_CrossFadeInFixedTime(AnimatorArg self, int stateNameHash, float transitionDuration, int layer, float fixedTime)
{
    ORLIM_SELF_OR_RETURN(animator, self)
    animator->GotoStateInFixedTime(layer, uint32_t(stateNameHash), fixedTime, transitionDuration, 0.0f);
}

void Animator_CUSTOM_CrossFade(AnimatorArg self, int stateNameHash, float transitionDuration, int layer, float normalizedTime)
{
    ORLIM_SELF_OR_RETURN(animator, self)
    animator->GotoState(layer, uint32_t(stateNameHash), normalizedTime, transitionDuration, 0.0f);
}

// Playing a state is the cross-fade request with a transition duration of 0.
void Animator_CUSTOM_PlayInFixedTime(AnimatorArg self, int stateNameHash, int layer, float fixedTime)
{
    ORLIM_SELF_OR_RETURN(animator, self)
    animator->GotoStateInFixedTime(layer, uint32_t(stateNameHash), fixedTime, 0.0f, 0.0f);
}

void Animator_CUSTOM_Play(AnimatorArg self, int stateNameHash, int layer, float normalizedTime)
{
    ORLIM_SELF_OR_RETURN(animator, self)
    animator->GotoState(layer, uint32_t(stateNameHash), normalizedTime, 0.0f, 0.0f);
}

ScriptingBool Animator_CUSTOM_IsControlled(AnimatorArg, ReadOnlyScriptingObjectOfType<Transform>)
{
    return 0;
}

MonoObject* Animator_Get_Custom_PropAvatarRoot(AnimatorArg self)
{
    // GetAvatarRoot returns a reference and cannot report that there is nothing to return, so an
    // Animator without a game object or without a Transform is turned away first. The pointer is
    // tested before GetGameObject is used.
    ORLIM_SELF_OR_RETURN(animator, self, nullptr)
    if (animator->GetGameObjectPtr() == nullptr || animator->GetGameObject().QueryComponent<Transform>() == nullptr)
        return nullptr;
    return Scripting::ScriptingWrapperFor(&animator->GetAvatarRoot());
}

void Animator_Set_Custom_PropRecorderStartTime(AnimatorArg, float) {}
void Animator_Set_Custom_PropRecorderStopTime(AnimatorArg, float) {}

// The unsigned hash leaves as an int with the same bits, and the ID bindings cast it back:
// 0xF0000000 goes to the script as -268435456 and returns as 0xF0000000.
int Animator_CUSTOM_StringToHash(ICallString name)
{
    return int(ScriptingStringToCRC32(name));
}

// Refused parameter calls change nothing and say nothing.
void Animator_CUSTOM_SetFloatString(AnimatorArg self, ICallString name, float value)
{
    ORLIM_SELF_OR_RETURN(animator, self)
    animator->SetFloat(ScriptingStringToCRC32(name), value);
}

float Animator_CUSTOM_GetFloatString(AnimatorArg self, ICallString name)
{
    // The 0 set below stays the answer when the Animator does not write a value; the bool and
    // integer getters work the same way.
    ORLIM_SELF_OR_RETURN(animator, self, 0.0f)
    float value = 0.0f;
    animator->GetFloat(ScriptingStringToCRC32(name), value, false);
    return value;
}

float Animator_CUSTOM_GetFloatID(AnimatorArg self, int id)
{
    ORLIM_SELF_OR_RETURN(animator, self, 0.0f)
    float value = 0.0f;
    animator->GetFloat(uint32_t(id), value, false);
    return value;
}

// Any non-zero script value counts as true, so the Animator receives a proper bool.
void Animator_CUSTOM_SetBoolString(AnimatorArg self, ICallString name, ScriptingBool value)
{
    ORLIM_SELF_OR_RETURN(animator, self)
    animator->SetBool(ScriptingStringToCRC32(name), value != 0);
}

ScriptingBool Animator_CUSTOM_GetBoolString(AnimatorArg self, ICallString name)
{
    ORLIM_SELF_OR_RETURN(animator, self, 0)
    bool value = false;
    animator->GetBool(ScriptingStringToCRC32(name), value);
    return value ? 1 : 0;
}

ScriptingBool Animator_CUSTOM_GetBoolID(AnimatorArg self, int id)
{
    ORLIM_SELF_OR_RETURN(animator, self, 0)
    bool value = false;
    animator->GetBool(uint32_t(id), value);
    return value ? 1 : 0;
}

void Animator_CUSTOM_SetIntegerString(AnimatorArg self, ICallString name, int value)
{
    ORLIM_SELF_OR_RETURN(animator, self)
    animator->SetInteger(ScriptingStringToCRC32(name), value);
}

int Animator_CUSTOM_GetIntegerString(AnimatorArg self, ICallString name)
{
    ORLIM_SELF_OR_RETURN(animator, self, 0)
    int value = 0;
    animator->GetInteger(ScriptingStringToCRC32(name), value);
    return value;
}

int Animator_CUSTOM_GetIntegerID(AnimatorArg self, int id)
{
    ORLIM_SELF_OR_RETURN(animator, self, 0)
    int value = 0;
    animator->GetInteger(uint32_t(id), value);
    return value;
}

void Animator_CUSTOM_SetTriggerString(AnimatorArg self, ICallString name)
{
    ORLIM_SELF_OR_RETURN(animator, self)
    animator->SetTrigger(ScriptingStringToCRC32(name));
}

void Animator_CUSTOM_ResetTriggerString(AnimatorArg self, ICallString name)
{
    ORLIM_SELF_OR_RETURN(animator, self)
    animator->ResetTrigger(ScriptingStringToCRC32(name));
}

ScriptingBool Animator_CUSTOM_IsParameterControlledByCurveString(AnimatorArg self, ICallString name)
{
    // Only kParameterIsControlledByCurve becomes 1; every other answer of the Animator becomes 0.
    ORLIM_SELF_OR_RETURN(animator, self, 0)
    return animator->ParameterControlledByCurve(ScriptingStringToCRC32(name)) == kParameterIsControlledByCurve ? 1 : 0;
}

ScriptingBool Animator_CUSTOM_IsParameterControlledByCurveID(AnimatorArg self, int id)
{
    ORLIM_SELF_OR_RETURN(animator, self, 0)
    return animator->ParameterControlledByCurve(uint32_t(id)) == kParameterIsControlledByCurve ? 1 : 0;
}

// The name is hashed again on every call; a script calling this each frame pays for that each
// time.
void Animator_CUSTOM_SetFloatStringDamp(AnimatorArg self, ICallString name, float value, float dampTime, float deltaTime)
{
    ORLIM_SELF_OR_RETURN(animator, self)
    animator->SetFloatDamp(ScriptingStringToCRC32(name), value, dampTime, deltaTime);
}
