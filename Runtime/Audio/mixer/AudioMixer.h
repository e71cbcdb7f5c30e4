/*
 * Links three serialized objects through PPtr references: a mixer names its master group, its
 * snapshots and its start snapshot, while each group and snapshot names its mixer in return. The
 * mixer holds two states with separate lifetimes, the constant and the runtime, each with its own
 * EnsureValid and Destroy call. Group and snapshot objects carry identity and links only. Their
 * GUIDs lead to the matching records in the constant, where volumes, flags and values are kept.
 */
#pragma once

// The mixer assets of a project: the mixer, which owns its constant and builds its
// live graph on first use, and the group and snapshot assets that sources, other
// mixers and scripts name.

#include <vector>
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/OrlimGUID.h"
#include "Runtime/kinetra/memory/allocator.h"

namespace FMOD { class ChannelGroup; }
namespace audio { namespace mixer { struct AudioMixerConstant; struct AudioMixerMemory; struct VUInfo; } }
// Forward declarations are enough for the references and pointers below; code that looks inside
// the constant or the runtime must include their own headers.
class AudioMixerGroup;
class AudioMixerSnapshot;

// With two base classes, an AudioMixerRegistration pointer need not hold the same address as the
// mixer it belongs to, so convert with a cast and never by way of void.
class AudioMixer : public NamedObject, public AudioMixerRegistration
{
    ORLIM_DECLARE_OBJECT_CLASS(AudioMixer, NamedObject, 240)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    AudioMixer(MemLabelId label, ObjectCreationMode mode);
    ~AudioMixer() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;

    // Does nothing at this level, so a call on a plain AudioMixer has no effect; a derived class
    // overrides it to react.
    virtual void UpdateCurrentSnapshot(AudioMixerSnapshot*) {}
    virtual bool SetFloat(const char* name, float value);
    virtual bool ClearFloat(const char* name);
    virtual bool AllowSnapshotTransitionsFromAPI() const { return true; }
    virtual void OnEditingInPlayModeChanged() {}
    virtual int GetInitialSnapshotIndex() const;
    virtual void OnRuntimeChanged() {}
    void OnEnterPlayModePreStart() override;
    void OnExitPlayMode() override;
    // No constant can be made from authoring data in the player.
    virtual audio::mixer::AudioMixerConstant* BuildMixerConstant() { return nullptr; }

    bool EnsureValidConstant();
    bool EnsureValidRuntime();
    void Update(float deltaTime) override;
    FMOD::ChannelGroup* GetFMODChannelGroup(const OrlimGUID& group);
    void SetupGroups() override;
    void SetOutputAudioMixerGroup(const PPtr<AudioMixerGroup>& group);
    const PPtr<AudioMixerGroup>& GetOutputAudioMixerGroup() const { return m_OutputGroup; }
    void ResumeProcessing();
    bool IsSuspended() const;
    bool GetFloat(const char* name, float* value);
    void TransitionToSnapshot(AudioMixerSnapshot* snapshot, float duration);
    // A transition of zero length, so immediate and timed switches share one code path and cannot
    // drift apart.
    void SetCurrentSnapshot(AudioMixerSnapshot* snapshot) { TransitionToSnapshot(snapshot, 0.0f); }
    // The weights pointer carries no length. Pass one weight for each entry of snapshots, in the
    // same order.
    void SetWeightedMix(const std::vector<AudioMixerSnapshot*>& snapshots, const float* weights, float duration);
    int GetSnapshotIndex(const AudioMixerSnapshot* snapshot) const;
    void FindGroupsWithPartialPath(const char* text, std::vector<AudioMixerGroup*>& groups);
    AudioMixerSnapshot* FindSnapshotFromName(const char* name) const;
    std::string GetGroupNameFromGUID(const OrlimGUID& guid) const;
    std::string GetGroupPathFromGUID(const OrlimGUID& guid) const;
    int GetGroupVUInfo(const OrlimGUID& guid, bool fader, audio::mixer::VUInfo& info);
    void UpdateMuteSolo();
    void UpdateBypass();
    void ReassignAllChannelGroups();
    bool PatchLiveLinkValue(int snapshot, int valueIndex, float value);
    // Runtime only, when the kit shuts down; the constant stays for the rebuild.
    void CleanupMemory() override;
    void Cleanup() override;
    bool OutputsInto(const AudioMixerRegistration* mixer) const override;

    AudioMixerGroup* GetMasterGroup() const { return m_MasterGroup; }
    const std::vector<PPtr<AudioMixerSnapshot> >& GetSnapshots() const { return m_Snapshots; }
    AudioMixerSnapshot* GetStartSnapshot() const { return m_StartSnapshot; }
    // The mixer keeps ownership, so do not hold this pointer across a call that replaces or
    // destroys the constant.
    const audio::mixer::AudioMixerConstant* GetConstant() const { return m_Constant; }
    audio::mixer::AudioMixerMemory* GetRuntime() const { return m_Runtime; }

