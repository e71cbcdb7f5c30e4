#include "Runtime/Export/DisplayBindings.h"

#include <cstdint>
#include "Runtime/Export/BindingsRegistration.h"
#include "Runtime/Export/MonoICallRegistration.h"
#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/GfxDevice/DisplayManager.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingManager.h"

void OrlimDisplayManager_InitScripting()
{
    if (GetScriptingManagerPtr() == nullptr)
        return;
    MonoClass* intPtr = GetScriptingManager().GetCommonClasses().intPtr;
    if (intPtr == nullptr)
        return;
    const int count = OrlimDisplayManager_DisplayCount();
    MonoArray* displays = scripting_array_new(intPtr, sizeof(intptr_t), count);
    for (int i = 0; i < count; ++i)
        *reinterpret_cast<intptr_t*>(mono_array_addr_with_size(displays, sizeof(intptr_t), i)) = i;
    void* arguments[] = { displays };
    CallStaticMonoMethod("Display", "OrlimEngine", "RecreateDisplayList", arguments);
}

namespace
{
    int DisplayIndex(intptr_t display) { return static_cast<int>(display); }

    void Display_CUSTOM_GetSystemExtImpl(intptr_t display, int* width, int* height)
    {
        OrlimDisplayManager_DisplaySystemResolution(DisplayIndex(display), width, height);
    }
    void Display_CUSTOM_GetRenderingExtImpl(intptr_t display, int* width, int* height)
    {
        OrlimDisplayManager_DisplayRenderingResolution(DisplayIndex(display), width, height);
    }
    void Display_CUSTOM_GetRenderingBuffersImpl(intptr_t display, void** color, void** depth)
    {
        OrlimDisplayManager_DisplayRenderingBuffers(DisplayIndex(display), color, depth);
    }
    void Display_CUSTOM_SetRenderingResolutionImpl(intptr_t display, int width, int height)
    {
        OrlimDisplayManager_SetRenderingResolution(DisplayIndex(display), width, height);
    }
    void Display_CUSTOM_ActivateDisplayImpl(intptr_t display, int, int, int)
    {
        OrlimDisplayManager_ActivateDisplay(DisplayIndex(display));
    }
    ScriptingBool Display_CUSTOM_SetParamsImpl(intptr_t display, int width, int height, int x, int y)
    {
        return OrlimDisplayManager_SetDisplayParam(DisplayIndex(display), width, height, x, y);
    }
    int Display_CUSTOM_RelativeMouseAtImpl(int x, int y, int* relativeX, int* relativeY)
    {
        return OrlimDisplayManager_RelativeMouseAt(x, y, relativeX, relativeY);
    }
}

#define ORLIM_DISPLAY_ICALLS(ICALL)                                                                    \
    ICALL("OrlimEngine.Display::GetSystemExtImpl", Display_CUSTOM_GetSystemExtImpl)                    \
    ICALL("OrlimEngine.Display::GetRenderingExtImpl", Display_CUSTOM_GetRenderingExtImpl)              \
    ICALL("OrlimEngine.Display::GetRenderingBuffersImpl", Display_CUSTOM_GetRenderingBuffersImpl)      \
    ICALL("OrlimEngine.Display::SetRenderingResolutionImpl", Display_CUSTOM_SetRenderingResolutionImpl) \
    ICALL("OrlimEngine.Display::ActivateDisplayImpl", Display_CUSTOM_ActivateDisplayImpl)              \
    ICALL("OrlimEngine.Display::SetParamsImpl", Display_CUSTOM_SetParamsImpl)                          \
    ICALL("OrlimEngine.Display::RelativeMouseAtImpl", Display_CUSTOM_RelativeMouseAtImpl)

ORLIM_DEFINE_BINDINGS_GROUP(OrlimEngineDisplay, ORLIM_DISPLAY_ICALLS)
