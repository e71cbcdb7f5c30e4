/*
 * Processes audio blocks for the mixer's built-in effects and describes each effect in a table of
 * definitions. Every process callback works on interleaved floats and finds its state in
 * effectdata, whose type depends on the effect. Controls arrive through atomics with relaxed
 * order, so each value is whole but several set together may be seen one at a time. Sends add to a
 * side-chain buffer that receives and duckers read, so a send must run before its target to be
 * heard in the same block. Nothing here clears that buffer.
 */
#include "Runtime/Audio/mixer/AudioMixerDSPs.h"

#include <cmath>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"

namespace audio
{
namespace mixer
{
namespace
{
const std::memory_order kRelaxed = std::memory_order_relaxed;

// Processing in place needs no copy, and memmove also copes with buffers that partly overlap.
void CopyThrough(const float* in, float* out, size_t samples)
{
    if (in != out)
        std::memmove(out, in, samples * sizeof(float));
}
}

ChannelGroupData::ChannelGroupData()
    : targetGain(0.0f), currentGain(0.0f), vuCoefficient(0.0f), holdDecay(0.0f), suspendLevel(0.0f), holdSamples(0), flags(0),
    suspendCountdown(0), channels(), maxMeanSquare(0.0f), maxHeldMeanSquare(0.0f)
{
}

// The meters store mean squares, so the root turns 0.25 into a level of 0.5, linear and not in
// decibels. A channel outside the metered range, such as -1, gives the loudest one.
float ChannelGroupData::GetMeasuredVULevel(int channel) const
{
    if (channel < 0 || channel >= kMeteredChannels)
        return std::sqrt(maxMeanSquare);
    return std::sqrt(channels[channel].meanSquare);
}

float ChannelGroupData::GetMeasuredPeakLevel(int channel) const
{
    if (channel < 0 || channel >= kMeteredChannels)
        return std::sqrt(maxHeldMeanSquare);
    return std::sqrt(channels[channel].heldMeanSquare);
}

// Gain comes first, and metering and suspend detection then read out, so both see the signal after
// the fader. Flags and target are loaded once, so one block never mixes two settings.
int AudioMixerFaderProcessCallback(OrlimAudioEffectState* state, float* in, float* out, unsigned int length, int, int outChannels)
{
    ChannelGroupData& r = *static_cast<ChannelGroupData*>(state->effectdata);
    const size_t n = outChannels > 0 ? size_t(outChannels) : 0;
    const size_t frames = length;
    const int32_t flags = r.flags.load(kRelaxed);
    const float target = r.targetGain.load(kRelaxed);

    if ((flags & kChannelGroupApplyGain) != 0 && std::fabs(target - 1.0f) >= 0.001f && frames != 0)
    {
        float g = r.currentGain;
        // Spreads the change over the block to avoid an audible jump. From 0.2 to 0.6 in 4 frames
        // the step is 0.1, the frames get 0.2, 0.3, 0.4 and 0.5, and 0.6 is kept as the next
        // block's start.
        const float step = (target - r.currentGain) / float(frames);
        for (size_t f = 0; f < frames; ++f, g += step)
            for (size_t c = 0; c < n; ++c)
                out[f * n + c] = in[f * n + c] * g;
        r.currentGain = g;
    }
    else
        CopyThrough(in, out, frames * n);

    if ((flags & kChannelGroupMetering) != 0)
    {
        const size_t metered = n < size_t(kMeteredChannels) ? n : size_t(kMeteredChannels);
        for (size_t f = 0; f < frames; ++f)
        {
            float maxMean = 0.0f;
            float maxHeld = 0.0f;
            for (size_t c = 0; c < metered; ++c)
            {
                ChannelGroupData::Channel& channel = r.channels[c];
                const float x = out[f * n + c];
                // Moves a fixed fraction towards the new square: with a coefficient of 0.1 and a
                // steady input of 1, it goes 0.1, 0.19 and so on. The tiny constant keeps silence
                // from decaying into slow denormal numbers.
                channel.meanSquare += (x * x - channel.meanSquare) * r.vuCoefficient + 1e-16f;
                // A new maximum restarts the hold. With holdSamples at 3 the peak stays for three
                // frames and begins to fall on the fourth, when the counter drops below zero.
                if (channel.meanSquare > channel.heldMeanSquare)
                {
                    channel.heldMeanSquare = channel.meanSquare;
                    channel.holdCounter = r.holdSamples;
                }
                else if (--channel.holdCounter < 0)
                    channel.heldMeanSquare = channel.heldMeanSquare * r.holdDecay + 1e-16f;
                maxMean = channel.meanSquare > maxMean ? channel.meanSquare : maxMean;
                maxHeld = channel.heldMeanSquare > maxHeld ? channel.heldMeanSquare : maxHeld;
            }
            r.maxMeanSquare = maxMean;
            r.maxHeldMeanSquare = maxHeld;
        }
    }

    if ((flags & kChannelGroupMeasureSuspend) != 0)
    {
        // Follows the loudest of all channels, not just the metered ones, so sound in any channel
        // raises the suspend level.
        for (size_t f = 0; f < frames; ++f)
        {
            float p = 0.0f;
            for (size_t c = 0; c < n; ++c)
            {
                const float x = std::fabs(out[f * n + c]);
                p = x > p ? x : p;
            }
            r.suspendLevel += (p * p - r.suspendLevel) * r.vuCoefficient + 1e-16f;
        }
        const int32_t countdown = r.suspendCountdown.load(kRelaxed);
        // The countdown is in frames and stops at zero: 1000 left and a block of 1024 gives 0, not
        // -24.
        if (countdown > 0)
            r.suspendCountdown.store(countdown > int32_t(frames) ? countdown - int32_t(frames) : 0, kRelaxed);
    }
    return 0;
}

int AudioMixerDuckingCreateCallback(OrlimAudioEffectState* state)
{
    DuckVolumeData* data = ORLIM_NEW(DuckVolumeData, kMemAudio)();
    data->envelope = 0.0f;
    data->gain = 0.0f;
    // Parameters begin at zero, not at the defaults listed in g_DuckParameters, so the host has to
    // set them.
    for (std::atomic<float>& parameter : data->parameters)
        parameter.store(0.0f, kRelaxed);
    state->effectdata = data;
    return 0;
}

int AudioMixerDuckingDestroyCallback(OrlimAudioEffectState* state)
{
    DuckVolumeData* data = static_cast<DuckVolumeData*>(state->effectdata);
    ORLIM_DELETE(data, kMemAudio);
    // The other ducking callbacks test for null, so a cleared pointer turns later calls into
    // no-ops or a plain copy.
    state->effectdata = nullptr;
    return 0;
}

int AudioMixerDuckingSetParameterCallback(OrlimAudioEffectState* state, int index, float value)
{
    DuckVolumeData* data = static_cast<DuckVolumeData*>(state->effectdata);
    if (data != nullptr && index >= 0 && index < kDuckParameterCount)
        data->parameters[index].store(value, kRelaxed);
    return 0;
}

int AudioMixerDuckingGetFloatBufferCallback(OrlimAudioEffectState* state, const char*, float* buffer, int length)
{
    const DuckVolumeData* data = static_cast<const DuckVolumeData*>(state->effectdata);
    if (data == nullptr || buffer == nullptr)
        return 0;
    // The two meters fit only a buffer that has room for them.
    if (length > 0)
        buffer[0] = 10.0f * std::log10(data->envelope);
    // Gain is an amplitude and takes a factor of 20, while the envelope is a power and takes 10: a
    // gain of 0.5 reads about -6 dB, an envelope of 0.01 reads -20 dB.
    if (length > 1)
        buffer[1] = 20.0f * std::log10(data->gain);
    return 0;
}

namespace
{
// Chosen so that about 1% of a level difference is left after the given time. The detector steps
// once per interleaved sample, hence the channel factor: 0.1 s at 48000 Hz in stereo is 9600
// steps. A time of zero gives 1, an immediate jump.
float DetectorCoefficient(float time, float rate, int channels)
{
    const float product = time * rate * float(channels);
    return product > 0.0f ? 1.0f - std::pow(0.00999999f, 1.0f / product) : 1.0f;
}
}

int AudioMixerDuckingProcessCallback(OrlimAudioEffectState* state, float* in, float* out, unsigned int length, int inChannels, int)
{
    DuckVolumeData* data = static_cast<DuckVolumeData*>(state->effectdata);
    const size_t samples = size_t(length) * size_t(inChannels > 0 ? inChannels : 0);
    if (data == nullptr)
    {
        CopyThrough(in, out, samples);
        return 0;
    }
    const float threshold = data->parameters[kDuckThreshold].load(kRelaxed);
    const float ratio = data->parameters[kDuckRatio].load(kRelaxed);
    const float knee = data->parameters[kDuckKnee].load(kRelaxed);
    const float makeUp = data->parameters[kDuckMakeUpGain].load(kRelaxed);
    const float mix = data->parameters[kDuckSidechainMix].load(kRelaxed);
    const float rate = float(state->samplerate);
    const float a = DetectorCoefficient(data->parameters[kDuckAttackTime].load(kRelaxed), rate, inChannels);
    const float b = DetectorCoefficient(data->parameters[kDuckReleaseTime].load(kRelaxed), rate, inChannels);
    // t and w are the knee's lower and upper edges as power ratios, and u scales the envelope so
    // that the threshold lies at 1. A knee of 10 dB gives 0.1 and 10.
    const float t = std::pow(10.0f, -knee / 10.0f);
    const float u = std::pow(10.0f, -threshold / 10.0f);
    const float v = std::pow(10.0f, makeUp / 20.0f);
    const float w = 1.0f / t;
    // Halved because the envelope is a power and the gain an amplitude. Ratio 2 gives -0.25, so a
    // level 20 dB over the threshold, e = 100, gets a gain of 0.316, or -10 dB.
    const float slope = (1.0f / ratio - 1.0f) * 0.5f;
    // Only avoids dividing by zero: with no knee, t and w are both 1 and the knee branch is never
    // reached.
    const float kneeWidth = knee > 0.0f ? knee : 1.0f;
    const float* sideChain = state->sidechainbuffer;

    float envelope = data->envelope;
    float gain = data->gain;
    for (size_t i = 0; i < samples; ++i)
    {
        const float x = in[i];
        // A missing side chain counts as silence. With the mix at 1 the detector then hears
        // nothing, and with the mix at 0 it follows the input itself.
        const float s = sideChain != nullptr ? sideChain[i] : 0.0f;
        const float d = (s - x) * mix + x;
        const float q = d * d + 1e-11f;
        // Rising levels use the attack coefficient, falling ones the release. One envelope runs
        // across the interleaved channels, so they all duck together.
        envelope += (q - envelope) * (q > envelope ? a : b) + 1e-16f;
        const float e = envelope * u;
        if (e < t)
            gain = v;
        else if (e < w)
        {
            // k is the number of decibels above the lower knee edge, and the curve is quadratic in
            // it so that it meets both neighbours. With knee 10 and slope -0.25, k = 20 gives -5
            // dB, the same as the straight part at e = 10.
            const float k = 10.0f * std::log10(e) + knee;
            gain = std::pow(10.0f, 0.025f * slope / kneeWidth * k * k) * v;
        }
        else
            gain = std::pow(e, slope) * v;
        out[i] = x * gain;
    }
    data->envelope = envelope;
    data->gain = gain;
    return 0;
}

int AudioMixerSendProcessCallback(OrlimAudioEffectState* state, float* in, float* out, unsigned int length, int inChannels, int)
{
    const EffectMemory* memory = static_cast<const EffectMemory*>(state->effectdata);
    const size_t samples = size_t(length) * size_t(inChannels > 0 ? inChannels : 0);
    float* buffer = state->sidechainbuffer;
    if (memory != nullptr && buffer != nullptr)
    {
        const float level = memory->wetLevel.load(kRelaxed);
        // Adds and does not overwrite, so several sends can share one target. The dry signal
        // passes on unchanged below.
        for (size_t i = 0; i < samples; ++i)
            buffer[i] += in[i] * level;
    }
    CopyThrough(in, out, samples);
    return 0;
}

int AudioMixerReceiveProcessCallback(OrlimAudioEffectState* state, float* in, float* out, unsigned int length, int inChannels, int)
{
    const size_t samples = size_t(length) * size_t(inChannels > 0 ? inChannels : 0);
    const float* buffer = state->sidechainbuffer;
    if (buffer == nullptr)
    {
        CopyThrough(in, out, samples);
        return 0;
    }
    for (size_t i = 0; i < samples; ++i)
        out[i] = in[i] + buffer[i];
    return 0;
}

namespace
{
OrlimAudioParameterDefinition DuckParameter(const char* name, const char* unit, const char* description, float min, float max,
                                            float defaultValue, float displayScale, float displayExponent)
{
    OrlimAudioParameterDefinition parameter = {};
    // strncpy does not terminate a name that fills the array; copying one byte less into a zeroed
    // record leaves the last NUL in place.
    std::strncpy(parameter.name, name, sizeof(parameter.name) - 1);
    std::strncpy(parameter.unit, unit, sizeof(parameter.unit) - 1);
    parameter.description = description;
    parameter.min = min;
    parameter.max = max;
    parameter.defaultval = defaultValue;
    parameter.displayscale = displayScale;
    parameter.displayexponent = displayExponent;
    return parameter;
}

// Entries must stay in the order of the kDuck indices, since the set callback stores by index and
// the process callback reads by name. Sidechain Mix is stored as 0 to 1 and only displayed times
// 100.
OrlimAudioParameterDefinition g_DuckParameters[kDuckParameterCount] = {
    DuckParameter("Threshold", "dB", "Sidechain threshold above which ducking is applied", -80.0f, 0.0f, -10.0f, 1.0f, 1.0f),
    DuckParameter("Ratio", "%", "Ducking ratio", 0.2f, 10.0f, 2.0f, 1.0f, 1.0f),
    DuckParameter("Attack Time", "s", "Attack time for sidechain level detector", 0.0f, 10.0f, 0.1f, 1.0f, 3.0f),
    DuckParameter("Release Time", "s", "Release time for sidechain level detector", 0.0f, 10.0f, 0.3f, 1.0f, 3.0f),
    DuckParameter("Make-up Gain", "dB", "Make-up gain", -80.0f, 40.0f, 0.0f, 1.0f, 1.0f),
    DuckParameter("Knee", "dB", "Sharpness of compression curve knee", 0.0f, 50.0f, 10.0f, 1.0f, 1.0f),
    DuckParameter("Sidechain Mix", "%", "Sidechain/source mix. If set to 100% the compressor detects level entirely from sidechain signal.",
                  0.0f, 1.0f, 1.0f, 100.0f, 1.0f),
};

OrlimAudioEffectDefinition Definition(const char* name, uint64_t flags, OrlimAudioEffect_ProcessCallback process)
{
    // Zeroed first, so callbacks an effect does not supply stay null. Only the ducker creates its
    // own state; faders and sends rely on effectdata set from outside.
    OrlimAudioEffectDefinition definition = {};
    definition.structsize = kOrlimAudioEffectDefinitionSize;
    definition.paramstructsize = kOrlimAudioParameterDefinitionSize;
    definition.flags = flags;
    std::strncpy(definition.name, name, sizeof(definition.name) - 1);
    definition.process = process;
    return definition;
}

OrlimAudioEffectDefinition MakeDuckDefinition()
{
    OrlimAudioEffectDefinition definition = Definition("Duck Volume", kOrlimAudioEffectDefinitionFlags_IsSideChainTarget, &AudioMixerDuckingProcessCallback);
    definition.create = &AudioMixerDuckingCreateCallback;
    definition.release = &AudioMixerDuckingDestroyCallback;
    definition.setfloatparameter = &AudioMixerDuckingSetParameterCallback;
    definition.getfloatbuffer = &AudioMixerDuckingGetFloatBufferCallback;
    definition.numparameters = kDuckParameterCount;
    definition.paramdefs = g_DuckParameters;
    return definition;
}

// Indexed directly by InternalEffect, so the order must match that enum. Both faders share one
// callback, and the flags in their data decide what it does.
const OrlimAudioEffectDefinition g_InternalDefinitions[kInternalEffectCount] = {
    MakeDuckDefinition(),
    Definition("Receive", kOrlimAudioEffectDefinitionFlags_IsSideChainTarget, &AudioMixerReceiveProcessCallback),
    Definition("Send", 0, &AudioMixerSendProcessCallback),
    Definition("EmbeddedFader", 0, &AudioMixerFaderProcessCallback),
    Definition("VUFader", 0, &AudioMixerFaderProcessCallback),
};
}

// The argument must be below kInternalEffectCount. The returned reference points into the static
// table and stays valid while the program runs.
const OrlimAudioEffectDefinition& GetInternalEffectDefinition(InternalEffect effect)
{
    return g_InternalDefinitions[effect];
}
}
}
