#pragma once

// The VR module's registrations: the device's creation before the graphics device, its
// graphics-resource callbacks, the scene-load hook that enters and leaves play mode.
void InitializeVRModule();
// Clears the hooks, releases the device and takes the registrations back.
void CleanupVRModule();
// Replaces the device by the one the settings, preferences and command line ask for.
void CreateVRDevice();
