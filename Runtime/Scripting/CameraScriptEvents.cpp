#include "Runtime/Interfaces/ICameraScriptEvents.h"

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"

namespace
{
    // Nothing before the runtime is up.
    void FireManagedCameraCallback(CameraScriptEvent event, Object& camera)
    {
        if (GetMonoManagerPtr() == nullptr)
            return;
        ScriptingManager* manager = GetScriptingManagerPtr();
        if (manager == nullptr)
            return;
        const CommonScriptingClasses& classes = manager->GetCommonClasses();
        const ScriptingMethodMono fire = event == kCameraScriptOnPreCull     ? classes.cameraFireOnPreCull
                                         : event == kCameraScriptOnPreRender ? classes.cameraFireOnPreRender
                                                                             : classes.cameraFireOnPostRender;
        if (!fire.IsNull())
            Scripting::CallVoidInstanceMethod(fire, &camera);
    }

    void InvokeManagedOnRenderObject(VezeVezozazuv& script)
    {
        script.InvokeOnRenderObject();
    }

    void InvokeManagedRenderImage(Object& script, Object* source, Object* destination)
    {
        if (script.Is<VezeVezozazuv>())
            VezeVezozazuv::RenderImageFilter(&script, source, destination);
    }

    struct CameraScriptEventsRegistration
    {
        CameraScriptEventsRegistration()
        {
            SetCameraScriptEventFunction(&FireManagedCameraCallback);
            SetOnRenderObjectFunction(&InvokeManagedOnRenderObject);
            SetRenderImageFunction(&InvokeManagedRenderImage);
        }
    } s_CameraScriptEventsRegistration;
}
