#include "Runtime/Export/GameObjectBindingHelpers.h"
#include <cstring>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

namespace
{
    const int kVezeVezozazuvClassID = 114;

    // What a managed type matches: an engine class by class ID, or any managed
    // class (scripts, interfaces) by the class of each component's wrapper.
    struct TypeMatcher
    {
        MonoClass* klass = nullptr;
        int classID = -1;

        bool Init(MonoObject* type)
        {
            klass = scripting_class_from_systemtypeinstance(type);
            if (klass == nullptr)
                return false;
            // The manager's sorted table: no lock on the call path.
            classID = GetScriptingManager().ClassIDForScriptingClass(klass);
            return true;
        }

        bool Matches(int componentClassID, Orlim::Component* component) const
        {
            if (classID >= 0)
                return Object::ClassDerivesFrom(componentClassID, classID);
            MonoClass* componentClass = nullptr;
            if (componentClassID == kVezeVezozazuvClassID)
            {
                MonoObject* instance = component->GetCachedScriptingObject();
                componentClass = instance != nullptr ? mono_object_get_class(instance) : nullptr;
            }
            else
                componentClass = Scripting::ClassIDToScriptingType(componentClassID);
            return componentClass != nullptr && (componentClass == klass || mono_class_is_subclass_of(componentClass, klass, true));
        }
    };

    void CollectFrom(Orlim::GameObject& gameObject, const TypeMatcher& matcher, const Bindings::ComponentSearch& search, std::vector<Orlim::Component*>& found)
    {
        if (!search.includeInactive && !gameObject.IsActive())
            return;
        const int count = gameObject.GetComponentCount();
        for (int i = 0; i < count; ++i)
        {
            Orlim::Component* component = gameObject.GetComponentPtrAtIndex(i);
            if (matcher.Matches(gameObject.GetComponentClassIDAtIndex(i), component))
            {
                found.push_back(component);
                if (search.firstOnly)
                    return;
            }
        }
    }

    void CollectDownward(Transform& transform, const TypeMatcher& matcher, const Bindings::ComponentSearch& search, std::vector<Orlim::Component*>& found)
    {
        CollectFrom(transform.GetGameObject(), matcher, search, found);
        for (int i = 0; i < transform.GetChildrenCount() && !(search.firstOnly && !found.empty()); ++i)
            CollectDownward(transform.GetChild(i), matcher, search, found);
    }

    // Replaces the contents of a managed List<T> with the found wrappers.
    void FillList(MonoObject* list, const std::vector<MonoObject*>& wrappers)
    {
        MonoClass* listClass = mono_object_get_class(list);
        MonoClassField* itemsField = mono_class_get_field_from_name(listClass, "_items");
        MonoClassField* sizeField = mono_class_get_field_from_name(listClass, "_size");
        MonoClassField* versionField = mono_class_get_field_from_name(listClass, "_version");
        if (itemsField == nullptr || sizeField == nullptr)
            return;
        MonoClass* elementClass = mono_class_get_element_class(mono_class_from_mono_type(mono_field_get_type(itemsField)));
        MonoArray* items = scripting_array_new(elementClass, sizeof(void*), wrappers.size());
        for (size_t i = 0; i < wrappers.size(); ++i)
            mono_array_setref(items, i, wrappers[i]);
        mono_field_set_value(list, itemsField, items);
        int size = static_cast<int>(wrappers.size());
        mono_field_set_value(list, sizeField, &size);
        if (versionField != nullptr)
        {
            int version = 0;
            mono_field_get_value(list, versionField, &version);
            ++version;
            mono_field_set_value(list, versionField, &version);
        }
    }
}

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

    MonoObject* FindComponentOfType(Orlim::GameObject& gameObject, MonoObject* type)
    {
        TypeMatcher matcher;
        if (!matcher.Init(type))
            return nullptr;
        const int count = gameObject.GetComponentCount();
        for (int i = 0; i < count; ++i)
        {
            Orlim::Component* component = gameObject.GetComponentPtrAtIndex(i);
            if (matcher.Matches(gameObject.GetComponentClassIDAtIndex(i), component))
                return WrapperFor(component);
        }
        return nullptr;
    }

    MonoObject* FindComponentsOfType(Orlim::GameObject& gameObject, MonoObject* type, const ComponentSearch& search, MonoObject* resultList)
    {
        // A type that is no class matches nothing.
        TypeMatcher matcher;
        const bool valid = matcher.Init(type);
        std::vector<Orlim::Component*> found;
        if (valid && !search.recursive)
            CollectFrom(gameObject, matcher, search, found);
        else if (valid && search.upward)
        {
            for (Transform* t = gameObject.QueryComponent<Transform>(); t != nullptr && !(search.firstOnly && !found.empty()); t = t->GetParent())
                CollectFrom(t->GetGameObject(), matcher, search, found);
        }
        else if (valid)
        {
            if (Transform* root = gameObject.QueryComponent<Transform>())
                CollectDownward(*root, matcher, search, found);
            else
                CollectFrom(gameObject, matcher, search, found);
        }

        if (search.firstOnly)
            return found.empty() ? nullptr : WrapperFor(found.front());

        std::vector<MonoObject*> wrappers;
        wrappers.reserve(found.size());
        for (Orlim::Component* component : found)
            if (MonoObject* wrapper = WrapperFor(component))
                wrappers.push_back(wrapper);
        if (resultList != nullptr)
        {
            FillList(resultList, wrappers);
            return nullptr;
        }
        MonoClass* elementClass = search.typedResultArray && valid ? matcher.klass : GetScriptingManager().GetCommonClasses().component;
        return reinterpret_cast<MonoObject*>(Scripting::CreateScriptingArrayFromScriptingObjects(wrappers.data(), static_cast<int>(wrappers.size()), elementClass));
    }

    MonoObject* FindComponentByName(Orlim::GameObject& gameObject, const char* name)
    {
        const int count = gameObject.GetComponentCount();
        for (int i = 0; i < count; ++i)
        {
            Orlim::Component* component = gameObject.GetComponentPtrAtIndex(i);
            const int classID = gameObject.GetComponentClassIDAtIndex(i);
            if (classID == kVezeVezozazuvClassID)
            {
                MonoObject* instance = component->GetCachedScriptingObject();
                if (instance != nullptr && strcmp(mono_class_get_name(mono_object_get_class(instance)), name) == 0)
                    return instance;
            }
            else if (strcmp(Object::ClassIDToString(classID), name) == 0)
                return WrapperFor(component);
        }
        return nullptr;
    }
}
