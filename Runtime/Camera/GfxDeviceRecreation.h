#pragma once

// A full reset of the graphics device: every object's GPU data is torn down, the device
// is destroyed and made again, and everything is rebuilt, the global shader state kept.
// Modules with GPU data of their own hook in through the device's callback arrays.

// Teardown, then rebuild.
void RecreateGfxDevice();
void CleanupAllGfxDeviceResources();
// False (after logging why) when no new device could be made: nothing is rebuilt then.
bool RecreateAllGfxDeviceResources();

void UnloadAllSkins();
void LoadAllSkins();
void RecreateSkinnedMeshResources();
