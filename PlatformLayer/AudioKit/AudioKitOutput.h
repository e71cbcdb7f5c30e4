#pragma once

// Where the mixer's blocks go: an OpenAL device fed as a streaming source, an
// OpenAL loopback device rendered into memory on request, or nowhere.

#include "PlatformLayer/AudioKit/AudioKit.h"

namespace AudioKit
{
// The output AUTODETECT stands for; other types stand for themselves.
FMOD_OUTPUTTYPE ResolveOutput(FMOD_OUTPUTTYPE requested);
int CountOutputDrivers(FMOD_OUTPUTTYPE output);
bool GetOutputDriverName(FMOD_OUTPUTTYPE output, int id, char* name, int length);
}
