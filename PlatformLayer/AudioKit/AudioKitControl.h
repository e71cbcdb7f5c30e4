#pragma once

// Controls of the audio kit for tests, tools and benchmarks: which output the
// automatic choice takes, memory rendering of the loopback output, simulated
// device changes, and named calls made to fail with a given result.

#include <string>
#include <vector>
#include "PlatformLayer/AudioKit/AudioKit.h"

// Output that FMOD_OUTPUTTYPE_AUTODETECT resolves to; AUTODETECT itself (the
// default) means a device through OpenAL when one opens, else no sound.
void FMOD_Control_SetAutodetectOutput(FMOD_OUTPUTTYPE output);

// Mixes and renders frames of the running loopback output into out (interleaved
// floats, the software format's channel count). False unless the system runs on it.
bool FMOD_Control_RenderLoopback(FMOD::System* system, float* out, unsigned int frames);

// The next update reports a device-list change to the system callback.
void FMOD_Control_SignalDeviceListChanged();

// The next `times` calls of the named entry ("System::init", "Channel::setPan")
// fail with result, before doing anything; times < 0 fails every call.
void FMOD_Control_FailCall(const char* call, FMOD_RESULT result, int times);
void FMOD_Control_ClearFailures();

// While recording, every entry call is appended by name to the call log.
void FMOD_Control_RecordCalls(bool record);
std::vector<std::string> FMOD_Control_TakeCallLog();

// The attributes listener 0 was last given; false without a system.
bool FMOD_Control_GetListener(FMOD::System* system, FMOD_VECTOR* position, FMOD_VECTOR* velocity, FMOD_VECTOR* forward, FMOD_VECTOR* up);

// Record drivers for tests: while any is registered, the kit lists only these, in the
// order added. Each captures a sine tone of the given frequency at half scale, in
// real time, at the frequency of the sound it records into.
void FMOD_Control_AddRecordDriver(const char* name, FMOD_CAPS caps, int minFrequency, int maxFrequency, float toneFrequency);
void FMOD_Control_ClearRecordDrivers();
