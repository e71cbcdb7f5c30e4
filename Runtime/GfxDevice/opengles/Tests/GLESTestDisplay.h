#pragma once

// The device tests render on the headless context, the path CI takes, unless the
// program was started again by its own window-system test with the display to use.
// Every file of the program makes the same choice at static initialisation.

#include <cstdlib>
#include <string>
#include "PlatformLayer/GLContext/GLContext.h"
#include "PlatformLayer/Window/Window.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengl/GraphicsContextGL.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Testing/HeadlessDisplay.h"
#include "Runtime/Testing/XvfbTestRun.h"

inline const char* const kGLESTestDisplayVariable = "ORLIM_GLES_TEST_DISPLAY";

inline bool ChooseGLESTestDisplay()
{
    if (const char* display = getenv(kGLESTestDisplayVariable))
        return setenv("DISPLAY", display, 1) == 0;
    return ForgetWindowSystemForTests();
}

// The device at a level on the master context, drawing into a window of the size given
// (its viewport covers it); null when no context can be had.
inline GfxDeviceGLES* StartGLESTestDevice(int level, int width, int height, platform::PlatformWindow*& window)
{
    if (!TextureIdMap::IsInitialized())
        TextureIdMap::Initialize();
    TranslateGLES::ResetSharedTablesForTests();
    GfxDeviceGLES* device = static_cast<GfxDeviceGLES*>(CreateGLESGfxDevice(level));
    if (device == nullptr)
        return nullptr;
    SetGfxDevice(device);
    window = platform::CreatePlatformWindow("", 0, 0, width, height, platform::WindowStyle(), false);
    GraphicsContextHandle master = GetMasterGraphicsContext();
    platform::SetGLContextWindow(master->context, window);
    device->SetActiveContext(master);
    device->SetViewport(RectT<int>(0, 0, width, height));
    return device;
}

inline void StopGLESTestDevice(GfxDeviceGLES*& device, platform::PlatformWindow*& window)
{
    SetGfxDevice(nullptr);
    ORLIM_DELETE(device, kMemGfxDevice);
    CleanupMasterContext();
    platform::DestroyPlatformWindow(window);
    window = nullptr;
    TranslateGLES::ResetSharedTablesForTests();
}

// This test program again on a running X server's display, with a test filter.
inline std::string RunGLESTestsOnDisplay(const std::string& display, const std::string& filter, int& status)
{
    return RunTestsOnDisplay(kGLESTestDisplayVariable, display, filter, status);
}
