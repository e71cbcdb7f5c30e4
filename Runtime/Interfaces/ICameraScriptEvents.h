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
// Whether firing can reach scripts at all (scripting registered how).
bool CameraScriptEventsCanFire();

// A script's OnRenderObject, called by the cameras' list of scripts that have one.
// Only scripting adds scripts to that list, so it registers the call as well.
typedef void (*OnRenderObjectFunction)(VezeVezozazuv& script);

void SetOnRenderObjectFunction(OnRenderObjectFunction invoke);
void InvokeScriptOnRenderObject(VezeVezozazuv& script);

// A script's OnRenderImage as an image filter of its game object's camera. The camera
// area registers how a filter joins and leaves a camera; scripting registers the call.
typedef void (*ScriptImageFilterFunction)(Object& camera, Object& script, bool transformsToLDR, bool afterOpaque, bool add);
typedef void (*RenderImageFunction)(Object& script, Object* source, Object* destination);

void SetScriptImageFilterFunction(ScriptImageFilterFunction change);
void AddScriptImageFilter(Object& camera, Object& script, bool transformsToLDR, bool afterOpaque);
void RemoveScriptImageFilter(Object& camera, Object& script);
void SetRenderImageFunction(RenderImageFunction invoke);
void InvokeScriptRenderImage(Object& script, Object* source, Object* destination);
