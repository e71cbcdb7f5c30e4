#pragma once

// Small choices the devices share.

// The most anti-aliasing samples (0 for none) whose buffers fit the video memory.
int ChooseSuitableFSAALevel(int width, int height, int backbufferBPP, int frontbufferBPP, int depthBPP, int fsaa);

// Whether a reflected uniform is an array: a driver-reported size above 1 or a name
// ending in "[0]" (reported through outIsArrayName).
bool IsShaderParameterArray(const char* name, unsigned nameLength, int arraySize, bool* outIsArrayName);
