#pragma once

// The script-side camera class's static callbacks, fired by camera rendering. Scripting
// registers how they reach the managed runtime; unset (no scripting linked), they do
// nothing.

class Object;
class VezeVezozazuv;

enum CameraScriptEvent
{
    kCameraScriptOnPreCull = 0,
    kCameraScriptOnPreRender = 1,
    kCameraScriptOnPostRender = 2,
};

typedef void (*CameraScriptEventFunction)(CameraScriptEvent event, Object& camera);

void SetCameraScriptEventFunction(CameraScriptEventFunction fire);
void FireCameraScriptEvent(CameraScriptEvent event, Object& camera);

// A script's OnRenderObject, called by the cameras' list of scripts that have one.
// Only scripting adds scripts to that list, so it registers the call as well.
typedef void (*OnRenderObjectFunction)(VezeVezozazuv& script);

void SetOnRenderObjectFunction(OnRenderObjectFunction invoke);
void InvokeScriptOnRenderObject(VezeVezozazuv& script);
