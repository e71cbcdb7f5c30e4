#pragma once

// A script's list of reflection probe blend values, filled in place with the probes a
// renderer or terrain found: its item array is reused while long enough.

#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"
#include "Runtime/Utilities/dynamic_array.h"

// Raises the argument exception and stores nothing when the list is null or not a list
// of blend values; elements past the count keep what they held. The list's count
// becomes the number of probes and its version moves on.
void StoreReflectionProbeBlendList(MonoObject* result, const dynamic_array<ReflectionProbeBlendInfo>& probes);

// False, with the argument exception raised, when the result is not such a list.
bool IsReflectionProbeBlendList(MonoObject* result);
