/*
 * Chooses and creates the graphics device at startup. ParseGfxDeviceArgs turns command line
 * switches into the g_Forced globals, so it has to run before InitializeGfxDevice, which reads
 * them, works out the threading flags and tries renderers until one yields a device: the forced
 * one, then the build's list, then OpenGL. Each try goes through TryCreate to the client device or
 * to an installed override. CreateRealGfxDevice maps a renderer to the factories that the GL
 * devices registered, so registration must come first as well.
 */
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

int g_ForcedGfxThreadingMode = kGfxThreadingNotForced;
// Negative means not forced; 0 cannot serve for that because it is OpenGL.
int g_ForcedGfxRenderer = -1;
int g_ForcedGLLevel = 0;

namespace
{
    const int kDefaultGLLevel = 15;
    // "force-opengl" asks for the legacy device's level.
    const int kForcedLegacyGLLevel = 6;
    // The renderers a render thread can drive, one bit each: OpenGL (0) and the other
    // platforms' devices 1, 2, 6, 12, 13, 14 and 18; neither the null device nor GL ES.
    const unsigned kThreadableRendererBits = 0x47047u;
    const unsigned kHighestThreadableRenderer = 18;

    CreateGLDeviceFunc s_CreateGLDevice = nullptr;
    CreateGLESDeviceFunc s_CreateGLESDevice = nullptr;
    CreateClientGfxDeviceFunc s_CreateClientOverride = nullptr;

    // An installed override replaces CreateClientGfxDevice entirely, including its batch mode
    // check.
    GfxDevice* TryCreate(GfxDeviceRenderer renderer, unsigned flags)
    {
        return s_CreateClientOverride != nullptr ? s_CreateClientOverride(renderer, flags) : CreateClientGfxDevice(renderer, flags);
    }

    unsigned FlagsFor(GfxDeviceRenderer renderer, unsigned flags)
    {
        // A render thread cannot drive this renderer: it is made directly.
        return IsThreadableGfxDevice(renderer) ? flags : flags | kGfxClientDirect;
    }
}

void ParseGfxDeviceArgs()
{
    // The first match wins: with both force-gfx-direct and force-gfx-mt given, direct applies.
    if (HasARGV("force-gfx-direct"))
        g_ForcedGfxThreadingMode = kForcedGfxDirect;
    else if (HasARGV("force-gfx-st"))
        g_ForcedGfxThreadingMode = kForcedGfxNonThreaded;
    else if (HasARGV("force-gfx-mt"))
        g_ForcedGfxThreadingMode = kForcedGfxThreaded;

    if (HasARGV("force-opengl"))
    {
        g_ForcedGfxRenderer = kGfxRendererOpenGL;
        g_ForcedGLLevel = kForcedLegacyGLLevel;
    }
}

bool IsThreadableGfxDevice(GfxDeviceRenderer renderer)
{
    unsigned value = static_cast<unsigned>(renderer);
    // The bound comes first because shifting by the width of the type or more is undefined; a
    // negative value becomes huge in the cast and fails here too. For 6 the shifted mask ends in
    // 1, so it is threadable; for 4 it ends in 0.
    return value <= kHighestThreadableRenderer && ((kThreadableRendererBits >> value) & 1u) != 0;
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
    // Unlike the GL factories, null is stored and brings back the default path.
    s_CreateClientOverride = func;
}

GfxDevice* CreateRealGfxDevice(GfxDeviceRenderer renderer)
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
        // A forced level of 0 means none, giving 15.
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
    // Only a device that was really made changes the mode, so a failed try leaves it alone for the
    // next renderer.
    if (device != nullptr && (flags & kGfxClientDirect) != 0)
        SetGfxThreadingMode(kGfxThreadingModeDirect);
    return device;
}

unsigned GetGfxDeviceBaseFlags(int forcedThreadingMode, bool humanControlling, int processorCount)
{
    bool threaded;
    if (forcedThreadingMode == kForcedGfxThreaded)
        threaded = true;
    else
        threaded = !(!humanControlling || processorCount < 2 || forcedThreadingMode == kForcedGfxNonThreaded);
    unsigned flags = threaded ? static_cast<unsigned>(kGfxClientThreaded) : 0u;
    // Direct is added to the threaded bit and does not replace it, so both can be set.
    if (forcedThreadingMode == kForcedGfxDirect)
        flags |= kGfxClientDirect;
    return flags;
}

bool InitializeGfxDevice()
{
    GetPlayerSettingsPtr();
    GlobalCallbacks::Get().beforeInitializeEngineGraphics.Invoke();

    unsigned flags = GetGfxDeviceBaseFlags(g_ForcedGfxThreadingMode, IsHumanControllingUs(), systeminfo::GetProcessorCount());
    const bool threaded = (flags & kGfxClientThreaded) != 0;

    GfxDevice* device = nullptr;
    if (g_ForcedGfxRenderer >= 0)
    {
        const GfxDeviceRenderer forced = static_cast<GfxDeviceRenderer>(g_ForcedGfxRenderer);
        printf_console("Forcing GfxDevice: %d\n", g_ForcedGfxRenderer);
        flags = IsThreadableGfxDevice(forced) ? flags : (threaded ? static_cast<unsigned>(kGfxClientThreaded) : 0u) | kGfxClientDirect;
        device = TryCreate(forced, flags);
    }

    if (device == nullptr)
    {
        if (BuildSettings* buildSettings = GetBuildSettingsPtr())
        {
            // A copy, so the loop stays valid even if creating a device changes the settings.
            const std::vector<int> renderers = buildSettings->m_GraphicsAPIs;
            for (int value : renderers)
            {
                const GfxDeviceRenderer renderer = static_cast<GfxDeviceRenderer>(value);
                // List order is priority. Flags are worked out afresh per renderer, so a direct
                // bit added for one does not carry over to the next.
                device = TryCreate(renderer, FlagsFor(renderer, flags));
                if (device != nullptr)
                    break;
            }
        }
        // Also reached when there are no build settings or the list is empty.
        if (device == nullptr)
            device = TryCreate(kGfxRendererOpenGL, flags);
    }

    SetGfxDevice(device);
    gGraphicsCaps.SharedCapsPostInitialize();
    TextureIdMap::Initialize();
    return device != nullptr;
}
