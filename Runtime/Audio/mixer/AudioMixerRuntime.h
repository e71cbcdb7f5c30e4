#pragma once

// A mixer's live signal graph in the kit, built from its constant: one channel
// group per mixer group under a muted holding group, one unit per effect, metering
// faders where no fader is embedded, side-chain storage shared by sends and their
// receivers, and the value arrays the frame update works on. Everything is
// allocated at build time through the mixer asset's allocator.

#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Audio/mixer/AudioMixerConstant.h"
#include "Runtime/Audio/mixer/AudioMixerDSPs.h"

namespace FMOD { class System; class ChannelGroup; }
class AudioEffectInternalDefinition;

namespace audio
{
namespace mixer
{
struct AudioMixerMemory
{
    FMOD::ChannelGroup** channelGroups;
    FMOD::DSP** vuFaderDSPs;
    ChannelGroupData* faderData;
    ChannelGroupData* vuData;
    EffectMemory* effectMemory;
    uint32_t numValues;
    float* transitionStartValues;
    float* liveValues;
    float* appliedValues;
    bool* valueChanged;
    float* exposedOverrides;
    float transitionProgress;
    float transitionDuration;
    float* weightedMixTarget;
    bool weightedMixActive;
    int32_t currentSnapshot;
    bool* groupMuted;
    FMOD::ChannelGroup* muteGroup;
    float* sideChainBuffers;
    const AudioMixerConstant* constant;
};

// The constant must have passed CheckAudioMixerConstant; null when it has no group
// or no snapshot, or when memory runs out.
AudioMixerMemory* CreateAudioMixerMemory(const AudioMixerConstant& constant, FMOD::System* system, kinetra::memory::Allocator& allocator,
                                         int32_t initialSnapshot, bool enableSuspend);
// Null does nothing.
void DestroyAudioMixerMemory(AudioMixerMemory* memory, const AudioMixerConstant& constant, FMOD::System* system,
                             kinetra::memory::Allocator& allocator);

// The record that measures the master's level for suspending: the master's embedded
// fader when it has one (its metering fader then does not exist), else its metering fader.
ChannelGroupData& GetSuspendDetector(AudioMixerMemory& memory);

// 10^x from the base-2 approximation the mixer uses wherever it converts levels.
float FastPow10(float x);
// Linear gain of a level in dB; −80 dB and below is silence.
float DecibelsToGain(float decibels);
// Curve 0 to 5 between start and end at progress t; other curves give 0.
float ApplyTransitionCurve(uint32_t curve, float start, float end, float t);

// Advances the transition, lays the overrides on top and pushes what changed to the
// kit; then suspends the mixer when nothing plays and its master is quiet.
void UpdateAudioMixerMemory(const AudioMixerConstant& constant, AudioMixerMemory& memory, float deltaTime, FMOD::System* system,
                            float suspendThreshold);
float TransitionToSnapshot(AudioMixerMemory& memory, int32_t snapshot, float duration);
void SetWeightedMix(const AudioMixerConstant& constant, AudioMixerMemory& memory, const int32_t* snapshots, const float* weights,
                    uint32_t count, float duration);
void UpdateBypass(const AudioMixerConstant& constant, AudioMixerMemory& memory);
void SetResultingMuteState(const AudioMixerConstant& constant, AudioMixerMemory& memory, uint32_t group, bool muted);
void SetSuspended(AudioMixerMemory& memory, bool suspended);
bool IsSuspended(const AudioMixerMemory& memory);
bool IsAnyChannelPlaying(FMOD::ChannelGroup* group);

struct VUInfo
{
    float level[kMeteredChannels + 1];
    float peak[kMeteredChannels + 1];
};
// The speaker count, or 0 when no group has the GUID.
int GetGroupVUInfo(const AudioMixerConstant& constant, const AudioMixerMemory& memory, const OrlimGUID& group, bool fader, VUInfo& info);

void SetExposedProperty(AudioMixerMemory& memory, int32_t index, float value);
void ClearExposedProperty(AudioMixerMemory& memory, int32_t index);
float GetExposedPropertyValue(const AudioMixerMemory& memory, int32_t index);
bool CopyExposedParameterValues(const AudioMixerConstant& constant, const AudioMixerMemory& memory, float* destination, uint32_t count);
bool SetExposedParameterValues(const AudioMixerConstant& constant, const float* source, uint32_t count, AudioMixerMemory& memory);
void ClearExposedParameterValues(const AudioMixerConstant& constant, AudioMixerMemory& memory);
float GetLiveValue(const AudioMixerMemory& memory, uint32_t valueIndex);

std::string GetGroupNameFromGUID(const AudioMixerConstant& constant, const OrlimGUID& guid);
std::string GetGroupPathFromGUID(const AudioMixerConstant& constant, const OrlimGUID& guid);
void GetGroupGUIDsContainingSubString(const AudioMixerConstant& constant, const char* text, std::vector<OrlimGUID>& guids);
FMOD::ChannelGroup* FindChannelGroup(const AudioMixerConstant& constant, const AudioMixerMemory& memory, const OrlimGUID& guid);
void AssignOutputGroup(const AudioMixerConstant& constant, AudioMixerMemory& memory, FMOD::ChannelGroup* parent);
// A named buffer of the effect's own definition (a ducker's levels, a plug-in's data):
// false when no effect has the GUID, it has no unit of the effect host, or no such callback.
bool GetFloatBuffer(const AudioMixerConstant& constant, AudioMixerMemory& memory, const OrlimGUID& effect, const char* name, float* buffer, int length);
// The share of the mixing time the effect's unit takes, in percent; 0 when no effect has the GUID.
float GetCPUUsage(const AudioMixerConstant& constant, AudioMixerMemory& memory, const OrlimGUID& effect);

// The registered plug-in definition an effect type of 1000 or above names, or null.
AudioEffectInternalDefinition* FindAudioEffectDefinition(const AudioMixerConstant& constant, int32_t effectType);
}
}
