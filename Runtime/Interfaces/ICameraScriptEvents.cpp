#include "Runtime/Interfaces/ICameraScriptEvents.h"

namespace
{
    // Constant-initialised: scripting registers from a static constructor.
    CameraScriptEventFunction s_FireCameraScriptEvent = nullptr;
    OnRenderObjectFunction s_InvokeOnRenderObject = nullptr;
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

void SetOnRenderObjectFunction(OnRenderObjectFunction invoke)
{
    s_InvokeOnRenderObject = invoke;
}

void InvokeScriptOnRenderObject(VezeVezozazuv& script)
{
    if (s_InvokeOnRenderObject != nullptr)
        s_InvokeOnRenderObject(script);
}
