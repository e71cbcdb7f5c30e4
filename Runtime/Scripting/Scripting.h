#pragma once

// Moving between engine objects and their managed wrappers, mapping managed
// classes to engine class IDs, and writing managed exceptions to the log.

#include <string>
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"

class Object;

namespace Scripting
{
    MonoObject* ScriptingWrapperFor(Object* object);
    MonoObject* ConnectScriptingWrapperToObject(MonoObject* wrapper, Object* object);
    MonoObject* GetScriptingWrapperForInstanceID(int instanceID);
    void UnloadAssetFromScripting(Object* object);
    int GetClassIDFromScriptingClass(MonoClass* klass);
    MonoClass* ClassIDToScriptingType(int classID);
    MonoArray* FindObjectsOfType(MonoObject* type, int mode);
    void LogException(MonoException* exception, int instanceID, const std::string& prefix);
    MonoArray* CreateScriptingArrayFromScriptingObjects(MonoObject* const* objects, int count, MonoClass* elementClass);

    // A native object whose first field is the GC handle of its managed object,
    // whose first field in turn is the native pointer.
    struct TrackedReferenceBase
    {
        ScriptingGCHandle m_MonoObjectReference = 0;
    };
    MonoObject* TrackedReferenceBaseToScriptingObjectImpl(TrackedReferenceBase* tracked, MonoClass* klass);
}
