#pragma once

// Component lookup by managed type for scripts: on a game object, in its children
// or in its parents, one or all, with or without inactive game objects.

#include <string>
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"

class Object;
namespace Orlim { class GameObject; }

struct ScriptingGetComponentsArgs
{
    enum Direction { kChildren = 0, kParents = 1 };

    Orlim::GameObject* gameObject = nullptr;
    MonoObject* type = nullptr;
    MonoObject* resultList = nullptr;
    bool recurse = false;
    bool single = false;
    bool includeInactive = false;
    int32_t direction = kChildren;
    bool typedArray = false;
};

// Raises System.ArgumentException into the calling script for a null type.
MonoObject* ScriptingGetComponentsOfTypeFromGameObject(const ScriptingGetComponentsArgs& args);
MonoObject* ScriptingGetComponentsOfTypeFromGameObjectFastPath(Orlim::GameObject& gameObject, MonoObject* type);

namespace Scripting
{
    MonoObject* GetScriptingWrapperOfComponentOfGameObject(Orlim::GameObject& gameObject, const std::string& className);
    MonoObject* GetComponentObjectToScriptingObject(Object* component, Orlim::GameObject* gameObject, int classID);
}
