#pragma once

// Managed wrappers of engine objects: the two engine fields every wrapper class
// declares first (instance ID, cached native pointer), and bare wrapper creation.

#include <cstdint>
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"

// The first instance fields of OrlimEngine.Object, right after the object header.
struct OrlimEngineObjectMemoryLayout
{
    int32_t instanceID;
    void* cachedPtr;
};

// Vtables of the managed classes that mirror the engine classes, by class ID; null
// until the MonoManager has built its class maps.
extern MonoVTable** gClassIDToVTable;

namespace Scripting
{
    int GetInstanceIDFromScriptingWrapper(MonoObject* wrapper);
    // Writes the instance ID stored in a managed wrapper; 0 marks it destroyed.
    void SetInstanceIDOnScriptingWrapper(MonoObject* wrapper, int instanceID);
    // Writes the native pointer stored in a managed wrapper; null cuts the link.
    void SetCachedPtrOnScriptingWrapper(MonoObject* wrapper, void* cachedPtr);
    void* GetCachedPtrFromScriptingWrapper(MonoObject* wrapper);
    void SetErrorOnScriptingWrapper(MonoObject* wrapper, const char* error);
    MonoObject* InstantiateScriptingWrapperForClassID(int classID);
    inline MonoObject* ScriptingObjectNULL(MonoClass*) { return nullptr; }
    inline MonoObject* ScriptingObjectNULL(MonoClass*, const char*) { return nullptr; }
}

void SetReferenceDataOnScriptingWrapper(MonoObject* wrapper, const OrlimEngineObjectMemoryLayout& data);
MonoObject* InstantiateScriptingWrapperForClassID(int classID);
MonoObject* MonoInstantiateScriptingWrapperForClassID(int classID);
