// The native side of the clip, curve and legacy animation script calls that do more
// than forward: creation, curves by class, events and keys across the boundary, the
// key index checks and the states as tracked references.
#include "generated/common/modules/AnimationsBindings.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationCurveUtility.h"
#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/AnimationUtility.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoScriptManager.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The first two handles stand for engine objects, the third for a script object that keeps its
// native pointer in an IntPtr field. Key is copied byte for byte to and from managed keyframe
// arrays below, so its layout and that of the script struct must stay the same.
typedef ReadOnlyScriptingObjectOfType<AnimationClip> ClipArg;
typedef ReadOnlyScriptingObjectOfType<Animation> AnimationArg;
typedef ScriptingObjectWithIntPtrField<AnimationCurveHolder> CurveArg;
typedef KeyframeTpl<float> Key;

// A null state becomes a null script reference, so the callers need no check of their own when a
// name finds no state. Any other state is wrapped as a tracked reference of the common
// animationState class.
MonoObject* StateObject(AnimationState* state)
{
    return state != nullptr ? Scripting::TrackedReferenceBaseToScriptingObjectImpl(state, GetScriptingManager().GetCommonClasses().animationState) : nullptr;
}

// A null array counts as length 0, which lets AssignKeys and SetEventsInternal treat it as an
// empty one.
int ArrayLength(MonoArray* array) { return array != nullptr ? int(mono_array_length_safe(array)) : 0; }

// Replaces the whole key list. The container is sized first, filled by one raw copy and then
// sorted by time, so scripts may pass keys in any order: times 2, 0, 1 end as 0, 1, 2. Keys with
// equal times may end in either order, as std::sort is not stable. Null or empty input leaves no
// keys.
void AssignKeys(AnimationCurveHolder& curve, MonoArray* keys)
{
    const int count = ArrayLength(keys);
    AnimationCurve::KeyframeContainer& container = curve.GetContainer();
    container.resize(size_t(count));
    if (count > 0)
        std::memcpy(container.data(), scripting_array_element_ptr(keys, 0, sizeof(Key)), size_t(count) * sizeof(Key));
    std::sort(container.begin(), container.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
    // The keys were written straight into the container, so whatever the curve had cached from the
    // old ones must be dropped by hand.
    curve.InvalidateCache();
}

// The index checks of the key calls: a negative index first, then the curve, then the count.
AnimationCurveHolder* CheckedKeyIndex(CurveArg self, int index, const char* call)
{
    // The order decides which exception a script sees: index -1 on a curve without native data
    // raises out of range, not null. With 3 keys, index 2 passes and index 3 raises. A null result
    // tells the caller that an exception has already been raised, so it only has to return.
    if (index < 0)
    {
        Scripting::RaiseOutOfRangeException("%s", call);
        return nullptr;
    }
    AnimationCurveHolder* curve = self.GetPtr();
    if (curve == nullptr)
    {
        Scripting::RaiseNullException("GetRef");
        return nullptr;
    }
    if (index >= curve->GetKeyCount())
    {
        Scripting::RaiseOutOfRangeException("%s", call);
        return nullptr;
    }
    return curve;
}
}

// --- AnimationClip ------------------------------------------------------------------

void AnimationClip_CUSTOM_SampleAnimation(ClipArg self, ReadOnlyScriptingObjectOfType<Orlim::GameObject> go, float time)
{
    ORLIM_SELF_OR_RETURN(clip, self)
    Orlim::GameObject* gameObject = go.GetPtr();
    if (gameObject == nullptr)
    {
        Scripting::RaiseNullExceptionObject(go.GetScriptingObject());
        return;
    }
    // The clip's own wrap mode goes along, as the script call has no parameter for one.
    SampleAnimation(*gameObject, *clip, time, clip->GetWrapMode());
}

void AnimationClip_CUSTOM_Internal_CreateAnimationClip(ScriptingObjectOfType<AnimationClip> self)
{
    // The order matters: the new clip gets its defaults from Reset, then its script wrapper, and
    // AwakeFromLoad comes last so that it runs on a complete, connected object.
    Object* clip = Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kObjectCreateRegisterLocked);
    clip->Reset();
    Scripting::ConnectScriptingWrapperToObject(self.GetScriptingObject(), clip);
    clip->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

float AnimationClip_Get_Custom_PropStartTime(ClipArg self)
{
    ORLIM_SELF_OR_RETURN(clip, self, 0.0f)
    return clip->GetRange().first;
}

