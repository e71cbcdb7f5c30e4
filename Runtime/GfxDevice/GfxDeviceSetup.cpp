#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Utilities/Argv.h"

int g_ForcedGfxThreadingMode = 3;
int g_ForcedGfxRenderer = -1;
int g_ForcedGLLevel = 0;

void ParseGfxDeviceArgs()
{
    if (HasARGV("force-gfx-direct"))
        g_ForcedGfxThreadingMode = 0;
    else if (HasARGV("force-gfx-st"))
        g_ForcedGfxThreadingMode = 2;
    else if (HasARGV("force-gfx-mt"))
        g_ForcedGfxThreadingMode = 1;

    if (HasARGV("force-opengl"))
    {
        g_ForcedGfxRenderer = kGfxRendererOpenGL;
        g_ForcedGLLevel = 6;
    }
}

bool IsThreadableGfxDevice(GfxDeviceRenderer renderer)
{
    unsigned value = static_cast<unsigned>(renderer);
    return value <= 18 && ((0x47047u >> value) & 1u) != 0;
}

GfxDevice* CreateRealGfxDevice(GfxDeviceRenderer, bool)
{
    // The OpenGL devices join here once the window and its context exist.
    return nullptr;
}

bool InitializeGfxDevice()
{
    GlobalCallbacks::Get().beforeInitializeEngineGraphics.Invoke();

    // Headless runs draw nothing: no window, no context, no GPU to drive.
    GfxDevice* device = IsBatchmode() ? CreateNullGfxDevice() : CreateRealGfxDevice(kGfxRendererOpenGL, false);
    SetGfxDevice(device);
    return device != nullptr;
}
