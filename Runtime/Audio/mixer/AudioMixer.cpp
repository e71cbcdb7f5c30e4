/*
 * Puts an audio mixer asset to work: a stored description, m_Constant, and the live state built
 * over it, m_Runtime, are handed to the audio::mixer functions that do the processing. The
 * constant is loaded, set or built on demand, and the runtime is made from it at first use, so the
 * runtime has to be destroyed first. Operations on live state check AudioDisabled and then ask for
 * the runtime. Groups and snapshots are separate objects tied to the constant by ID or name, and
 * an output group chains one mixer into another.
 */
#include "Runtime/Audio/mixer/AudioMixer.h"

#include <cmath>
#include <cstring>
#include <string>
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

using namespace audio::mixer;

ORLIM_IMPLEMENT_OBJECT_CLASS(AudioMixer, false)
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(AudioMixer)
ORLIM_IMPLEMENT_OBJECT_CLASS(AudioMixerGroup, false)
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(AudioMixerGroup)
ORLIM_IMPLEMENT_OBJECT_CLASS(AudioMixerSnapshot, false)
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(AudioMixerSnapshot)

namespace
{
// Output chains are walked through loaded data, which may already loop without
// passing the mixer that asks; no real routing is anywhere near this deep.
const int kMaxChainLength = 256;

const char* const kNotInitialized = "Mixer is not initialized";
}

AudioMixer::AudioMixer(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_SuspendThreshold(-80.0f), m_EnableSuspend(true), m_Allocator(label), m_Constant(nullptr),
    m_Runtime(nullptr), m_Registered(false)
{
}

// Releases nothing itself. The constant, the runtime and the manager's registration are given up
// in MainThreadCleanup, which has to run before this.
AudioMixer::~AudioMixer()
{
}

// A missing manager or FMOD system counts as disabled too, so code behind this check can use
// GetAudioManager() and its system without testing them again.
bool AudioMixer::AudioDisabled()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager == nullptr || manager->m_DisableAudio || manager->GetFMODSystem() == nullptr;
}

// Serves reading, writing, describing the layout and remapping references with one body, so the
// order and names used here are the stored format. Everything ahead of the remap check is an
// object reference; plain values belong after it.
template<class TransferFunction>
void AudioMixer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_OutputGroup, "m_OutputGroup");
    transfer.Transfer(m_MasterGroup, "m_MasterGroup");
    transfer.Transfer(m_Snapshots, "m_Snapshots");
    transfer.Transfer(m_StartSnapshot, "m_StartSnapshot");
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_SuspendThreshold, "m_SuspendThreshold");
    transfer.Transfer(m_EnableSuspend, "m_EnableSuspend");
    transfer.Align();

    void* userData = transfer.GetUserData();
    // The allocator travels as user data while the constant is transferred. It is cast to its base
    // first, because a void pointer must be turned back into the same type it was made from. The
    // earlier user data is restored at the end for whatever is transferred next.
    transfer.SetUserData(static_cast<kinetra::memory::Allocator*>(&m_Allocator));
    if constexpr (TransferFunction::IsReading())
    {
        // A second read would leave the old arrays and a runtime built over them behind.
        DestroyConstant();
        m_Constant = CreateAudioMixerConstant(m_Allocator);
        if (m_Constant != nullptr)
            transfer.Transfer(*m_Constant, "m_MixerConstant");
    }
    else
    {
        // Describing the layout (a type tree) stores nothing, so it has nothing to miss.
        if (TransferFunction::IsWriting() && m_Constant == nullptr && !EnsureValidConstant())
            ErrorString(Format("Unable to generate valid runtime data for serialization of AudioMixer: %s.", GetName()));
        if (m_Constant != nullptr)
            transfer.Transfer(*m_Constant, "m_MixerConstant");
        else
        {
            // Reached when only the layout is described, or when a write could not get a constant.
            // The empty one keeps the field in its place, so that readers still find what follows
            // it.
            AudioMixerConstant empty;
            transfer.Transfer(empty, "m_MixerConstant");
        }
    }
    transfer.Align();
    transfer.SetUserData(userData);
}

// Out of line for the readers and writers used outside the object's own redirects.
template void AudioMixer::Transfer(StreamedBinaryWrite<false>& transfer);
template void AudioMixer::Transfer(StreamedBinaryWrite<true>& transfer);
template void AudioMixer::Transfer(StreamedBinaryRead<false>& transfer);
template void AudioMixer::Transfer(StreamedBinaryRead<true>& transfer);

