#include "Runtime/Export/GameObjectBindingHelpers.h"
#include <cstring>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/GetComponent.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

namespace Bindings
{
    bool ExtractTagThrowing(MonoString* name, uint32_t& tag)
    {
        if (name == nullptr)
        {
            Scripting::RaiseNullException("Tag: tag name is null.");
            return false;
        }
        const std::string text = scripting_cpp_string_for(name);
        tag = GetTagManager().StringToTag(text);
        if (tag == TagManager::kUndefinedTag)
        {
            Scripting::RaiseMonoException("Tag: %s is not defined.", text.c_str());
            return false;
        }
        return true;
    }

    MonoObject* WrapperFor(Orlim::Component* component)
    {
        if (component == nullptr)
            return nullptr;
        if (MonoObject* cached = component->GetCachedScriptingObject())
            return cached;
        return Scripting::ScriptingWrapperFor(component);
    }

    // The searches are the scripting runtime's component lookup.
    MonoObject* FindComponentOfType(Orlim::GameObject& gameObject, MonoObject* type)
    {
        return ScriptingGetComponentsOfTypeFromGameObjectFastPath(gameObject, type);
    }

    MonoObject* FindComponentsOfType(Orlim::GameObject& gameObject, MonoObject* type, const ComponentSearch& search, MonoObject* resultList)
    {
        ScriptingGetComponentsArgs args;
        args.gameObject = &gameObject;
        args.type = type;
        args.resultList = resultList;
        args.recurse = search.recursive;
        args.single = search.firstOnly;
        args.includeInactive = search.includeInactive;
        args.direction = search.upward ? ScriptingGetComponentsArgs::kParents : ScriptingGetComponentsArgs::kChildren;
        args.typedArray = search.typedResultArray;
        return ScriptingGetComponentsOfTypeFromGameObject(args);
    }

    MonoObject* FindComponentByName(Orlim::GameObject& gameObject, const char* name)
    {
        return Scripting::GetScriptingWrapperOfComponentOfGameObject(gameObject, name);
    }
}
