#pragma once

// Messages to scripts by method name: to the script components of one game
// object, of a subtree, or of an object and its ancestors. A receiving method
// takes no argument or the one value, converted as far as the runtime allows.

#include <string>
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"

namespace Orlim { class GameObject; }

namespace Scripting
{
    // True when at least one script component had a method of that name.
    bool SendScriptingMessage(Orlim::GameObject& gameObject, const char* name, MonoObject* value);
    bool BroadcastScriptingMessage(Orlim::GameObject& gameObject, const char* name, MonoObject* value);
    bool SendScriptingMessageUpwards(Orlim::GameObject& gameObject, const char* name, MonoObject* value);
    // The script API passes an options value; a message without receiver is dropped silently either way.
    bool SendScriptingMessage(Orlim::GameObject& gameObject, const std::string& name, MonoObject* value, int options);
    bool BroadcastScriptingMessage(Orlim::GameObject& gameObject, const std::string& name, MonoObject* value, int options);
    bool SendScriptingMessageUpwards(Orlim::GameObject& gameObject, const std::string& name, MonoObject* value, int options);

    ScriptingMethodMono GetMethod(MonoClass* klass, const char* name);
    ScriptingMethodMono GetMethodWithSearchOptions(MonoClass* klass, const char* name, int filter);
    ScriptingMethodMono GetMethodWithSearchOptions(const char* assembly, const char* nameSpace, const char* className, const char* name, int filter);
}

namespace ScriptingMethodFiltering
{
    bool MethodDescriptionMatchesSearchFilter(int filter, bool isInstance, int argumentCount);
    inline bool FilterOnSignature(int filter) { return (filter & (kInstanceMethods | kStaticMethods | kWithoutParameters)) != 0; }
}