    // Authoring-side setters: the references a loaded file would hold.
    void SetMasterGroup(const PPtr<AudioMixerGroup>& group) { m_MasterGroup = group; }
    // Replaces the references only; the constant and a running graph are not touched here.
    void SetSnapshots(const std::vector<PPtr<AudioMixerSnapshot> >& snapshots) { m_Snapshots = snapshots; }
    void SetStartSnapshot(const PPtr<AudioMixerSnapshot>& snapshot) { m_StartSnapshot = snapshot; }
    // Only stores the number, in decibels; nothing is passed on to an existing runtime at this
    // point.
    void SetSuspendThreshold(float decibels) { m_SuspendThreshold = decibels; }
    void SetEnableSuspend(bool enable) { m_EnableSuspend = enable; }
    // Takes a constant made through GetAllocator(), as loading would; a damaged one is refused.
    bool SetMixerConstant(audio::mixer::AudioMixerConstant* constant);
    // A constant must be released through the allocator that made it, because
    // DestroyAudioMixerConstant is handed the allocator and cannot tell where a block came from.
    kinetra::memory::Allocator& GetAllocator() { return m_Allocator; }

private:
    // Separate from DestroyConstant so that the live graph can be dropped alone and built again
    // from the same constant.
    void DestroyRuntime();
    void DestroyConstant();
    bool RefuseDamagedConstant();
    int ExposedIndex(const char* name) const;
    // EnsureValidRuntime, logging when it fails.
    bool RequireRuntime();
    static bool AudioDisabled();

    // Where this mixer's own output goes, unlike m_MasterGroup, which is the root of the group
    // tree inside it.
    PPtr<AudioMixerGroup> m_OutputGroup;
    PPtr<AudioMixerGroup> m_MasterGroup;
    std::vector<PPtr<AudioMixerSnapshot> > m_Snapshots;
    PPtr<AudioMixerSnapshot> m_StartSnapshot;
    float m_SuspendThreshold;
    bool m_EnableSuspend;
    kinetra::memory::KinetraAllocator m_Allocator;
    // Destroying a raw pointer member frees nothing, so the constant has to be released while
    // m_Allocator still exists, no later than the destructor's body.
    audio::mixer::AudioMixerConstant* m_Constant;
    audio::mixer::AudioMixerMemory* m_Runtime;
    bool m_Registered;
};

class AudioMixerGroup : public NamedObject
{
    ORLIM_DECLARE_OBJECT_CLASS(AudioMixerGroup, NamedObject, 273)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    AudioMixerGroup(MemLabelId label, ObjectCreationMode mode);
    ~AudioMixerGroup() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // Appends this group and then its children, depth first, wherever their GUID is listed.
    void GetGroupInGUIDListRecursive(const std::vector<OrlimGUID>& guids, std::vector<AudioMixerGroup*>& groups, int depth = 0);

    AudioMixer* GetAudioMixer() const { return m_AudioMixer; }
    // Hands out the stored reference itself, where GetAudioMixer converts it to a raw pointer
    // first.
    const PPtr<AudioMixer>& GetAudioMixerPPtr() const { return m_AudioMixer; }
    void SetAudioMixer(const PPtr<AudioMixer>& mixer) { m_AudioMixer = mixer; }
    const OrlimGUID& GetGroupID() const { return m_GroupID; }
    // FindGroupIndex finds the group's record only if this GUID equals an entry of the constant's
    // groupGUIDs; otherwise it gives -1.
    void SetGroupID(const OrlimGUID& guid) { m_GroupID = guid; }
    // Replaces the whole list and leaves each child's m_AudioMixer alone. The links must form a
    // tree, since GetGroupInGUIDListRecursive descends through them.
    void SetChildren(const std::vector<PPtr<AudioMixerGroup> >& children) { m_Children = children; }

private:
    PPtr<AudioMixer> m_AudioMixer;
    OrlimGUID m_GroupID;
    std::vector<PPtr<AudioMixerGroup> > m_Children;
};

// Holds no mix values itself; those are in the SnapshotConstant. Unlike a group's GUID, the
// snapshot's has no setter here.
class AudioMixerSnapshot : public NamedObject
{
    ORLIM_DECLARE_OBJECT_CLASS(AudioMixerSnapshot, NamedObject, 272)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    AudioMixerSnapshot(MemLabelId label, ObjectCreationMode mode);
    ~AudioMixerSnapshot() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    AudioMixer* GetAudioMixer() const { return m_AudioMixer; }
    const PPtr<AudioMixer>& GetAudioMixerPPtr() const { return m_AudioMixer; }
    void SetAudioMixer(const PPtr<AudioMixer>& mixer) { m_AudioMixer = mixer; }
    const OrlimGUID& GetSnapshotID() const { return m_SnapshotID; }

private:
    PPtr<AudioMixer> m_AudioMixer;
    OrlimGUID m_SnapshotID;
};