float AnimationClip_Get_Custom_PropStopTime(ClipArg self)
{
    ORLIM_SELF_OR_RETURN(clip, self, 0.0f)
    return clip->GetRange().second;
}

void AnimationClip_CUSTOM_SetCurve(ClipArg self, ICallString relativePath, MonoObject* type, ICallString propertyName, CurveArg curve)
{
    // Type and script are resolved before the clip itself is checked, so a null type raises even
    // on a dead clip.
    if (type == nullptr)
    {
        Scripting::RaiseNullException("(null)");
        return;
    }
    MonoClass* klass = scripting_class_from_systemtypeinstance(type);
    const int classID = Scripting::GetClassIDFromScriptingClass(klass);
    MonoScript* script = nullptr;
    // This class ID does not tell which script class is meant, so the MonoScript is looked up and
    // passed along as well. For other class IDs script stays null.
    if (classID == ClassID(VezeVezozazuv))
    {
        // The class itself, not its bare name: another namespace or assembly may hold a
        // class of the same name.
        script = GetScriptingManager().GetMonoScriptManager().FindRuntimeScript(klass);
        if (script == nullptr)
        {
            ErrorString("The script class couldn't be found");
            return;
        }
    }
    // A null curve argument is passed on as a null pointer instead of being asked for its native
    // curve.
    ORLIM_SELF_OR_RETURN(clip, self)
    clip->SetCurve(relativePath.AsUTF8(), classID, script, propertyName.AsUTF8(), curve.object != nullptr ? curve.GetPtr() : nullptr);
}

void AnimationClip_CUSTOM_AddEventInternal(ClipArg self, MonoObject* evt)
{
    if (evt == nullptr)
    {
        Scripting::RaiseNullExceptionObject(nullptr);
        return;
    }
    AnimationEvent event;
    AnimationEventFromMono(evt, event);
    ORLIM_SELF_OR_RETURN(clip, self)
    clip->AddRuntimeEvent(event);
}

void AnimationClip_CUSTOM_SetEventsInternal(ClipArg self, MonoArray* events)
{
    // The full array is converted before the clip is touched: a null element at index 2 raises and
    // returns, and the clip keeps the events it had. A null array gives a count of 0 and so hands
    // the clip an empty list.
    const int count = ArrayLength(events);
    dynamic_array<AnimationEvent> converted(kMemTempAlloc);
    converted.resize_initialized(size_t(count));
    for (int i = 0; i < count; ++i)
    {
        MonoObject* element = *static_cast<MonoObject**>(scripting_array_element_ptr(events, i, sizeof(MonoObject*)));
        if (element == nullptr)
        {
            Scripting::RaiseNullException("Element %d is null", i);
            return;
        }
        AnimationEventFromMono(element, converted[size_t(i)]);
    }
    ORLIM_SELF_OR_RETURN(clip, self)
    clip->SetRuntimeEvents(converted.data(), converted.size());
}

MonoArray* AnimationClip_CUSTOM_GetEventsInternal(ClipArg self)
{
    ORLIM_SELF_OR_RETURN(clip, self, nullptr)
    const AnimationClip::Events& events = clip->GetEvents();
    // The array holds references, hence the pointer-sized elements and mono_array_setref, which
    // tells the garbage collector about each stored object. A raw copy like the one in GetKeys
    // would skip that.
    MonoArray* array = scripting_array_new(GetScriptingManager().GetCommonClasses().animationEvent, sizeof(MonoObject*), events.size());
    for (size_t i = 0; i < events.size(); ++i)
        mono_array_setref(array, i, AnimationEventToMono(events[i]));
    return array;
}

// --- AnimationCurve ---------------------------------------------------------------------

void AnimationCurve_CUSTOM_Init(CurveArg self, MonoArray* keys)
{
    // The native curve belongs to the script object from here until AnimationCurve_CUSTOM_Cleanup
    // deletes it under the same memory label. A null array leaves the new curve as constructed.
    AnimationCurveHolder* curve = ORLIM_NEW(AnimationCurveHolder, kMemAnimation);
    self.SetPtr(curve);
    if (keys != nullptr)
        AssignKeys(*curve, keys);
}

void AnimationCurve_CUSTOM_Cleanup(CurveArg self)
{
    if (self.object == nullptr)
        return;
    AnimationCurveHolder* curve = self.GetPtr();
    if (curve != nullptr)
        ORLIM_DELETE(curve, kMemAnimation);
}

int AnimationCurve_CUSTOM_AddKey(CurveArg self, float time, float value)
{
    ORLIM_HOLDER_OR_RETURN(curve, self, -1)
    return AddKeySmoothTangents(*curve, time, value);
}

