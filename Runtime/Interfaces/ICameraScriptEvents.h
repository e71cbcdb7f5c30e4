#pragma once

// The script-side camera class's static callbacks, fired by camera rendering. Scripting
// registers how they reach the managed runtime; unset (no scripting linked), they do
// nothing.

class Object;

enum CameraScriptEvent
{
    kCameraScriptOnPreCull = 0,
    kCameraScriptOnPreRender = 1,
    kCameraScriptOnPostRender = 2,
};

typedef void (*CameraScriptEventFunction)(CameraScriptEvent event, Object& camera);

void SetCameraScriptEventFunction(CameraScriptEventFunction fire);
void FireCameraScriptEvent(CameraScriptEvent event, Object& camera);
