#pragma once

// The 27 built-in reverb rows shared by reverb filters and reverb zones. Row 0
// silences the reverb; row n carries the kit's environment n - 1. Every index
// outside 0 to 26 stands for the component's own values.

#include "PlatformLayer/AudioKit/AudioKit.h"

enum { kReverbPresetCount = 27, kReverbPresetUser = 27 };

extern const FMOD_REVERB_PROPERTIES ReverbPresets[kReverbPresetCount];

inline bool IsBuiltInReverbPreset(int index) { return index >= 0 && index < kReverbPresetCount; }