void AudioMixer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Comes before registration, so the manager is not handed a mixer whose constant is unchecked.
    // A refused constant does not prevent registration: m_Constant is then null, and
    // EnsureValidConstant tries to build one at the next use.
    RefuseDamagedConstant();
    // m_Registered keeps a second awake from adding the mixer twice. Without a manager it stays
    // false, so a later awake can still register.
    if (AudioManager* manager = GetAudioManagerPtr(); manager != nullptr && !m_Registered)
    {
        manager->AddAudioMixer(this);
        m_Registered = true;
    }
}

// Bad stored data is refused here: nothing after this indexes unchecked.
bool AudioMixer::RefuseDamagedConstant()
{
    std::string fault;
    // False means either that the constant passed or that there is none. A caller that needs one
    // has to test m_Constant as well, as SetMixerConstant does.
    if (m_Constant == nullptr || CheckAudioMixerConstant(*m_Constant, fault))
        return false;
    ErrorString(Format("The AudioMixer '%s' holds damaged mixer data and is not used: %s", GetName(), fault.c_str()));
    DestroyConstant();
    return true;
}

// Takes ownership of the constant, which must come from m_Allocator, since DestroyConstant gives
// it back there. It must also differ from the one already held, which is destroyed first. When the
// check fails the new constant has been destroyed as well, so the caller may not use its pointer
// after a false result.
bool AudioMixer::SetMixerConstant(AudioMixerConstant* constant)
{
    DestroyConstant();
    m_Constant = constant;
    return !RefuseDamagedConstant() && m_Constant != nullptr;
}

// A start snapshot that is unset or no longer resolves is replaced by the first in the list, or by
// none if the list is empty.
void AudioMixer::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_StartSnapshot.IsNull() || static_cast<AudioMixerSnapshot*>(m_StartSnapshot) == nullptr)
        m_StartSnapshot = m_Snapshots.empty() ? PPtr<AudioMixerSnapshot>() : m_Snapshots[0];
}

void AudioMixer::MainThreadCleanup()
{
    // Releases the constant and the runtime while the mixer is still registered. The base class
    // comes last, since the steps before it still work on a complete object.
    Cleanup();
    if (m_Registered)
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->RemoveAudioMixer(this);
        m_Registered = false;
    }
    Super::MainThreadCleanup();
}

// Teardown reads the constant, so the runtime must go while the constant is alive; DestroyConstant
// keeps that order by calling this first. If the manager is already gone, null is passed as the
// system.
void AudioMixer::DestroyRuntime()
{
    if (m_Runtime == nullptr)
        return;
    AudioManager* manager = GetAudioManagerPtr();
    DestroyAudioMixerMemory(m_Runtime, *m_Constant, manager != nullptr ? manager->GetFMODSystem() : nullptr, m_Allocator);
    m_Runtime = nullptr;
}

void AudioMixer::DestroyConstant()
{
    DestroyRuntime();
    DestroyAudioMixerConstant(m_Constant, m_Allocator);
    m_Constant = nullptr;
}

// Drops only the live state. The constant stays, and the next call that needs a runtime builds a
// new one from it at the start snapshot, without the values set through SetFloat.
void AudioMixer::CleanupMemory()
{
    DestroyRuntime();
}

void AudioMixer::Cleanup()
{
    DestroyConstant();
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->CleanupDependentMixers(this);
}

// By instance ID: the mixer asking is being destroyed and no longer resolves.
bool AudioMixer::OutputsInto(const AudioMixerRegistration* mixer) const
{
    AudioMixerGroup* output = m_OutputGroup;
    // The cast holds only if the registration really is an AudioMixer. An output group that is
    // unset or no longer resolves was ruled out by the null test.
    return output != nullptr && output->GetAudioMixerPPtr().GetInstanceID() == static_cast<const AudioMixer*>(mixer)->GetInstanceID();
}

bool AudioMixer::EnsureValidConstant()
{
    if (m_Constant != nullptr)
        return true;
    m_Constant = BuildMixerConstant();
    return m_Constant != nullptr;
}

