#pragma once

// Small choices the devices share.

class GfxDevice;

// The most anti-aliasing samples (0 for none) whose buffers fit the video memory.
int ChooseSuitableFSAALevel(int width, int height, int backbufferBPP, int frontbufferBPP, int depthBPP, int fsaa);

// Whether a reflected uniform is an array: a driver-reported size above 1 or a name
// ending in "[0]" (reported through outIsArrayName).
bool IsShaderParameterArray(const char* name, unsigned nameLength, int arraySize, bool* outIsArrayName);

// Opens a frame where none is open; begun tells whether this call opened it (its caller
// ends it then). False when the device cannot draw: a frame opened here is closed again.
bool BeginFrameIfNoneIsOpen(GfxDevice& device, bool& begun);