int AnimationCurve_CUSTOM_INTERNAL_CALL_AddKey_Internal(CurveArg self, const Key& key)
{
    ORLIM_HOLDER_OR_RETURN(curve, self, -1)
    return curve->AddKey(key);
}

int AnimationCurve_CUSTOM_INTERNAL_CALL_MoveKey(CurveArg self, int index, const Key& key)
{
    AnimationCurveHolder* curve = CheckedKeyIndex(self, index, "MoveKey");
    // Here -1 follows an exception already raised by CheckedKeyIndex. Otherwise the result comes
    // from MoveCurveKey, since a new time can give the key another index.
    return curve != nullptr ? MoveCurveKey(*curve, index, key) : -1;
}

void AnimationCurve_CUSTOM_RemoveKey(CurveArg self, int index)
{
    AnimationCurveHolder* curve = CheckedKeyIndex(self, index, "RemoveKey");
    if (curve == nullptr)
        return;
    // The end of the range is exclusive: index 1 passes begin + 1 and begin + 2 and removes one
    // key. The index check above keeps both iterators within the container.
    curve->RemoveKeys(curve->GetContainer().begin() + index, curve->GetContainer().begin() + index + 1);
}

int AnimationCurve_Get_Custom_PropLength(CurveArg self)
{
    ORLIM_HOLDER_OR_RETURN(curve, self, 0)
    return curve->GetKeyCount();
}

void AnimationCurve_CUSTOM_SetKeys(CurveArg self, MonoArray* keys)
{
    ORLIM_HOLDER_OR_RETURN(curve, self)
    AssignKeys(*curve, keys);
}

Key AnimationCurve_CUSTOM_GetKey_Internal(CurveArg self, int index)
{
    AnimationCurveHolder* curve = CheckedKeyIndex(self, index, "GetKey");
    return curve != nullptr ? curve->GetKey(index) : Key();
}

MonoArray* AnimationCurve_CUSTOM_GetKeys(CurveArg self)
{
    ORLIM_HOLDER_OR_RETURN(curve, self, nullptr)
    const int count = curve->GetKeyCount();
    // Scripts get a copy, so changing the array does not change the curve until it is passed back
    // through SetKeys. The elements are whole Key structs, not references. With no keys the copy
    // is skipped, as GetKey(0) would have nothing to refer to.
    MonoArray* array = scripting_array_new(GetScriptingManager().GetCommonClasses().keyframe, sizeof(Key), size_t(count));
    if (count > 0)
        std::memcpy(scripting_array_element_ptr(array, 0, sizeof(Key)), &curve->GetKey(0), size_t(count) * sizeof(Key));
    return array;
}

void AnimationCurve_CUSTOM_SmoothTangents(CurveArg self, int index, float weight)
{
    if (AnimationCurveHolder* curve = CheckedKeyIndex(self, index, "SmoothTangents"))
        RecalculateSplineSlope(*curve, index, weight);
}

int AnimationCurve_Get_Custom_PropPreWrapMode(CurveArg self)
{
    ORLIM_HOLDER_OR_RETURN(curve, self, 0)
    return curve->GetPreInfinity();
}

void AnimationCurve_Set_Custom_PropPreWrapMode(CurveArg self, int value)
{
    ORLIM_HOLDER_OR_RETURN(curve, self)
    curve->SetPreInfinity(value);
}

int AnimationCurve_Get_Custom_PropPostWrapMode(CurveArg self)
{
    ORLIM_HOLDER_OR_RETURN(curve, self, 0)
    return curve->GetPostInfinity();
}

void AnimationCurve_Set_Custom_PropPostWrapMode(CurveArg self, int value)
{
    ORLIM_HOLDER_OR_RETURN(curve, self)
    curve->SetPostInfinity(value);
}

// --- Animation ------------------------------------------------------------------------

MonoObject* Animation_Get_Custom_PropClip(AnimationArg self)
{
    ORLIM_SELF_OR_RETURN(animation, self, nullptr)
    return Scripting::ScriptingWrapperFor(animation->GetDefaultClip());
}

void Animation_Set_Custom_PropClip(AnimationArg self, ClipArg value)
{
    ORLIM_SELF_OR_RETURN(animation, self)
    animation->SetClip(PPtr<AnimationClip>(value.GetPtr()));
}

