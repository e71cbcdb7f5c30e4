#pragma once

// Reporting of audio-kit results: a failing call that does not end the operation
// is logged with its source place and the call's own text, and the work goes on.

#include "PlatformLayer/AudioKit/AudioKit.h"

void LogFMODError(FMOD_RESULT result, const char* file, int line, const char* callText);

#define FMOD_ASSERT(call) \
    do { FMOD_RESULT fmodAssertResult_ = (call); if (fmodAssertResult_ != FMOD_OK) LogFMODError(fmodAssertResult_, __FILE__, __LINE__, #call); } while (0)

// Logs "Function %s may only be called from main thread!" off the main thread,
// breaks into an attached debugger, and lets the call go on.
void __audio_mainthread_check_internal(const char* signature);
#define CHECK_AUDIO_MAIN_THREAD() __audio_mainthread_check_internal(__PRETTY_FUNCTION__)
