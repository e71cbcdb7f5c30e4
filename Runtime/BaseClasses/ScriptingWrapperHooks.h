#pragma once

// What an object asks of the scripting runtime about its managed wrapper: the
// handles that keep the wrapper alive (or only watch it) and the engine fields in
// the wrapper. The scripting runtime installs its answers; until it does, no object
// has a wrapper and every answer is empty.

#include <cstdint>

typedef struct _MonoObject MonoObject;

struct ScriptingWrapperHooks
{
    uint32_t (*newStrongHandle)(MonoObject* wrapper);
    uint32_t (*newWeakHandle)(MonoObject* wrapper);
    void (*freeHandle)(uint32_t handle);
    MonoObject* (*getHandleTarget)(uint32_t handle);
    // 0 marks the wrapper's object destroyed.
    void (*setInstanceIDOnWrapper)(MonoObject* wrapper, int instanceID);
    // Null cuts the wrapper's link to its object.
    void (*setCachedPtrOnWrapper)(MonoObject* wrapper, void* cachedPtr);
};

const ScriptingWrapperHooks& GetScriptingWrapperHooks();
void SetScriptingWrapperHooks(const ScriptingWrapperHooks& hooks);
