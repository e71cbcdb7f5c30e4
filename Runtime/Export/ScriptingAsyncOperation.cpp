/*
 * Wraps a native operation in a new managed object by storing its pointer right behind the object
 * header; a null operation or class gives null.
 */
#include "Runtime/Export/ScriptingAsyncOperation.h"
#include "Runtime/Misc/AsyncOperation.h"

MonoObject* CreateScriptingAsyncOperation(MonoClass* klass, AsyncOperation* operation)
{
    if (operation == nullptr || klass == nullptr)
        return nullptr;
    MonoObject* handle = scripting_object_new(klass);
    *reinterpret_cast<AsyncOperation**>(reinterpret_cast<char*>(handle) + sizeof(MonoObject)) = operation;
    return handle;
}
