#pragma once

// The immutable signal graph of a mixer asset: groups, effects, snapshots, exposed
// parameters and their names, as one position-independent record whose arrays come
// from the asset's blob allocator. Every controllable quantity is one float slot of
// a snapshot's value array; records name slots by value index.

#include <cstdint>
#include <string>
#include "Runtime/Serialize/Blobification/OffsetPtr.h"
#include "Runtime/Utilities/OrlimGUID.h"

namespace kinetra { namespace memory { class Allocator; } }

namespace audio
{
namespace mixer
{
const uint32_t kNoIndex = 0xFFFFFFFFu;

// Effect kinds below 1; 1 to 999 are kit DSP types, 1000 and above plug-in effects.
enum EffectType
{
    kEffectTypeDuckVolume = -5,
    kEffectTypeReceive = -4,
    kEffectTypeSend = -3,
    kEffectTypeEmbeddedFader = -2,
    kEffectTypeFirstPlugin = 1000,
};

// The highest transition curve number.
const uint32_t kLastTransitionType = 5;

struct GroupConstant
{
    int32_t parentConstantIndex;
    uint32_t volumeIndex;
    uint32_t pitchIndex;
    bool mute;
    bool solo;
    bool bypassEffects;

    GroupConstant() : parentConstantIndex(-1), volumeIndex(0), pitchIndex(0), mute(false), solo(false), bypassEffects(false) {}

    static const char* GetTypeString() { return "GroupConstant"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct EffectConstant
{
    int32_t type;
    uint32_t groupConstantIndex;
    uint32_t sendTargetEffectIndex;
    uint32_t wetMixLevelIndex;
    uint32_t prevEffectIndex;
    bool bypass;
    uint32_t numParameters;
    OffsetPtr<uint32_t> parameterIndices;

    EffectConstant()
        : type(-1), groupConstantIndex(kNoIndex), sendTargetEffectIndex(kNoIndex), wetMixLevelIndex(kNoIndex),
        prevEffectIndex(kNoIndex), bypass(false), numParameters(0) {}

    static const char* GetTypeString() { return "EffectConstant"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SnapshotConstant
{
    uint32_t nameHash;
    uint32_t numValues;
    OffsetPtr<float> values;
    uint32_t numTransitionTypes;
    OffsetPtr<uint32_t> transitionTypes;
    uint32_t numTransitionIndices;
    OffsetPtr<uint32_t> transitionIndices;

    SnapshotConstant() : nameHash(0), numValues(0), numTransitionTypes(0), numTransitionIndices(0) {}

    static const char* GetTypeString() { return "SnapshotConstant"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Every array keeps the length it was stored with; the arrays of a pair must agree,
// which CheckAudioMixerConstant verifies before anything indexes across them.
struct AudioMixerConstant
{
    uint32_t numGroups;
    OffsetPtr<GroupConstant> groups;
    uint32_t numGroupGUIDs;
    OffsetPtr<OrlimGUID> groupGUIDs;
    uint32_t numEffects;
    OffsetPtr<EffectConstant> effects;
    uint32_t numEffectGUIDs;
    OffsetPtr<OrlimGUID> effectGUIDs;
    uint32_t numSideChainBuffers;
    uint32_t numSnapshots;
    OffsetPtr<SnapshotConstant> snapshots;
    uint32_t numSnapshotGUIDs;
    OffsetPtr<OrlimGUID> snapshotGUIDs;
    uint32_t groupNameBufferSize;
    OffsetPtr<char> groupNameBuffer;
    uint32_t snapshotNameBufferSize;
    OffsetPtr<char> snapshotNameBuffer;
    uint32_t pluginEffectNameBufferSize;
    OffsetPtr<char> pluginEffectNameBuffer;
    uint32_t numExposedParameterNames;
    OffsetPtr<uint32_t> exposedParameterNames;
    uint32_t numExposedParameterIndices;
    OffsetPtr<uint32_t> exposedParameterIndices;

    AudioMixerConstant()
        : numGroups(0), numGroupGUIDs(0), numEffects(0), numEffectGUIDs(0), numSideChainBuffers(0), numSnapshots(0),
        numSnapshotGUIDs(0), groupNameBufferSize(0), snapshotNameBufferSize(0), pluginEffectNameBufferSize(0),
        numExposedParameterNames(0), numExposedParameterIndices(0) {}

    // The length of every snapshot's value array (that of snapshot 0).
    uint32_t GetNumValues() const { return numSnapshots != 0 ? snapshots[0].numValues : 0; }

    static const char* GetTypeString() { return "AudioMixerConstant"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

// A fresh empty constant from the allocator, or null.
AudioMixerConstant* CreateAudioMixerConstant(kinetra::memory::Allocator& allocator);
// Releases every array, then the record; null is ignored.
void DestroyAudioMixerConstant(AudioMixerConstant* constant, kinetra::memory::Allocator& allocator);

// Whether the read data can be built and updated without any index leaving its
// array: pair lengths, parents (a tree under group 0), value indices, effect links,
// plug-in names, side-chain owners, transition curves. The first fault is described.
bool CheckAudioMixerConstant(const AudioMixerConstant& constant, std::string& fault);

// The standard CRC-32 of the text's bytes, by which snapshots and exposed
// parameters are named.
uint32_t MixerNameHash(const char* text);

// Entry index of a NUL-separated name buffer, or null when the buffer is shorter.
const char* GetNameFromBuffer(const char* buffer, uint32_t size, uint32_t index);
const char* GetGroupName(const AudioMixerConstant& constant, uint32_t groupIndex);
const char* GetSnapshotName(const AudioMixerConstant& constant, uint32_t snapshotIndex);
const char* GetPluginEffectName(const AudioMixerConstant& constant, int32_t effectType);

// First matches, or −1.
int32_t GetSnapshotIndex(const AudioMixerConstant& constant, const char* name);
int32_t GetExposedPropertyIndex(const AudioMixerConstant& constant, const char* name);
bool ValidateSnapshotIndex(const AudioMixerConstant& constant, int32_t index);
int32_t FindGroupIndex(const AudioMixerConstant& constant, const OrlimGUID& guid);
int32_t FindEffectIndex(const AudioMixerConstant& constant, const OrlimGUID& guid);
}
}