// The variant that reports failure, for operations that were explicitly asked for. Update uses
// EnsureValidRuntime directly, because a mixer that cannot start would otherwise log an error
// every frame.
bool AudioMixer::RequireRuntime()
{
    if (EnsureValidRuntime())
        return true;
    ErrorString(kNotInitialized);
    return false;
}

bool AudioMixer::EnsureValidRuntime()
{
    if (m_Runtime != nullptr)
        return true;
    if (AudioDisabled() || !EnsureValidConstant())
        return false;
    // Starts from the start snapshot. On failure m_Runtime stays null, so the next call tries
    // again.
    m_Runtime = CreateAudioMixerMemory(*m_Constant, GetAudioManager().GetFMODSystem(), m_Allocator, GetInitialSnapshotIndex(), m_EnableSuspend);
    if (m_Runtime == nullptr)
        return false;
    // m_Runtime must be set before these steps. UpdateMuteSolo calls EnsureValidRuntime itself,
    // which returns at once because the runtime exists; with a null m_Runtime the two would call
    // each other without end. Mute and bypass are worked out here so that a new runtime starts
    // with the flags of its constant.
    OnRuntimeChanged();
    UpdateMuteSolo();
    audio::mixer::UpdateBypass(*m_Constant, *m_Runtime);
    return true;
}

void AudioMixer::Update(float deltaTime)
{
    if (AudioDisabled() || !EnsureValidRuntime())
        return;
    // Turns decibels into a power ratio, 10^(dB / 10): the default of -80 gives 10^-8. With
    // suspending switched off the threshold is 0.
    const float threshold = m_EnableSuspend ? FastPow10(m_SuspendThreshold / 10.0f) : 0.0f;
    UpdateAudioMixerMemory(*m_Constant, *m_Runtime, deltaTime, GetAudioManager().GetFMODSystem(), threshold);
}

// Builds the runtime if there is none yet, which lets SetupGroups of one mixer ask for a group of
// another that has not run so far.
FMOD::ChannelGroup* AudioMixer::GetFMODChannelGroup(const OrlimGUID& group)
{
    if (AudioDisabled())
        return nullptr;
    if (!RequireRuntime())
        return nullptr;
    return FindChannelGroup(*m_Constant, *m_Runtime, group);
}

// Chooses the FMOD group that this mixer feeds. The manager's FX group is the default, replaced
// when the output group's mixer can supply its channel group. An output reference that does not
// resolve falls back silently; one that resolves but yields no channel group is reported first.
void AudioMixer::SetupGroups()
{
    if (AudioDisabled())
        return;
    if (!RequireRuntime())
        return;
    FMOD::ChannelGroup* parent = GetAudioManager().GetChannelGroup_FX_UseVolume();
    if (!m_OutputGroup.IsNull())
        if (AudioMixerGroup* output = m_OutputGroup)
        {
            FMOD::ChannelGroup* found = nullptr;
            if (AudioMixer* mixer = output->GetAudioMixer())
                found = mixer->GetFMODChannelGroup(output->GetGroupID());
            if (found != nullptr)
                parent = found;
            else
                ErrorString(Format("Invalid AudioMixerGroup output for mixer: %s, routing directly to device output.", GetName()));
        }
    AssignOutputGroup(*m_Constant, *m_Runtime, parent);
}

// Follows the route that the new group would create, mixer by mixer, and stores it only if the
// chain ends without meeting this mixer. If B already outputs into A, giving A a group of B visits
// B, then A itself, and is refused with the old output kept. A null group ends the walk at the
// first step and is accepted, which routes the mixer to the default parent.
void AudioMixer::SetOutputAudioMixerGroup(const PPtr<AudioMixerGroup>& group)
{
    if (group == m_OutputGroup)
        return;
    PPtr<AudioMixerGroup> next = group;
    for (int step = 0; step < kMaxChainLength; ++step)
    {
        AudioMixerGroup* target = next;
        AudioMixer* mixer = target != nullptr ? target->GetAudioMixer() : nullptr;
        if (mixer == nullptr)
        {
            m_OutputGroup = group;
            SetupGroups();
            return;
        }
        if (mixer == this)
            break;
        next = mixer->m_OutputGroup;
    }
    // Also refused: a stored chain that loops elsewhere would never end.
    ErrorString(Format("Cannot set Output Mixer for AudioMixer: %s, creates curcular routing.", GetName()));
}

