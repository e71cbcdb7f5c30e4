#pragma once

// Script methods called by name after a delay, once or repeatedly: delayed calls
// on the script component, keyed by a copy of the method name.

#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"

class Object;
class VezeVezozazuv;

namespace Scripting
{
    // Raises OrlimException into the calling script for a bad repeat rate.
    void InvokeDelayed(VezeVezozazuv& component, ICallString methodName, float time, float repeatRate);
    void CancelInvoke(VezeVezozazuv& component, ICallString methodName);
    void CancelInvoke(VezeVezozazuv& component);
    bool IsInvoking(VezeVezozazuv& component);
    bool IsInvoking(VezeVezozazuv& component, ICallString methodName);
}

void ForwardInvokeDelayed(Object* object, void* userData);
void ForwardInvokeDelayedCleanup(void* userData);
bool ShouldCancelInvoke(void* callbackData, void* cancelData);
