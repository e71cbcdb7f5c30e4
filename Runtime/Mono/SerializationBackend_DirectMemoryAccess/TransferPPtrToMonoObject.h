#pragma once

// Turns a stored object reference into the managed object a script field holds.

#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"

struct DataToCreateNullWrapper;

// The wrapper of the object, or null when there is none or when it is not of
// the field's class (or a subclass of it).
MonoObject* TransferPPtrToMonoObject(int instanceID, MonoClass* klass, DataToCreateNullWrapper* nullWrapperData, int transferFlags);
// With transfer flags 0 the object is loaded when needed; otherwise an object not
// in memory is only preallocated, so that a loading thread never loads.
MonoObject* TransferPPtrToMonoObjectUnChecked(int instanceID, int transferFlags);

// Hooks for a thread that serializes through generated code; nothing to do here.
void InitializeSerializationByCodeGenerationThread();
void CleanupSerializationByCodeGenerationThread();
