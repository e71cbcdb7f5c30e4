#pragma once

// The windows and contexts of secondary displays on the legacy GL device: one
// borderless window per activated display, on that screen, with a context sharing
// the master's objects.

class GfxDevice;

bool GfxDisplayGL_Activate(int index);
bool GfxDisplayGL_Setup(GfxDevice& device, int index);
void GfxDisplayGL_Present();
void GfxDisplayGL_Exit();
bool GfxDisplayGL_Capture();
// Gives the legacy device these functions.
void InstallSecondaryDisplays();
