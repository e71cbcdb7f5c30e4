#pragma once

// The argument forms of internal calls. Each wraps the one managed reference the
// runtime passes, so it travels in a register exactly as the bare pointer would.

#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

// A managed bool argument: one byte, any value but 0 is true.
typedef unsigned char ScriptingBool;

// A wrapper of an engine object, read through its cached pointer only: a null
// reference and a destroyed object both give a null engine pointer.
template<class T>
struct ReadOnlyScriptingObjectOfType
{
    MonoObject* object;

    T* GetPtr() const { return object != nullptr ? static_cast<T*>(Scripting::GetCachedPtrFromScriptingWrapper(object)) : nullptr; }
    bool IsNull() const { return GetPtr() == nullptr; }
    MonoObject* GetScriptingObject() const { return object; }
    int GetInstanceID() const { return Scripting::GetInstanceIDFromScriptingWrapper(object); }
};

// The managed object itself, with or without a live engine object behind it.
template<class T>
struct ScriptingObjectOfType
{
    MonoObject* object;

    MonoObject* GetScriptingObject() const { return object; }
    bool IsNullReference() const { return object == nullptr; }
    int GetInstanceID() const { return Scripting::GetInstanceIDFromScriptingWrapper(object); }
    T* GetPtr() const { return object != nullptr ? static_cast<T*>(Scripting::GetCachedPtrFromScriptingWrapper(object)) : nullptr; }
};

// A managed holder whose first field points at a native object that is no engine object.
template<class T>
struct ScriptingObjectWithIntPtrField
{
    MonoObject* object;

    T*& GetNativePointerField() const { return *reinterpret_cast<T**>(reinterpret_cast<char*>(object) + sizeof(MonoObject)); }
    T* GetPtr() const { return object != nullptr ? GetNativePointerField() : nullptr; }
    void SetPtr(T* pointer) const { GetNativePointerField() = pointer; }
    MonoObject* GetScriptingObject() const { return object; }
};

// The receiver of the call, or the empty NullReferenceException and a return with
// the given value (nothing for void calls).
#define ORLIM_SELF_OR_RETURN(var, self, ...)                                   \
    auto* var = (self).GetPtr();                                               \
    if (var == nullptr)                                                        \
    {                                                                          \
        Scripting::RaiseNullExceptionObject((self).GetScriptingObject());      \
        return __VA_ARGS__;                                                    \
    }

// The native object of a holder, or NullReferenceException "GetRef".
#define ORLIM_HOLDER_OR_RETURN(var, self, ...)                                 \
    auto* var = (self).GetPtr();                                               \
    if (var == nullptr)                                                        \
    {                                                                          \
        Scripting::RaiseNullException("GetRef");                               \
        return __VA_ARGS__;                                                    \
    }
