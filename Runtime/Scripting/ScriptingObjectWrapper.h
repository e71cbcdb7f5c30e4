#pragma once

// Managed wrappers of engine objects and the garbage-collector handles that keep
// them alive, as far as the object base needs them.

#include <cstdint>

struct MonoObject;
typedef uint32_t ScriptingGCHandle;

namespace Scripting
{
    // Writes the instance ID stored in a managed wrapper; 0 marks it destroyed.
    void SetInstanceIDOnScriptingWrapper(MonoObject* wrapper, int instanceID);
    // Writes the native pointer stored in a managed wrapper; null cuts the link.
    void SetCachedPtrOnScriptingWrapper(MonoObject* wrapper, void* cachedPtr);
}

ScriptingGCHandle scripting_gchandle_new(MonoObject* object);
ScriptingGCHandle scripting_gchandle_weak_new(MonoObject* object);
void scripting_gchandle_free(ScriptingGCHandle handle);
MonoObject* scripting_gchandle_get_target(ScriptingGCHandle handle);
