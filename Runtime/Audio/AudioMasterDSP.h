#pragma once

// The master clock: a record the master clock unit ticks on the mixer thread, the
// unit's process callback, and the time constant the level meters smooth with.
// Effect units and the mixer read it without the manager that owns the unit.

#include <cstdint>

// Written by the master clock unit on the mixer thread (ticks) and by the
// manager's update on the main thread (flags, rate).
struct AudioMasterDSPInternal
{
    uint64_t dspTick;
    uint32_t flags;
    uint32_t sampleRate;
};
extern AudioMasterDSPInternal g_AudioMasterDSPInternal;

struct OrlimAudioEffectState;
// The master clock effect: counts the ticks each block, passing the sound through.
int AudioMasterDSPProcessCallback(OrlimAudioEffectState* state, float* inbuffer, float* outbuffer, unsigned int length, int inchannels, int outchannels);
float AudioMeasurement_GetTimeConstant(float amount, float count);
