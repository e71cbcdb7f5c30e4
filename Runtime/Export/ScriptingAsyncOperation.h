#pragma once

// The managed handle of a native asynchronous operation: the engine assembly's
// AsyncOperation (or a class derived from it) holding the operation's pointer. The
// handle takes over the caller's reference; its InternalDestroy gives it back.

#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"

class AsyncOperation;

MonoObject* CreateScriptingAsyncOperation(MonoClass* klass, AsyncOperation* operation);
