// The native side of the mixer, snapshot and group calls of scripts.
#include "generated/common/modules/AudioMixerBindings.h"
#include "generated/common/modules/AudioMixerGroupBindings.h"
#include "generated/common/modules/AudioMixerSnapshotBindings.h"

#include <vector>
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Export/ModuleBindingHelpers.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
typedef ReadOnlyScriptingObjectOfType<AudioMixer> MixerArg;

MonoObject* WrapperOf(int instanceID)
{
    return PPtrToScriptingWrapper(PPtr<Object>(instanceID));
}

float* FloatArrayStart(MonoArray* array)
{
    return array != nullptr && mono_array_length_safe(array) > 0 ? static_cast<float*>(scripting_array_element_ptr(array, 0, sizeof(float))) : nullptr;
}

// Every element must be a live snapshot of the receiver; a null receiver is only
// found out here when some element names another mixer.
bool AllSnapshotsOfReceiver(const dynamic_array<PPtr<Object> >& references, MixerArg self, std::vector<AudioMixerSnapshot*>& snapshots)
{
    const int receiverID = self.GetScriptingObject() != nullptr ? self.GetInstanceID() : 0;
    for (const PPtr<Object>& reference : references)
    {
        Object* object = reference;
        AudioMixerSnapshot* snapshot =
            object != nullptr && object->IsDerivedFrom(AudioMixerSnapshot::GetClassIDStatic()) ? static_cast<AudioMixerSnapshot*>(object) : nullptr;
        if (snapshot != nullptr && snapshot->GetAudioMixerPPtr().GetInstanceID() == receiverID)
        {
            snapshots.push_back(snapshot);
            continue;
        }
        AudioMixer* mixer = self.GetPtr();
        if (mixer == nullptr)
        {
            Scripting::RaiseNullExceptionObject(self.GetScriptingObject());
            return false;
        }
        if (snapshot == nullptr)
            ErrorString(Format("A snapshot passed to AudioMixer.SetWeightedMix is null or no longer exists (AudioMixer '%s')", mixer->GetName()));
        else
            ErrorString(Format("Snapshot '%s' passed to AudioMixer.SetWeightedMix is not a snapshot from AudioMixer '%s'", snapshot->GetName(),
                               mixer->GetName()));
        return false;
    }
    return true;
}
}

MonoObject* AudioMixer_Get_Custom_PropOutputAudioMixerGroup(MixerArg self)
{
    ORLIM_SELF_OR_RETURN(mixer, self, nullptr);
    return WrapperOf(mixer->GetOutputAudioMixerGroup().GetInstanceID());
}

void AudioMixer_Set_Custom_PropOutputAudioMixerGroup(MixerArg self, ReadOnlyScriptingObjectOfType<AudioMixerGroup> value)
{
    ORLIM_SELF_OR_RETURN(mixer, self);
    mixer->SetOutputAudioMixerGroup(PPtr<AudioMixerGroup>(value.GetScriptingObject() != nullptr ? value.GetInstanceID() : 0));
}

MonoArray* AudioMixer_CUSTOM_FindMatchingGroups(MixerArg self, ICallString subPath)
{
    ORLIM_SELF_OR_RETURN(mixer, self, nullptr);
    std::vector<AudioMixerGroup*> groups;
    mixer->FindGroupsWithPartialPath(subPath.AsUTF8().c_str(), groups);
    MonoClass* groupClass = GetScriptingManager().ClassIDToScriptingClass(AudioMixerGroup::GetClassIDStatic());
    return CreateScriptingObjectArray(reinterpret_cast<Object* const*>(groups.data()), static_cast<int>(groups.size()), groupClass);
}

MonoObject* AudioMixer_CUSTOM_FindSnapshot(MixerArg self, ICallString name)
{
    ORLIM_SELF_OR_RETURN(mixer, self, nullptr);
    AudioMixerSnapshot* snapshot = mixer->FindSnapshotFromName(name.AsUTF8().c_str());
    return snapshot != nullptr ? Scripting::ScriptingWrapperFor(snapshot) : nullptr;
}

void AudioMixer_CUSTOM_TransitionToSnapshots(MixerArg self, MonoArray* snapshots, MonoArray* weights, float timeToReach)
{
    dynamic_array<PPtr<Object> > references(kMemDynamicArray);
    if (snapshots != nullptr)
        ScriptingObjectArrayToPPtrs(snapshots, references);
    std::vector<AudioMixerSnapshot*> resolved;
    resolved.reserve(references.size());
    if (!AllSnapshotsOfReceiver(references, self, resolved))
        return;
    if (references.size() != mono_array_length_safe(weights))
    {
        ErrorString("Number of items in name and weight lists don't match!");
        return;
    }
    ORLIM_SELF_OR_RETURN(mixer, self);
    mixer->SetWeightedMix(resolved, FloatArrayStart(weights), timeToReach);
}

ScriptingBool AudioMixer_CUSTOM_GetFloat(MixerArg self, ICallString name, float& value)
{
    ORLIM_SELF_OR_RETURN(mixer, self, 0);
    return mixer->GetFloat(name.AsUTF8().c_str(), &value) ? 1 : 0;
}

MonoObject* AudioMixerSnapshot_Get_Custom_PropAudioMixer(ReadOnlyScriptingObjectOfType<AudioMixerSnapshot> self)
{
    ORLIM_SELF_OR_RETURN(snapshot, self, nullptr);
    return WrapperOf(snapshot->GetAudioMixerPPtr().GetInstanceID());
}

void AudioMixerSnapshot_CUSTOM_TransitionTo(ReadOnlyScriptingObjectOfType<AudioMixerSnapshot> self, float timeToReach)
{
    ORLIM_SELF_OR_RETURN(snapshot, self);
    if (AudioMixer* mixer = snapshot->GetAudioMixer())
        mixer->TransitionToSnapshot(snapshot, timeToReach);
}

MonoObject* AudioMixerGroup_Get_Custom_PropAudioMixer(ReadOnlyScriptingObjectOfType<AudioMixerGroup> self)
{
    ORLIM_SELF_OR_RETURN(group, self, nullptr);
    return WrapperOf(group->GetAudioMixerPPtr().GetInstanceID());
}
