#pragma once

// A mixer's live signal graph in the kit, built from its constant: one channel
// group per mixer group under a muted holding group, one unit per effect, metering
// faders where no fader is embedded, side-chain storage shared by sends and their
// receivers, and the value arrays the frame update works on. Everything is
// allocated at build time through the mixer asset's allocator.

#include <cstdint>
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

// The registered plug-in definition an effect type of 1000 or above names, or null.
AudioEffectInternalDefinition* FindAudioEffectDefinition(const AudioMixerConstant& constant, int32_t effectType);
}
}
