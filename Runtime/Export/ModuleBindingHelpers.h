#pragma once

// How engine objects cross the module bindings: object arrays from scripts become
// persistent references, and references and query results go back as wrappers.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"
#include "Runtime/Utilities/dynamic_array.h"
#include <string>
#include <vector>

class Object;

// The reference an optional object argument stands for: 0 for null and for a
// wrapper whose engine object is gone.
PPtr<Object> ScriptingObjectToPPtr(MonoObject* wrapper);

// One reference per element, in order; null and dead elements give 0. A null
// array gives none.
void ScriptingObjectArrayToPPtrs(MonoArray* array, dynamic_array<PPtr<Object> >& out);

// The wrapper of the referenced object (loaded when it is not in memory), or null.
MonoObject* PPtrToScriptingWrapper(PPtr<Object> reference);

// A new array of exactly count wrappers of the element class; empty when count
// is 0, never null while the class exists.
MonoArray* CreateScriptingObjectArray(Object* const* objects, int count, MonoClass* elementClass);

// A new managed string array holding the texts in order.
MonoArray* StringsToScripting(const std::vector<std::string>& texts);
