#pragma once

// Builds mixer constants from plain descriptions and writes them as the streamed
// writer stores them, in either byte order. For tests, benchmarks and sample data.
//
//     AudioMixerDescription mixer;
//     mixer.groups.push_back({ "Master", -1, 0, 1 });
//     mixer.snapshots.push_back({ "Snapshot", { 0.0f, 1.0f } });
//     dynamic_array<uint8_t> bytes = WriteAudioMixerConstant(mixer, false);

#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Audio/mixer/AudioMixerConstant.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace kinetra { namespace memory { class Allocator; } }

struct MixerGroupDescription
{
    std::string name;
    int32_t parent = -1;
    uint32_t volumeIndex = 0;
    uint32_t pitchIndex = 0;
    bool mute = false;
    bool solo = false;
    bool bypassEffects = false;
    OrlimGUID guid;
};

struct MixerEffectDescription
{
    int32_t type = -1;
    uint32_t group = 0;
    uint32_t sendTarget = audio::mixer::kNoIndex;
    uint32_t wetMixLevelIndex = audio::mixer::kNoIndex;
    uint32_t previous = audio::mixer::kNoIndex;
    bool bypass = false;
    std::vector<uint32_t> parameterIndices;
    OrlimGUID guid;
};

struct MixerSnapshotDescription
{
    std::string name;
    std::vector<float> values;
    // Pairs of (value index, curve) that do not move linearly.
    std::vector<uint32_t> transitionIndices;
    std::vector<uint32_t> transitionTypes;
    OrlimGUID guid;
};

struct MixerExposedParameterDescription
{
    std::string name;
    uint32_t valueIndex = 0;
};

struct AudioMixerDescription
{
    std::vector<MixerGroupDescription> groups;
    std::vector<MixerEffectDescription> effects;
    std::vector<MixerSnapshotDescription> snapshots;
    std::vector<std::string> pluginEffectNames;
    std::vector<MixerExposedParameterDescription> exposedParameters;
    uint32_t numSideChainBuffers = 0;
};

// The constant in the allocator's memory; release it with DestroyAudioMixerConstant.
audio::mixer::AudioMixerConstant* BuildAudioMixerConstant(const AudioMixerDescription& description, kinetra::memory::Allocator& allocator);

// The constant's stored bytes, as a machine of the given byte order writes them.
dynamic_array<uint8_t> WriteAudioMixerConstant(const audio::mixer::AudioMixerConstant& constant, bool bigEndian);
dynamic_array<uint8_t> WriteAudioMixerConstant(const AudioMixerDescription& description, bool bigEndian);