// Wakes this mixer and then each mixer along its output chain, since its sound has to pass through
// them. The walk ends at a mixer without an output, at one that gets no runtime, or at the step
// limit if the stored chain loops.
void AudioMixer::ResumeProcessing()
{
    AudioMixer* mixer = this;
    for (int step = 0; mixer != nullptr && step < kMaxChainLength; ++step)
    {
        if (AudioDisabled() || !mixer->RequireRuntime())
            return;
        SetSuspended(*mixer->m_Runtime, false);
        AudioMixerGroup* output = mixer->m_OutputGroup;
        mixer = output != nullptr ? output->GetAudioMixer() : nullptr;
    }
}

// A mixer without a runtime processes nothing and therefore counts as suspended. Asking does not
// create one.
bool AudioMixer::IsSuspended() const
{
    if (AudioDisabled() || m_Runtime == nullptr)
        return true;
    return audio::mixer::IsSuspended(*m_Runtime);
}

// A null name, a missing constant and an unknown name all give a negative index after a warning,
// so callers only test the sign. The null name is replaced for the message because %s needs a
// string.
int AudioMixer::ExposedIndex(const char* name) const
{
    const int index = name != nullptr && m_Constant != nullptr ? GetExposedPropertyIndex(*m_Constant, name) : -1;
    if (index < 0)
        WarningStringWithInstanceID(Format("Exposed name does not exist: %s", name != nullptr ? name : ""), GetInstanceID());
    return index;
}

// Obeys the same permission as the snapshot transitions, which ClearFloat and GetFloat do not ask
// for. The value goes into the runtime only and is lost with it.
bool AudioMixer::SetFloat(const char* name, float value)
{
    if (AudioDisabled() || !AllowSnapshotTransitionsFromAPI())
        return false;
    if (!RequireRuntime())
        return false;
    const int index = ExposedIndex(name);
    if (index < 0)
        return false;
    SetExposedProperty(*m_Runtime, index, value);
    return true;
}

bool AudioMixer::ClearFloat(const char* name)
{
    if (AudioDisabled())
        return false;
    if (!RequireRuntime())
        return false;
    const int index = ExposedIndex(name);
    if (index < 0)
        return false;
    ClearExposedProperty(*m_Runtime, index);
    return true;
}

bool AudioMixer::GetFloat(const char* name, float* value)
{
    if (AudioDisabled())
        return false;
    if (!RequireRuntime())
        return false;
    if (value == nullptr)
        return false;
    const int index = ExposedIndex(name);
    if (index < 0)
        return false;
    const float live = GetExposedPropertyValue(*m_Runtime, index);
    // Minus infinity is treated as having no value to report: the result is false and *value keeps
    // what the caller had in it.
    if (std::isinf(live) && live < 0.0f)
        return false;
    *value = live;
    return true;
}

void AudioMixer::TransitionToSnapshot(AudioMixerSnapshot* snapshot, float duration)
{
    if (AudioDisabled() || !AllowSnapshotTransitionsFromAPI())
        return;
    if (!RequireRuntime())
        return;
    // Needs the full qualification, because the member function of the same name hides the one in
    // the namespace.
    audio::mixer::TransitionToSnapshot(*m_Runtime, GetSnapshotIndex(snapshot), duration);
    UpdateCurrentSnapshot(snapshot);
}

// weights must hold one value for each snapshot, in the same order. All names are resolved before
// the mix is touched, so a single unknown one leaves the current mix as it was.
void AudioMixer::SetWeightedMix(const std::vector<AudioMixerSnapshot*>& snapshots, const float* weights, float duration)
{
    if (AudioDisabled() || !AllowSnapshotTransitionsFromAPI())
        return;
    if (!RequireRuntime())
        return;
    std::vector<int32_t> indices;
    indices.reserve(snapshots.size());
    for (AudioMixerSnapshot* snapshot : snapshots)
    {
        const char* name = snapshot != nullptr ? snapshot->GetName() : "";
        const int32_t index = audio::mixer::GetSnapshotIndex(*m_Constant, name);
        if (index < 0)
        {
            ErrorString(Format("Snapshot name does not exist: %s", name));
            return;
        }
        indices.push_back(index);
    }
    audio::mixer::SetWeightedMix(*m_Constant, *m_Runtime, indices.data(), weights, uint32_t(indices.size()), duration);
}

