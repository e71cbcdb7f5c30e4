#pragma once

// Managed exceptions raised by internal calls. Each formats its message into a
// 5120-byte buffer and leaves the exception pending on the calling thread; the
// runtime throws it into the script code as soon as the internal call returns,
// so the internal call must return right after raising. (Throwing straight
// through native frames is unsafe with this runtime.)

#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"

namespace Scripting
{
    void RaiseMonoException(const char* format, ...) __attribute__((format(printf, 1, 2)));
    void RaiseManagedException(const char* nameSpace, const char* className, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void RaiseNullException(const char* format, ...) __attribute__((format(printf, 1, 2)));
    void RaiseArgumentException(const char* format, ...) __attribute__((format(printf, 1, 2)));
    void RaiseOutOfRangeException(const char* format, ...) __attribute__((format(printf, 1, 2)));
    void RaiseInvalidOperationException(const char* format, ...) __attribute__((format(printf, 1, 2)));
    void RaiseSecurityException(const char* format, ...) __attribute__((format(printf, 1, 2)));
    void RaiseNullExceptionObject(MonoObject* object);
    // True (and the exception pending) when the argument is null.
    bool RaiseIfNull(MonoObject* object);
    bool RaiseIfNull(const void* pointer);

    // Storage of managed reference arrays: element size 8, no bounds test, no write barrier.
    void SetScriptingArrayObjectElementImpl(MonoArray* array, int index, MonoObject* value);
    void SetScriptingArrayStringElementImpl(MonoArray* array, int index, MonoString* value);
    void SetScriptingArrayTypeElementImpl(MonoArray* array, int index, MonoObject* value);
    MonoObject** GetScriptingArrayObjectElementImpl(MonoArray* array, int index);
    MonoString** GetScriptingArrayStringElementImpl(MonoArray* array, int index);
    MonoObject** GetScriptingArrayObjectStartImpl(MonoArray* array);
    MonoString** GetScriptingArrayStringStartImpl(MonoArray* array);
    MonoObject* GetScriptingArrayObjectElementNoRefImpl(MonoArray* array, int index);
    MonoString* GetScriptingArrayStringElementNoRefImpl(MonoArray* array, int index);
    MonoObject* GetScriptingArrayTypeElementNoRefImpl(MonoArray* array, int index);

    bool IsSystemCollectionsGenericList(MonoClass* klass);
    MonoClassField* BackingArrayFieldForListOfT(MonoClass* klass);
    std::string ErrorMessageForUnsupportedEnumField(MonoClassField* field);
}

// The same raisers outside the namespace, for the MonoManager's own code.
using Scripting::RaiseArgumentException;
using Scripting::RaiseInvalidOperationException;
using Scripting::RaiseManagedException;
using Scripting::RaiseMonoException;
using Scripting::RaiseNullException;
using Scripting::RaiseNullExceptionObject;
using Scripting::RaiseOutOfRangeException;
using Scripting::RaiseSecurityException;
