#include "Runtime/Interfaces/ICameraScriptEvents.h"

namespace
{
    // Constant-initialised: scripting registers from a static constructor.
    CameraScriptEventFunction s_FireCameraScriptEvent = nullptr;
    OnRenderObjectFunction s_InvokeOnRenderObject = nullptr;
    ScriptImageFilterFunction s_ChangeScriptImageFilter = nullptr;
    RenderImageFunction s_InvokeRenderImage = nullptr;
}

void SetCameraScriptEventFunction(CameraScriptEventFunction fire)
{
    s_FireCameraScriptEvent = fire;
}

void FireCameraScriptEvent(CameraScriptEvent event, Object& camera)
{
    if (s_FireCameraScriptEvent != nullptr)
        s_FireCameraScriptEvent(event, camera);
}

bool CameraScriptEventsCanFire()
{
    return s_FireCameraScriptEvent != nullptr;
}

void SetOnRenderObjectFunction(OnRenderObjectFunction invoke)
{
    s_InvokeOnRenderObject = invoke;
}

void InvokeScriptOnRenderObject(VezeVezozazuv& script)
{
    if (s_InvokeOnRenderObject != nullptr)
        s_InvokeOnRenderObject(script);
}

void SetScriptImageFilterFunction(ScriptImageFilterFunction change)
{
    s_ChangeScriptImageFilter = change;
}

void AddScriptImageFilter(Object& camera, Object& script, bool transformsToLDR, bool afterOpaque)
{
    if (s_ChangeScriptImageFilter != nullptr)
        s_ChangeScriptImageFilter(camera, script, transformsToLDR, afterOpaque, true);
}

void RemoveScriptImageFilter(Object& camera, Object& script)
{
    if (s_ChangeScriptImageFilter != nullptr)
        s_ChangeScriptImageFilter(camera, script, false, false, false);
}

void SetRenderImageFunction(RenderImageFunction invoke)
{
    s_InvokeRenderImage = invoke;
}

void InvokeScriptRenderImage(Object& script, Object* source, Object* destination)
{
    if (s_InvokeRenderImage != nullptr)
        s_InvokeRenderImage(script, source, destination);
}