// Finds the snapshot by name, so two snapshots with one name cannot be told apart. The result can
// be used as an index without a test: it falls back to 0, with an error for an unknown name and
// silently without a constant. SetWeightedMix uses the namespace function instead, because it has
// to stop at an unknown name.
int AudioMixer::GetSnapshotIndex(const AudioMixerSnapshot* snapshot) const
{
    if (m_Constant == nullptr)
        return 0;
    const char* name = snapshot != nullptr ? snapshot->GetName() : "";
    const int32_t index = audio::mixer::GetSnapshotIndex(*m_Constant, name);
    if (index >= 0)
        return index;
    ErrorString(Format("Snapshot name does not exist: %s", name));
    return 0;
}

int AudioMixer::GetInitialSnapshotIndex() const
{
    return GetSnapshotIndex(m_StartSnapshot);
}

// Works in two steps: the constant supplies the IDs of the matching groups, then the object tree
// below m_MasterGroup is walked to find the objects that carry them. A group that cannot be
// reached from the master is therefore left out. Earlier contents of groups are dropped even when
// nothing can be searched.
void AudioMixer::FindGroupsWithPartialPath(const char* text, std::vector<AudioMixerGroup*>& groups)
{
    groups.clear();
    if (AudioDisabled() || !EnsureValidRuntime())
        return;
    std::vector<OrlimGUID> guids;
    GetGroupGUIDsContainingSubString(*m_Constant, text != nullptr ? text : "", guids);
    if (AudioMixerGroup* master = m_MasterGroup)
        master->GetGroupInGUIDListRecursive(guids, groups);
}

// The first match in list order wins. Entries that no longer resolve are skipped, and a null name
// matches nothing.
AudioMixerSnapshot* AudioMixer::FindSnapshotFromName(const char* name) const
{
    for (const PPtr<AudioMixerSnapshot>& entry : m_Snapshots)
        if (AudioMixerSnapshot* snapshot = entry; snapshot != nullptr && name != nullptr && std::strcmp(snapshot->GetName(), name) == 0)
            return snapshot;
    return nullptr;
}

// Needs only the constant, so it also answers while audio is disabled; without a constant the
// result is empty.
std::string AudioMixer::GetGroupNameFromGUID(const OrlimGUID& guid) const
{
    return m_Constant != nullptr ? audio::mixer::GetGroupNameFromGUID(*m_Constant, guid) : std::string();
}

std::string AudioMixer::GetGroupPathFromGUID(const OrlimGUID& guid) const
{
    return m_Constant != nullptr ? audio::mixer::GetGroupPathFromGUID(*m_Constant, guid) : std::string();
}

int AudioMixer::GetGroupVUInfo(const OrlimGUID& guid, bool fader, VUInfo& info)
{
    if (AudioDisabled())
        return 0;
    if (!RequireRuntime())
        return 0;
    return audio::mixer::GetGroupVUInfo(*m_Constant, *m_Runtime, guid, fader, info);
}

// Works out each group's resulting mute from the flags on the group and its ancestors. If any
// group is soloed, mute flags are ignored and a group escapes muting only with a solo on itself or
// above it. With Music soloed and Voice beside it, a child of Music finds the solo and stays on,
// while Voice finds none up to the master and is muted. Without a solo, one mute on the way up is
// enough.
void AudioMixer::UpdateMuteSolo()
{
    if (AudioDisabled() || !EnsureValidRuntime())
        return;
    const AudioMixerConstant& c = *m_Constant;
    bool anySolo = false;
    for (uint32_t g = 0; g < c.numGroups; ++g)
        anySolo = anySolo || c.groups[g].solo;
    for (uint32_t g = 0; g < c.numGroups; ++g)
    {
        // The loaded constant was checked: every parent chain reaches the master.
        bool flagged = false;
        for (int32_t at = int32_t(g); at >= 0 && !flagged; at = c.groups[at].parentConstantIndex)
            flagged = anySolo ? c.groups[at].solo : c.groups[at].mute;
        SetResultingMuteState(c, *m_Runtime, g, anySolo ? !flagged : flagged);
    }
    GetAudioManager().OnMixerChanged();
}

void AudioMixer::UpdateBypass()
{
    if (AudioDisabled())
        return;
    if (!RequireRuntime())
        return;
    audio::mixer::UpdateBypass(*m_Constant, *m_Runtime);
}

void AudioMixer::ReassignAllChannelGroups()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->OnMixerChanged();
}