MonoObject* Animation_CUSTOM_CrossFadeQueued(AnimationArg self, ICallString name, float fadeLength, int queue, int mode)
{
    ORLIM_SELF_OR_RETURN(animation, self, nullptr)
    return StateObject(animation->QueueCrossFade(name.AsUTF8(), fadeLength, queue, mode));
}

MonoObject* Animation_CUSTOM_PlayQueued(AnimationArg self, ICallString name, int queue, int mode)
{
    // A plain queued play is a queued cross fade of length 0, so both calls share one path.
    ORLIM_SELF_OR_RETURN(animation, self, nullptr)
    return StateObject(animation->QueueCrossFade(name.AsUTF8(), 0.0f, queue, mode));
}

void Animation_CUSTOM_AddClip(AnimationArg self, ClipArg clip, ICallString newName, int firstFrame, int lastFrame, ScriptingBool addLoopFrame)
{
    ORLIM_SELF_OR_RETURN(animation, self)
    ORLIM_SELF_OR_RETURN(added, clip)
    animation->AddClip(*added, newName.AsUTF8(), firstFrame, lastFrame, addLoopFrame != 0);
}

void Animation_CUSTOM_RemoveClip(AnimationArg self, ClipArg clip)
{
    ORLIM_SELF_OR_RETURN(animation, self)
    ORLIM_SELF_OR_RETURN(removed, clip)
    animation->RemoveClip(*removed);
}

MonoObject* Animation_CUSTOM_GetState(AnimationArg self, ICallString name)
{
    ORLIM_SELF_OR_RETURN(animation, self, nullptr)
    return StateObject(animation->GetState(name.AsUTF8()));
}

MonoObject* Animation_CUSTOM_GetStateAtIndex(AnimationArg self, int index)
{
    // The states are built before the index is tested, because the test uses the size of the built
    // list. With 2 states, 0 and 1 are accepted while -1 and 2 raise.
    ORLIM_SELF_OR_RETURN(animation, self, nullptr)
    animation->BuildAnimationStates();
    const Animation::AnimationStates& states = animation->GetAnimationStates();
    if (index < 0 || size_t(index) >= states.size())
    {
        Scripting::RaiseMonoException("Animation State out of bounds!");
        return nullptr;
    }
    return StateObject(states[size_t(index)]);
}

int Animation_CUSTOM_GetStateCount(AnimationArg self)
{
    // Builds first as GetStateAtIndex does, so a script loop from 0 up to this count stays within
    // the range check there.
    ORLIM_SELF_OR_RETURN(animation, self, 0)
    animation->BuildAnimationStates();
    return int(animation->GetAnimationStates().size());
}

ScriptingBool Animation_Get_Custom_PropAnimateOnlyIfVisible(AnimationArg self)
{
    // Only culling type 1 reads as true. The setter writes 1 or 0, so setting false replaces any
    // other type with 0.
    ORLIM_SELF_OR_RETURN(animation, self, 0)
    return animation->GetCullingType() == 1 ? 1 : 0;
}

void Animation_Set_Custom_PropAnimateOnlyIfVisible(AnimationArg self, ScriptingBool value)
{
    ORLIM_SELF_OR_RETURN(animation, self)
    animation->SetCullingType(value != 0 ? 1 : 0);
}

void Animation_CUSTOM_INTERNAL_get_localBounds(AnimationArg self, AABB& value)
{
    // A dead receiver raises its exception and leaves the caller's value as it was.
    ORLIM_SELF_OR_RETURN(animation, self)
    value = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

void Animation_CUSTOM_INTERNAL_set_localBounds(AnimationArg self, const AABB&)
{
    ORLIM_SELF_OR_RETURN(animation, self)
}

// --- AnimationState ------------------------------------------------------------------

void AnimationState_CUSTOM_AddMixingTransform(ScriptingObjectWithIntPtrField<AnimationState> self, ReadOnlyScriptingObjectOfType<Transform> mix, ScriptingBool recursive)
{
    // The state is reached through its tracked reference, the transform as an engine object; both
    // checks must pass before the state is changed.
    ORLIM_HOLDER_OR_RETURN(state, self)
    ORLIM_SELF_OR_RETURN(transform, mix)
    state->AddMixingTransform(*transform, recursive != 0);
}

void AnimationState_CUSTOM_RemoveMixingTransform(ScriptingObjectWithIntPtrField<AnimationState> self, ReadOnlyScriptingObjectOfType<Transform> mix)
{
    ORLIM_HOLDER_OR_RETURN(state, self)
    ORLIM_SELF_OR_RETURN(transform, mix)
    state->RemoveMixingTransform(*transform);
}
