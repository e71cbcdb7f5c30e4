#pragma once

// The mixer's own effects inside the kit's unit network: the fader (a group's
// embedded fader, or the metering fader of a group without one), the side-chain
// ducking compressor, and the send/receive pair that moves audio between groups
// through side-chain buffers. They run on the mixer thread through the effect host;
// the main thread changes gains, flags, levels and parameters meanwhile, one word at
// a time, so those words are relaxed atomics.

#include <atomic>
#include <cstdint>
#include "Runtime/Audio/OrlimAudioPluginInterface.h"

namespace FMOD { class DSP; class DSPConnection; }

namespace audio
{
namespace mixer
{
enum ChannelGroupDataFlags
{
    kChannelGroupApplyGain = 1,
    kChannelGroupMetering = 2,
    kChannelGroupMeasureSuspend = 4,
};

const int kMeteredChannels = 8;

struct ChannelGroupData
{
    std::atomic<float> targetGain;
    float currentGain;
    float vuCoefficient;
    float holdDecay;
    float suspendLevel;
    int32_t holdSamples;
    std::atomic<int32_t> flags;
    std::atomic<int32_t> suspendCountdown;
    struct Channel
    {
        float meanSquare;
        float heldMeanSquare;
        int32_t holdCounter;
    } channels[kMeteredChannels];
    // The loudest channel; channel number kMeteredChannels reads these.
    float maxMeanSquare;
    float maxHeldMeanSquare;

    ChannelGroupData();
    float GetMeasuredVULevel(int channel) const;
    float GetMeasuredPeakLevel(int channel) const;
};

struct EffectMemory
{
    FMOD::DSP* dsp;
    FMOD::DSPConnection* wetConnection;
    FMOD::DSPConnection* dryConnection;
    // Linear; a send's send level.
    std::atomic<float> wetLevel;
    float* sideChainBuffer;

    EffectMemory() : dsp(nullptr), wetConnection(nullptr), dryConnection(nullptr), wetLevel(0.0f), sideChainBuffer(nullptr) {}
};

enum DuckVolumeParameter
{
    kDuckThreshold,
    kDuckRatio,
    kDuckAttackTime,
    kDuckReleaseTime,
    kDuckMakeUpGain,
    kDuckKnee,
    kDuckSidechainMix,
    kDuckParameterCount
};

struct DuckVolumeData
{
    float envelope;
    float gain;
    std::atomic<float> parameters[kDuckParameterCount];
};

int AudioMixerFaderProcessCallback(OrlimAudioEffectState* state, float* in, float* out, unsigned int length, int inChannels, int outChannels);
int AudioMixerDuckingCreateCallback(OrlimAudioEffectState* state);
int AudioMixerDuckingDestroyCallback(OrlimAudioEffectState* state);
int AudioMixerDuckingSetParameterCallback(OrlimAudioEffectState* state, int index, float value);
int AudioMixerDuckingGetFloatBufferCallback(OrlimAudioEffectState* state, const char* name, float* buffer, int length);
int AudioMixerDuckingProcessCallback(OrlimAudioEffectState* state, float* in, float* out, unsigned int length, int inChannels, int outChannels);
int AudioMixerSendProcessCallback(OrlimAudioEffectState* state, float* in, float* out, unsigned int length, int inChannels, int outChannels);
int AudioMixerReceiveProcessCallback(OrlimAudioEffectState* state, float* in, float* out, unsigned int length, int inChannels, int outChannels);

enum InternalEffect
{
    kInternalDuckVolume,
    kInternalReceive,
    kInternalSend,
    kInternalEmbeddedFader,
    kInternalVUFader,
    kInternalEffectCount
};

// The engine's records of its own effects, in the plug-in format.
const OrlimAudioEffectDefinition& GetInternalEffectDefinition(InternalEffect effect);
}
}