bool AudioMixer::PatchLiveLinkValue(int snapshot, int valueIndex, float value)
{
    // Negative indices are turned away before the comparison casts them to unsigned. The value is
    // written into the constant itself, so it outlives the runtime and is part of what a later
    // save stores.
    if (m_Constant == nullptr || snapshot < 0 || uint32_t(snapshot) >= m_Constant->numSnapshots)
        return false;
    SnapshotConstant& target = m_Constant->snapshots[snapshot];
    if (valueIndex < 0 || uint32_t(valueIndex) >= target.numValues)
        return false;
    target.values[valueIndex] = value;
    return true;
}

// Removes exposed values left in an existing runtime; none is built just to be cleared. The start
// snapshot becomes the current one in either case.
void AudioMixer::OnEnterPlayModePreStart()
{
    if (m_Runtime != nullptr)
        ClearExposedParameterValues(*m_Constant, *m_Runtime);
    SetCurrentSnapshot(m_StartSnapshot);
}

void AudioMixer::OnExitPlayMode()
{
    if (m_Runtime != nullptr)
        ClearExposedParameterValues(*m_Constant, *m_Runtime);
}

// ----------------------------------------------------------------------------

AudioMixerGroup::AudioMixerGroup(MemLabelId label, ObjectCreationMode mode) : Super(label, mode)
{
}

AudioMixerGroup::~AudioMixerGroup()
{
}

template<class TransferFunction>
void AudioMixerGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AudioMixer, "m_AudioMixer");
    // The link between this object and its entry in the mixer's constant: channel groups and
    // search results are matched by this ID.
    transfer.Transfer(m_GroupID, "m_GroupID");
    transfer.Transfer(m_Children, "m_Children");
}

void AudioMixerGroup::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Only an object instantiated or created from code has its ID initialised here. A loaded group
    // must keep the stored one, or its mixer could no longer match it.
    if ((mode & kInstantiateOrCreateFromCodeAwakeFromLoad) != 0)
        m_GroupID.Init();
}

// Adds this group when its ID is listed, then goes through its children, so parents come before
// their descendants. It appends to groups without clearing it; FindGroupsWithPartialPath does that
// before the walk starts.
void AudioMixerGroup::GetGroupInGUIDListRecursive(const std::vector<OrlimGUID>& guids, std::vector<AudioMixerGroup*>& groups, int depth)
{
    // Loaded child lists could loop; the checked constant's tree is never this deep.
    if (depth >= kMaxChainLength)
        return;
    for (const OrlimGUID& guid : guids)
        if (guid == m_GroupID)
            groups.push_back(this);
    for (const PPtr<AudioMixerGroup>& entry : m_Children)
        if (AudioMixerGroup* child = entry)
            child->GetGroupInGUIDListRecursive(guids, groups, depth + 1);
}

// ----------------------------------------------------------------------------

AudioMixerSnapshot::AudioMixerSnapshot(MemLabelId label, ObjectCreationMode mode) : Super(label, mode)
{
}

AudioMixerSnapshot::~AudioMixerSnapshot()
{
}

template<class TransferFunction>
void AudioMixerSnapshot::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AudioMixer, "m_AudioMixer");
    transfer.Transfer(m_SnapshotID, "m_SnapshotID");
}

void AudioMixerSnapshot::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The same rule as for groups: a loaded snapshot keeps its stored ID. The mixer's own lookups
    // go by the snapshot's name, not by this ID.
    if ((mode & kInstantiateOrCreateFromCodeAwakeFromLoad) != 0)
        m_SnapshotID.Init();
}

// Hands the registry a callback under the class's ID instead of calling RegisterClass here; the
// two functions below do the same for groups and snapshots.
void RegisterClass_AudioMixer()
{
    RegisterInitializeClassCallback(AudioMixer::GetClassIDStatic(), &AudioMixer::RegisterClass, nullptr, nullptr, nullptr);
}

void RegisterClass_AudioMixerGroup()
{
    RegisterInitializeClassCallback(AudioMixerGroup::GetClassIDStatic(), &AudioMixerGroup::RegisterClass, nullptr, nullptr, nullptr);
}

void RegisterClass_AudioMixerSnapshot()
{
    RegisterInitializeClassCallback(AudioMixerSnapshot::GetClassIDStatic(), &AudioMixerSnapshot::RegisterClass, nullptr, nullptr, nullptr);
}
