#include "Runtime/GfxDevice/GfxDeviceSetup.h"

#include <vector>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/SystemInfo.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/LogAssert.h"

int g_ForcedGfxThreadingMode = 3;
int g_ForcedGfxRenderer = -1;
int g_ForcedGLLevel = 0;

namespace
{
    const int kDefaultGLLevel = 15;

    CreateGLDeviceFunc s_CreateGLDevice = nullptr;
    CreateGLESDeviceFunc s_CreateGLESDevice = nullptr;
    CreateClientGfxDeviceFunc s_CreateClientOverride = nullptr;

    GfxDevice* TryCreate(GfxDeviceRenderer renderer, unsigned flags)
    {
        return s_CreateClientOverride != nullptr ? s_CreateClientOverride(renderer, flags) : CreateClientGfxDevice(renderer, flags);
    }

    unsigned FlagsFor(GfxDeviceRenderer renderer, unsigned flags)
    {
        // A render thread cannot drive this renderer: it is made directly.
        return IsThreadableGfxDevice(renderer) ? flags : flags | kGfxCreateDirect;
    }
}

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

void SetGLDeviceFactories(CreateGLDeviceFunc legacyGL, CreateGLESDeviceFunc gles)
{
    // Each GL device registers itself from its own static constructor: a null keeps
    // what the other one registered.
    if (legacyGL != nullptr)
        s_CreateGLDevice = legacyGL;
    if (gles != nullptr)
        s_CreateGLESDevice = gles;
}

void SetCreateClientGfxDeviceFunc(CreateClientGfxDeviceFunc func)
{
    s_CreateClientOverride = func;
}

GfxDevice* CreateRealGfxDevice(GfxDeviceRenderer renderer, bool)
{
    switch (renderer)
    {
    case kGfxRendererOpenGL:
        return s_CreateGLDevice != nullptr ? s_CreateGLDevice() : nullptr;
    case kGfxRendererOpenGLES20:
    case kGfxRendererOpenGLES3x:
    case kGfxRendererOpenGLCore:
        if (s_CreateGLESDevice == nullptr)
            return nullptr;
        return s_CreateGLESDevice(g_ForcedGLLevel != 0 ? g_ForcedGLLevel : kDefaultGLLevel);
    default:
        return nullptr;
    }
}

GfxDevice* CreateClientGfxDevice(GfxDeviceRenderer renderer, unsigned flags)
{
    // Headless runs draw nothing: no window, no context, no GPU to drive.
    if (IsBatchmode())
    {
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        return CreateNullGfxDevice();
    }
    GfxDevice* device = CreateGfxDeviceClient(renderer, flags);
    if (device != nullptr && (flags & kGfxCreateDirect) != 0)
        SetGfxThreadingMode(kGfxThreadingModeDirect);
    return device;
}

unsigned GetGfxDeviceBaseFlags(int forcedThreadingMode, bool humanControlling, int processorCount)
{
    bool threaded;
    if (forcedThreadingMode == 1)
        threaded = true;
    else
        threaded = !(!humanControlling || processorCount < 2 || forcedThreadingMode == 2);
    unsigned flags = threaded ? static_cast<unsigned>(kGfxCreateThreaded) : 0u;
    if (forcedThreadingMode == 0)
        flags |= kGfxCreateDirect;
    return flags;
}

bool InitializeGfxDevice()
{
    GetPlayerSettingsPtr();
    GlobalCallbacks::Get().beforeInitializeEngineGraphics.Invoke();

    unsigned flags = GetGfxDeviceBaseFlags(g_ForcedGfxThreadingMode, IsHumanControllingUs(), systeminfo::GetProcessorCount());
    const bool threaded = (flags & kGfxCreateThreaded) != 0;

    GfxDevice* device = nullptr;
    if (g_ForcedGfxRenderer >= 0)
    {
        const GfxDeviceRenderer forced = static_cast<GfxDeviceRenderer>(g_ForcedGfxRenderer);
        printf_console("Forcing GfxDevice: %d\n", g_ForcedGfxRenderer);
        flags = IsThreadableGfxDevice(forced) ? flags : (threaded ? static_cast<unsigned>(kGfxCreateThreaded) : 0u) | kGfxCreateDirect;
        device = TryCreate(forced, flags);
    }

    if (device == nullptr)
    {
        if (BuildSettings* buildSettings = GetBuildSettingsPtr())
        {
            const std::vector<int> renderers = buildSettings->m_GraphicsAPIs;
            for (int value : renderers)
            {
                const GfxDeviceRenderer renderer = static_cast<GfxDeviceRenderer>(value);
                device = TryCreate(renderer, FlagsFor(renderer, flags));
                if (device != nullptr)
                    break;
            }
        }
        if (device == nullptr)
            device = TryCreate(kGfxRendererOpenGL, flags);
    }

    SetGfxDevice(device);
    gGraphicsCaps.SharedCapsPostInitialize();
    TextureIdMap::Initialize();
    return device != nullptr;
}
