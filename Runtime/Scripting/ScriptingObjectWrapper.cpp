/*
 * Gives native code direct access to the engine fields inside managed wrappers and creates bare
 * wrappers from the vtable table. A static object hands the setters and the GC handle calls to the
 * native object code during static initialisation, so that code reaches wrappers through hooks
 * alone.
 */
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/BaseClasses/ScriptingWrapperHooks.h"

MonoVTable** gClassIDToVTable = nullptr;

namespace
{
    // With a 64-bit header of two pointers, instanceID lies at byte 16 and cachedPtr, after 4
    // bytes of padding, at 24. The managed class must declare its fields to match.
    OrlimEngineObjectMemoryLayout* EngineFields(MonoObject* wrapper)
    {
        return reinterpret_cast<OrlimEngineObjectMemoryLayout*>(reinterpret_cast<char*>(wrapper) + sizeof(MonoObject));
    }
}

namespace Scripting
{
    int GetInstanceIDFromScriptingWrapper(MonoObject* wrapper)
    {
        // A null wrapper reads as ID 0; the other accessors do not test and need a real object.
        return wrapper != nullptr ? EngineFields(wrapper)->instanceID : 0;
    }

    void SetInstanceIDOnScriptingWrapper(MonoObject* wrapper, int instanceID) { EngineFields(wrapper)->instanceID = instanceID; }
    void SetCachedPtrOnScriptingWrapper(MonoObject* wrapper, void* cachedPtr) { EngineFields(wrapper)->cachedPtr = cachedPtr; }
    void* GetCachedPtrFromScriptingWrapper(MonoObject* wrapper) { return EngineFields(wrapper)->cachedPtr; }

    // The player keeps no error text on wrappers.
    void SetErrorOnScriptingWrapper(MonoObject*, const char*) {}

    MonoObject* InstantiateScriptingWrapperForClassID(int classID)
    {
        // Only nulls are tested, so classID must lie within the table.
        if (gClassIDToVTable == nullptr || gClassIDToVTable[classID] == nullptr)
            return nullptr;
        // Allocates without running a managed constructor: the fields start at zero, and the
        // caller has to fill in the ID and pointer.
        return mono_object_new_alloc_specific(gClassIDToVTable[classID]);
    }
}

void SetReferenceDataOnScriptingWrapper(MonoObject* wrapper, const OrlimEngineObjectMemoryLayout& data) { *EngineFields(wrapper) = data; }
MonoObject* InstantiateScriptingWrapperForClassID(int classID) { return Scripting::InstantiateScriptingWrapperForClassID(classID); }
MonoObject* MonoInstantiateScriptingWrapperForClassID(int classID) { return Scripting::InstantiateScriptingWrapperForClassID(classID); }

namespace
{
    // Installed before main: an object may be given a wrapper as soon as the runtime is up.
    struct InstallScriptingWrapperHooks
    {
        InstallScriptingWrapperHooks()
        {
            // Filled by position, so the order must follow the members of ScriptingWrapperHooks.
            const ScriptingWrapperHooks hooks = { &scripting_gchandle_new, &scripting_gchandle_weak_new, &scripting_gchandle_free,
                                                  &scripting_gchandle_get_target, &Scripting::SetInstanceIDOnScriptingWrapper,
                                                  &Scripting::SetCachedPtrOnScriptingWrapper };
            SetScriptingWrapperHooks(hooks);
        }
    };
    InstallScriptingWrapperHooks s_InstallScriptingWrapperHooks;
}
