#pragma once

// Kit failures of the mixer runtime go to the console and the work goes on.

#include "PlatformLayer/AudioKit/AudioKit.h"

namespace audio
{
namespace mixer
{
bool CheckMixerKitResult(FMOD_RESULT result, const char* file, int line);
}
}

#define MIXER_CHECK(call) ::audio::mixer::CheckMixerKitResult((call), __FILE__, __LINE__)
