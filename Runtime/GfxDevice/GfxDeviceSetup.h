#pragma once

// Renderer and threading choice at start-up: command-line forcing, the machine, whether
// a person drives the player, and the build's ordered list of renderers.

#include "Runtime/GfxDevice/GfxDevice.h"

// What the command line forces of the threading: "force-gfx-direct", "force-gfx-mt",
// "force-gfx-st", or nothing.
enum ForcedGfxThreadingMode
{
    kForcedGfxDirect = 0,
    kForcedGfxThreaded = 1,
    kForcedGfxNonThreaded = 2,
    kGfxThreadingNotForced = 3,
};

extern int g_ForcedGfxThreadingMode;
extern int g_ForcedGfxRenderer;
extern int g_ForcedGLLevel;

void ParseGfxDeviceArgs();
bool IsThreadableGfxDevice(GfxDeviceRenderer renderer);
// Null when the renderer cannot be created by this player.
GfxDevice* CreateRealGfxDevice(GfxDeviceRenderer renderer);
// The current device for a renderer: the real device itself when the flags (those of
// the client, GfxClientCreationFlags) ask for it directly, else the threaded client
// around it. Batch mode gets the null device.
GfxDevice* CreateClientGfxDevice(GfxDeviceRenderer renderer, unsigned flags);
// Creates and installs the current device; false when none could be created.
bool InitializeGfxDevice();

// The client creation flags every attempt starts from.
unsigned GetGfxDeviceBaseFlags(int forcedThreadingMode, bool humanControlling, int processorCount);

// The OpenGL devices' factories, set when they are part of the player.
typedef GfxDevice* (*CreateGLDeviceFunc)();
typedef GfxDevice* (*CreateGLESDeviceFunc)(int level);
void SetGLDeviceFactories(CreateGLDeviceFunc legacyGL, CreateGLESDeviceFunc gles);

// Replaces the device creation step (null restores it); the set-up's own tests use it.
typedef GfxDevice* (*CreateClientGfxDeviceFunc)(GfxDeviceRenderer renderer, unsigned flags);
void SetCreateClientGfxDeviceFunc(CreateClientGfxDeviceFunc func);
