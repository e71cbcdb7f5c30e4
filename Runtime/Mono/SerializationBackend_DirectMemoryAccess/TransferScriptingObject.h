#pragma once

// The serialized fields of a managed instance, through one transfer kind: the
// entry of the script field serializer, called after a script object's engine data.

#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"

class MonoScriptCache;

// The instance may be null when only the layout is described; the cache may be
// null, and then the commands are built for this call alone.
template<class TransferFunction>
void TransferScriptingObject(TransferFunction& transfer, MonoObject* instance, MonoClass* klass, MonoScriptCache* cache);
