#pragma once

// The master clock: a record the master clock unit ticks on the mixer thread, the
// unit's process callback, and the time constant the level meters smooth with.
// Effect units and the mixer read it without the manager that owns the unit.

#include <atomic>
#include <cstdint>

// Written by the master clock unit on the mixer thread (ticks) and by the
// manager's update on the main thread (flags, rate); read on both: each field is
// atomic on its own (no field is read together with another as one value).
struct AudioMasterDSPInternal
{
    std::atomic<uint64_t> dspTick;
    std::atomic<uint32_t> flags;
    std::atomic<uint32_t> sampleRate;
};
extern AudioMasterDSPInternal g_AudioMasterDSPInternal;

struct OrlimAudioEffectState;
// The master clock effect: counts the ticks each block, passing the sound through.
int AudioMasterDSPProcessCallback(OrlimAudioEffectState* state, float* inbuffer, float* outbuffer, unsigned int length, int inchannels, int outchannels);
float AudioMeasurement_GetTimeConstant(float amount, float count);
