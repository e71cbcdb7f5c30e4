#pragma once

// Makes the mixer, group and snapshot assets of a described mixer, wired as a
// loaded file holds them: groups under their parents, each asset naming its mixer,
// the constant in the mixer's own allocator. Objects come from the given factory
// (Object::Produce for tests, a data folder writer's Create for stored scenes).

#include <functional>
#include <vector>
#include "Tools/AudioMixerWriter/AudioMixerConstantWriter.h"

class AudioMixer;
class AudioMixerGroup;
class AudioMixerSnapshot;
class Object;

struct AudioMixerAssets
{
    AudioMixer* mixer = nullptr;
    std::vector<AudioMixerGroup*> groups;
    std::vector<AudioMixerSnapshot*> snapshots;
    bool constantAccepted = false;
};

// A small mixer for tests: "Master" → "SFX" → "Steps" and "Music" under the master
// (group GUIDs (seed, 1..4, 0, 0)); snapshots "Snapshot" at 0 dB and "Quiet" at -80 dB
// (every value, pitches too); "Volume" exposes SFX's volume.
AudioMixerDescription ThreeLevelAudioMixer(uint32_t seed);

AudioMixerAssets CreateAudioMixerAssets(const char* name, const AudioMixerDescription& description, const std::function<Object*(int classID)>& create);
